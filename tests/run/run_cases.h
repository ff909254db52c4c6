// Helpers for the tests of the error trap and the prompts: whole golden
// cases on the fake platform, a keyboard that photographs the screen at
// every key read, and a launcher that cannot find TALO.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "support/fake_platform.h"
#include "platform/platform.h"
#include "run/run.h"
#include "run/screen_layout.h"
#include "support/fixtures.h"
#include "support/golden_inputs.h"

namespace willasm::test {

// The input files and templates of tests/golden/<name> in the scratch dir.
inline void copyGoldenCase(FakeSystem& sys, const std::string& name) {
  placeGoldenInputs(name, sys.dir);
}

// The screen as it stood each time the program asked for a key.
class SnapshotKeyboard : public platform::FakeKeyboard {
 public:
  explicit SnapshotKeyboard(const platform::FakeScreen& screen) : screen_(screen) {}
  int readKey() override {
    shots.push_back(screen_);
    return FakeKeyboard::readKey();
  }
  std::vector<platform::FakeScreen> shots;

 private:
  const platform::FakeScreen& screen_;
};

class MissingTaloLauncher : public platform::Launcher {
 public:
  void startMainProgram() override {
    ++tries;
    raiseError(kErrFileNotFound, "TALO", "file not found");
  }
  int tries = 0;
};

// FakeSystem with the snapshot keyboard and a chosen launcher.
struct PhotographedSystem {
  FakeSystem sys;
  SnapshotKeyboard keyboard{sys.screen};
  platform::Platform platform;
  explicit PhotographedSystem(platform::Launcher* launcher = nullptr)
      : platform{sys.screen,  keyboard,      sys.clock,      launcher ? *launcher : sys.launcher,
                 sys.files,   sys.printers,  sys.diagnostics} {}
};

// The screen text (trailing blanks cut, rows joined by '\n') of rows set at
// their columns; all other rows empty.
struct RowText {
  int row, column;
  std::string text;
};
inline std::string screenWith(const std::vector<RowText>& rows) {
  std::vector<std::string> lines(platform::kScreenRows);
  for (const RowText& r : rows) {
    std::string& line = lines[static_cast<std::size_t>(r.row - 1)];
    if (line.size() < static_cast<std::size_t>(r.column - 1)) line.resize(r.column - 1, ' ');
    line.replace(static_cast<std::size_t>(r.column - 1), r.text.size(), r.text);
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    line.erase(line.find_last_not_of(' ') + 1);
    out += (i ? "\n" : "") + line;
  }
  return out;
}

// How many times the prompt was drawn with this first line.
inline int promptsShown(const platform::FakeScreen& screen, const std::string& line1) {
  int n = 0;
  for (const auto& w : screen.writes())
    if (w.row == layout::kPromptLineRow && w.column == layout::kPromptLineColumn && w.text == line1)
      ++n;
  return n;
}

// True when the prompt area holds nothing.
inline bool promptAreaBlank(const platform::FakeScreen& screen) {
  for (int r = layout::kPromptTop; r <= layout::kPromptBottom; ++r)
    if (screen.row(r).substr(layout::kPromptLeft - 1, layout::kPromptWidth) !=
        std::string(layout::kPromptWidth, ' '))
      return false;
  return true;
}

constexpr const char* kInterruptLine1 = "You have interrupted the document assembly.";
constexpr const char* kReplaceLine1 = "The file WILL.TXT will be replaced if you continue.";
constexpr const char* kPrinterLine1 = "The printer problem indicated has been encountered.";

}  // namespace willasm::test
