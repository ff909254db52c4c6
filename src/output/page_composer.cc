#include "output/page_composer.h"

#include "engine/numbers.h"
#include "platform/error.h"

namespace willasm {

void PageComposer::startDocument() {
  pageNumber_ = 0;
  screen_.screenLineCount = 0;
  linesLeft_ = case_.linesPerPage;
}

OutputChannel& PageComposer::channel() {
  OutputChannel* open = targets_.channel();
  if (!open) raiseError(kErrDiskNotReady, "", "output written while no output is open");
  return *open;
}

void PageComposer::writeToChannel(std::string_view text, bool lineEnd) {
  OutputChannel& out = channel();
  scratch_.clear();
  std::size_t blanks = case_.leftMargin > 0 ? static_cast<std::size_t>(case_.leftMargin) : 0;
  if (margin_.size() != blanks) margin_.assign(blanks, ' ');
  scratch_.append(margin_);
  scratch_.append(text);
  if (lineEnd) scratch_.append("\r\n");
  out.write(scratch_);
  formFeedSent_ = false;
}

void PageComposer::emitLine(OutputLine& line) {
  linesLeft_ = add16(linesLeft_, -1);
  if (linesLeft_ < kBottomReserve) endPage();
  if (toScreen())
    screen_.store(line.text);
  else
    writeToChannel(line.text,
                   !(case_.targetIs(OutputTarget::TextFile) && !line.hardBreak));
  line.text.clear();
  line.length = 0;
}

void PageComposer::writePlainLine(std::string_view text) {
  if (toScreen())
    screen_.store(text);
  else
    writeToChannel(text, true);
}

void PageComposer::endPage() {
  if (pageEndKind_ == PageEndKind::BeforeFirstPage) pageEndKind_ = PageEndKind::OrdinaryPage;
  if (toScreen()) {
    writePageFoot();
    writePlainLine(std::string(80, '_'));
    if (pageEndKind_ == PageEndKind::OrdinaryPage) writePageHead();
  } else if (case_.targetIs(OutputTarget::Printer)) {
    writePageFoot();
    if (case_.singleSheet <= 0) {
      if (!formFeedSent_) {
        channel().write("\x0c\r\n");
        formFeedSent_ = true;
      }
    } else {
      // The page the prompt calls complete has reached the printer.
      channel().flush();
      if (channel().sheetsFedByHand()) prompter_.sheetPrompt(pageEndKind_);
      if (pageEndKind_ != PageEndKind::RunEnded) channel().sheetFed();
    }
    if (pageEndKind_ == PageEndKind::OrdinaryPage) writePageHead();
  }
  linesLeft_ = case_.linesPerPage;
}

}  // namespace willasm
