#include "base/Status.h"

std::string Status::Detail() const {
  std::string text;
  auto part = [&text](const std::string& p) {
    if (p.empty()) return;
    if (!text.empty()) text += ": ";
    text += p;
  };
  if (line > 0) part(std::string(unit) + " " + std::to_string(line));
  part(column.empty() ? std::string() : "column " + column);
  part(cause);
  return text;
}

std::string Status::Text() const {
  const std::string detail = Detail();
  if (file.empty()) return detail;
  return detail.empty() ? file : file + ": " + detail;
}

std::string Status::RunText() const {
  if (file.empty()) return cause;
  return "File `" + file + "`" +
         (line > 0 ? " " + std::string(unit) + " " + std::to_string(line) : std::string()) + ": " +
         cause;
}
