#include "catalogs/UpdatesFileReader.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/FileBase.h"
#include "catalogs/AsteroidRecord.h"
#include "catalogs/CatalogData.h"
#include "catalogs/SbdbOrbit.h"
#include "config/TextFields.h"
#include "config/UMParameterView.h"

namespace {

const char* const kMessages[] = {
    "No error\n",
    "Can't open updates file.\n",
    "Read error.\n",
    "Can't read update.\n",
    "Start reading updates file.",
    "Updates file has been read.",
    "*",
    "\n",
    "Asteroid ID.\n",
    "Epoch.\n",
    "Mean anomaly.\n",
    "Pericenter.\n",
    "Node longitude.\n",
    "Inclination.\n",
    "Eccentricity.\n",
    "Semimajor axis.\n",
    "Major.\n",
    "Minor.\n",
    "PA.\n",
    "Not an asteroid's orbit: ",
    "Not the small-body database's JSON of an orbit:",
};
enum {
  kCantOpen = 1,
  kReadError = 2,
  kBadFieldCount = 3,
  kStart = 4,
  kDone = 5,
  kMark = 6,
  kEnd = 7,
  kFirstColumn = 8,
  kBadOrbit = 19,
  kBadJson = 20,
};
constexpr int kColumns = 11;

}  // namespace

UpdatesFileReader::UpdatesFileReader(UMUpdatesDataReaderView* view, const char* path)
    : module_("UMModuleUpdatesDataReader", view, kMessages), file_(path) {}

int UpdatesFileReader::ParseUpdateLine(UpdateList* list, const char* line, int line_number) {
  char where[64];
  std::snprintf(where, sizeof where, "Line %d.\n", line_number);
  TextFields fields(line, kColumns + 1);
  if (fields.Count() != kColumns)
    return module_.Error(kBadFieldCount, where, nullptr), kBadFieldCount;
  OrbitUpdate u;
  if (!ParseIntField(fields[0], &u.Number))
    return module_.Error(kFirstColumn, where, nullptr), kFirstColumn;
  double* doubles[] = {&u.Epoch, &u.MDeg, &u.WDeg,  &u.ODeg,  &u.IDeg,
                       &u.E,     &u.A,    &u.Major, &u.Minor, &u.PA};
  for (int c = 1; c < kColumns; ++c) {
    if (!ParseDoubleField(fields[c], doubles[c - 1])) {
      return module_.Error(kFirstColumn + c, where, nullptr), kFirstColumn + c;
    }
  }
  const std::string wrong = CheckElements(u.MDeg, u.WDeg, u.ODeg, u.IDeg, u.E, u.A);
  // Error ellipse axes are arcseconds: not negative.
  if (!wrong.empty() || !(u.Major >= 0.0 && u.Minor >= 0.0)) {
    const std::string text =
        (wrong.empty() ? std::string("a negative error ellipse axis") : wrong) + ". " + where;
    return module_.Error(kBadOrbit, text.c_str(), nullptr), kBadOrbit;
  }
  list->Add(u);
  return 0;
}

int UpdatesFileReader::Run(CatalogData* store) {
  UpdateList* list = store->Updates();
  // JPL's small-body database gives an orbit with its covariance as JSON: one
  // object, or an array of them, in place of the table's lines.
  // Opened as the table is (a FIFO once held the run for ever here); one that
  // cannot be is said by the table's reading below.
  std::string text;
  bool json = false, failed = false;
  if (file_.Open() == kFileOk) {
    char chunk[4096];
    size_t got = std::fread(chunk, 1, sizeof chunk, file_.GetHandle());
    text.assign(chunk, got);
    json = got > 0 && LooksLikeJson(text);
    while (json && (got = std::fread(chunk, 1, sizeof chunk, file_.GetHandle())) > 0)
      text.append(chunk, got);
    failed = std::ferror(file_.GetHandle()) != 0;
    file_.Close();
  }
  if (json) {
    module_.Info(kStart, nullptr, nullptr);
    std::vector<OrbitUpdate> updates;
    const Status read = failed ? Status::Failure(StatusCode::kCannotRead, "cannot be read")
                               : ReadSbdbOrbits(text, &updates);
    if (!read.ok()) {
      const std::string where =
          std::string(" File `") + file_.GetPath() + "`: " + read.Detail() + ".\n";
      module_.Error(kBadJson, where.c_str(), nullptr);
      return kReadError;
    }
    for (const OrbitUpdate& u : updates) list->Add(u);
    char done[64];
    std::snprintf(done, sizeof done, "%zu updates (JSON).\n", updates.size());
    module_.Info(kDone, done, nullptr);
    return 0;
  }
  return ReadDataFile(file_, module_, {kCantOpen, kReadError, kStart, kEnd, kDone}, "%d updates.\n",
                      [&](const char* line, int number, int taken) {
                        if (ParseUpdateLine(list, line, number) != 0) return false;
                        if (taken % 100 == 0) module_.Message(kMark, nullptr, nullptr);
                        return true;
                      });
}
