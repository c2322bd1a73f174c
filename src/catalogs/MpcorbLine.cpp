#include "catalogs/MpcorbLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/TextFields.h"

namespace {

// A base-62 digit of the packed forms: 0-9, A-Z (10-35), a-z (36-61).
int Base62(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 36;
  return -1;
}

std::string Field(const std::string& line, int from, int to) {
  const auto n = static_cast<int>(line.size());
  if (from > n) return "";
  return line.substr(static_cast<size_t>(from - 1),
                     static_cast<size_t>(std::min(to, n) - from + 1));
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

bool Number(const std::string& text, double* value) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  *value = DecimalStrtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(*value);
}

}  // namespace

long UnpackedMpcNumber(const std::string& packed) {
  const std::string p = Trimmed(packed);
  if (p.size() != 5) return -1;
  if (p[0] == '~') {
    long n = 0;
    for (size_t k = 1; k < 5; ++k) {
      const int d = Base62(p[k]);
      if (d < 0) return -1;
      n = n * 62 + d;
    }
    return 620000 + n;
  }
  const int lead = Base62(p[0]);
  if (lead < 0) return -1;
  for (size_t k = 1; k < 5; ++k)
    if (!std::isdigit(static_cast<unsigned char>(p[k]))) return -1;
  return lead * 10000L + std::atol(p.c_str() + 1);
}

bool UnpackedMpcEpoch(const std::string& packed, int* year, int* month, int* day) {
  if (packed.size() != 5) return false;
  const int century = packed[0] == 'I' ? 18 : packed[0] == 'J' ? 19 : packed[0] == 'K' ? 20 : -1;
  if (century < 0 || !std::isdigit(static_cast<unsigned char>(packed[1])) ||
      !std::isdigit(static_cast<unsigned char>(packed[2])))
    return false;
  const int m = Base62(packed[3]), d = Base62(packed[4]);
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  *year = century * 100 + (packed[1] - '0') * 10 + (packed[2] - '0');
  *month = m;
  *day = d;
  return true;
}

double SkyUncertaintyOfU(char u) {
  const int grade = u >= '0' && u <= '9' ? u - '0' : 9;
  return std::pow(648000.0, grade / 9.0) / 10.0;
}

bool LooksLikeMpcorbLine(const std::string& line) {
  int y, m, d;
  double value;
  return line.size() >= 103 && UnpackedMpcEpoch(Field(line, 21, 25), &y, &m, &d) &&
         Number(Field(line, 27, 35), &value) && Number(Field(line, 93, 103), &value);
}

Status AstorbLineOfMpcorb(const std::string& line, std::string* astorb) {
  auto fail = [&](const char* column, int from, int to, const char* what) {
    return Status::Failure(StatusCode::kBadRecord, "'" + Field(line, from, to) + "' " + what)
        .At("", 0,
            std::string(column) + " (" + std::to_string(from) + "-" + std::to_string(to) + ")");
  };
  int year = 0, month = 0, day = 0;
  if (!UnpackedMpcEpoch(Field(line, 21, 25), &year, &month, &day))
    return fail("Epoch", 21, 25, "is not a packed date");
  struct Element {
    const char* name;
    int from, to;
  };
  static const Element kElements[] = {{"M", 27, 35},     {"Peri.", 38, 46}, {"Node", 49, 57},
                                      {"Incl.", 60, 68}, {"e", 71, 79},     {"a", 93, 103}};
  double e[6];
  for (int k = 0; k < 6; ++k)
    if (!Number(Field(line, kElements[k].from, kElements[k].to), &e[k]))
      return fail(kElements[k].name, kElements[k].from, kElements[k].to, "is not a number");
  double h = 0, g = 0.15;
  const bool has_h = Number(Field(line, 9, 13), &h);
  if (!Trimmed(Field(line, 9, 13)).empty() && !has_h) return fail("H", 9, 13, "is not a number");
  if (!Trimmed(Field(line, 15, 19)).empty() && !Number(Field(line, 15, 19), &g))
    return fail("G", 15, 19, "is not a number");
  double observations = 0;
  if (!Trimmed(Field(line, 118, 122)).empty() && !Number(Field(line, 118, 122), &observations))
    return fail("#Obs", 118, 122, "is not a number");
  // A count of observations, as the five columns hold one.
  if (!(observations >= 0 && observations <= 99999 && observations == std::floor(observations)))
    return fail("#Obs", 118, 122, "is not a count of observations");
  // A numbered asteroid's packed number has five characters, an unnumbered
  // one's packed designation seven: anything else is a damaged line, never an
  // asteroid without a number.
  const std::string packed = Trimmed(Field(line, 1, 7));
  const long number_value = UnpackedMpcNumber(packed);
  if (packed.size() == 5 && number_value < 0) return fail("Number", 1, 7, "is not a packed number");
  if (packed.size() != 5 && packed.size() != 7)
    return fail("Number", 1, 7, "is neither a packed number nor a packed designation");
  // The readable designation: "(1) Ceres" names (1) Ceres; "2014 AA" is its own name.
  std::string name = Trimmed(Field(line, 167, 194));
  if (!name.empty() && name[0] == '(') {
    const size_t close = name.find(')');
    if (close != std::string::npos) name = Trimmed(name.substr(close + 1));
  }
  if (name.empty()) name = Trimmed(Field(line, 1, 7));
  const char u = line.size() >= 106 ? line[105] : ' ';
  // The columns of an astorb.dat line (0-based offset, width), each number
  // right-aligned in its field: a blank line of 268 bytes filled field by field.
  std::string out(268, ' ');
  auto put = [&out](int offset, int width, const std::string& text, bool left = false) {
    std::string t = text.substr(0, static_cast<size_t>(width));
    if (!left) t = std::string(static_cast<size_t>(width) - t.size(), ' ') + t;
    out.replace(static_cast<size_t>(offset), t.size(), t);
  };
  auto date = [&](int offset) {
    // YYYYMMDD without printf: a catalog has a million of them.
    char text[8] = {
        static_cast<char>('0' + year / 1000 % 10), static_cast<char>('0' + year / 100 % 10),
        static_cast<char>('0' + year / 10 % 10),   static_cast<char>('0' + year % 10),
        static_cast<char>('0' + month / 10),       static_cast<char>('0' + month % 10),
        static_cast<char>('0' + day / 10),         static_cast<char>('0' + day % 10)};
    out.replace(static_cast<size_t>(offset), 8, text, 8);
  };
  // The numbers go over as the MPC wrote them (checked above): no round trip
  // through binary and back.
  // A number of seven digits (from 1,000,000) takes astorb's blank seventh
  // column too, which the reader reads with the number's six.
  if (number_value > 0) put(0, number_value >= 1000000 ? 7 : 6, std::to_string(number_value));
  put(7, 18, name, true);
  put(26, 15, "MPCORB", true);
  if (has_h) put(42, 5, Trimmed(Field(line, 9, 13)));
  put(48, 5, Trimmed(Field(line, 15, 19)).empty() ? "0.15" : Trimmed(Field(line, 15, 19)));
  for (int offset : {70, 74, 78, 82, 86, 90}) put(offset, 4, "0");
  put(95, 5, "0");
  put(100, 5, std::to_string(static_cast<long>(observations)));
  date(106);
  static const int kOffsets[6][2] = {{115, 10}, {126, 10}, {137, 10},
                                     {147, 10}, {158, 10}, {169, 12}};
  for (int k = 0; k < 6; ++k)
    put(kOffsets[k][0], kOffsets[k][1], Trimmed(Field(line, kElements[k].from, kElements[k].to)));
  date(182);
  static const std::vector<std::string> kUncertainties = [] {
    std::vector<std::string> texts;
    for (char grade = '0'; grade <= '9'; ++grade) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", SkyUncertaintyOfU(grade));
      texts.emplace_back(text);
    }
    return texts;
  }();
  put(191, 7, kUncertainties[u >= '0' && u <= '9' ? static_cast<size_t>(u - '0') : 9]);
  put(199, 8, "0.00");
  date(208);
  for (int offset : {217, 234, 251}) {
    put(offset, 7, "0.00");
    date(offset + 8);
  }
  *astorb = out;
  return Status();
}
