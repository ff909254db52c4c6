#include "run/run.h"

#include <new>

#include "casedata/derived.h"
#include "engine/numbers.h"
#include "output/viewer.h"
#include "platform/error.h"
#include "run/screen_layout.h"

namespace willasm {

namespace {
constexpr char kProgressCell = '\xB1';  // the medium shade block
}

Run::Run(platform::Platform& platform)
    : platform_(platform),
      console_(platform.screen, platform.keyboard),
      prompter_(case_, console_, platform.printers),
      targets_(case_, platform.files, platform.printers, prompter_),
      composer_(case_, state_.plan, screenDoc_, targets_, prompter_),
      assembler_(case_, state_.plan, composer_, *this, platform.files, platform.clock) {
  // The interrupt key stays alive while the printer takes its time.
  platform.printers.setWaitHook([this] { checkInterrupt(); });
}

int Run::main() {
  try {
    try {
      assembleAndView();
    } catch (const HandBack&) {
      // The answer R: nothing more of the run, not even the viewer.
    }
    returnToMainProgram();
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

void Run::assembleAndView() {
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
  if (case_.targetIs(OutputTarget::Screen)) {
    setInterruptKeyArmed(false);
    viewDocument(screenDoc_, case_.textWidth, case_.colourScreen, platform_.screen,
                 platform_.keyboard);
  }
}

void Run::startUp() {
  platform_.screen.setCursorVisible(false);
  console_.setNormalColour();
  setInterruptKeyArmed(true);
}

void Run::setInterruptKeyArmed(bool armed) {
  state_.interruptArmed = armed;
  platform_.keyboard.setInterruptArmed(armed);
}

void Run::checkInterrupt() {
  // A prompt already offers R, and the error trap ends the run anyway: a
  // press meanwhile stays latched and is dropped when the prompt ends.
  if (!state_.interruptArmed || prompter_.awaitingAnswer() || state_.inErrorTrap) return;
  if (platform_.keyboard.takeInterrupt()) prompter_.interrupted();
}

void Run::prepareCaseData() {
  composer_.setPageEndKind(PageEndKind::BeforeFirstPage);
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
  checkInterrupt();
  if (case_.targetIs(OutputTarget::Printer) && case_.singleSheet > 0 && targets_.channel() &&
      targets_.channel()->sheetsFedByHand())
    prompter_.sheetPrompt(composer_.pageEndKind());
  state_.progressCount = 0;
  state_.progressTotal = 0;
  state_.plan.draftMode = false;
  state_.documentSelected.fill(false);
  if (case_.targetIs(OutputTarget::Screen)) {
    markDocument(case_.documentChoice);
  } else if (case_.targetIs(OutputTarget::Printer) && case_.documentChoice == 0) {
    markDocument(1);
    state_.plan.lastDocument = kWill;
    state_.plan.draftMode = true;
  } else {
    for (int16 choice = 0; choice <= 3; ++choice) markDocument(choice);
  }
  if (state_.progressTotal < 1) {
    console_.bell();
    return;
  }
  targets_.markTitle(willPageHead(case_, state_.plan.draftMode != 0), platform_.clock.now());
  assembleMarked();
  checkInterrupt();
  targets_.closeOutput();
}

void Run::assembleMarked() {
  for (int16 d = 0; d < kDocumentCount; ++d) {
    checkInterrupt();
    if (state_.documentSelected[d]) {
      state_.plan.currentDocument = d;
      targets_.markDocument(documentEntry(d));
      assembler_.assembleDocument(d);
    }
  }
}

// The name a document goes by in a PDF's outline.
std::string Run::documentEntry(int16 document) const {
  switch (document) {
    case kInstr: return "Instructions";
    case kWill: return willPageHead(case_, state_.plan.draftMode != 0);
    case kAff0: return "Certificate";
    default: return "Affidavit";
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
  state_.documentSelected[d] = true;
  int weight = d == kWill ? 40 + case_.entryCounts[0] + case_.entryCounts[1] : 10;
  state_.progressTotal = add16(state_.progressTotal, weight);
  state_.plan.lastDocument = d;
}

void Run::advanceProgress() {
  if (state_.progressCount < state_.progressTotal) ++state_.progressCount;
  long long cells =
      roundHalfEven(double{layout::kProgressCells} * state_.progressCount / state_.progressTotal);
  console_.printAt(layout::kProgressRow, layout::kProgressColumn,
                   std::string(static_cast<std::size_t>(cells), kProgressCell));
}

void Run::returnToMainProgram() {
  setInterruptKeyArmed(false);
  // Still open only when the answer R cut the run short. After the last
  // page the stream is whole: R then finishes the job rather than
  // abandoning it.
  if (composer_.pageEndKind() == PageEndKind::RunEnded)
    targets_.closeOutput();
  else
    targets_.abandonOutput();
  platform_.screen.setCursorVisible(true);
  platform_.screen.flush();
  platform_.launcher.startMainProgram();
}

}  // namespace willasm
