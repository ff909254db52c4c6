// The run: start-up, case data, the assembly of the marked documents to the
// chosen target, the viewer, and the hand-back to the main program TALO.
// Every failure is a RunError that reaches the one error trap.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "casedata/case_data.h"
#include "engine/assembler.h"
#include "engine/documents.h"
#include "output/page_composer.h"
#include "output/targets.h"
#include "platform/platform.h"
#include "run/console.h"

namespace willasm {

// Thrown by the answer R of a prompt: unwinds the run to the hand-back.
struct HandBack {};

struct RunState {
  DocumentPlan plan;
  std::array<int16, kDocumentCount> documentSelected{};
  int16 progressTotal = 0;
  int16 progressCount = 0;
  bool interruptArmed = false;
  bool inPrompt = false;
  bool inErrorTrap = false;
};

class Run : public AssemblyHooks, public SheetPrompter, public OpenPrompts {
 public:
  explicit Run(platform::Platform& platform);

  // The whole program. Returns the exit status: 0 after the hand-back (when
  // the launcher returns, as the fake does), the error number after the
  // error trap.
  int main();

  // The steps, public so that tests can drive them one by one.
  void prepareCaseData();
  void runAssembly();
  void markDocument(int16 choiceNumber);
  void advanceProgress() override;
  void checkInterrupt() override;
  void onInterruptKey();
  void continueOrReturn();
  void clearPromptArea();
  void sheetPrompt(PageEndKind kind) override;
  void confirmReplaceTextFile() override;
  void waitForPrinterReady() override;
  void returnToMainProgram();
  // Takes a failure; returns the exit status.
  int errorTrap(const RunError& e);

  const CaseData& caseData() const { return case_; }
  CaseData& caseData() { return case_; }
  const RunState& state() const { return state_; }
  const ScreenDocument& screenDocument() const { return screenDoc_; }
  Console& console() { return console_; }
  const std::string& promptLine1() const { return promptLine1_; }
  const std::string& promptLine2() const { return promptLine2_; }

 private:
  void startUp();
  void refuseUnknownSettings();
  void assembleMarked();
  bool outOfSpaceRecovery(const RunError& e);
  void viewAndHandBack();

  platform::Platform& platform_;
  Console console_;
  CaseData case_;
  RunState state_;
  ScreenDocument screenDoc_;
  OutputTargets targets_;
  PageComposer composer_;
  Assembler assembler_;

  std::string promptLine1_, promptLine2_;
  bool printerProblemMode_ = false;
  int16 printerStatus_ = 0;
};

}  // namespace willasm
