#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "config/TextFields.h"
#include "config/ZEDConfigFile.h"
#include "config/ZEDParameterTable.h"
#include "support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(ZEDParameterTable, DeclareRejectsBadTypesAndRepeats) {
  ZEDParameterTable table;
  EXPECT_EQ(0, table.Declare("A", 0));
  EXPECT_EQ(2, table.Declare("A", 1));
  EXPECT_EQ(1, table.Declare("B", 3));
  EXPECT_EQ(1, table.Declare("B", -1));
  ASSERT_NE(nullptr, table.FindDeclaration("A"));
  EXPECT_EQ(0, table.FindDeclaration("A")->type);
  EXPECT_EQ(nullptr, table.FindDeclaration("a"));
  EXPECT_EQ(nullptr, table.FindDeclaration("B"));
}

TEST(ZEDParameterTable, GettersFindOnlyTheirOwnTypeAndLeaveTheDestinationOtherwise) {
  ZEDParameterTable table;
  table.AddInt("I", -7);
  table.AddDouble("D", 2.5);
  table.AddString("S", "path/x");
  int32_t i = 99;
  double d = 9.0;
  char s[1024] = "old";
  EXPECT_EQ(1, table.GetInt("D", &i));
  EXPECT_EQ(1, table.GetDouble("I", &d));
  EXPECT_EQ(1, table.GetString("I", s));
  EXPECT_EQ(99, i);
  EXPECT_EQ(9.0, d);
  EXPECT_STREQ("old", s);
  EXPECT_EQ(0, table.GetInt("I", &i));
  EXPECT_EQ(0, table.GetDouble("D", &d));
  EXPECT_EQ(0, table.GetString("S", s));
  EXPECT_EQ(-7, i);
  EXPECT_EQ(2.5, d);
  EXPECT_STREQ("path/x", s);
  EXPECT_TRUE(table.HasValue("S"));
  EXPECT_FALSE(table.HasValue("T"));
}

struct IntCase {
  const char* text;
  bool ok;
  int32_t value;
};

class IntField : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntField, TakesOnlyWholeFieldsWithinThirtyTwoBits) {
  const IntCase& c = GetParam();
  int32_t v = 12345;
  EXPECT_EQ(c.ok, ParseIntField(c.text, &v)) << c.text;
  EXPECT_EQ(c.ok ? c.value : 12345, v) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntField,
    ::testing::Values(IntCase{"2004", true, 2004}, IntCase{"2004abc", false, 0},
                      IntCase{" 2004 \n", true, 2004}, IntCase{"30,52", false, 0},
                      IntCase{"+17", true, 17}, IntCase{"-0", true, 0}, IntCase{"0x1F", false, 0},
                      IntCase{"2147483647", true, INT_MAX}, IntCase{"-2147483648", true, INT_MIN},
                      IntCase{"2147483648", false, 0}, IntCase{"-2147483649", false, 0},
                      IntCase{"99999999999999999999999", false, 0}, IntCase{"abc", false, 0},
                      IntCase{"-", false, 0}, IntCase{"", false, 0}, IntCase{"+x", false, 0},
                      // Decimal digits only, padded with spaces or tabs.
                      IntCase{"0x10", false, 0}, IntCase{"1e3", false, 0},
                      IntCase{"\t17\t", true, 17}, IntCase{"\v17", false, 0},
                      IntCase{"17\f", false, 0}, IntCase{"+ 17", false, 0},
                      IntCase{"+-17", false, 0}));

struct DoubleCase {
  const char* text;
  bool ok;
  double value;
};

class DoubleField : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleField, TakesOnlyWholeFiniteFields) {
  const DoubleCase& c = GetParam();
  double v = -1.0;
  EXPECT_EQ(c.ok, ParseDoubleField(c.text, &v)) << c.text;
  EXPECT_EQ(c.ok ? c.value : -1.0, v) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoubleField,
    ::testing::Values(
        DoubleCase{"64.184", true, 64.184}, DoubleCase{"1e3", true, 1000.0},
        DoubleCase{"1e3x", false, 0}, DoubleCase{"30,52", false, 0},
        DoubleCase{"30.52\r\n", true, 30.52}, DoubleCase{"nan", false, 0},
        DoubleCase{"-inf", false, 0}, DoubleCase{"1e400", false, 0}, DoubleCase{"-.5", true, -0.5},
        DoubleCase{"2004", true, 2004.0}, DoubleCase{"sixty", false, 0}, DoubleCase{".", false, 0},
        // Decimal forms only: strtod's hexadecimal, infinities and NaNs are
        // no number of any file or option.
        DoubleCase{"0x10", false, 0}, DoubleCase{"0x1p+8", false, 0},
        DoubleCase{"0X1P-2", false, 0}, DoubleCase{"-0x10", false, 0}, DoubleCase{"0x", false, 0},
        DoubleCase{"inf", false, 0}, DoubleCase{"INF", false, 0}, DoubleCase{"infinity", false, 0},
        DoubleCase{"+nan", false, 0}, DoubleCase{"nan(1)", false, 0}, DoubleCase{"1e", false, 0},
        DoubleCase{"1e+", false, 0}, DoubleCase{".e5", false, 0}, DoubleCase{"+-5", false, 0},
        DoubleCase{"- 5", false, 0}, DoubleCase{"5 5", false, 0}, DoubleCase{"\v5", false, 0},
        DoubleCase{"5\f", false, 0},
        // The forms the files and options use.
        DoubleCase{"+69.2", true, 69.2}, DoubleCase{" 0.15", true, 0.15},
        DoubleCase{"\t-0.12 ", true, -0.12}, DoubleCase{"5.", true, 5.0},
        DoubleCase{"1.e3", true, 1000.0}, DoubleCase{"1.5E-3", true, 0.0015},
        DoubleCase{"3.4028235e38", true, 3.4028235e38}, DoubleCase{"007", true, 7.0}));

struct FloatCase {
  const char* text;
  bool ok;
  float value;
};

class FloatField : public ::testing::TestWithParam<FloatCase> {};

// The sites' angles and limits: the same decimal forms, within the float range.
TEST_P(FloatField, TakesOnlyWholeFiniteDecimalFields) {
  const FloatCase& c = GetParam();
  float v = -1.0f;
  EXPECT_EQ(c.ok, ParseFloatField(c.text, &v)) << c.text;
  EXPECT_EQ(c.ok ? c.value : -1.0f, v) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FloatField,
    ::testing::Values(FloatCase{"36.2304", true, 36.2304f}, FloatCase{"-1.131", true, -1.131f},
                      FloatCase{"+49.907", true, 49.907f}, FloatCase{"1e38", true, 1e38f},
                      FloatCase{"1e39", false, 0}, FloatCase{"0x10", false, 0},
                      FloatCase{"0x1p+8", false, 0}, FloatCase{"inf", false, 0},
                      FloatCase{"nan", false, 0}, FloatCase{"36.2304E", false, 0},
                      FloatCase{"", false, 0}));

class ConfigFileRead : public ::testing::Test {
 protected:
  ConfigFileRead() {
    table.Declare("StartYear", 0);
    table.Declare("ET_UT", 1);
    table.Declare("SitesFilePath", 2);
  }
  int Read(const std::string& content, std::string* out) {
    umtest::WriteFile(dir.File("c.config"), content);
    ZEDConfigFile file(nullptr, dir.File("c.config").c_str());
    CaptureStdout();
    int result = file.Read(&table);
    *out = GetCapturedStdout();
    return result;
  }
  umtest::TempDir dir;
  ZEDParameterTable table;
};

TEST_F(ConfigFileRead, StoresTypedValuesAndIgnoresCommentsAndEmptyLines) {
  std::string out;
  ASSERT_EQ(0, Read("#int StartYear 1\n\nint StartYear 2004\r\n\tdouble  ET_UT\t69.2\n"
                    "string SitesFilePath my/sites.txt",
                    &out));
  EXPECT_EQ("", out);
  int32_t year = 0;
  double et = 0;
  char sites[1024];
  EXPECT_EQ(0, table.GetInt("StartYear", &year));
  EXPECT_EQ(0, table.GetDouble("ET_UT", &et));
  EXPECT_EQ(0, table.GetString("SitesFilePath", sites));
  EXPECT_EQ(2004, year);
  EXPECT_EQ(69.2, et);
  EXPECT_STREQ("my/sites.txt", sites);
}

TEST_F(ConfigFileRead, EmptyFileSetsNothing) {
  std::string out;
  EXPECT_EQ(0, Read("", &out));
  EXPECT_EQ("", out);
  EXPECT_FALSE(table.HasValue("StartYear"));
}

TEST_F(ConfigFileRead, StopsAtTheFirstErrorAndKeepsEarlierValues) {
  std::string out;
  EXPECT_EQ(4, Read("double ET_UT 1\nint StartYear 1\nint StartYear 2\nbad line\n", &out));
  const std::string path = dir.File("c.config");
  EXPECT_EQ("ERROR: ZEDModuleConfigReader: Parameter exists: File " + path +
                " Parameter name `StartYear`\n"
                "ERROR: ZEDModuleConfigReader:  File `" +
                path + "`: line 3\n",
            out);
  int32_t year = 0;
  EXPECT_EQ(0, table.GetInt("StartYear", &year));
  EXPECT_EQ(1, year);
  EXPECT_TRUE(table.HasValue("ET_UT"));
}

TEST_F(ConfigFileRead, NameIsCheckedBeforeTheTypeWord) {
  std::string out;
  EXPECT_EQ(3, Read("float Foo 1\n", &out));
  EXPECT_EQ(2, Read("float StartYear 1\n", &out));
}

TEST_F(ConfigFileRead, RepeatedNameFailsWhateverItsTypeWord) {
  std::string out;
  EXPECT_EQ(4, Read("int StartYear 1\nstring StartYear x\n", &out));
}

TEST_F(ConfigFileRead, ExactlyLongestLineIsRead) {
  // 1023 characters and the line end fit the buffer: the value is taken whole.
  std::string value(1023 - std::strlen("string SitesFilePath "), 'v');
  std::string out;
  ASSERT_EQ(0, Read("string SitesFilePath " + value + "\n", &out));
  char sites[1024];
  ASSERT_EQ(0, table.GetString("SitesFilePath", sites));
  EXPECT_EQ(value, sites);
}

TEST(ZEDModuleConfigReader, MessageTable) {
  ZEDModuleConfigReader reader(nullptr);
  EXPECT_STREQ("ZEDModuleConfigReader", reader.GetName());
  const char* expected[] = {"No error\n",
                            "Parse error:",
                            "Wrong parameter type:",
                            "Parameter not found:",
                            "Parameter exists:",
                            "Wrong parameter value:",
                            "",
                            "Wrong type:",
                            "8\n"};
  for (int code = 0; code <= 8; ++code) EXPECT_STREQ(expected[code], reader.GetMessageText(code));
}

}  // namespace
