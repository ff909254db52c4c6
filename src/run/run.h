// The run: start-up, case data, the assembly of the marked documents to the
// chosen destination, the viewer, and the hand-back to the main program
// TALO. Every failure that ends the run reaches its error trap.
#pragma once

#include <array>

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "output/output_streams.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/pipeline.h"
#include "run/prompter.h"

namespace willasm {

struct RunState {
  std::array<bool, kDocumentCount> documentSelected{};  // by DocumentIndex
  int16 progressTotal = 0;
  int16 progressCount = 0;
  bool interruptArmed = false;
  bool inErrorTrap = false;
};

class Run : public AssemblyHooks, private RunStepHooks {
 public:
  explicit Run(platform::Platform& platform);

  // The whole program. Returns the exit status: 0 after the hand-back (when
  // the launcher returns, as the fake does), the error number after the
  // error screen.
  int main();

  // The run's first steps, public so that tests can drive them: the case
  // read. Return when the user answered R on the way.
  Answer prepareCaseData();
  void advanceProgress() override;
  // Acts on a pending press of the interrupt key (F10, or Ctrl-C, which the
  // keyboard latches alike) from start-up until the viewer; not while a
  // prompt is up or once the error trap has been entered. Return, while it
  // is armed, once the user has answered R, here or at any other prompt.
  Answer checkInterrupt() override;
  // Finishes and closes the output once its last page is done; otherwise
  // (the answer R cut the run short) drops it unfinished. Then gives the
  // screen back and starts TALO; raises error 53 when TALO cannot be
  // started.
  void returnToMainProgram();
  // Takes a failure that ends the run: drops the output unfinished (Will.TXT
  // stays as it was, a print command is ended, no PDF is delivered), shows
  // the error screen until Enter (TALO is not started), then writes one
  // line naming the file or device and the cause to diagnostics. Returns
  // the exit status, the error number.
  int errorTrap(const RunError& e);

  const CaseData& caseData() const { return pipeline_.caseData(); }
  CaseData& caseData() { return pipeline_.caseData(); }
  const RunState& state() const { return state_; }
  const DocumentPlan& plan() const { return pipeline_.plan(); }
  const ScreenDocument& screenDocument() const { return pipeline_.screenDocument(); }
  Prompter& prompter() { return prompter_; }

 private:
  // Start-up, the pipeline's steps and the viewer; failures that end the
  // run leave it, and the answer R ends it before the viewer.
  void assembleAndView();
  void startUp();
  void setInterruptKeyArmed(bool armed);
  void showErrorScreen(int number);

  // What the run does beside the pipeline's steps: the screen takes the
  // case's colours; the documents marked weigh in the progress bar (none
  // rings the bell).
  void settingsRead(const CaseData& caseData) override;
  void documentsPlanned(const std::vector<int16>& marked, int16 weight) override;
  void nothingToAssemble() override;

  platform::Platform& platform_;
  Console console_;
  RunState state_;
  Prompter prompter_;
  DeliveredStreams streams_;
  Pipeline pipeline_;
};

}  // namespace willasm
