/*
 * Converts between byte indexes in a line and the character offsets an editor sends. TextLines
 * finds the line starts once and hands out views, so the text must outlive it unchanged.
 * characterOf and byteOf both walk the line with stepAt, which keeps the two directions in
 * agreement.
 */
#include "zeptool/lsp_positions.h"

#include "platform/utf8.h"

namespace willasm::zeptool {

namespace {

// Bytes and code units of the character at line[pos]: a byte that is no
// UTF-8 counts as one character of one unit.
struct Step {
  std::size_t bytes;
  long units;
};

Step stepAt(std::string_view line, std::size_t pos, PositionEncoding encoding) {
  platform::Utf8Char c = platform::decodeUtf8(line, pos);
  // At least one byte, or the loops below would not move on past a byte that does not decode.
  std::size_t bytes = c.length == 0 ? 1 : c.length;
  if (encoding == PositionEncoding::Utf8) return {bytes, static_cast<long>(bytes)};
  // Code points above 0xFFFF take a surrogate pair in UTF-16: U+1F600 is 4 bytes and 2 units,
  // U+00E9 is 2 bytes and 1 unit.
  return {bytes, c.length != 0 && c.code > 0xFFFF ? 2 : 1};
}

}  // namespace

TextLines::TextLines(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    starts_.push_back(at + 1);
}

std::size_t TextLines::start(std::size_t n) const {
  return n < starts_.size() ? starts_[n] : text_.size();
}

std::string_view TextLines::line(std::size_t n) const {
  if (n >= starts_.size()) return {};
  std::size_t end = n + 1 < starts_.size() ? starts_[n + 1] - 1 : text_.size();
  std::string_view l = text_.substr(starts_[n], end - starts_[n]);
  // A CR belongs to the line end only where an LF follows; on the last line it is kept as text.
  if (n + 1 < starts_.size() && !l.empty() && l.back() == '\r') l.remove_suffix(1);
  return l;
}

long characterOf(std::string_view line, std::size_t byte, PositionEncoding encoding) {
  long units = 0;
  for (std::size_t pos = 0; pos < byte && pos < line.size();) {
    Step s = stepAt(line, pos, encoding);
    pos += s.bytes;
    units += s.units;
  }
  return units;
}

std::size_t byteOf(std::string_view line, long character, PositionEncoding encoding) {
  long units = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    Step s = stepAt(line, pos, encoding);
    if (units + s.units > character) break;
    pos += s.bytes;
    units += s.units;
  }
  return pos;
}

}  // namespace willasm::zeptool
