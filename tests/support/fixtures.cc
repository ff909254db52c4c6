/*
 * Builds the inputs of the tests and cleans up after them. Template records and case settings are
 * turned into the bytes of the data files, which a test writes into a temporary folder of its own
 * and reads back after the run. Further helpers fetch the golden cases from the source tree, blank
 * out the clock stamp before texts are compared, wait for a process to end, and restore
 * environment variables.
 */
#include "support/fixtures.h"

#include <algorithm>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "support/shell.h"

namespace willasm::test {

std::string templateFrom(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) {
    char field[8];
    // The length is right-aligned in three columns, so "##!" becomes "  3##!". Records must stay
    // below 1000 bytes to keep that width.
    std::snprintf(field, sizeof field, "%3zu", r.size());
    out += field;
    out += r;
  }
  return out;
}

// Slot 0 stays unused so that answers can be addressed by positions 1 to 53.
CaseFileBuilder::CaseFileBuilder() : answers_(54) {}

CaseFileBuilder& CaseFileBuilder::answer(int position, const std::string& text) {
  // at() throws for a position outside the slots; a negative one turns into a huge index and
  // throws as well.
  answers_.at(static_cast<std::size_t>(position)) = text;
  return *this;
}

CaseFileBuilder& CaseFileBuilder::entries(int list, const std::vector<std::vector<std::string>>& e) {
  lists_[list] = e;
  return *this;
}

std::string CaseFileBuilder::build() const {
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\r\n"; };
  for (int i = 1; i <= 53; ++i) line(answers_[static_cast<std::size_t>(i)]);
  // The last two numbers tell the reader how many entries follow, so they must match the lists
  // written next.
  line("0,0,0,0,0," + std::to_string(lists_[0].size()) + "," + std::to_string(lists_[1].size()));
  // An entry takes eight lines, with missing fields left blank and extra ones dropped. Lists of 3
  // and 2 add 40 lines and move the quoted line from 56 to 96.
  for (const auto& list : lists_)
    for (const auto& entry : list)
      for (std::size_t f = 0; f < 8; ++f) line(f < entry.size() ? entry[f] : "");
  line(std::to_string(affForm_) + ",0,0,0,0,0");
  line("\"unused\"");
  line(std::to_string(target_) + "," + std::to_string(choice_) + ",0");
  line(std::to_string(colour_));
  return out;
}

std::string docParams(int linesPerPage, int left, int right, int port, int singleSheet) {
  return std::to_string(linesPerPage) + "," + std::to_string(left) + "," + std::to_string(right) +
         "," + std::to_string(port) + "," + std::to_string(singleSheet) + "\r\n";
}

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/willasm-test-XXXXXX";
  // mkdtemp overwrites the X characters in place, so tmpl holds the real path afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  // Make everything writable again first: tests may have locked files.
  std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  // A failed removal is ignored, since a destructor must not throw.
  if (std::system(cmd.c_str()) != 0) {}
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ScratchDir::exists(const std::string& name) const {
  // stat follows links, so a link whose target is gone counts as absent.
  struct stat st;
  return ::stat((path_ + "/" + name).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> out;
  DIR* d = ::opendir(path_.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  // readdir promises no order; sorting makes listings comparable.
  std::sort(out.begin(), out.end());
  return out;
}

void ScratchDir::copyFrom(const std::string& dir) const {
  DIR* d = ::opendir(dir.c_str());
  if (!d) throw std::runtime_error("cannot open " + dir);
  while (dirent* e = ::readdir(d)) {
    std::string from = dir + "/" + e->d_name;
    struct stat st;
    // Takes regular files only, which leaves out "." and ".." and subfolders such as a golden
    // case's expected results. File modes are not carried over, so a script must be made
    // executable again.
    if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::ifstream in(from, std::ios::binary);
    write(e->d_name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  ::closedir(d);
}

void setOutputTarget(const ScratchDir& caseDir, int target) {
  std::string s = caseDir.read("WillData.ZEP");
  // Expects a case with target 2 and choice 1, and takes the last match because answers come
  // earlier in the file. The pattern is 9 bytes long, line ends included. Once the target has been
  // changed, a second call finds no match and fails the test.
  std::size_t at = s.rfind("\r\n2,1,0\r\n");
  ASSERT_NE(at, std::string::npos);
  s.replace(at, 9, "\r\n" + std::to_string(target) + ",1,0\r\n");
  caseDir.write("WillData.ZEP", s);
}

std::string sourceFile(const std::string& relative) {
  std::ifstream in(std::string(WILLASM_SOURCE_DIR) + "/" + relative, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + relative);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string goldenDir(const std::string& name) {
  return std::string(WILLASM_SOURCE_DIR) + "/tests/golden/" + name;
}

std::string goldenExpected(const std::string& name, const std::string& file) {
  return sourceFile("tests/golden/" + name + "/expected/" + file);
}

std::string withoutDateAndTime(const std::string& output) {
  static const std::regex stamp("Date: \\d\\d-\\d\\d-\\d{4}  Time: \\d\\d:\\d\\d:\\d\\d");
  return std::regex_replace(output, stamp, "Date: (the date)  Time: (the time)");
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void writeFile(const std::string& path, const std::string& bytes) {
  // The path must contain a slash, as everything before the last one is the folder to create.
  std::string dir = path.substr(0, path.rfind('/'));
  std::string cmd = "mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot create " + dir);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool processEnded(const std::string& pidText) {
  pid_t pid = static_cast<pid_t>(std::atol(pidText.c_str()));
  // Text that is no number gives 0, and kill would take 0 or a negative value as a process group.
  if (pid <= 0) return false;
  return eventually(
      [pid] {
        // Signal 0 only asks whether the process exists. A zombie still answers it, so the state
        // in /proc is checked too, where Z and X count as ended.
        if (::kill(pid, 0) != 0) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidField, comm, state;
        stat >> pidField >> comm >> state;
        return state == "Z" || state == "X";
      },
      std::chrono::seconds(2));
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  wasSet_ = old != nullptr;
  // Copied before the change below, which may invalidate the pointer from getenv.
  if (old) old_ = old;
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

// A variable that was unset before is unset again, not left empty. Nested objects for one name
// unwind correctly because they are destroyed in reverse order.
ScopedEnvironment::~ScopedEnvironment() {
  if (wasSet_)
    ::setenv(name_.c_str(), old_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace willasm::test
