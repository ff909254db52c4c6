// The readable source of a template and its packing into length-prefixed
// records.
//
// Source format: UTF-8 text (a byte order mark in front is skipped), one
// line (ended by LF, or CR LF) per record:
//   - the line's text is the record's text, after the escapes below;
//   - an empty line and a line whose first character is ";" (a comment)
//     produce no record;
//   - escapes: \\ backslash, \s blank, \t tab, \n byte 10, \r byte 13,
//     \xHH any byte (two hex digits), \| nothing (so "\|" alone is an empty
//     record, and "abc  \|" ends in two blanks);
//   - a line may not end in a blank or a tab, nor hold a raw byte 13
//     other than that of a CR LF line end: write them as \s, \t and \r,
//     so that what a line says never depends on the editor;
//   - every other character is written as its byte of the PC character set
//     (the bytes 128 to 254 above ASCII); a character that has none, a
//     no-break space (which no editor tells from a blank: \xFF writes the
//     PC's), and bytes that are not UTF-8, are errors naming line and
//     column, all of them in one reading, each with the ASCII or the
//     composed letter to write instead where one is evidently meant;
//   - "\{FFF}" at the start of a line gives the three bytes of the length
//     field as they are to stand (escapes allowed); they must read as the
//     text's length. Without it the field is the length, right-aligned and
//     padded with blanks;
//   - "\~" at the start of a line: the rest of the line, unescaped, is
//     written as it stands with no length field (bytes a file ends with
//     that do not make a whole record).
// unpack writes the bytes 128 to 254 as their characters, in UTF-8, and
// the control bytes, 127 and 255 (the no-break space, which no editor tells
// from a blank) as \xHH, so that its output is readable UTF-8 text.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace willasm::zeptool {

// One thing a source line says that cannot be packed as it stands. line
// and column (characters) are 1-based, column 0 where the whole line is
// meant; length: how many characters from column on are meant. fix,
// where one is evidently meant: the source text to write in their place.
struct SourceProblem {
  long line = 0;
  long column = 0;
  long length = 0;
  std::string message;
  std::optional<std::string> fix;

  // "LINE" or "LINE:COLUMN".
  std::string place() const {
    return std::to_string(line) + (column > 0 ? ":" + std::to_string(column) : "");
  }
};

// The most problems a source is read for: past them it is no source worth
// reading on (a binary file, a file in another character set).
constexpr std::size_t kMaxSourceProblems = 100;

// A source that cannot be packed: every problem in it, in line order (at
// most kMaxSourceProblems); line(), column(), place() and message() tell
// the first.
class SourceError : public std::runtime_error {
 public:
  SourceError(long line, const std::string& message) : SourceError(line, 0, message) {}
  SourceError(long line, long column, const std::string& message,
              std::optional<std::string> fix = std::nullopt)
      : SourceError(std::vector<SourceProblem>{
            {line, column, column > 0 ? 1 : 0, message, std::move(fix)}}) {}
  explicit SourceError(std::vector<SourceProblem> problems)
      : std::runtime_error("line " + problems.front().place() + ": " + problems.front().message),
        problems_(std::move(problems)) {}
  long line() const { return problems_.front().line; }
  long column() const { return problems_.front().column; }
  std::string place() const { return problems_.front().place(); }
  // The cause without the place.
  const std::string& message() const { return problems_.front().message; }
  const std::optional<std::string>& fix() const { return problems_.front().fix; }
  const std::vector<SourceProblem>& problems() const { return problems_; }
  // Reading stopped at kMaxSourceProblems.
  bool cutShort() const { return problems_.size() >= kMaxSourceProblems; }

 private:
  std::vector<SourceProblem> problems_;
};

constexpr std::size_t kMaxRecordText = 999;

// What a line begins with that gives its record's length field as written
// ("\\{005}abc"): the field must read the text's length.
constexpr std::string_view kLengthFieldMark = "\\{";

// The byte order mark some editors put in front of UTF-8 text: no text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where the bytes of each source line begin in the packed template: (byte
// offset, line), for the lines that write bytes, in order.
using LineStarts = std::vector<std::pair<std::size_t, long>>;

// The template file a source describes. Raises SourceError naming every
// line that cannot be packed as written. lineStarts, when given, receives
// where each line's bytes went; escapedUpperBytes where the bytes 128 to
// 255 stand that lines wrote as \xHH, in order.
std::string pack(std::string_view source, LineStarts* lineStarts = nullptr,
                 std::vector<std::size_t>* escapedUpperBytes = nullptr);

// Where, in a source line that packs (its text without the line end), the
// character or escape stands that writes byte at of the line's record text:
// a byte index into line; line.size() for at at or past the text's end.
std::size_t sourceIndexOf(std::string_view line, std::size_t at);

// A source that packs back to exactly these bytes, whatever they hold.
std::string unpack(std::string_view templateBytes);

// The source form of one record text (escaped; "\|" for an empty text).
std::string escapeRecordText(std::string_view text);

// Bytes as in a source line: the bytes 128 to 254 as their UTF-8
// characters; backslash, control bytes, 127 and 255 escaped. lineStart: a ";" at the front is escaped; lineEnd: a blank at
// the end is written \s.
std::string escapeBytes(std::string_view bytes, bool lineStart = false, bool lineEnd = false);

// Bytes escaped and put in double quotes, as messages show a text.
std::string quoted(std::string_view text);

}  // namespace willasm::zeptool
