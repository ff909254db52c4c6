// The stream of a printer port: the bytes for the printer, and what the
// byte stream does not show. A stream that lays out pages itself (a PDF) is
// told the title of the whole (the will's page head), the date of the run,
// where each document begins, and every single sheet the user puts in by
// hand; a PDF takes the title and the documents into its document
// information and its outline, a job of the print service its name. A
// stream with no use for them keeps the do-nothing defaults.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/process/clock.h"

namespace willasm::platform {

class PrinterStream : public WritableFile {
 public:
  // The title of what is printed, and the date of the run.
  virtual void setTitle(const std::string& title, const DateTime& date) {
    (void)title;
    (void)date;
  }
  // The next document begins with the next page; entry names it.
  virtual void beginDocument(const std::string& entry) { (void)entry; }
  // Single sheets: the next sheet is in, what follows starts at its top.
  virtual void nextSheet() {}
  // False for a stream whose sheets nobody feeds (a PDF file): the user is
  // not asked for them, and it is still told of each.
  virtual bool sheetsFedByHand() const { return true; }
};

// A file as a printer stream, with no use for anything but the bytes: the
// file a PDF is delivered to, a printer stream kept in memory.
class PlainPrinterStream : public PrinterStream {
 public:
  explicit PlainPrinterStream(std::unique_ptr<WritableFile> file) : file_(std::move(file)) {}
  void append(std::string_view data) override { file_->append(data); }
  void flush() override { file_->flush(); }
  void close() override { file_->close(); }

 private:
  std::unique_ptr<WritableFile> file_;
};

}  // namespace willasm::platform
