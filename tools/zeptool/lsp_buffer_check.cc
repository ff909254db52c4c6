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
// messages count them: a byte that is no UTF-8 a column of its own)
// begins.
std::size_t byteAtColumn(std::string_view line, long column) {
  std::size_t i = 0;
  for (long seen = 1; seen < column && i < line.size(); ++seen)
    i += std::max<std::size_t>(1, platform::decodeUtf8(line, i).length);
  return std::min(i, line.size());
}

// A problem that keeps pack from packing the source: the characters it
// names (the whole line for column 0).
BufferFinding sourceProblemFinding(const SourceProblem& p, const TextLines& lines) {
  BufferFinding f;
  f.severity = BufferFinding::Error;
  f.line = static_cast<std::size_t>(std::max(1L, p.line) - 1);
  std::string_view line = lines.line(f.line);
  // Pack counts the first line's columns after a byte order mark.
  std::size_t skipped = bomSize(f.line, line);
  line.remove_prefix(skipped);
  f.message = p.message;
  if (p.column <= 0) {
    f.from = skipped;
    f.to = skipped + line.size();
    return f;
  }
  f.from = skipped + byteAtColumn(line, p.column);
  f.to = skipped + byteAtColumn(line, p.column + std::max(1L, p.length));
  f.fix = p.fix;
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
    if (c.fix && c.fixIsRecordBefore) {
      // A line ended as the line it goes in front of is, CR LF or LF.
      bool crlf = lines.start(f.line + 1) - lines.start(f.line) == lines.line(f.line).size() + 2;
      f.fix = escapeRecordText(*c.fix) + (crlf ? "\r\n" : "\n");
      f.fixIsLineBefore = true;
    } else if (c.fix) {
      f.fix = escapeRecordText(*c.fix);
    }
    return f;
  }
  std::size_t from = sourceIndexOf(text, c.at), to = sourceIndexOf(text, c.at + c.length);
  f.from = skipped + from;
  f.to = skipped + to;
  // A length field written on the line must go on reading the text's
  // length: a fix that makes the text longer or shorter is none.
  bool lengthWritten = text.substr(0, kLengthFieldMark.size()) == kLengthFieldMark;
  if (c.fix && !(lengthWritten && c.fix->size() != c.length))
    f.fix = escapeBytes(*c.fix, c.at == 0, to == text.size());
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
    for (const SourceProblem& p : e.problems()) found.push_back(sourceProblemFinding(p, lines));
    return found;
  }
  for (const Finding& c : checkTemplate(*in)) found.push_back(checkFinding(c, *in, lines));
  std::stable_sort(found.begin(), found.end(),
                   [](const BufferFinding& a, const BufferFinding& b) { return a.line < b.line; });
  return found;
}

}  // namespace willasm::zeptool
