// A failure's text is the readers' message: its parts in one order, the ones
// not known left out without a stray separator.
#include <gtest/gtest.h>

#include "base/Status.h"

namespace {

TEST(Status, TheTextJoinsTheKnownPartsInOneOrder) {
  const Status bad = Status::Failure(StatusCode::kBadRecord, "'x' is not a number");
  const struct {
    Status status;
    const char* text;
  } cases[] = {
      {Status(), ""},
      {bad, "'x' is not a number"},
      {Status(bad).At("gaia.csv"), "gaia.csv: 'x' is not a number"},
      {Status(bad).At("gaia.csv", 3), "gaia.csv: line 3: 'x' is not a number"},
      {Status(bad).At("gaia.csv", 3, "ra"), "gaia.csv: line 3: column ra: 'x' is not a number"},
      {Status(bad).AtRecord("z001", 2), "z001: record 2: 'x' is not a number"},
      {Status().AtRecord("z001", 2).Fail(StatusCode::kOutOfRange, "not on the sky", "ra/spd"),
       "z001: record 2: column ra/spd: not on the sky"},
      {Status(bad).At("", 0, "ra"), "column ra: 'x' is not a number"},
      {Status(bad).AtItem("event", 3), "event 3: 'x' is not a number"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.status.Text());
  // Without the file (a reader that names its file once, itself), and in a
  // run's form.
  EXPECT_EQ("line 3: column ra: 'x' is not a number", Status(bad).At("gaia.csv", 3, "ra").Detail());
  EXPECT_EQ("File `s.names` line 3: 'x' is not a number", Status(bad).At("s.names", 3).RunText());
  EXPECT_EQ("File `s.names`: 'x' is not a number", Status(bad).At("s.names").RunText());
  EXPECT_EQ("'x' is not a number", bad.RunText());
  // A place is no failure; a failure made at a place keeps the place.
  EXPECT_TRUE(Status().At("a.dat", 4).ok());
  const Status at = Status().At("a.dat", 4).Fail(StatusCode::kCannotWrite, "full");
  EXPECT_FALSE(at.ok());
  EXPECT_EQ(StatusCode::kCannotWrite, at.code);
  EXPECT_EQ(4u, at.line);
}

}  // namespace
