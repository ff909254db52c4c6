// Page composition: counts body lines into pages, ends the pages (the head
// and foot are written in page_head_foot.cc; what follows them is the
// destination's) and hands every line to the run's destination.
#pragma once

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "engine/page_sink.h"
#include "output/destination.h"

namespace willasm {

// A body line that would leave fewer lines than this on its page goes to
// the next page: the page's last lines are its foot (a filler line and, in
// the will, the numbered foot line).
constexpr int kBottomReserve = 3;
// The will's page head: its centred title and a blank line
// (page_head_foot.cc).
constexpr int kPageHeadLines = 2;

// The will's page head, "Will of " and the name; a draft marked as one.
std::string willPageHead(const CaseData& caseData, bool draft);

// The part of a page the lines handed on next belong to, until the next
// part is told: for tools that show where each line of the output came
// from. The run tells no one.
enum class PagePart { Body, PageHead, PageFoot, ClosingLine, Separator };

class PageObserver {
 public:
  virtual ~PageObserver() = default;
  virtual void pagePart(PagePart part) = 0;
};

class PageComposer : public PageSink {
 public:
  PageComposer(const CaseData& caseData, const DocumentPlan& plan, Destination& destination)
      : case_(caseData), plan_(plan), destination_(destination) {}

  void startDocument() override;
  // The will's title lines (page_head_foot.cc).
  void writePageHead() override;
  Answer emitLine(OutputLine& line) override;
  void writePlainLine(std::string_view text) override;
  Answer endPage() override;
  // The destination's separator line, then the document's last page ends:
  // the run's last page after the last document, the will's after the will.
  Answer endDocument(int16 document) override;

  PageEndKind pageEndKind() const { return pageEndKind_; }
  void setObserver(PageObserver* observer) { observer_ = observer; }

 private:
  // The will's page foot (page_head_foot.cc).
  void writePageFoot();
  void tell(PagePart part) {
    if (observer_) observer_->pagePart(part);
  }

  const CaseData& case_;
  const DocumentPlan& plan_;
  Destination& destination_;

  int16 linesLeft_ = 0;
  int16 pageNumber_ = 0;
  // Set here only: a page that ends is an ordinary one from the first on,
  // until a document's end makes it the will's or the run's last.
  PageEndKind pageEndKind_ = PageEndKind::BeforeFirstPage;
  PageObserver* observer_ = nullptr;
};

}  // namespace willasm
