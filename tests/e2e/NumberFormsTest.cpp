// The numbers of the configuration files, the sites and updates files and the
// command lines are decimal: hexadecimal ("0x10", the hex float "0x1p+8"),
// "inf", "nan" and padding other than spaces and tabs are refused with the
// line that names the field, while every decimal form the files use is read.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

// Written unchanged for every case, so a number under test never stands here. The cases set ET_UT,
// StartYear or StartDay again in project.config; the decimal case repeats the values given here in
// other forms, +6.92e1 for 69.2 and +20 for 20.
const char kUmbracastConfig[] =
    "int StartYear 2023\nint StartMonth 12\nint StartDay 20\nint EndYear 2023\n"
    "int EndMonth 12\nint EndDay 31\nint CalculationMode 0\ndouble ET_UT 69.2\n";
// Fourteen fields with exactly one space between them, which WithField relies on to count columns.
// The height case appends " - 0x10" to this line, which makes "-" column 15 and "0x10" column 16.
const char kSite[] = "OnTrack observer@example.org 1 1 -43.238 49.907 100 3.4028235e38 0 0 0 0 0 0";
const char kUpdate[] = "38 60000.0 10.5 73.1 80.3 10.6 0.0785 2.767 0.05 0.03 12";

// One row of the table: the input files' contents, the command line, and the exit status and line
// expected from the run. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct NumberCase {
  const char* name;
  std::string project;  // project.config
  std::string sites;    // Sites.txt
  std::string updates;  // Updates.txt; empty: none
  std::vector<std::string> args;
  int status;
  std::string line;  // a whole line the run must print (standard output or error)
};

// Replaces one field of a space-separated line, counting columns from 0. Each pass moves start
// just past the next space: for column 4 of kSite it stops at "-43.238". The line must have that
// column, because a search that finds no space sends start back to 0.
std::string WithField(std::string line, int column, const std::string& text) {
  size_t start = 0;
  for (int k = 0; k < column; ++k) start = line.find(' ', start) + 1;
  // The last field has no space after it, so the replacement then runs to the end of the line.
  const size_t end = line.find(' ', start);
  return line.replace(start, end == std::string::npos ? std::string::npos : end - start, text);
}

const std::string kProject =
    "string InputEventsFilePath results.bin\nstring SitesFilePath Sites.txt\n";
// Built from kProject, so it must stay below it: strings at namespace scope are initialised in the
// order of their definitions.
const std::string kProjectWithUpdates = kProject + "string UpdatesFilePath Updates.txt\n";

// The value is expected back exactly as the file spells it, not as a converted number; type is the
// word the message ends with, "double" or "integer".
std::string ConfigError(const std::string& key, const std::string& value, const char* type) {
  return "ERROR: ZEDModuleConfigReader: Wrong parameter value: File project.config Parameter "
         "name `" +
         key + "` Value `" + value + "` is not " + type + ".";
}

// Columns count from 1 here but from 0 in WithField, so a case that replaces field 8 expects
// column 9.
std::string SitesError(int column, const std::string& text) {
  // The detail line under the error that names the column's meaning.
  return " Line 1, column " + std::to_string(column) + ": '" + text + "'.";
}

// Several refused values are the hexadecimal spelling of the number they replace: 0x26 is 38,
// 0x7E7 is 2023 and 0x64 is the 100 that the accepted case writes as 1e2. The exit status is 2 for
// a refused file and 1 for a refused command line.
const std::vector<NumberCase>& Cases() {
  static const std::vector<NumberCase> cases = {
      {"config_hexadecimal_double",
       kProject + "double ET_UT 0x10\n",
       kSite,
       "",
       {"project.config"},
       2,
       ConfigError("ET_UT", "0x10", "double")},
      {"config_hex_float_double",
       kProject + "double ET_UT 0x1p+8\n",
       kSite,
       "",
       {"project.config"},
       2,
       ConfigError("ET_UT", "0x1p+8", "double")},
      {"config_infinity_double",
       kProject + "double ET_UT infinity\n",
       kSite,
       "",
       {"project.config"},
       2,
       ConfigError("ET_UT", "infinity", "double")},
      {"config_hexadecimal_int",
       kProject + "int StartYear 0x7E7\n",
       kSite,
       "",
       {"project.config"},
       2,
       ConfigError("StartYear", "0x7E7", "integer")},
      {"config_decimal_forms_read",
       kProject + "double ET_UT +6.92e1\nint StartDay +20\n",
       kSite,
       "",
       {"project.config"},
       0,
       "INFO: Umbracast:  Parameter ET_UT from file project.config: 69.200000"},
      {"sites_hexadecimal_height",
       kProject,
       std::string(kSite) + " - 0x10",
       "",
       {"project.config"},
       2,
       SitesError(16, "0x10")},
      {"sites_hex_float_min_duration",
       kProject,
       WithField(kSite, 8, "0x1p-8"),
       "",
       {"project.config"},
       2,
       SitesError(9, "0x1p-8")},
      {"sites_nan_sun_elevation",
       kProject,
       WithField(kSite, 9, "nan"),
       "",
       {"project.config"},
       2,
       SitesError(10, "nan")},
      {"sites_hexadecimal_longitude",
       kProject,
       WithField(kSite, 4, "0x10"),
       "",
       {"project.config"},
       2,
       SitesError(5, "0x10")},
      {"sites_decimal_forms_read",
       kProject,
       WithField(WithField(kSite, 4, "-43.238E0"), 5, "+49.907"),
       "",
       {"project.config"},
       0,
       "INFO: UMModuleSitesDataReader: Sites file has been read. 1 sites."},
      {"updates_hexadecimal_node",
       kProjectWithUpdates,
       kSite,
       WithField(kUpdate, 4, "0x50"),
       {"project.config"},
       2,
       "ERROR: UMModuleUpdatesDataReader:  File `Updates.txt`: line 1"},
      {"updates_hexadecimal_number",
       kProjectWithUpdates,
       kSite,
       WithField(kUpdate, 0, "0x26"),
       {"project.config"},
       2,
       "ERROR: UMModuleUpdatesDataReader:  File `Updates.txt`: line 1"},
      {"list_near_hexadecimal_distance",
       kProject,
       kSite,
       "",
       {"--list", "results.bin", "--near", "-43.238", "49.907", "0x64"},
       1,
       "--near takes a longitude (-360 to 360), a latitude (-90 to 90, degrees) and a distance "
       "(0 to 1000000 km)"},
      {"list_near_decimal_forms_read",
       kProject,
       kSite,
       "",
       {"--list", "results.bin", "--near", "-43.238", "+49.907", "1e2"},
       0,
       "1 of 3 events"},
  };
  return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in NumberCase's namespace.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberForms : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberForms, AreReadOrRefusedWithTheField) {
  const NumberCase& c = GetParam();
  umtest::TempDir work;
  umtest::WriteFile(work.File("umbracast.config"), kUmbracastConfig);
  umtest::WriteFile(work.File("project.config"), c.project);
  umtest::WriteFile(work.File("Sites.txt"), c.sites + "\n");
  // Only the cases whose project.config is kProjectWithUpdates name this file, so the others run
  // without it.
  if (!c.updates.empty()) umtest::WriteFile(work.File("Updates.txt"), c.updates + "\n");
  umtest::WriteFile(
      work.File("results.bin"),
      umtest::ReadGolden(umtest::TestData("e2e/cases/calculation_finds_real_events/expected/"
                                          "results.bin")));
  umtest::WriteFile(work.File("unxp2000.405"),
                    umtest::ReadFile(umtest::TestData("data/ephem/de405_2022_2024.405")));
  const umtest::RunResult r = umtest::RunUmbracast(work.Path(), c.args);
  EXPECT_EQ(c.status, r.status) << r.out << r.err;
  // The newline put in front lets the very first line of output match too. With a newline on both
  // sides of the expected text, a longer line that merely contains it does not count.
  const std::string printed = "\n" + r.out + r.err;
  EXPECT_NE(std::string::npos, printed.find("\n" + c.line + "\n")) << printed;
}

INSTANTIATE_TEST_SUITE_P(Table, NumberForms, ::testing::ValuesIn(Cases()),
                         [](const auto& number_case) { return number_case.param.name; });

}  // namespace
