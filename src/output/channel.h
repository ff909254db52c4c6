// The output channel of a run: the printer device or Will.TXT. Lines are
// written as bytes; a line end is CR LF.
#pragma once

#include <string_view>

#include "platform/files/files.h"

namespace willasm {

class OutputChannel {
 public:
  virtual ~OutputChannel() = default;
  virtual void write(std::string_view bytes) = 0;
  // Sends what is buffered on to the device or file underneath.
  virtual void flush() = 0;
  // Flushes and closes the device or file underneath.
  virtual void close() = 0;
  // With single sheets: the user has put in the next sheet.
  virtual void sheetFed() {}
  // With single sheets: whether the user feeds them and is asked to.
  virtual bool sheetsFedByHand() const { return true; }
};

// Writes straight through to a file (Will.TXT has no line width).
class FileChannel : public OutputChannel {
 public:
  explicit FileChannel(platform::WritableFile& file) : file_(file) {}
  void write(std::string_view bytes) override { file_.append(bytes); }
  void flush() override { file_.flush(); }
  void close() override { file_.close(); }

 private:
  platform::WritableFile& file_;
};

// The printer's 80-column device line width: after 80 characters of code 32
// and above since the last carriage return, a CR LF of its own is written.
// A carriage return resets the count; form and line feeds leave it.
class PrinterChannel : public OutputChannel {
 public:
  static constexpr int kLineWidth = 80;
  explicit PrinterChannel(platform::WritableFile& device) : device_(device) {}
  void write(std::string_view bytes) override;
  void flush() override { device_.flush(); }
  void close() override { device_.close(); }
  // Passed on to a port that lays out pages itself (platform/printing/sheet_feed.h).
  void sheetFed() override;
  bool sheetsFedByHand() const override;

 private:
  platform::WritableFile& device_;
  int column_ = 0;
};

}  // namespace willasm
