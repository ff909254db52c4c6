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

// Every prompt returns the user's answer. Once the answer was R (back to
// TALO), nothing more of the run happens: every later question is answered
// R at once, without being asked.
class Prompter : public SheetPrompter, public OpenPrompts {
 public:
  Prompter(Console& console, platform::PrinterPorts& printers)
      : console_(console), printers_(printers) {}

  // The single-sheet prompt before the first page and after each page.
  Answer sheetPrompt(PageEndKind kind) override;
  // Will.TXT exists: Continue once the user lets it be replaced.
  Answer confirmReplaceTextFile() override;
  // Reads the port's status until it reports no problem, with the prompt
  // and the problem between the reads.
  Answer waitForPrinterReady(int port) override;
  // The interrupt key was pressed.
  Answer interrupted();

  // True while a prompt waits for its answer.
  bool awaitingAnswer() const { return awaitingAnswer_; }
  // True once the user answered R.
  bool returned() const { return returned_; }
  // Blanks rows 14 to 21, columns 5 to 75 (sent with the next flush).
  void clearPromptArea();

 private:
  // Shows the two lines (and the notice and the printer's own words on
  // what is wrong, when there are such) with the R and C answers in the
  // prompt area and waits for C or R. Any other accepted key gives the
  // warning tone and the prompt again.
  Answer continueOrReturn(std::string_view line1, std::string_view line2,
                          std::string_view notice = {}, std::string_view words = {});
  void draw(std::string_view line1, std::string_view line2, std::string_view notice,
            std::string_view words);

  Console& console_;
  platform::PrinterPorts& printers_;
  bool awaitingAnswer_ = false;
  bool returned_ = false;
};

}  // namespace willasm
