// The README's first look and the docs' examples, run as a new user runs them:
// the quick start's calculation on the generated data, then the pages' own
// commands in its output folder, compared with the output the pages show. So
// the pages cannot go stale while the program changes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The code blocks of the README's section `heading`, in order.
std::vector<std::string> CodeBlocks(const std::string& readme, const std::string& heading) {
  std::vector<std::string> blocks;
  const size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return blocks;
  const size_t end = readme.find("\n## ", start + heading.size() + 2);
  const std::string section = readme.substr(start, end - start);
  for (size_t at = section.find("```\n"); at != std::string::npos;) {
    const size_t close = section.find("\n```", at + 4);
    if (close == std::string::npos) break;
    blocks.push_back(section.substr(at + 4, close - at - 3));
    at = section.find("```\n", close + 4);
  }
  return blocks;
}

// What a shell command prints in `dir` (its standard output), and its status.
std::string Shell(const std::string& dir, const std::string& command, int* status) {
  const std::string full = "cd '" + dir + "' && " + command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  std::string out;
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

// The quick start's output folder, made once for the tests of this file: its
// layout (data/, build/release/src/ with the programs under test, and
// output/quickstart two levels below) and its calculation on the generated data.
class QuickStart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string stars = umtest::GeneratedData("stars.cat");
    if (stars.empty() || umtest::GeneratedData("astorb.dat").empty() ||
        umtest::GeneratedData("unxp2000.405").empty() ||
        umtest::GeneratedData("stars.names").empty() ||
        umtest::GeneratedData("coastlines.txt").empty())
      return;
    repo_ = new std::string(Parent(Parent(umtest::TestData("README.md"))));
    work_ = new umtest::TempDir;
    const umtest::TempDir& work = *work_;
    if (symlink(Parent(stars).c_str(), work.File("data").c_str()) != 0 ||
        mkdir(work.File("build").c_str(), 0755) != 0 ||
        mkdir(work.File("build/release").c_str(), 0755) != 0 ||
        symlink(Parent(UMBRACAST_BINARY).c_str(), work.File("build/release/src").c_str()) != 0 ||
        mkdir(work.File("output").c_str(), 0755) != 0 ||
        mkdir(work.File("output/quickstart").c_str(), 0755) != 0)
      return;
    const std::string out = work.File("output/quickstart");
    for (const char* name :
         {"umbracast.config", "calculation.config", "reports.config", "Sites.txt"})
      umtest::WriteFile(out + "/" + name,
                        umtest::ReadFile(*repo_ + "/examples/quickstart/" + name));
    int status = -1;
    calculation_ = new std::string(Shell(
        out, "../../build/release/src/umbracast calculation.config > calculation.log", &status));
    *calculation_ += umtest::ReadFile(out + "/calculation.log");
    calculated_ = status == 0;
  }
  static void TearDownTestSuite() {
    delete work_;
    delete repo_;
    delete calculation_;
    work_ = nullptr;
    repo_ = nullptr;
    calculation_ = nullptr;
  }
  void SetUp() override {
    if (work_ == nullptr) GTEST_SKIP() << "the data are not generated (tools/make-data.sh)";
    ASSERT_TRUE(calculated_) << *calculation_;
  }
  static std::string Out() { return work_->File("output/quickstart"); }
  static std::string Repo() { return *repo_; }

 private:
  static umtest::TempDir* work_;
  static std::string* repo_;
  static std::string* calculation_;
  static bool calculated_;
};
umtest::TempDir* QuickStart::work_ = nullptr;
std::string* QuickStart::repo_ = nullptr;
std::string* QuickStart::calculation_ = nullptr;
bool QuickStart::calculated_ = false;

TEST_F(QuickStart, TheReadmesCommandsPrintWhatTheReadmeShows) {
  const std::string readme = umtest::ReadFile(Repo() + "/README.md");
  const std::vector<std::string> blocks = CodeBlocks(readme, "## A first look");
  ASSERT_EQ(2u, blocks.size()) << "the first look's commands and their output";
  std::istringstream commands(blocks[0]);
  std::string command, printed;
  int status = -1;
  while (std::getline(commands, command)) {
    if (command.empty() || command.rfind("cd ", 0) == 0) continue;
    printed += Shell(Out(), command, &status);
    EXPECT_EQ(0, status) << command;
  }
  EXPECT_EQ(blocks[1], printed) << umtest::FirstDifference(blocks[1], printed);
}

// A code block of a page and what it is: commands (lines of `umbracast` and
// `umbracast-stars`), SQL statements (for the database an export wrote), the
// output of the block before it (introduced by a paragraph that ends in
// "print:" or "prints:"), or the forms of a command (placeholders in <>).
struct PageBlock {
  enum Kind { kCommands, kSql, kOutput, kForms, kOther } kind = kOther;
  std::string text;
  int line = 0;  // of the page, where the block opens
};

std::vector<PageBlock> PageBlocks(const std::string& page) {
  std::vector<PageBlock> blocks;
  size_t after_last = 0;
  for (size_t at = page.find("\n```"); at != std::string::npos;) {
    const size_t open_end = page.find('\n', at + 1);
    if (open_end == std::string::npos) break;
    const size_t close = page.find("\n```", open_end);
    if (close == std::string::npos) break;
    PageBlock b;
    b.text = page.substr(open_end + 1, close - open_end);
    b.line = static_cast<int>(std::count(page.begin(), page.begin() + at + 1, '\n')) + 1;
    std::string before = page.substr(after_last, at - after_last);
    while (!before.empty() && std::isspace(static_cast<unsigned char>(before.back())))
      before.pop_back();
    auto ends_with = [&](const std::string& tail) {
      return before.size() >= tail.size() &&
             before.compare(before.size() - tail.size(), tail.size(), tail) == 0;
    };
    const bool introduced = ends_with("print:") || ends_with("prints:");
    if (b.text.find('<') != std::string::npos && b.text.find('>') != std::string::npos &&
        b.text.rfind("umbracast", 0) == 0) {
      b.kind = PageBlock::kForms;
    } else if (introduced && !blocks.empty()) {
      b.kind = PageBlock::kOutput;
    } else if (b.text.rfind("umbracast ", 0) == 0 || b.text.rfind("umbracast-stars ", 0) == 0) {
      b.kind = PageBlock::kCommands;
    } else if (b.text.rfind("SELECT ", 0) == 0) {
      b.kind = PageBlock::kSql;
    }
    blocks.push_back(b);
    after_last = close + 4;
    at = page.find("\n```", close + 4);
  }
  return blocks;
}

// What SQL statements print in the sqlite3 shell's own form: each row's
// columns joined by '|'.
std::string RunSql(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open " + database + "\n";
  }
  const char* rest = sql.c_str();
  while (*rest != '\0') {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, rest, -1, &statement, &tail) != SQLITE_OK) {
      out += std::string("SQL error: ") + sqlite3_errmsg(db) + "\n";
      break;
    }
    if (statement == nullptr) break;  // only blanks left
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const unsigned char* text = sqlite3_column_text(statement, c);
        out += (c > 0 ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      out += "\n";
    }
    sqlite3_finalize(statement);
    rest = tail;
  }
  sqlite3_close(db);
  return out;
}

// The command examples of the commands page (and the observer's guide's, when
// it has any) run as printed in the quick start's output folder, the programs
// found on the PATH: each ends with status 0 and prints what the page shows
// after it. (The SQLite example once failed: `--near needs the JPL ephemeris`.)
TEST_F(QuickStart, TheDocsExamplesRunAsPrinted) {
  const std::string path = "PATH='" + Parent(UMBRACAST_BINARY) + "':\"$PATH\" ";
  int commands = 0, outputs = 0;
  for (const char* page_name : {"docs/commands.md", "docs/observers-guide.md"}) {
    const std::vector<PageBlock> blocks = PageBlocks(umtest::ReadFile(Repo() + "/" + page_name));
    std::string printed, database;
    for (const PageBlock& b : blocks) {
      const std::string where = std::string(page_name) + ":" + std::to_string(b.line);
      if (b.kind == PageBlock::kOutput) {
        EXPECT_EQ(b.text, printed) << where << "\n" << umtest::FirstDifference(b.text, printed);
        ++outputs;
        continue;
      }
      printed.clear();
      if (b.kind == PageBlock::kCommands) {
        std::istringstream lines(b.text);
        std::string command;
        while (std::getline(lines, command)) {
          if (command.empty()) continue;
          int status = -1;
          printed += Shell(Out(), path + command, &status);
          EXPECT_EQ(0, status) << where << ": " << command << "\n" << printed;
          // The database of an export, for the SQL that follows.
          std::istringstream words(command);
          std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
          if (w.size() > 4 && w[1] == "--export" && w[2] == "sqlite") database = w[4];
          ++commands;
        }
      } else if (b.kind == PageBlock::kSql) {
        ASSERT_FALSE(database.empty()) << where << ": SQL before an export of a database";
        printed = RunSql(Out() + "/" + database, b.text);
        EXPECT_EQ(std::string::npos, printed.find("SQL error")) << where << "\n" << printed;
      }
    }
  }
  // The pages hold examples to run: the test does not pass for want of them.
  EXPECT_GE(commands, 1);
  EXPECT_GE(outputs, 3);
}

}  // namespace
