#include "run/run.h"

#include <new>

#include "casedata/derived.h"
#include "engine/numbers.h"
#include "output/viewer.h"
#include "platform/error.h"

namespace willasm {

namespace {
constexpr char kProgressCell = '\xB1';  // the medium shade block
}

Run::Run(platform::Platform& platform)
    : platform_(platform),
      console_(platform.screen, platform.keyboard),
      targets_(case_, platform.files, platform.printers, *this),
      composer_(case_, state_.plan, screenDoc_, *this),
      assembler_(case_, state_.plan, composer_, *this, platform.files, platform.clock) {}

int Run::main() {
  try {
    try {
      startUp();
      prepareCaseData();
      refuseUnknownSettings();
      runAssembly();
    } catch (const RunError& e) {
      if (!outOfSpaceRecovery(e)) throw;
    } catch (const std::bad_alloc&) {
      RunError e(kErrOutOfMemory, "", "out of memory");
      if (!outOfSpaceRecovery(e)) throw e;
    }
    viewAndHandBack();
    return 0;
  } catch (const HandBack&) {
    try {
      returnToMainProgram();
      return 0;
    } catch (const RunError& e) {
      return errorTrap(e);
    }
  } catch (const RunError& e) {
    return errorTrap(e);
  } catch (const std::bad_alloc&) {
    return errorTrap(RunError(kErrOutOfMemory, "", "out of memory"));
  }
}

void Run::viewAndHandBack() {
  if (case_.outputTarget <= 0) {
    state_.interruptArmed = false;
    platform_.keyboard.setInterruptArmed(false);
    viewDocument(screenDoc_, case_.textWidth, case_.colourScreen, platform_.screen,
                 platform_.keyboard);
  }
  returnToMainProgram();
}

void Run::startUp() {
  platform_.screen.setCursorVisible(false);
  console_.setNormalColour();
  state_.interruptArmed = true;
  platform_.keyboard.setInterruptArmed(true);
}

void Run::prepareCaseData() {
  composer_.setPageEndKind(PageEndKind::BeforeFirstPage);
  targets_.closeOutput();
  composer_.setChannel(nullptr);
  console_.setNormalColour();
  checkInterrupt();
  readCaseDataFile(platform_.files.readAll("WillData.ZEP"), case_);
  checkInterrupt();
  readDocParamFile(platform_.files.readAll("DOCPAR.ZEP"), case_);
  console_.setColourScreen(case_.colourScreen);
  checkInterrupt();
  deriveCaseValues(case_);
}

void Run::refuseUnknownSettings() {
  if (case_.outputTarget < 0 || case_.outputTarget > 2)
    raiseError(kErrIllegalCall, "WillData.ZEP",
               "unknown output target " + std::to_string(case_.outputTarget));
  if (case_.targetIs(OutputTarget::Screen) && case_.documentChoice > 4)
    raiseError(kErrIllegalCall, "WillData.ZEP",
               "unknown document choice " + std::to_string(case_.documentChoice));
}

void Run::runAssembly() {
  targets_.openOutput();
  composer_.setChannel(targets_.channel());
  if (case_.targetIs(OutputTarget::Printer) && case_.singleSheet > 0)
    sheetPrompt(composer_.pageEndKind());
  state_.progressCount = 0;
  state_.progressTotal = 0;
  state_.plan.draftMode = 0;
  state_.documentSelected.fill(0);
  if (case_.targetIs(OutputTarget::Screen)) {
    markDocument(case_.documentChoice);
  } else if (case_.targetIs(OutputTarget::Printer) && case_.documentChoice == 0) {
    markDocument(1);
    state_.plan.lastDocument = kWill;
    state_.plan.draftMode = 1;
  } else {
    for (int16 choice = 0; choice <= 3; ++choice) markDocument(choice);
  }
  if (state_.progressTotal < 1) {
    console_.bell();
    return;
  }
  assembleMarked();
  targets_.closeOutput();
  composer_.setChannel(nullptr);
}

void Run::assembleMarked() {
  for (int16 d = 0; d < kDocumentCount; ++d) {
    checkInterrupt();
    if (state_.documentSelected[d] > 0) {
      state_.plan.currentDocument = d;
      assembler_.assembleDocument(d);
    }
  }
}

void Run::markDocument(int16 choiceNumber) {
  int16 d = -1;
  switch (choiceNumber) {
    case 0: d = kInstr; break;
    case 1: d = kWill; break;
    case 2: d = case_.affForm == 1 ? kAff1 : case_.affForm == 2 ? kAff2 : -1; break;
    case 3: d = case_.affForm == 1 || case_.affForm == 2 ? kAff0 : -1; break;
    case 4: d = kAff0; break;
    default: break;
  }
  if (d < 0) return;
  state_.documentSelected[d] = 1;
  int weight = d == kWill ? 40 + case_.entryCounts[0] + case_.entryCounts[1] : 10;
  state_.progressTotal = add16(state_.progressTotal, weight);
  state_.plan.lastDocument = d;
}

void Run::advanceProgress() {
  if (state_.progressCount < state_.progressTotal) ++state_.progressCount;
  long long cells = roundHalfEven(60.0 * state_.progressCount / state_.progressTotal);
  console_.printAt(7, 11, std::string(static_cast<std::size_t>(cells), kProgressCell));
}

void Run::checkInterrupt() {
  if (!state_.interruptArmed || state_.inPrompt || state_.inErrorTrap) return;
  if (platform_.keyboard.takeInterrupt()) onInterruptKey();
}

void Run::onInterruptKey() {
  promptLine1_ = "You have interrupted the document assembly.";
  promptLine2_ = "You may now return to the main program or continue.";
  continueOrReturn();
}

void Run::clearPromptArea() {
  for (int16 row = 14; row <= 21; ++row) {
    platform_.screen.moveCursor(row, 5);
    platform_.screen.write(std::string(71, ' '));
  }
  platform_.screen.flush();
}

void Run::continueOrReturn() {
  struct PromptUp {
    RunState& s;
    bool was;
    explicit PromptUp(RunState& st) : s(st), was(st.inPrompt) { s.inPrompt = true; }
    ~PromptUp() { s.inPrompt = was; }
  } up(state_);
  for (;;) {
    clearPromptArea();
    console_.printAt(15, 7, promptLine1_);
    console_.printAt(-1, 7, promptLine2_);
    if (printerProblemMode_) {
      std::string detail = "Printer not responding";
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
    char key = console_.waitForKey('R');
    if (key == 'R') {
      clearPromptArea();
      throw HandBack{};
    }
    if (key == 'C') {
      clearPromptArea();
      return;
    }
    console_.warningTone();
  }
}

void Run::sheetPrompt(PageEndKind kind) {
  promptLine2_ = "FORM FEED may now be required by your printer.";
  if (kind == PageEndKind::BeforeFirstPage) {
    promptLine1_ = "Ready to print first page.";
    promptLine2_ = "Please get your printer ready...";
  } else if (kind == PageEndKind::RunEnded) {
    promptLine1_ = "Last page completed.";
  } else {
    promptLine1_ = "Page completed...";
  }
  continueOrReturn();
  if (kind == PageEndKind::BeforeFirstPage || kind == PageEndKind::OrdinaryPage) {
    clearPromptArea();
    console_.printAt(18, 35, "Printing...");
  }
}

void Run::confirmReplaceTextFile() {
  // Until the user can be asked, an existing file is never replaced.
  raiseError(kErrFileExists, kTextFileName,
             "already exists; it was left as it was (remove or rename it to write a new one)");
}

void Run::waitForPrinterReady() {
  for (;;) {
    printerStatus_ = platform_.printers.status(selectedPort(case_.printerPort));
    using namespace platform::printer_status;
    if ((printerStatus_ & (kBusy | kPaperOut | kError | kNoSuchPort)) == 0) return;
    promptLine1_ = "The printer problem indicated has been encountered.";
    promptLine2_ = "You may continue or return to the main program.";
    printerProblemMode_ = true;
    try {
      continueOrReturn();
    } catch (...) {
      printerProblemMode_ = false;
      throw;
    }
    printerProblemMode_ = false;
  }
}

void Run::returnToMainProgram() {
  state_.interruptArmed = false;
  platform_.keyboard.setInterruptArmed(false);
  composer_.setChannel(nullptr);
  targets_.closeOutput();
  platform_.screen.setCursorVisible(true);
  platform_.screen.flush();
  platform_.launcher.startMainProgram();
}

bool Run::outOfSpaceRecovery(const RunError& e) {
  if (!case_.targetIs(OutputTarget::Screen)) return false;
  if (e.number() != kErrOutOfMemory && e.number() != kErrTextSpace) return false;
  state_.interruptArmed = false;
  platform_.keyboard.setInterruptArmed(false);
  if (screenDoc_.screenLineCount > 0) --screenDoc_.screenLineCount;
  std::size_t slot = static_cast<std::size_t>(screenDoc_.screenLineCount) + 1;
  if (screenDoc_.lines.size() <= slot) screenDoc_.lines.resize(slot + 1);
  screenDoc_.lines[slot] = " Sorry, out of space...";
  return true;
}

int Run::errorTrap(const RunError& e) {
  state_.inErrorTrap = true;
  state_.interruptArmed = false;
  platform_.keyboard.setInterruptArmed(false);
  try {
    composer_.setChannel(nullptr);
    targets_.closeOutput();
  } catch (const RunError&) {
    // The first failure is the one reported.
  }
  platform_.screen.setCursorVisible(true);
  platform_.screen.flush();
  platform_.diagnostics << "willasm: error " << e.number() << ": " << e.what() << "\n";
  platform_.diagnostics.flush();
  return e.number();
}

}  // namespace willasm
