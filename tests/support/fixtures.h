// Test fixtures: templates and case files written from their parts, a
// scratch directory, and a run on the fake platform.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "support/fake_platform.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/printing/printer.h"

namespace willasm::test {

// A template file: each text as one record with its 3-byte length field.
std::string templateFrom(const std::vector<std::string>& records);

// A case data file built item by item; every item ends with CR LF unless
// said otherwise.
class CaseFileBuilder {
 public:
  // The 53 answer lines, all empty; set some before build().
  CaseFileBuilder();
  CaseFileBuilder& answer(int position, const std::string& text);
  CaseFileBuilder& entries(int list, const std::vector<std::vector<std::string>>& entries);
  CaseFileBuilder& affForm(int v) { affForm_ = v; return *this; }
  CaseFileBuilder& target(int v) { target_ = v; return *this; }
  CaseFileBuilder& documentChoice(int v) { choice_ = v; return *this; }
  CaseFileBuilder& colourScreen(int v) { colour_ = v; return *this; }
  std::string build() const;

 private:
  std::vector<std::string> answers_;
  std::vector<std::vector<std::string>> lists_[2];
  int affForm_ = 0, target_ = 2, choice_ = 1, colour_ = 1;
};

// DOCPAR.ZEP from its five numbers.
std::string docParams(int linesPerPage, int left, int right, int port, int singleSheet);

// Runs f, which must raise a RunError; returns it.
template <typename F>
RunError failureOf(F f) {
  try {
    f();
  } catch (const RunError& e) {
    return e;
  }
  ADD_FAILURE() << "no failure raised";
  return RunError(0, "", "");
}

// A fresh empty directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The names of everything in it, sorted ("." and ".." left out).
  std::vector<std::string> names() const;
  // Copies every regular file of another directory in.
  void copyFrom(const std::string& dir) const;

 private:
  std::string path_;
};

// Sets the output target in the WillData.ZEP of a case folder whose run
// settings are those of the golden cases (target 2, the text file).
void setOutputTarget(const ScratchDir& caseDir, int target);

// The fake platform on a scratch directory; the clock reads
// 06-15-2024 14:30:05.
struct FakeSystem {
  ScratchDir dir;
  platform::FakeScreen screen;
  platform::FakeKeyboard keyboard;
  platform::FixedClock clock{platform::DateTime{2024, 6, 15, 14, 30, 5}};
  platform::RecordingLauncher launcher;
  platform::FileSystem files{dir.path()};
  platform::MemoryPrinterPorts printers;
  std::ostringstream diagnostics;
  platform::Platform platform{screen, keyboard, clock, launcher, files, printers, diagnostics};
};

// Reads a file of the source tree (path relative to the repository root).
std::string sourceFile(const std::string& relative);
bool fileExists(const std::string& path);
// The willasm program the build made.
inline const std::string kProgram = std::string(WILLASM_BINARY_DIR) + "/src/run/willasm";
// The folder of a whole golden case, tests/golden/<name>.
std::string goldenDir(const std::string& name);
// What a golden case expects in its output file, tests/golden/<name>/expected/<file>.
std::string goldenExpected(const std::string& name, const std::string& file);
// The real program runs on the wall clock; the expected outputs were made
// at a fixed one. Their date-and-time lines are compared without the digits.
std::string withoutDateAndTime(const std::string& output);
// True once no process of the id written in pidText is left running (a
// zombie nobody reaps counts as ended); waits a little for it.
bool processEnded(const std::string& pidText);
// Writes a file, creating its directory when missing.
void writeFile(const std::string& path, const std::string& bytes);

// Sets an environment variable (unsets it for nullptr) for the life of the
// object, then puts back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_, old_;
  bool wasSet_;
};

}  // namespace willasm::test
