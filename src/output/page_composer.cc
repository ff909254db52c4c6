#include "output/page_composer.h"

#include "engine/numbers.h"
#include "platform/error.h"

namespace willasm {

const std::string& ScreenDocument::line(int n) const {
  static const std::string kEmpty;
  if (n < 1 || n >= static_cast<int>(lines.size()) || n > kScreenLineCapacity) return kEmpty;
  return lines[static_cast<std::size_t>(n)];
}

void ScreenDocument::store(std::string_view text) {
  if (screenLineCount >= kScreenLineCapacity)
    raiseError(kErrTextSpace, "", "the screen document holds at most 1000 lines");
  ++screenLineCount;
  std::size_t pos = static_cast<std::size_t>(screenLineCount);
  if (lines.size() <= pos) lines.resize(pos + 1);
  lines[pos].assign(text);
}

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
  if (case_.leftMargin > 0) scratch_.append(static_cast<std::size_t>(case_.leftMargin), ' ');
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
      prompter_.sheetPrompt(pageEndKind_);
    }
    if (pageEndKind_ == PageEndKind::OrdinaryPage) writePageHead();
  }
  linesLeft_ = case_.linesPerPage;
}

void PageComposer::writePageFoot() {
  pageNumber_ = add16(pageNumber_, 1);
  for (int i = 1; i < linesLeft_; ++i) writePlainLine(" ");
  if (plan_.currentDocument == kWill) {
    std::string foot = "Page " + std::to_string(pageNumber_) + std::string(kInitialsLine);
    if (plan_.draftMode) foot = "DRAFT: " + foot;
    writePlainLine(foot);
  }
}

void PageComposer::writePageHead() {
  if (plan_.currentDocument != kWill) return;
  std::string title = "Will of " + case_.answers[1];
  if (plan_.draftMode) title = "** DRAFT/ " + title + " /VOID **";
  writePlainLine(centreText(title, case_.textWidth));
  writePlainLine(" ");
}

}  // namespace willasm
