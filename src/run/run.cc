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
      assembler_(case_, state_.plan, composer_, *this, platform.files, platform.clock) {
  // The interrupt key stays alive while the printer takes its time.
  platform.printers.setWaitHook([this] { checkInterrupt(); });
}

int Run::main() {
  try {
    runToHandBack();
    return 0;
  } catch (const RunError& e) {
    return errorTrap(e);
  } catch (const std::bad_alloc&) {
    return errorTrap(RunError(kErrOutOfMemory, "", "out of memory"));
  } catch (const std::exception& e) {
    // Not a failure the run knows: still one that ends on the error screen.
    return errorTrap(RunError(kErrInternal, "", std::string("internal error: ") + e.what()));
  }
}

void Run::runToHandBack() {
  try {
    try {
      startUp();
      prepareCaseData();
      refuseUnknownSettings();
      checkInterrupt();
      runAssembly();
    } catch (const RunError& e) {
      if (!outOfSpaceRecovery(e)) throw;
    } catch (const std::bad_alloc&) {
      if (!outOfSpaceRecovery(RunError(kErrOutOfMemory, "", "out of memory"))) throw;
    }
    if (case_.outputTarget <= 0) {
      stopInterruptKey();
      viewDocument(screenDoc_, case_.textWidth, case_.colourScreen, platform_.screen,
                   platform_.keyboard);
    }
  } catch (const HandBack&) {
    // The answer R: nothing more of the run, not even the viewer.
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
  state_.assembling = true;
  targets_.openOutput();
  composer_.setChannel(targets_.channel());
  checkInterrupt();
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
  checkInterrupt();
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
  // The page the prompt calls complete has reached the printer.
  targets_.flushOutput();
  try {
    continueOrReturn();
  } catch (const HandBack&) {
    // After the last page the stream is whole: R then finishes the job
    // rather than abandoning it.
    if (kind == PageEndKind::RunEnded) {
      composer_.setChannel(nullptr);
      targets_.closeOutput();
    }
    throw;
  }
  if (kind == PageEndKind::BeforeFirstPage || kind == PageEndKind::OrdinaryPage) {
    clearPromptArea();
    console_.printAt(18, 35, "Printing...");
    if (!platform_.screen.drawn()) platform_.screen.plainMessage("Printing...");
  }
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
  stopInterruptKey();
  composer_.setChannel(nullptr);
  // Still open only when the answer R cut the run short.
  targets_.abandonOutput();
  platform_.screen.setCursorVisible(true);
  platform_.screen.flush();
  platform_.launcher.startMainProgram();
}

}  // namespace willasm
