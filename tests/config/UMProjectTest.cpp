#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <string>

#include "config/ProjectParameters.h"
#include "shell/UMProject.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Runs the project in a temporary working folder holding the given two files.
class ProjectRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, getcwd(old_cwd, sizeof old_cwd));
    ASSERT_EQ(0, chdir(dir.Path().c_str()));
  }
  void TearDown() override { ASSERT_EQ(0, chdir(old_cwd)); }
  int Run(const std::string& defaults, const std::string& project_file, std::string* out) {
    umtest::WriteFile("umbracast.config", defaults);
    umtest::WriteFile("p.config", project_file);
    CaptureStdout();
    int result = project.Run();
    *out = GetCapturedStdout();
    return result;
  }
  umtest::TempDir dir;
  char old_cwd[4096];
  UMProject project{"p.config"};
};

TEST(ProjectKeys, KeysInOrderWithTheirTypes) {
  EXPECT_STREQ("AstOrbFilePath", kProjectKeys[0].name);
  EXPECT_STREQ("ET_UT", kProjectKeys[25].name);
  EXPECT_STREQ("OutputType", kProjectKeys[38].name);
  EXPECT_STREQ("StartSQLNumber", kProjectKeys[52].name);
  EXPECT_STREQ("ForceModel", kProjectKeys[53].name);
  EXPECT_STREQ("ContinuousOrbits", kProjectKeys[54].name);
  EXPECT_STREQ("Threads", kProjectKeys[55].name);
  EXPECT_STREQ("PathFiles", kProjectKeys[56].name);
  EXPECT_STREQ("CoastlineFilePath", kProjectKeys[57].name);
  EXPECT_STREQ("ObserverReport", kProjectKeys[58].name);
  EXPECT_STREQ("TraceAsteroid", kProjectKeys[59].name);
  EXPECT_STREQ("ChartMirror", kProjectKeys[60].name);
  EXPECT_STREQ("PathTableStepKm", kProjectKeys[62].name);
  EXPECT_STREQ("SearchKm", kProjectKeys[65].name);
  EXPECT_STREQ("OrbitStatesInPath", kProjectKeys[66].name);
  EXPECT_STREQ("OrbitStatesOutPath", kProjectKeys[67].name);
  int counts[3] = {};
  for (const ProjectKey& key : kProjectKeys) ++counts[key.type];
  EXPECT_EQ(32, counts[kIntParameter]);
  EXPECT_EQ(26, counts[kDoubleParameter]);
  EXPECT_EQ(10, counts[kStringParameter]);
  EXPECT_EQ(-1, FindProjectKey("startyear"));
}

TEST(ProjectParameters, Defaults) {
  ProjectParameters p;
  EXPECT_STREQ("astorb.dat", p.AstOrbFilePath);
  EXPECT_STREQ("Tycho2.dat", p.StarCatalogFilePath);
  EXPECT_STREQ("unxp2000.405", p.JPLEphemFilePath);
  EXPECT_STREQ("results.bin", p.InputEventsFilePath);
  EXPECT_STREQ("results.bin", p.OutputEventsFilePath);
  EXPECT_STREQ("Sites.txt", p.SitesFilePath);
  EXPECT_STREQ("Updates.txt", p.UpdatesFilePath);
  EXPECT_EQ(2004, p.StartYear);
  EXPECT_EQ(2005, p.EndYear);
  EXPECT_EQ(1, p.EndDay);
  EXPECT_EQ(1440, p.ScanStep);
  EXPECT_EQ(3.0, p.ExtraRadius);
  EXPECT_EQ(64.184, p.ET_UT);
  EXPECT_EQ(DBL_MIN, p.MinA);
  EXPECT_EQ(DBL_MAX, p.MaxA);
  EXPECT_EQ(DBL_MIN, p.MinDiameter);
  EXPECT_EQ(DBL_MAX, p.MaxDiameter);
  EXPECT_EQ(DBL_MAX, p.MaxMv);
  EXPECT_EQ(1, p.CalculationMode);
  EXPECT_EQ(1, p.IfPath);
  EXPECT_EQ(730, p.UpdatesExpirePeriod);
  EXPECT_EQ(1, p.StartAsteroidNumber);
  EXPECT_EQ(INT_MAX, p.EndAsteroidNumber);
  EXPECT_EQ(1, p.StartSQLNumber);
  EXPECT_EQ(1, p.ForceModel);
  EXPECT_EQ(1, p.ContinuousOrbits);
  EXPECT_EQ(0, p.Threads);
  EXPECT_EQ(0, p.PathFiles);
  EXPECT_STREQ("coastlines.txt", p.CoastlineFilePath);
  EXPECT_EQ(0, p.ObserverReport);
}

TEST_F(ProjectRun, EveryKeyReachesItsOwnField) {
  // Key number i gets a value derived from i, so a key wired to another field shows.
  std::string file;
  for (int i = 0; i < kProjectKeyCount; ++i) {
    const ProjectKey& key = kProjectKeys[i];
    static const char* const kWords[] = {"int", "double", "string"};
    file += std::string(kWords[key.type]) + " " + key.name + " ";
    file += key.type == kStringParameter ? "file" + std::to_string(i) : std::to_string(100 + i);
    file += "\n";
  }
  std::string out;
  // The values are no valid period (month 104), so the run refuses them, but only
  // after every key has reached its field.
  ASSERT_EQ(1, Run("", file, &out));
  const ProjectParameters& p = project.Parameters();
  for (int i = 0; i < kProjectKeyCount; ++i) {
    const ProjectKey& key = kProjectKeys[i];
    EXPECT_EQ(kSourceProjectFile, project.Source(i)) << key.name;
    switch (key.type) {
      case kIntParameter: EXPECT_EQ(100 + i, p.*key.int_field) << key.name; break;
      case kDoubleParameter: EXPECT_EQ(100.0 + i, p.*key.double_field) << key.name; break;
      case kStringParameter:
        EXPECT_EQ("file" + std::to_string(i), std::string(p.*key.string_field)) << key.name;
        break;
    }
  }
  EXPECT_EQ(100 + 3, project.CalcView()->StartYear());
  EXPECT_STREQ("file2", project.CalcView()->JPLEphemFilePath());
  EXPECT_EQ(100 + 47, project.TychoReaderView()->MaxMv());
  EXPECT_EQ(100 + 37, project.AstOrbReaderView()->OrbitA());
  EXPECT_TRUE(project.HasInputEventsFilePath());
  EXPECT_TRUE(project.HasOutputEventsFilePath());
  EXPECT_TRUE(project.HasSitesFilePath());
  EXPECT_TRUE(project.HasUpdatesFilePath());
}

// A run needs a period: the built-in first day is no one's.
TEST_F(ProjectRun, APeriodIsNeeded) {
  std::string out;
  EXPECT_EQ(1, Run("", "string SitesFilePath Sites.txt\n", &out));
  EXPECT_NE(std::string::npos,
            out.find("ERROR: Umbracast:  No period: no file sets StartYear, StartMonth and "
                     "StartDay (the first day; EndYear, EndMonth and EndDay the last)."))
      << out;
}

TEST_F(ProjectRun, PresenceFollowsTheFilesNotTheValue) {
  std::string out;
  // The default value written out still counts as present.
  ASSERT_EQ(0, Run("string SitesFilePath Sites.txt\n",
                   "int StartYear 2023\nint StartMonth 12\nint StartDay 1\n"
                   "string UpdatesFilePath u.txt\n",
                   &out));
  EXPECT_FALSE(project.HasInputEventsFilePath());
  EXPECT_FALSE(project.HasOutputEventsFilePath());
  EXPECT_TRUE(project.HasSitesFilePath());
  EXPECT_TRUE(project.HasUpdatesFilePath());
  EXPECT_EQ(kSourceDefaultFile, project.Source(FindProjectKey("SitesFilePath")));
  EXPECT_EQ(kSourceDerived, project.Source(FindProjectKey("EndDay")));
}

TEST_F(ProjectRun, ProjectFileErrorKeepsDefaultFileValuesButPrintsNoLines) {
  std::string out;
  EXPECT_EQ(7, Run("int StartYear 2010\n", "double StartYear 2004\n", &out));
  EXPECT_EQ(2010, project.Parameters().StartYear);
  EXPECT_EQ(kSourceDefaultFile, project.Source(FindProjectKey("StartYear")));
  EXPECT_EQ(std::string::npos, out.find("INFO"));
}

TEST(UMProjectMessages, Table) {
  UMProject project("p");
  EXPECT_STREQ("No error.\n", project.GetMessageText(0));
  EXPECT_STREQ("Updates data reading error.\n", project.GetMessageText(8));
  EXPECT_STREQ("Init module.\n", project.GetMessageText(10));
  EXPECT_STREQ("", project.GetMessageText(11));
  EXPECT_STREQ("12\n", project.GetMessageText(12));
  EXPECT_EQ(0, std::strncmp("  Asteroids occultation program.\n  ", project.GetMessageText(9), 35));
}

}  // namespace
