#include "run/run.h"

#include <new>

#include "engine/numbers.h"
#include "platform/diagnostic_lines.h"
#include "platform/error.h"
#include "run/screen_layout.h"

namespace willasm {

namespace {
constexpr char kProgressCell = '\xB1';  // the medium shade block
}

Run::Run(platform::Platform& platform)
    : platform_(platform),
      console_(platform.screen, platform.keyboard),
      prompter_(console_, platform.printers),
      streams_(platform.files, platform.printers, prompter_),
      pipeline_({platform.files, platform.clock, *this, streams_, prompter_}) {
  // The interrupt key stays alive while the printer takes its time, and the
  // screen follows the window's size.
  platform.printers.setWaitHook([this] {
    platform_.keyboard.lookAtTerminal();
    return checkInterrupt() == Answer::Continue;
  });
  // A print job waiting (held, on a stopped queue) is said on standard
  // error, with the run's other lines.
  platform.printers.setNoticeHook([this](const std::string& line) {
    platform_.diagnostics << platform::visibleControls(line) << "\n";
  });
}

int Run::main() {
  std::optional<RunError> failure = failureOfSteps([this] {
    assembleAndView();
    returnToMainProgram();
  });
  return failure ? errorTrap(*failure) : 0;
}

void Run::assembleAndView() {
  startUp();
  // The answer R: nothing more of the run, not even the viewer.
  if (pipeline_.run(*this) == Answer::Return) return;
  // The assembly is over, or ran out of space with the screen showing what
  // it holds: the interrupt key is no longer looked at.
  setInterruptKeyArmed(false);
  pipeline_.destination().present(platform_.screen, platform_.keyboard);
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

Answer Run::checkInterrupt() {
  // A prompt already offers R, and the error trap ends the run anyway: a
  // press meanwhile stays latched and is dropped when the prompt ends.
  // Disarmed, on the way back to TALO, a print job being finished is waited
  // for.
  if (!state_.interruptArmed || prompter_.awaitingAnswer() || state_.inErrorTrap)
    return Answer::Continue;
  // An R given anywhere (a sheet prompt, a prompt inside a printer's write)
  // stops the run at its next step.
  if (prompter_.returned()) return Answer::Return;
  if (platform_.keyboard.takeInterrupt()) return prompter_.interrupted();
  return Answer::Continue;
}

Answer Run::prepareCaseData() {
  console_.setNormalColour();
  return pipeline_.readCase(*this);
}

void Run::settingsRead(const CaseData& caseData) { console_.setColourScreen(caseData.colourScreen); }

void Run::documentsPlanned(const std::vector<int16>& marked, int16 weight) {
  state_.progressCount = 0;
  state_.progressTotal = weight;
  state_.documentSelected.fill(false);
  for (int16 d : marked) state_.documentSelected[d] = true;
}

void Run::nothingToAssemble() { console_.bell(); }

void Run::advanceProgress() {
  if (state_.progressCount < state_.progressTotal) ++state_.progressCount;
  long long cells =
      roundHalfEven(double{layout::kProgressCells} * state_.progressCount / state_.progressTotal);
  console_.printAt(layout::kProgressRow, layout::kProgressColumn,
                   std::string(static_cast<std::size_t>(cells), kProgressCell));
  platform_.screen.flush();
}

void Run::returnToMainProgram() {
  setInterruptKeyArmed(false);
  // Still open only when the answer R cut the run short. After the last
  // page the stream is whole: R then finishes the job rather than
  // abandoning it.
  if (pipeline_.hasDestination()) pipeline_.destination().handBack();
  platform_.screen.setCursorVisible(true);
  platform_.screen.flush();
  platform_.launcher.startMainProgram();
}

}  // namespace willasm
