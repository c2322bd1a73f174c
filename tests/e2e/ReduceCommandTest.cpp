// `umbracast --reduce` run as a user runs it: its outputs are reproducible to
// the byte, the plot is a picture of its size, and each bad input or command
// line fails with a line naming what is wrong and leaves no output behind.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

const std::string kCase = umtest::TestData("e2e/cases/reduce_leona_profile");

class ReduceCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    umtest::WriteFile(work.File("events.bin"),
                      umtest::ReadFile(umtest::TestData("data/events/quickstart_warnings.bin")));
    umtest::WriteFile(work.File("unxp2000.405"),
                      umtest::ReadFile(umtest::TestData("data/ephem/de405_2022_2024.405")));
    csv = umtest::ReadFile(kCase + "/input/observations.csv");
    umtest::WriteFile(work.File("observations.csv"), csv);
  }
  umtest::RunResult Reduce(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--reduce", "observations.csv", "events.bin", "319"};
    args.insert(args.end(), more.begin(), more.end());
    return umtest::RunUmbracast(work.Path(), args);
  }
  std::set<std::string> Files() {
    const std::vector<std::string> names = umtest::ListFiles(work.Path());
    return {names.begin(), names.end()};
  }
  umtest::TempDir work;
  std::string csv;
};

// Twice the same reports give the same four files to the byte (the Monte
// Carlo's seed is fixed); the PNG is 900 x 760.
TEST_F(ReduceCommand, WritesTheSameFourFilesTwice) {
  ASSERT_EQ(0, Reduce({"--output", "one"}).status);
  ASSERT_EQ(0, Reduce({"--output", "two"}).status);
  for (const char* ext : {".txt", "-chords.csv", ".png", ".svg"}) {
    const std::string a = umtest::ReadFile(work.File(std::string("one") + ext));
    EXPECT_FALSE(a.empty()) << ext;
    EXPECT_EQ(a, umtest::ReadFile(work.File(std::string("two") + ext))) << ext;
  }
  const std::string png = umtest::ReadFile(work.File("one.png"));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ("\x89PNG", png.substr(0, 4));
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(900u, be32(16));
  EXPECT_EQ(760u, be32(20));
  EXPECT_NE(std::string::npos, umtest::ReadFile(work.File("one.svg")).find("<svg"));
}

// Two of the chords: the ellipse gives way to a circle and says so; the
// centre alone holds the diameter given.
TEST_F(ReduceCommand, FewChordsGiveWayAndSaySo) {
  std::string two;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("319,", 0) != 0 || line.find("Station 06") != std::string::npos ||
        line.find("Station 09") != std::string::npos)
      two += line + "\n";
  umtest::WriteFile(work.File("observations.csv"), two);
  const umtest::RunResult circle = Reduce({});
  ASSERT_EQ(0, circle.status) << circle.out;
  EXPECT_NE(std::string::npos,
            circle.out.find("Model: circle (an ellipse takes three positive chords or more)\n"))
      << circle.out;
  const umtest::RunResult centre = Reduce({"--model", "centre", "--diameter-km", "66"});
  ASSERT_EQ(0, centre.status) << centre.out;
  EXPECT_NE(std::string::npos, centre.out.find("Model: centre\nDiameter held at 66.0 km\n"))
      << centre.out;
}

// Each fault fails naming it (status 1 for the command line, 2 for the
// inputs) and writes nothing.
TEST_F(ReduceCommand, ABadInputFailsNamingItAndWritesNothing) {
  const std::string header = csv.substr(
      csv.find("asteroid,"), csv.find('\n', csv.find("asteroid,")) - csv.find("asteroid,") + 1);
  const std::string good =
      "319,2023-12-12,A,-15.3,36.4,350,positive,01:16:54.1,01:16:59.5,0.1,0.1,,,\n";
  struct Case {
    const char* name;
    std::string observations;  // empty: the committed file
    std::vector<std::string> args;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"a column missing",
       "asteroid,date,observer\n319,2023-12-12,A\n",
       {},
       2,
       "ERROR: observations.csv: line 1: column longitude: the header has no such column"},
      {"a time that is none",
       header + good + "319,2023-12-12,B,-15.3,36.4,350,positive,01:16:61,01:16:59,0.1,0.1,,,\n",
       {},
       2,
       "ERROR: observations.csv: line 3: column disappear_utc: '01:16:61' is no time "
       "HH:MM:SS[.sss] or YYYY-MM-DDTHH:MM:SS[.sss] (UTC)"},
      {"a result unknown",
       header + "319,2023-12-12,B,-15.3,36.4,350,seen,,,,,,,\n",
       {},
       2,
       "ERROR: observations.csv: line 2: column result: 'seen' is none of positive, miss, "
       "clouded, failed"},
      {"a sigma of zero",
       header + "319,2023-12-12,B,-15.3,36.4,350,positive,01:16:54,01:16:59,0,0.1,,,\n",
       {},
       2,
       "ERROR: observations.csv: line 2: column disappear_sigma_s: '0' is not positive: a "
       "1-sigma in seconds"},
      {"a time outside the event",
       header + good + "319,2023-12-12,B,-15.3,36.4,350,positive,03:16:54,03:16:59,0.1,0.1,,,\n",
       {},
       2,
       "ERROR: observations.csv:3: the disappearance: the time lies outside the event's span"},
      {"no positive chord",
       header + "319,2023-12-12,B,-15.3,36.4,350,miss,,,,,,,\n",
       {},
       2,
       "ERROR: observations.csv: no positive chord: nothing to fit (0 positive chords, 1 "
       "misses)"},
      {"another asteroid's event",
       "",
       {"--reduce", "observations.csv", "events.bin", "320"},
       2,
       "ERROR: events.bin holds 0 events of (320)"},
      {"an unknown model",
       "",
       {"--model", "square"},
       1,
       "--model takes ellipse, circle or centre, not `square`"},
      {"a diameter of zero",
       "",
       {"--diameter-km", "0"},
       1,
       "--diameter-km takes a diameter above 0 and below 10000 km"},
      {"the observations missing",
       "",
       {"--reduce", "none.csv", "events.bin", "319"},
       2,
       "ERROR: none.csv: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    umtest::WriteFile(work.File("observations.csv"), c.observations.empty() ? csv : c.observations);
    const std::set<std::string> before = Files();
    const umtest::RunResult run = c.args.size() >= 4 && c.args[0] == "--reduce"
                                      ? umtest::RunUmbracast(work.Path(), c.args)
                                      : Reduce(c.args);
    EXPECT_EQ(c.status, run.status) << run.out;
    EXPECT_NE(std::string::npos, ("\n" + run.out).find("\n" + c.line)) << run.out;
    EXPECT_EQ(before, Files()) << "nothing written";
  }
}

}  // namespace
