// The destinations that write a byte stream, with CR LF line ends:
// Will.TXT and a printer port.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "output/channel.h"
#include "output/destination.h"

namespace willasm {

// What both keep: the stream, opened through OutputStreams, and its end.
class StreamDestination : public Destination {
 public:
  void close() override;
  void abandon() override;

 protected:
  // The open stream; error 71 when none is open.
  platform::WritableFile& stream();
  std::unique_ptr<platform::WritableFile> stream_;
};

// Will.TXT: paragraphs as single lines (a line the flow ended at the width
// goes on in the same line), no pages, the text at the left edge, a line
// of 36 stars after every document.
class TextFileDestination : public StreamDestination {
 public:
  explicit TextFileDestination(OutputStreams& streams) : streams_(streams) {}

  // The text stands at the left edge, as wide as between the two margins.
  void placeMargins(CaseData& c) const override;
  Answer open() override;
  void bodyLine(std::string_view text, bool hardBreak) override;
  void plainLine(std::string_view text) override { bodyLine(text, true); }
  std::string_view documentSeparator() const override;
  bool pagesHaveFeet() const override { return false; }
  void nothingAssembled() override { close(); }

 private:
  OutputStreams& streams_;
};

// A printer port: every line after the left margin's blanks, through the
// device line width (output/channel.h); a page ends with a form feed line
// on continuous paper and with the sheet prompt on single sheets.
class PrinterDestination : public StreamDestination {
 public:
  PrinterDestination(const CaseData& caseData, OutputStreams& streams, SheetPrompter& sheets)
      : case_(caseData), streams_(streams), sheets_(sheets) {}

  // A draft (document choice 0) is the will alone; any other choice is
  // every document.
  DocumentChoice documentsFor(int16 documentChoice) const override;
  Answer open() override;
  Answer beforeFirstPage() override;
  void bodyLine(std::string_view text, bool) override { plainLine(text); }
  void plainLine(std::string_view text) override;
  void markTitle(const std::string& title, const platform::DateTime& date) override;
  void markDocument(const std::string& entry) override;
  void close() override;
  void abandon() override;

 protected:
  Answer pageEnded(PageEndKind kind) override;

 private:
  bool singleSheets() const { return case_.singleSheet > 0; }
  PrinterChannel& channel();

  const CaseData& case_;
  OutputStreams& streams_;
  SheetPrompter& sheets_;
  std::optional<PrinterChannel> channel_;
  bool formFeedSent_ = false;
  // Where a line is put together: the left margin's blanks (marginBlanks_
  // of them), kept from one line to the next, then the text and CR LF.
  std::string line_;
  std::size_t marginBlanks_ = 0;
};

}  // namespace willasm
