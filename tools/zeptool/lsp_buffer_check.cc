#include "zeptool/lsp_buffer_check.h"

#include <algorithm>

#include "platform/utf8.h"
#include "zeptool/checker.h"
#include "zeptool/lsp_positions.h"
#include "zeptool/source_format.h"
#include "zeptool/template_input.h"

namespace willasm::zeptool {

namespace {

// The byte order mark pack skips in front of the first line.
std::size_t bomSize(std::size_t lineNumber, std::string_view line) {
  return lineNumber == 0 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark
             ? kByteOrderMark.size()
             : 0;
}

// The byte where the character a column counts (1-based, as pack's
// messages count them) begins.
std::size_t byteAtColumn(std::string_view line, long column) {
  long seen = 0;
  for (std::size_t i = 0; i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80 && ++seen == column) return i;
  return line.size();
}

// The line pack failed on: the one character its column names (the whole
// line for column 0).
BufferFinding sourceErrorFinding(const SourceError& e, const TextLines& lines) {
  BufferFinding f;
  f.severity = BufferFinding::Error;
  f.line = static_cast<std::size_t>(std::max(1L, e.line()) - 1);
  std::string_view line = lines.line(f.line);
  // Pack counts the first line's columns after a byte order mark.
  std::size_t skipped = bomSize(f.line, line);
  f.message = e.message();
  if (e.column() <= 0) {
    f.from = skipped;
    f.to = line.size();
    return f;
  }
  f.from = skipped + byteAtColumn(line.substr(skipped), e.column());
  platform::Utf8Char c = platform::decodeUtf8(line, f.from);
  f.to = std::min(line.size(), f.from + std::max<std::size_t>(1, c.length));
  f.fix = e.fix();
  return f;
}

BufferFinding checkFinding(const Finding& c, const TemplateInput& in, const TextLines& lines) {
  BufferFinding f;
  f.severity = BufferFinding::Warning;
  long line = in.lineOf(c.record);
  f.line = static_cast<std::size_t>(std::max(1L, line) - 1);
  std::string_view text = lines.line(f.line);
  std::size_t skipped = bomSize(f.line, text);
  text.remove_prefix(skipped);
  f.message = c.message;
  if (c.length == Finding::kWholeRecord) {
    f.from = skipped;
    f.to = skipped + text.size();
    if (c.fix) f.fix = escapeRecordText(*c.fix);
    return f;
  }
  std::size_t from = sourceIndexOf(text, c.at), to = sourceIndexOf(text, c.at + c.length);
  f.from = skipped + from;
  f.to = skipped + to;
  if (c.fix) f.fix = escapeBytes(*c.fix, c.at == 0, to == text.size());
  return f;
}

}  // namespace

std::vector<BufferFinding> checkBuffer(std::string_view source) {
  TextLines lines(source);
  std::vector<BufferFinding> found;
  std::optional<TemplateInput> in;
  try {
    in = packedSource("", source);
  } catch (const SourceError& e) {
    found.push_back(sourceErrorFinding(e, lines));
    return found;
  }
  for (const Finding& c : checkTemplate(in->bytes)) found.push_back(checkFinding(c, *in, lines));
  std::stable_sort(found.begin(), found.end(),
                   [](const BufferFinding& a, const BufferFinding& b) { return a.line < b.line; });
  return found;
}

}  // namespace willasm::zeptool
