// Orbit states carried from one calculation to the next (OrbitStatesOutPath,
// OrbitStatesInPath), end to end on three real orbits and the stars of their
// December 2023 events: a run started from the states of the week before finds
// the events a run from the catalog's epochs finds, a state that does not fit
// the run (a changed record, a later instant) is not used, and a damaged
// states file stops the run before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

const char kCase[] = "e2e/cases/calculation_finds_real_events/";
constexpr double kEarthRadiusKm = 6378.137;

using Row = std::map<std::string, std::string>;

// The export's lines end in CR LF.
std::vector<std::string> SplitCsv(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

class OrbitStatesRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Copy(std::string(kCase) + "input/umbracast.config", "umbracast.config");
    Copy("data/catalogs/astorb_events.dat", "astorb.dat");
    Copy("data/ephem/de405_2022_2024.405", "unxp2000.405");
    Copy("data/catalogs/tycho2_events.dat", "Tycho2.dat");
  }
  void Copy(const std::string& from, const std::string& to) {
    umtest::WriteFile(work.File(to), umtest::ReadGolden(umtest::TestData(from)));
  }
  // December start_day to end_day (whole days) on two threads into name.bin.
  umtest::RunResult Run(const std::string& name, int start_day, int end_day,
                        const std::string& extra = "") {
    umtest::WriteFile(
        work.File(name + ".config"),
        "int StartDay " + std::to_string(start_day) +
            "\nint EndYear 2023\nint EndMonth 12\nint EndDay " + std::to_string(end_day) +
            "\nint Threads 2\nstring OutputEventsFilePath " + name + ".bin\n" + extra);
    return umtest::RunUmbracast(work.Path(), {name + ".config"});
  }
  // The events of name.bin as the CSV export gives them.
  std::vector<Row> Events(const std::string& name) {
    const umtest::RunResult r =
        umtest::RunUmbracast(work.Path(), {"--export", "csv", name + ".bin", name + ".csv"});
    EXPECT_EQ(0, r.status) << r.out << r.err;
    std::stringstream in(umtest::ReadFile(work.File(name + ".csv")));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = SplitCsv(line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
      const std::vector<std::string> cells = SplitCsv(line);
      Row row;
      for (size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
      rows.push_back(row);
    }
    return rows;
  }
  umtest::TempDir work;
};

double Number(const Row& row, const char* column) { return std::stod(row.at(column)); }

// A run started from the states the run of December 10-19 ended with finds the
// events of December 20-31 that a run from the epochs (August 2022) finds,
// within what restarting the integrator moves them: the shadow's place at the
// reference time, across the path (km) and along it (s), and the duration.
TEST_F(OrbitStatesRun, ACarriedStateGivesTheEventsOfARunFromTheEpoch) {
  umtest::RunResult r = Run("week1", 10, 19, "string OrbitStatesOutPath states.txt\n");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("Orbit states written to states.txt: 3.\n")) << r.out;
  const std::string states = umtest::ReadFile(work.File("states.txt"));
  EXPECT_EQ(0u, states.find("# Umbracast orbit states 1: full barycentric, J2000 ecliptic, AU "
                            "and AU/day at MJD (ET)\n38 "))
      << states;
  EXPECT_NE(std::string::npos, states.find("\n47 ")) << states;
  EXPECT_NE(std::string::npos, states.find("\n79 ")) << states;
  EXPECT_EQ(states.size() - 8, states.rfind("# end 3\n")) << states;

  r = Run("epochs", 20, 31);
  ASSERT_EQ(0, r.status) << r.out << r.err;
  r = Run("carried", 20, 31, "string OrbitStatesInPath states.txt\n");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("Orbit states used: 3 of the 3 read from states.txt.\n"))
      << r.out;
  // Restarted from a state the integrator is not bit-identical: the bytes differ.
  EXPECT_NE(umtest::ReadFile(work.File("epochs.bin")), umtest::ReadFile(work.File("carried.bin")));

  const std::vector<Row> epochs = Events("epochs"), carried = Events("carried");
  ASSERT_EQ(3u, epochs.size());
  ASSERT_EQ(epochs.size(), carried.size());
  double across_km = 0, along_s = 0, duration_s = 0, distance_km = 0;
  for (size_t i = 0; i < epochs.size(); ++i) {
    const Row &a = epochs[i], &b = carried[i];
    ASSERT_EQ(a.at("asteroid_number"), b.at("asteroid_number"));
    ASSERT_EQ(a.at("star"), b.at("star"));
    ASSERT_EQ(a.at("elements_t0_utc"), b.at("elements_t0_utc"));
    EXPECT_EQ(a.at("closest_approach_utc"), b.at("closest_approach_utc"));
    const double dx = Number(b, "elements_x") - Number(a, "elements_x");
    const double dy = Number(b, "elements_y") - Number(a, "elements_y");
    const double vx = Number(a, "elements_x1"), vy = Number(a, "elements_y1");  // radii an hour
    const double v = std::hypot(vx, vy);
    across_km = std::max(across_km, std::fabs(dx * vy - dy * vx) / v * kEarthRadiusKm);
    along_s = std::max(along_s, std::fabs(dx * vx + dy * vy) / (v * v) * 3600.0);
    duration_s = std::max(duration_s, std::fabs(Number(b, "duration_s") - Number(a, "duration_s")));
    distance_km = std::max(distance_km, std::fabs(Number(b, "closest_approach_km") -
                                                  Number(a, "closest_approach_km")));
  }
  EXPECT_LT(across_km, 1.0e-5) << across_km;      // measured 5.2e-6 km (5 mm)
  EXPECT_LT(along_s, 3.4e-6) << along_s;          // measured 1.67e-6 s
  EXPECT_LT(duration_s, 8.0e-4) << duration_s;    // measured 3.81e-4 s (Leda's, 26.3 s)
  EXPECT_LT(distance_km, 1.0e-5) << distance_km;  // measured 5e-6 km, the CSV's last digit
}

// A state is used only for the record it was integrated from and only where it
// lies at or before the period's start; every other asteroid starts at its
// epoch and gives the very bytes of a run without states.
TEST_F(OrbitStatesRun, AStateThatDoesNotFitTheRunIsNotUsed) {
  struct Case {
    const char* what;
    bool change_aglaja;  // (47) Aglaja's mean anomaly changed in its last digit
    int states_end_day;  // the run that wrote the states ended with this day
    const char* used;
    std::vector<std::string> from_epoch;  // the asteroids whose events are the epochs run's
  } const cases[] = {
      {"a changed catalog record", true, 19, "Orbit states used: 2 of the 3", {"47"}},
      {"states of an instant after the start",
       false,
       25,
       "Orbit states used: 0 of the 3",
       {"38", "47", "79"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    umtest::RunResult r =
        Run("week1", 10, c.states_end_day, "string OrbitStatesOutPath states.txt\n");
    ASSERT_EQ(0, r.status) << r.out << r.err;
    if (c.change_aglaja) {
      std::string catalog = umtest::ReadFile(work.File("astorb.dat"));
      const size_t at = catalog.find(" 293.493907 ");
      ASSERT_NE(std::string::npos, at);
      catalog.replace(at, 12, " 293.493908 ");
      umtest::WriteFile(work.File("astorb.dat"), catalog);
    }
    r = Run("epochs", 20, 31);
    ASSERT_EQ(0, r.status) << r.out << r.err;
    r = Run("carried", 20, 31, "string OrbitStatesInPath states.txt\n");
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find(std::string(c.used) + " read from states.txt.\n"))
        << r.out;
    const std::vector<Row> epochs = Events("epochs"), carried = Events("carried");
    ASSERT_EQ(3u, epochs.size());
    ASSERT_EQ(epochs.size(), carried.size());
    for (size_t i = 0; i < epochs.size(); ++i) {
      const std::string& number = epochs[i].at("asteroid_number");
      bool from_epoch = false;
      for (const std::string& n : c.from_epoch) from_epoch = from_epoch || n == number;
      if (from_epoch) {
        EXPECT_EQ(epochs[i], carried[i]) << number;
      } else {
        EXPECT_NE(epochs[i].at("elements_x"), carried[i].at("elements_x")) << number;
      }
    }
    if (c.from_epoch.size() == 3) {
      EXPECT_EQ(umtest::ReadFile(work.File("epochs.bin")),
                umtest::ReadFile(work.File("carried.bin")));
    }
  }
}

// A damaged or foreign states file stops the calculation with an error naming
// the file and its line: no events file is written and the states the run would
// write keep what they held.
TEST_F(OrbitStatesRun, ADamagedStatesFileIsRefused) {
  umtest::RunResult r = Run("week1", 10, 19, "string OrbitStatesOutPath states.txt\n");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  const std::string good = umtest::ReadFile(work.File("states.txt"));
  const size_t first = good.find('\n') + 1;  // the first state's line
  const std::string header = good.substr(0, first);
  const std::string state = good.substr(first, good.find('\n', first) + 1 - first);
  const std::string rest = good.substr(first + state.size());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = state;
    s.replace(s.find(from), from.size(), to);
    return header + s + rest;
  };
  std::vector<std::string> fields;  // number, identity, time, position, velocity
  std::stringstream split(state);
  for (std::string f; split >> f;) fields.push_back(f);
  ASSERT_EQ(9u, fields.size()) << state;
  const std::string& y1 = fields[3];  // the position's x
  struct Case {
    const char* what;
    std::string content;
    std::string error;
  } const cases[] = {
      {"an empty file", "", "File `bad.txt`: empty: no orbit states header"},
      {"no states file", "38 Leda\n", "File `bad.txt` line 1: not an orbit states file"},
      {"the other force model",
       "# Umbracast orbit states 1: planets heliocentric, J2000 ecliptic, AU and AU/day at MJD "
       "(ET)\n" +
           good.substr(first),
       "File `bad.txt` line 1: states of another force model; this run integrates the full "
       "barycentric model"},
      {"a field missing", replaced(" " + y1, ""), "line 2: a state has 9 fields"},
      {"a number that is none", replaced("38 ", "38x "),
       "line 2: the asteroid number \"38x\" is no number"},
      {"an identity cut", replaced(fields[1], fields[1].substr(4)),
       "line 2: the record identity \"" + fields[1].substr(4) + "\" is not 16 lower-case hex"},
      {"a time that is not finite", replaced(fields[2], "nan"),
       "line 2: the time \"nan\" is no finite number"},
      {"a component out of range", replaced(y1, "1e999"),
       "line 2: the state's component 1 \"1e999\" is no finite number"},
      {"binary bytes", replaced("38 ", std::string("3\0\x01 ", 4)), "line 2: the asteroid number"},
      {"a state given twice",
       header + state + state + rest.substr(0, rest.rfind("# end")) + "# end 4\n",
       "line 3: asteroid 38 record " + fields[1] + " given twice"},
      {"a file cut short", good.substr(0, good.rfind("# end")),
       "line 4: cut short: no \"# end <count>\" line"},
      {"a wrong count", good.substr(0, good.rfind("# end")) + "# end 2\n",
       "line 5: the end line \"# end 2\" does not count the 3 states above it"},
      {"a line after the end", good + state, "line 6: a line after the end line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    umtest::WriteFile(work.File("bad.txt"), c.content);
    umtest::WriteFile(work.File("kept.txt"), "kept\n");
    std::remove(work.File("carried.bin").c_str());
    r = Run("carried", 20, 31,
            "string OrbitStatesInPath bad.txt\nstring OrbitStatesOutPath kept.txt\n");
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.out.find("ERROR: File `bad.txt`")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.error)) << r.out;
    EXPECT_FALSE(umtest::FileExists(work.File("carried.bin")));
    EXPECT_EQ("kept\n", umtest::ReadFile(work.File("kept.txt")));
  }
  // A missing file, and a states file that cannot be written (a folder).
  r = Run("carried", 20, 31, "string OrbitStatesInPath none.txt\n");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.out.find("ERROR: File `none.txt`: cannot be opened")) << r.out;
  ASSERT_EQ(0, mkdir(work.File("folder").c_str(), 0755));
  r = Run("carried", 20, 31, "string OrbitStatesOutPath folder\n");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.out.find("ERROR: File `folder`: cannot be written")) << r.out;
}

}  // namespace
