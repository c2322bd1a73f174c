// Helpers shared by the tests: temporary folders, whole-file reads and writes,
// running the real program, and a readable first difference of two texts.
#pragma once

#include <string>
#include <vector>

namespace umtest {

/// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
/// Names of the regular files in a folder, sorted; empty if it does not exist.
std::vector<std::string> ListFiles(const std::string& dir);
std::vector<std::string> ListDirs(const std::string& dir);
/// Makes a folder (its parent must exist); an existing one is fine.
void MakeDir(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or -1 if the program did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

/// Runs the umbracast binary in `dir` with argv[0] "umbracast" and `args`; a
/// positive `file_size_limit` caps every file it writes (writes past it fail).
/// Limits (bytes, 0 for none) on the files it writes, its address space and the
/// stack of each of its threads.
RunResult RunUmbracast(const std::string& dir, const std::vector<std::string>& args,
                       long file_size_limit = 0, long address_space_limit = 0,
                       long stack_limit = 0);

/// Runs umbracast-stars in `dir` likewise.
RunResult RunUmbracastStars(const std::string& dir, const std::vector<std::string>& args);
/// Converts the committed Stellarium excerpt (Betelgeuse, Sirius, alpha Cen,
/// Vega and three Tycho-2 stars) into `dir`/stars.cat and its names table.
RunResult ConvertStellariumExcerpt(const std::string& dir);
/// (319) Leona's days around its passage in front of Betelgeuse (2023 December
/// 11-13) calculated in `dir` against its stars.cat into results.bin (the
/// orbit, the ephemeris excerpt and the project written there first).
RunResult CalculateLeonaOnBetelgeuse(const std::string& dir);
/// Runs a program (argv[0] `name`) in `dir`, with the limits of RunUmbracast.
RunResult RunProgram(const char* binary, const char* name, const std::string& dir,
                     const std::vector<std::string>& args, long file_size_limit,
                     long address_space_limit, long stack_limit);

/// The input files and fixtures of an end-to-end case (tests/e2e/cases/<name>)
/// copied into `dir`.
void PrepareCase(const std::string& case_dir, const std::string& dir);

/// A LaTeX file made into a PDF as a reader would: pdflatex (stopping at the
/// first error) on `dir`/`ltx` under the plain name report.ltx (pdflatex's
/// command line is not under test), then pdftotext (Debian's poppler-utils).
struct PdfOfLatex {
  int status = -1;   // pdflatex's exit status
  std::string log;   // pdflatex's log
  std::string text;  // the PDF's text, every run of blanks and line ends one blank
  int pages = 0;     // as the log's "Output written" line counts them
};
PdfOfLatex CompileLatex(const std::string& dir, const std::string& ltx);
/// How often `words` (blank-separated) stand in `text` (see PdfOfLatex::text)
/// as whole words: "HIP 2798" is not in "HIP 27989".
int CountWords(const std::string& text, const std::string& words);

/// Empty if equal, else the first differing line of both texts with its number.
std::string FirstDifference(const std::string& expected, const std::string& actual);

/// The mark that stands for the program's version in the goldens: "Umbracast
/// 1.1.3" in an output is "Umbracast @VERSION@" in its golden, so that a new
/// version rewrites no golden.
constexpr char kVersionMark[] = "@VERSION@";
/// An output (text, or an events file whose header holds the program's name
/// behind its int32 length) with every "Umbracast X.Y.Z" given the mark.
std::string VersionMarked(const std::string& output);
/// The program's version where a golden has the mark (its inverse).
std::string VersionFilled(const std::string& golden);
/// A golden file of the tests folder as this version of the program writes it.
std::string ReadGolden(const std::string& path);

/// Path of a file under the tests folder.
std::string TestData(const std::string& relative);

/// Path of a generated full-size data file (folder data/ of the source tree, or
/// $UMBRACAST_DATA_DIR); empty if it has not been generated.
std::string GeneratedData(const std::string& name);

/// The generated asteroid catalog, star catalog and ephemeris; `present` is
/// false when any of them is missing.
struct GeneratedCatalogs {
  std::string astorb, tycho, jpl;
  bool present = false;
};
GeneratedCatalogs FindGeneratedCatalogs();

}  // namespace umtest
