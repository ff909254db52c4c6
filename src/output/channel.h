// The printer's stream as its device takes it: the 80-column line width.
#pragma once

#include <string>
#include <string_view>

#include "platform/printing/printer_stream.h"

namespace willasm {

// The printer's 80-column device line width: after 80 characters of code 32
// and above since the last carriage return, a CR LF of its own is written.
// A carriage return resets the count; form and line feeds leave it.
class PrinterChannel {
 public:
  static constexpr int kLineWidth = 80;
  explicit PrinterChannel(platform::PrinterStream& device) : device_(device) {}
  void write(std::string_view bytes);
  // A line that ends in CR LF, the count's new start: one that cannot
  // reach the 80th column goes on to the device as it is.
  void writeLine(std::string_view line) {
    if (line.size() < static_cast<std::size_t>(kLineWidth - column_)) {
      device_.append(line);
      column_ = 0;
    } else {
      write(line);
    }
  }
  // Sends what is buffered on to the device.
  void flush() { device_.flush(); }
  // With single sheets: the user has put in the next sheet. Passed on to a
  // port that lays out pages itself (platform/printing/printer_stream.h).
  void sheetFed() { device_.nextSheet(); }
  // With single sheets: whether the user feeds them and is asked to (not
  // for a PDF file, platform/printing/printer_stream.h).
  bool sheetsFedByHand() const { return device_.sheetsFedByHand(); }
  // What the port is told of the documents it prints (printer_stream.h).
  void markTitle(const std::string& title, const platform::DateTime& date) {
    device_.setTitle(title, date);
  }
  void markDocument(const std::string& entry) { device_.beginDocument(entry); }

 private:
  platform::PrinterStream& device_;
  int column_ = 0;
};

}  // namespace willasm
