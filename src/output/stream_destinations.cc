#include "output/stream_destinations.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"

namespace willasm {

platform::WritableFile& StreamDestination::stream() {
  if (!stream_) raiseError(kErrDiskNotReady, "", "output written while no output is open");
  return *stream_;
}

void StreamDestination::close() {
  // The stream is forgotten first, so that a failing close is not tried
  // again by a later close on the way out.
  if (std::unique_ptr<platform::WritableFile> stream = std::move(stream_)) stream->close();
}

void StreamDestination::abandon() { stream_.reset(); }

// With docParams[2] at 10 and docParams[3] at 75 the margins become 0 and 65.
void TextFileDestination::placeMargins(CaseData& c) const {
  setMargins(c, 0, checked16(static_cast<long long>(c.docParams[3]) - c.docParams[2],
                             "DOCPAR.ZEP: the right margin less the left margin"));
}

Answer TextFileDestination::open() {
  if (!stream_) stream_ = streams_.openTextFile();
  return stream_ ? Answer::Continue : Answer::Return;
}

void TextFileDestination::bodyLine(std::string_view text, bool hardBreak) {
  platform::WritableFile& out = stream();
  if (hardBreak)
    out.append(text, "\r\n");
  else
    out.append(text);
}

std::string_view TextFileDestination::documentSeparator() const {
  static constexpr char kStars[] = "************************************";
  return std::string_view(kStars, 36);
}

DocumentChoice PrinterDestination::documentsFor(int16 documentChoice) const {
  if (documentChoice == 0) return {{1}, true};
  return Destination::documentsFor(documentChoice);
}

Answer PrinterDestination::open() {
  if (!stream_) {
    std::unique_ptr<platform::PrinterStream> printer = streams_.openPrinter(case_.printerPort);
    if (!printer) return Answer::Return;
    channel_.emplace(*printer);
    stream_ = std::move(printer);
  }
  return Answer::Continue;
}

Answer PrinterDestination::beforeFirstPage() {
  if (!singleSheets() || !channel().sheetsFedByHand()) return Answer::Continue;
  return sheets_.sheetPrompt(PageEndKind::BeforeFirstPage);
}

PrinterChannel& PrinterDestination::channel() {
  // Called for its check alone: it raises error 71 before an empty channel_ could be dereferenced.
  stream();
  return *channel_;
}

void PrinterDestination::plainLine(std::string_view text) {
  PrinterChannel& out = channel();
  // The line is put together in line_ behind the margin's blanks, which
  // stay there from one line to the next.
  std::size_t blanks = case_.leftMargin > 0 ? static_cast<std::size_t>(case_.leftMargin) : 0;
  if (blanks != marginBlanks_) {
    line_.assign(blanks, ' ');
    marginBlanks_ = blanks;
  }
  std::size_t size = blanks + text.size() + 2;
  if (line_.size() < size) line_.resize(std::max(size, 2 * line_.size()));
  char* at = line_.data() + blanks;
  // An empty line may come as a view of nothing at all (no bytes to copy).
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\r';
  at[text.size() + 1] = '\n';
  out.writeLine(std::string_view(line_.data(), size));
  formFeedSent_ = false;
}

Answer PrinterDestination::pageEnded(PageEndKind kind) {
  if (!singleSheets()) {
    // Page ends with no line printed between them send one form feed; plainLine clears the flag.
    if (!formFeedSent_) {
      channel().write("\x0c\r\n");
      formFeedSent_ = true;
    }
    return Answer::Continue;
  }
  // The page the prompt calls complete has reached the printer.
  channel().flush();
  if (channel().sheetsFedByHand() && sheets_.sheetPrompt(kind) == Answer::Return)
    return Answer::Return;
  // The answer Return leaves before this point, and the end of the run needs no further sheet.
  if (kind != PageEndKind::RunEnded) channel().sheetFed();
  return Answer::Continue;
}

void PrinterDestination::markTitle(const std::string& title, const platform::DateTime& date) {
  if (channel_) channel_->markTitle(title, date);
}

void PrinterDestination::markDocument(const std::string& entry) {
  if (channel_) channel_->markDocument(entry);
}

void PrinterDestination::close() {
  // The channel was built on *stream_, so it goes before the stream does.
  channel_.reset();
  StreamDestination::close();
}

void PrinterDestination::abandon() {
  channel_.reset();
  StreamDestination::abandon();
}

}  // namespace willasm
