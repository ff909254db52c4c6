#include "run/prompter.h"

#include <string>

#include "run/screen_layout.h"

namespace willasm {

using namespace layout;

namespace {

// The one guard of the interrupt key around a prompt: while the prompt waits
// for its answer the key is not acted on (the run asks awaitingAnswer()),
// and a press meanwhile is dropped once the user has answered C: he has
// just answered. The flag is put back however the prompt ends.
class InterruptHeldBack {
 public:
  // was_ takes the old value before the body sets the flag, so a guard inside another one puts
  // back true, not false.
  InterruptHeldBack(bool& awaiting, platform::Keyboard& keyboard)
      : awaiting_(awaiting), keyboard_(keyboard), was_(awaiting) {
    awaiting_ = true;
  }
  ~InterruptHeldBack() { awaiting_ = was_; }
  InterruptHeldBack(const InterruptHeldBack&) = delete;
  InterruptHeldBack& operator=(const InterruptHeldBack&) = delete;
  void answeredContinue() {
    // Only the outermost guard drops the press; an inner one finds was_ true and leaves it alone.
    if (!was_) keyboard_.takeInterrupt();
  }

 private:
  // A reference to the prompter's own flag, so the change is seen outside at once.
  bool& awaiting_;
  platform::Keyboard& keyboard_;
  bool was_;
};

// The problem detail of a printer status word; paper out wins over busy.
const char* printerProblem(int16 status) {
  using namespace platform::printer_status;
  // With both bits set the first test answers. A status with only kError or kNoSuchPort falls
  // through to the last text.
  if (status & kPaperOut) return "Out of paper";
  if (status & kBusy) return "Printer busy";
  return "Printer not responding";
}

// Words that end inside the prompt area, from the message column on: a
// longer text is cut, ending in "...".
std::string fitted(std::string_view words) {
  std::size_t room = kPromptLeft + kPromptWidth - kPromptLineColumn;
  if (words.size() <= room) return std::string(words);
  return std::string(words.substr(0, room - 3)) + "...";
}

}  // namespace

Answer Prompter::sheetPrompt(PageEndKind kind) {
  Answer answer;
  if (kind == PageEndKind::BeforeFirstPage)
    answer = continueOrReturn("Ready to print first page.", "Please get your printer ready...");
  else if (kind == PageEndKind::RunEnded)
    answer = continueOrReturn("Last page completed.",
                              "FORM FEED may now be required by your printer.");
  else
    answer = continueOrReturn("Page completed...", "FORM FEED may now be required by your printer.");
  if (answer == Answer::Return) return answer;
  // The prompt has just blanked its area, so the notice stands there alone while the page prints.
  // After RunEnded no page follows and none is drawn.
  if (kind == PageEndKind::BeforeFirstPage || kind == PageEndKind::OrdinaryPage) {
    clearPromptArea();
    console_.say(kNoticeRow, kNoticeColumn, "Printing...");
    console_.screen().flush();
  }
  return Answer::Continue;
}

Answer Prompter::confirmReplaceTextFile() {
  return continueOrReturn("The file WILL.TXT will be replaced if you continue.",
                          "(You may return to main program to avoid this.)");
}

Answer Prompter::waitForPrinterReady(int port) {
  for (;;) {
    int16 status = printers_.status(port);
    using namespace platform::printer_status;
    if ((status & (kBusy | kPaperOut | kError | kNoSuchPort)) == 0) return Answer::Continue;
    if (continueOrReturn("The printer problem indicated has been encountered.",
                         "You may continue or return to the main program.",
                         printerProblem(status), printers_.problem(port)) == Answer::Return)
      return Answer::Return;
  }
}

Answer Prompter::interrupted() {
  return continueOrReturn("You have interrupted the document assembly.",
                          "You may now return to the main program or continue.");
}

void Prompter::clearPromptArea() {
  platform::Screen& screen = console_.screen();
  for (int16 row = kPromptTop; row <= kPromptBottom; ++row) {
    screen.moveCursor(row, kPromptLeft);
    screen.write(std::string(kPromptWidth, ' '));
  }
}

void Prompter::draw(std::string_view line1, std::string_view line2, std::string_view notice,
                    std::string_view words) {
  clearPromptArea();
  console_.say(kPromptLineRow, kPromptLineColumn, line1);
  console_.say(-1, kPromptLineColumn, line2);
  if (!notice.empty()) console_.say(kNoticeRow, kNoticeColumn, notice);
  if (!words.empty()) console_.say(kProblemWordsRow, kPromptLineColumn, fitted(words));
  console_.say(kAnswerRRow, {{kAnswerPressColumn, "Press"},
                             {kAnswerKeyColumn, " R ", true},
                             {kAnswerTextColumn, "to return to main program ... "}});
  console_.say(kAnswerCRow, {{kAnswerPressColumn, "Press"},
                             {kAnswerKeyColumn, " C ", true},
                             {kAnswerTextColumn, "to continue with document assembly ... "}});
}

Answer Prompter::continueOrReturn(std::string_view line1, std::string_view line2,
                                  std::string_view notice, std::string_view words) {
  if (returned_) return Answer::Return;
  InterruptHeldBack held(awaitingAnswer_, console_.keyboard());
  for (;;) {
    draw(line1, line2, notice, words);
    console_.screen().flush();
    // An input that has ended answers R: nobody is left to answer C.
    char key = console_.waitForKey('R');
    if (key == 'R') {
      clearPromptArea();
      console_.screen().flush();
      returned_ = true;
      return Answer::Return;
    }
    if (key == 'C') {
      clearPromptArea();
      console_.screen().flush();
      held.answeredContinue();
      return Answer::Continue;
    }
    console_.warningTone();
  }
}

}  // namespace willasm
