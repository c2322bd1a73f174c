#include "support/TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "shell/Version.h"

namespace umtest {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/umbracast-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::string cmd = "rm -rf '" + path_ + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", path_.c_str());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {
std::vector<std::string> List(const std::string& dir, bool want_dirs) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::stat((dir + "/" + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) == want_dirs) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

std::vector<std::string> ListFiles(const std::string& dir) { return List(dir, false); }
std::vector<std::string> ListDirs(const std::string& dir) { return List(dir, true); }

void MakeDir(const std::string& path) { ::mkdir(path.c_str(), 0755); }

RunResult RunUmbracast(const std::string& dir, const std::vector<std::string>& args,
                       long file_size_limit, long address_space_limit, long stack_limit) {
  return RunProgram(UMBRACAST_BINARY, "umbracast", dir, args, file_size_limit, address_space_limit,
                    stack_limit);
}

RunResult RunUmbracastStars(const std::string& dir, const std::vector<std::string>& args) {
  return RunProgram(UMBRACAST_STARS_BINARY, "umbracast-stars", dir, args, 0, 0, 0);
}

RunResult ConvertStellariumExcerpt(const std::string& dir) {
  return RunUmbracastStars(dir, {"convert", "--format", "stellarium", "--output", "stars.cat",
                                 TestData("data/catalogs/stellarium/stars/default")});
}

RunResult CalculateLeonaOnBetelgeuse(const std::string& dir) {
  WriteFile(dir + "/astorb.dat", ReadFile(TestData("data/catalogs/astorb_leona.dat")));
  WriteFile(dir + "/unxp2000.405", ReadFile(TestData("data/ephem/de405_2022_2024.405")));
  WriteFile(dir + "/umbracast.config", "# the settings are the project's\n");
  WriteFile(dir + "/project.config",
            "string AstOrbFilePath astorb.dat\nstring StarCatalogFilePath stars.cat\n"
            "string JPLEphemFilePath unxp2000.405\nstring OutputEventsFilePath "
            "results.bin\nint StartYear 2023\nint StartMonth 12\nint StartDay 11\n"
            "int EndYear 2023\nint EndMonth 12\nint EndDay 13\n");
  return RunUmbracast(dir, {"project.config"});
}

void PrepareCase(const std::string& case_dir, const std::string& dir) {
  for (const auto& name : ListFiles(case_dir + "/input"))
    WriteFile(dir + "/" + name, ReadGolden(case_dir + "/input/" + name));
  std::ifstream fixtures(case_dir + "/fixtures");
  std::string fixture, name;
  while (fixtures >> fixture >> name) WriteFile(dir + "/" + name, ReadGolden(TestData(fixture)));
}

PdfOfLatex CompileLatex(const std::string& dir, const std::string& ltx) {
  PdfOfLatex pdf;
  WriteFile(dir + "/report.ltx", ReadFile(dir + "/" + ltx));
  std::remove((dir + "/report.pdf").c_str());
  const std::string quoted = "'" + dir + "'";
  pdf.status = std::system(("cd " + quoted +
                            " && pdflatex -interaction=nonstopmode -halt-on-error report.ltx "
                            "> /dev/null 2>&1")
                               .c_str());
  pdf.log = ReadFile(dir + "/report.log");
  const size_t written = pdf.log.find("Output written on report.pdf (");
  if (written != std::string::npos) pdf.pages = std::atoi(pdf.log.c_str() + written + 30);
  if (std::system(
          ("cd " + quoted + " && pdftotext -enc UTF-8 report.pdf report.pdftext").c_str()) == 0) {
    bool blank = true;
    for (char c : ReadFile(dir + "/report.pdftext")) {
      const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
      if (space && !blank) pdf.text += ' ';
      if (!space) pdf.text += c;
      blank = space;
    }
  }
  return pdf;
}

int CountWords(const std::string& text, const std::string& words) {
  int count = 0;
  for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
    const size_t end = at + words.size();
    if ((at == 0 || text[at - 1] == ' ') && (end == text.size() || text[end] == ' ')) ++count;
  }
  return count;
}

RunResult RunProgram(const char* binary, const char* name, const std::string& dir,
                     const std::vector<std::string>& args, long file_size_limit,
                     long address_space_limit, long stack_limit) {
  RunResult result;
  // Pipes, not files, so that a file size limit applies only to what the program writes.
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (file_size_limit > 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
      struct rlimit limit = {static_cast<rlim_t>(file_size_limit),
                             static_cast<rlim_t>(file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // With big thread stacks (glibc sizes them by RLIMIT_STACK) in a small
    // address space, thread creation fails.
    const std::pair<int, long> limits[] = {{RLIMIT_STACK, stack_limit},
                                           {RLIMIT_AS, address_space_limit}};
    for (const auto& [resource, bytes] : limits) {
      if (bytes <= 0) continue;
      struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
      if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    int in = open("/dev/null", O_RDONLY);
    if (in < 0) _exit(126);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary, argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
  if (expected == actual) return "";
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    bool he = static_cast<bool>(std::getline(e, le));
    bool ha = static_cast<bool>(std::getline(a, la));
    if (!he && !ha) return "texts differ only in their last line end";
    if (!he || !ha || le != la) {
      std::ostringstream msg;
      msg << "first difference at line " << line
          << ":\n  expected: " << (he ? "\"" + le + "\"" : "<end of text>")
          << "\n  actual:   " << (ha ? "\"" + la + "\"" : "<end of text>");
      return msg.str();
    }
  }
}

std::string TestData(const std::string& relative) {
  return std::string(UMBRACAST_TEST_DATA) + "/" + relative;
}

std::string GeneratedData(const std::string& name) {
  const char* dir = std::getenv("UMBRACAST_DATA_DIR");
  std::string path = std::string(dir && *dir ? dir : UMBRACAST_DATA_DIR) + "/" + name;
  return FileExists(path) ? path : "";
}

GeneratedCatalogs FindGeneratedCatalogs() {
  GeneratedCatalogs found;
  found.astorb = GeneratedData("astorb.dat");
  found.tycho = GeneratedData("Tycho2.dat");
  found.jpl = GeneratedData("unxp2000.405");
  found.present = !found.astorb.empty() && !found.tycho.empty() && !found.jpl.empty();
  return found;
}

namespace {

// Every match of `pattern` in `text` replaced by `replacement`; a match stored
// behind its int32 length (the events file's header) has the length moved.
std::string ReplaceStoredText(const std::string& text, const std::regex& pattern,
                              const std::string& replacement) {
  std::string out;
  size_t from = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    const size_t at = static_cast<size_t>(it->position());
    const size_t length = static_cast<size_t>(it->length());
    out.append(text, from, at - from);
    if (at >= from + 4) {
      int32_t stored = 0;
      std::memcpy(&stored, text.data() + at - 4, sizeof stored);
      if (stored >= static_cast<int32_t>(length) && stored < 4096) {
        stored += static_cast<int32_t>(replacement.size()) - static_cast<int32_t>(length);
        out.replace(out.size() - 4, 4, reinterpret_cast<const char*>(&stored), 4);
      }
    }
    out += replacement;
    from = at + length;
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

std::string VersionMarked(const std::string& output) {
  static const std::regex version("Umbracast [0-9]+\\.[0-9]+\\.[0-9]+");
  return ReplaceStoredText(output, version, std::string("Umbracast ") + kVersionMark);
}

std::string VersionFilled(const std::string& golden) {
  static const std::regex mark(std::string("Umbracast ") + kVersionMark);
  return ReplaceStoredText(golden, mark,
                           std::string(kProgramName) + " " + std::to_string(kVersionMajor) + "." +
                               std::to_string(kVersionMinor) + "." + std::to_string(kVersionBuild));
}

std::string ReadGolden(const std::string& path) { return VersionFilled(ReadFile(path)); }

}  // namespace umtest
