// The item reader for the two case files: line, number and text items read
// from a forward-only position. A line ends at a carriage return, at a
// carriage return and the line feed right after it, or at a line feed on
// its own. The file ends at its physical end or at its first byte 26. An
// item requested at the end of the file is error 62; a number outside
// -32768..32767 is error 6.
#pragma once

#include <string>
#include <string_view>

#include "platform/int16.h"

namespace willasm {

class CaseFileReader {
 public:
  // bytes must outlive the reader; name: the file's name, for error messages.
  CaseFileReader(std::string_view bytes, std::string name);

  // The text up to the next line end (bytes 0 dropped); the line end is
  // consumed.
  std::string readLineItem();
  // A decimal number with an optional minus; no digits reads as 0.
  int16 readNumberItem();
  // A text up to a comma or line end, or a double-quoted text.
  std::string readTextItem();

  // What the characters of a number item are read as: an optional minus,
  // then the digits up to the first other character (none: 0). Counting
  // stops once past -32768..32767, at a value still outside it.
  static long numberValueOf(std::string_view text);

  bool atEnd() const { return pos_ >= data_.size(); }
  // The line (1-based) the next item begins on.
  long line() const { return line_; }
  // The last item as it stands in the file: a line's bytes, a number's
  // characters up to its separator, a text's characters.
  std::string_view lastItem() const { return data_.substr(itemStart_, itemEnd_ - itemStart_); }

 private:
  [[noreturn]] void pastEnd() const;
  void skipBlanks();
  // After a number or quoted text: blanks, then one comma or one line end.
  void consumeSeparator();
  void consumeLineEnd();

  std::string_view data_;
  std::size_t pos_ = 0;
  std::string name_;
  long line_ = 1;
  std::size_t itemStart_ = 0, itemEnd_ = 0;
};

}  // namespace willasm
