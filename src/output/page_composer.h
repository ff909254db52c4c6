// Page composition: counts body lines into pages, writes the will's heads
// and feet, the filler lines and page separators, and delivers every line
// to the run's target (the channel the output targets hold open, or the
// screen document).
#pragma once

#include <string>
#include <vector>

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "engine/page_sink.h"
#include "output/channel.h"
#include "output/targets.h"

namespace willasm {

constexpr int kScreenLineCapacity = 1000;
constexpr int kBottomReserve = 3;

// The single-sheet prompt between printed pages; implemented by the run.
class SheetPrompter {
 public:
  virtual ~SheetPrompter() = default;
  virtual void sheetPrompt(PageEndKind kind) = 0;
};

// The in-memory document of the Screen target, lines 1..screenLineCount.
struct ScreenDocument {
  // lines[0] is unused so that line n is at position n.
  std::vector<std::string> lines = std::vector<std::string>(1);
  int16 screenLineCount = 0;

  // The line at position n, or the empty text where none is stored.
  const std::string& line(int n) const;
  // Stores a line after the count; beyond 1000 lines: error 14.
  void store(std::string_view text);
};

class PageComposer : public PageSink {
 public:
  // Lines for the Printer and TextFile targets go to the channel `targets`
  // holds open.
  PageComposer(const CaseData& caseData, const DocumentPlan& plan, ScreenDocument& screen,
               OutputTargets& targets, SheetPrompter& prompter)
      : case_(caseData), plan_(plan), screen_(screen), targets_(targets), prompter_(prompter) {}

  void startDocument() override;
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
};

}  // namespace willasm
