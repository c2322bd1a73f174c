// The page of keys users read (docs/configuration.md) against the one table
// the program reads keys from: every key there with its type and the default
// the program really has, and no row for a key the program does not know.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/ProjectParameters.h"
#include "support/TestSupport.h"

namespace {

struct DocRow {
  std::string type, default_text;
  int line = 0;
};

std::vector<std::string> SplitList(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + separator.size();
  }
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The rows of the key table: each key named in a row's first cell, with the
// row's type and its default for that key (a row of several keys gives each
// its own default when it lists as many, else the one default for all).
std::map<std::string, DocRow> DocumentedKeys(const std::string& page) {
  std::map<std::string, DocRow> keys;
  std::istringstream in(page);
  std::string line;
  int number = 0;
  bool in_table = false;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("| Key | Type | Default |", 0) == 0) {
      in_table = true;
      continue;
    }
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    if (line.rfind("|", 0) != 0) break;
    const std::vector<std::string> cells = SplitList(line.substr(1), " | ");
    if (cells.size() < 4) continue;
    const std::vector<std::string> names = SplitList(Trimmed(cells[0]), ", ");
    std::vector<std::string> defaults = SplitList(Trimmed(cells[2]), ", ");
    if (defaults.size() == 1 && names.size() == 2) defaults = SplitList(defaults[0], " / ");
    for (size_t i = 0; i < names.size(); ++i) {
      DocRow row;
      row.type = Trimmed(cells[1]);
      row.default_text = Trimmed(defaults.size() == names.size() ? defaults[i] : defaults[0]);
      row.line = number;
      EXPECT_EQ(0u, keys.count(names[i])) << names[i] << " has two rows (line " << number << ")";
      keys[names[i]] = row;
    }
  }
  return keys;
}

// A documented default as the value it stands for ("smallest double" and
// "largest double" for the limits of the type; "smallest" and "largest" where
// the row says "double" once for the pair).
double DocumentedNumber(const std::string& text) {
  if (text == "smallest double" || text == "smallest") return DBL_MIN;
  if (text == "largest double" || text == "largest") return DBL_MAX;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' && !text.empty() ? value : -12345.678;
}

TEST(ConfigurationPage, EveryKeyIsThereWithItsTypeAndTheDefaultTheProgramHas) {
  const std::string page = umtest::ReadFile(umtest::TestData("../docs/configuration.md"));
  ASSERT_FALSE(page.empty());
  const std::map<std::string, DocRow> documented = DocumentedKeys(page);
  const ProjectParameters defaults;
  const char* const kTypeNames[] = {"int", "double", "string"};
  for (const ProjectKey& key : kProjectKeys) {
    const auto row = documented.find(key.name);
    if (row == documented.end()) {
      ADD_FAILURE() << key.name << ": no row in docs/configuration.md";
      continue;
    }
    const std::string where = std::string(key.name) + " (line " + std::to_string(row->second.line) +
                              ", default '" + row->second.default_text + "')";
    EXPECT_EQ(kTypeNames[key.type], row->second.type) << where;
    switch (key.type) {
      case kIntParameter:
        EXPECT_EQ(static_cast<double>(defaults.*key.int_field),
                  DocumentedNumber(row->second.default_text))
            << where;
        break;
      case kDoubleParameter:
        EXPECT_EQ(defaults.*key.double_field, DocumentedNumber(row->second.default_text)) << where;
        break;
      case kStringParameter:
        EXPECT_EQ(std::string(defaults.*key.string_field), row->second.default_text) << where;
        break;
    }
  }
  // No row for a key the program does not read.
  for (const auto& row : documented)
    EXPECT_GE(FindProjectKey(row.first.c_str()), 0)
        << row.first << " (line " << row.second.line << ") is no key of the program";
}

}  // namespace
