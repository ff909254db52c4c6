// The readable source of a template and its packing into length-prefixed
// records.
//
// Source format, one line (ended by LF) per record:
//   - the line's text is the record's text, after the escapes below;
//   - an empty line and a line whose first character is ";" (a comment)
//     produce no record;
//   - escapes: \\ backslash, \s blank, \t tab, \n byte 10, \r byte 13,
//     \xHH any byte (two hex digits), \| nothing (so "\|" alone is an empty
//     record, and "abc  \|" ends in two blanks);
//   - a line may not end in a blank, nor hold a raw byte 13: write them as
//     \s and \r, so that what a line says never depends on the editor;
//   - "\{FFF}" at the start of a line gives the three bytes of the length
//     field as they are to stand (escapes allowed); they must read as the
//     text's length. Without it the field is the length, right-aligned and
//     padded with blanks;
//   - "\~" at the start of a line: the rest of the line, unescaped, is
//     written as it stands with no length field (bytes a file ends with
//     that do not make a whole record).
// Bytes 128 to 255 may stand in a line as they are (PC character set);
// unpack writes them as \xHH so that its output is plain ASCII.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace willasm::zeptool {

// A source that cannot be packed; line is 1-based.
class SourceError : public std::runtime_error {
 public:
  SourceError(long line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message),
        line_(line),
        message_(message) {}
  long line() const { return line_; }
  // The cause without the line number.
  const std::string& message() const { return message_; }

 private:
  long line_;
  std::string message_;
};

constexpr std::size_t kMaxRecordText = 999;

// Where the bytes of each source line begin in the packed template: (byte
// offset, line), for the lines that write bytes, in order.
using LineStarts = std::vector<std::pair<std::size_t, long>>;

// The template file a source describes. Raises SourceError. lineStarts,
// when given, receives where each line's bytes went.
std::string pack(std::string_view source, LineStarts* lineStarts = nullptr);

// A source that packs back to exactly these bytes, whatever they hold.
std::string unpack(std::string_view templateBytes);

// The source form of one record text (escaped; "\|" for an empty text).
std::string escapeRecordText(std::string_view text);

// Bytes escaped as in a source line: backslash, control bytes and bytes
// from 127 on. lineStart: a ";" at the front is escaped; lineEnd: a blank at
// the end is written \s.
std::string escapeBytes(std::string_view bytes, bool lineStart = false, bool lineEnd = false);

// Bytes escaped and put in double quotes, as messages show a text.
std::string quoted(std::string_view text);

}  // namespace willasm::zeptool
