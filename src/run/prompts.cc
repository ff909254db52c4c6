// The interrupt key and the continue-or-return prompt with the callers of
// this layer: the interruption and the replace warning for Will.TXT.
#include "run/run.h"

namespace willasm {

void Run::checkInterrupt() {
  // A prompt already offers R, and the error trap ends the run anyway: a
  // press meanwhile stays latched and is dropped when the prompt ends.
  if (!state_.interruptArmed || state_.inPrompt || state_.inErrorTrap) return;
  if (platform_.keyboard.takeInterrupt()) onInterruptKey();
}

void Run::onInterruptKey() {
  promptLine1_ = "You have interrupted the document assembly.";
  promptLine2_ = "You may now return to the main program or continue.";
  continueOrReturn();
}

void Run::confirmReplaceTextFile() {
  promptLine1_ = "The file WILL.TXT will be replaced if you continue.";
  promptLine2_ = "(You may return to main program to avoid this.)";
  continueOrReturn();
}

void Run::clearPromptArea() {
  for (int16 row = 14; row <= 21; ++row) {
    platform_.screen.moveCursor(row, 5);
    platform_.screen.write(std::string(71, ' '));
  }
  platform_.screen.flush();
}

void Run::drawPrompt() {
  clearPromptArea();
  console_.printAt(15, 7, promptLine1_);
  console_.printAt(-1, 7, promptLine2_);
  std::string detail;
  if (printerProblemMode_) {
    detail = "Printer not responding";
    if (printerStatus_ & platform::printer_status::kBusy) detail = "Printer busy";
    if (printerStatus_ & platform::printer_status::kPaperOut) detail = "Out of paper";
    console_.printAt(18, 35, detail);
  }
  console_.printAt(20, 20, "Press");
  console_.setHighlightColour();
  console_.printAt(20, 25, " R ");
  console_.setNormalColour();
  console_.printAt(20, 28, "to return to main program ... ");
  console_.printAt(21, 20, "Press");
  console_.setHighlightColour();
  console_.printAt(21, 25, " C ");
  console_.setNormalColour();
  console_.printAt(21, 28, "to continue with document assembly ... ");
  if (!platform_.screen.drawn()) {
    platform_.screen.plainMessage(promptLine1_);
    platform_.screen.plainMessage(promptLine2_);
    if (printerProblemMode_) platform_.screen.plainMessage(detail);
    platform_.screen.plainMessage("Press R to return to main program ... ");
    platform_.screen.plainMessage("Press C to continue with document assembly ... ");
  }
}

void Run::continueOrReturn() {
  struct PromptUp {
    RunState& s;
    bool was;
    explicit PromptUp(RunState& st) : s(st), was(st.inPrompt) { s.inPrompt = true; }
    ~PromptUp() { s.inPrompt = was; }
  } up(state_);
  for (;;) {
    drawPrompt();
    // An input that has ended answers R: nobody is left to answer C.
    char key = console_.waitForKey('R');
    if (key == 'R') {
      clearPromptArea();
      throw HandBack{};
    }
    if (key == 'C') {
      clearPromptArea();
      // The interrupt key pressed while the prompt was up is not acted on
      // afterwards: the user has just answered.
      if (!up.was) platform_.keyboard.takeInterrupt();
      return;
    }
    console_.warningTone();
  }
}

}  // namespace willasm
