// Page composition: counts body lines into pages, ends the pages (the head
// and foot are written in page_head_foot.cc; then the form feed, the sheet
// prompt or the screen's rule), and delivers every line to the run's target
// (the channel the output targets hold open, or the screen document).
#pragma once

#include <string>

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "engine/page_sink.h"
#include "output/channel.h"
#include "output/screen_document.h"
#include "output/targets.h"

namespace willasm {

constexpr int kBottomReserve = 3;

// The will's page head, "Will of " and the name; a draft marked as one.
std::string willPageHead(const CaseData& caseData, bool draft);

// The single-sheet prompt between printed pages; the run's prompter.
class SheetPrompter {
 public:
  virtual ~SheetPrompter() = default;
  virtual void sheetPrompt(PageEndKind kind) = 0;
};

class PageComposer : public PageSink {
 public:
  // Lines for the Printer and TextFile targets go to the channel `targets`
  // holds open.
  PageComposer(const CaseData& caseData, const DocumentPlan& plan, ScreenDocument& screen,
               OutputTargets& targets, SheetPrompter& prompter)
      : case_(caseData), plan_(plan), screen_(screen), targets_(targets), prompter_(prompter) {}

  void startDocument() override;
  // The will's title lines (page_head_foot.cc).
  void writePageHead() override;
  void emitLine(OutputLine& line) override;
  void writePlainLine(std::string_view text) override;
  void setPageEndKind(PageEndKind kind) override { pageEndKind_ = kind; }
  void endPage() override;

  PageEndKind pageEndKind() const { return pageEndKind_; }
  int16 linesLeft() const { return linesLeft_; }
  int16 pageNumber() const { return pageNumber_; }

 private:
  bool toScreen() const { return case_.targetIs(OutputTarget::Screen); }
  // The will's page head and foot (page_head_foot.cc).
  void writePageFoot();
  // The open channel; error 71 when none is open.
  OutputChannel& channel();
  void writeToChannel(std::string_view text, bool lineEnd);

  const CaseData& case_;
  const DocumentPlan& plan_;
  ScreenDocument& screen_;
  OutputTargets& targets_;
  SheetPrompter& prompter_;

  int16 linesLeft_ = 0;
  int16 pageNumber_ = 0;
  bool formFeedSent_ = false;
  PageEndKind pageEndKind_ = PageEndKind::BeforeFirstPage;
  std::string scratch_;
  // leftMargin blanks, made once: appending a ready string to each line is
  // faster than appending the blanks one count at a time.
  std::string margin_;
};

}  // namespace willasm
