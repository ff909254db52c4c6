// Positions in an editor's buffer as the language server protocol counts
// them: a line and a character offset within it, the character counted in
// UTF-16 code units unless the client agreed on UTF-8 bytes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace willasm::zeptool {

enum class PositionEncoding { Utf16, Utf8 };

// The lines of a text: each without its line end (LF, or the CR LF a
// source may be written with).
class TextLines {
 public:
  explicit TextLines(std::string_view text);
  std::size_t count() const { return starts_.size(); }
  // Line n (0-based) without its line end; empty past the last line.
  std::string_view line(std::size_t n) const;
  // Where line n begins in the text; the text's size past the last line.
  std::size_t start(std::size_t n) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// The character offset of byte index `byte` of a line.
long characterOf(std::string_view line, std::size_t byte, PositionEncoding encoding);

// The byte index a character offset names in a line; the line's size for
// an offset past its end, and the start of a character an offset falls
// inside of (between the two halves of a surrogate pair).
std::size_t byteOf(std::string_view line, long character, PositionEncoding encoding);

}  // namespace willasm::zeptool
