// The destination of a run's output, chosen once from the case's output
// target: the screen (the viewer's document), Will.TXT or a printer port.
// It owns everything in which these differ: the margins, the line ends,
// what comes between documents, how a page ends, the out-of-space notice,
// and closing the output against abandoning it. Page composition, the
// engine and the run ask it; none of them tests the target.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "output/output_streams.h"
#include "output/prompts.h"
#include "output/screen_document.h"
#include "platform/process/clock.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"

namespace willasm {

// The documents a run assembles, as the destination reads the case's
// document choice: the choice numbers marked, in order (0 the
// instructions, 1 the will, 2 the affidavit of affForm, 3 AFF0.ZEP with
// one, 4 AFF0.ZEP), and whether the will is a draft.
struct DocumentChoice {
  std::vector<int16> marked;
  bool draft = false;
};

class Destination {
 public:
  virtual ~Destination() = default;

  // Sets leftMargin, rightMargin and textWidth from the margins of
  // DOCPAR.ZEP: by default the text stands between them.
  virtual void placeMargins(CaseData& c) const;
  // Raises error 5 for a document choice the destination does not know.
  virtual void refuseUnknownChoice(int16 documentChoice) const { (void)documentChoice; }
  // By default every document of the case, whatever the choice.
  virtual DocumentChoice documentsFor(int16 documentChoice) const;

  // Opens the output (nothing for the screen); what must be asked first is
  // asked.
  virtual Answer open() { return Answer::Continue; }
  // Before the first page, once the output is open: the sheet prompt of
  // single sheets.
  virtual Answer beforeFirstPage() { return Answer::Continue; }
  // Tells a printer stream that keeps an account of what it prints
  // (platform/printing/printer_stream.h) the run's title and date, and
  // where each document begins; others take no notice.
  virtual void markTitle(const std::string& title, const platform::DateTime& date) {
    (void)title, (void)date;
  }
  virtual void markDocument(const std::string& entry) { (void)entry; }
  // A new document starts.
  virtual void startDocument() {}
  // A body line; hardBreak false for a line the flow ended at the width.
  virtual void bodyLine(std::string_view text, bool hardBreak) = 0;
  // A line outside the page count (heads, feet, closing lines).
  virtual void plainLine(std::string_view text) = 0;
  // The line written after every document, or empty for none.
  virtual std::string_view documentSeparator() const { return {}; }
  // True when pages end with the filler lines and foot, and the will's
  // pages begin with its title.
  virtual bool pagesHaveFeet() const { return true; }
  // The page has ended (after its foot): the screen's rule, the form feed
  // or the sheet prompt. The RunEnded kind makes the output complete.
  Answer endPage(PageEndKind kind);

  // Running out of space: true when the destination can show what was
  // assembled with a notice instead (the screen), having put the notice
  // in place of the last line.
  virtual bool recoverFromOutOfSpace() { return false; }
  // After the assembly: the screen's document in the viewer.
  virtual void present(platform::Screen& screen, platform::Keyboard& keyboard) {
    (void)screen, (void)keyboard;
  }
  // The lines the viewer shows, for a destination that keeps its output
  // as such (the screen); null for one that writes a stream.
  virtual const ScreenDocument* shownDocument() const { return nullptr; }

  // The run has nothing to assemble. A file is closed empty (or made so):
  // an earlier case's output left under its name would pass for this
  // run's. A printer is sent nothing.
  virtual void nothingAssembled() {}
  // Finishes the output and closes it; raises its failures. Does nothing
  // once closed or abandoned.
  virtual void close() {}
  // Drops the output unfinished (a failure, the answer R): Will.TXT stays
  // as it was, a print command is ended, no PDF is delivered.
  virtual void abandon() {}
  // The hand-back: once the run's last page has ended the output is whole
  // and is closed; cut short (the answer R) it is abandoned.
  void handBack();

 protected:
  virtual Answer pageEnded(PageEndKind kind) {
    (void)kind;
    return Answer::Continue;
  }

 private:
  bool complete_ = false;
};

// The margins of DOCPAR.ZEP taken as they are (also for a target the run
// will refuse).
void placeGivenMargins(CaseData& c);

}  // namespace willasm
