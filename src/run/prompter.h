// The continue-or-return prompt and everything that asks through it: the
// sheet prompt between printed pages, the printer readiness check, the
// replace warning for Will.TXT and the interruption by the interrupt key.
#pragma once

#include <string_view>

#include "engine/documents.h"
#include "output/prompts.h"
#include "platform/printing/printer.h"
#include "run/console.h"

namespace willasm {

// The answer R: thrown by the prompt and caught only where the run hands
// back to TALO, so that nothing more of the run happens, whichever step
// asked (the engine included). It is no failure, and so derives from no
// exception type that a failure handler would take.
struct HandBack {};

class Prompter : public SheetPrompter, public OpenPrompts {
 public:
  Prompter(Console& console, platform::PrinterPorts& printers)
      : console_(console), printers_(printers) {}

  // The single-sheet prompt before the first page and after each page.
  void sheetPrompt(PageEndKind kind) override;
  // Will.TXT exists: returns once the user lets it be replaced.
  void confirmReplaceTextFile() override;
  // Reads the port's status until it reports no problem, with the prompt
  // and the problem between the reads.
  void waitForPrinterReady(int port) override;
  // The interrupt key was pressed: returns when the user goes on.
  void interrupted();

  // True while a prompt waits for its answer.
  bool awaitingAnswer() const { return awaitingAnswer_; }
  // Blanks rows 14 to 21, columns 5 to 75 (sent with the next flush).
  void clearPromptArea();

 private:
  // Shows the two lines (and the notice, when there is one) with the R and
  // C answers in the prompt area and waits. Returns on C; on R throws
  // HandBack. Any other accepted key gives the warning tone and the prompt
  // again.
  void continueOrReturn(std::string_view line1, std::string_view line2,
                        std::string_view notice = {});
  void draw(std::string_view line1, std::string_view line2, std::string_view notice);

  Console& console_;
  platform::PrinterPorts& printers_;
  bool awaitingAnswer_ = false;
};

}  // namespace willasm
