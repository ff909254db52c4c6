/*
 * Tells packed template bytes from readable source by content, packs a source, and maps record
 * numbers back to where they came from. templateInput makes the choice; packedSource fills the
 * tables that lineOf, writtenByteByByte and place later look up. Those tables index into the
 * packed bytes, so changing bytes afterwards would make them point at the wrong records.
 */
#include "zeptool/template_input.h"

#include <algorithm>

#include "engine/numbers.h"
#include "zeptool/checker.h"
#include "zeptool/source_format.h"

namespace willasm::zeptool {

namespace {

bool isLengthField(std::string_view bytes) {
  if (bytes.size() < 3) return false;
  bool digit = false;
  for (char ch : bytes.substr(0, 3)) {
    if (ch >= '0' && ch <= '9') digit = true;
    else if (ch != ' ') return false;
  }
  return digit;
}

// Where each record of a template begins, record 1 first.
std::vector<std::size_t> recordStarts(std::string_view bytes) {
  // A tail shorter than a length field still gets an entry, so it has a source line too.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < bytes.size();) {
    starts.push_back(at);
    if (bytes.size() - at < 3) break;
    at += 3 + static_cast<std::size_t>(readLengthField(bytes.substr(at, 3)));
  }
  return starts;
}

}  // namespace

bool looksLikeTemplate(std::string_view bytes) {
  if (bytes.find('\n') == std::string_view::npos) return true;
  if (!isLengthField(bytes)) return false;
  // A source line may itself begin like a length field, as "12 Main" does, so the records are
  // walked first and packing is tried only if no end record is reached.
  if (walkTemplate(bytes, [](const ScannedBlock&) {}).kind == WalkEnd::EndRecord) return true;
  try {
    pack(bytes);
    return false;
  } catch (const SourceError&) {
    return true;
  }
}

std::optional<std::string> notATemplate(std::string_view bytes) {
  if (bytes.empty()) return "it is empty";
  if (!looksLikeTemplate(bytes)) return "it reads as a template source; pack it, or check it";
  if (!isLengthField(bytes))
    return "it does not begin with a length field (three digits or blanks) but with " +
           quoted(bytes.substr(0, 3));
  return std::nullopt;
}

TemplateInput packedSource(const std::string& name, std::string_view source) {
  TemplateInput in;
  in.name = name;
  in.fromSource = true;
  LineStarts lines;
  in.bytes = pack(source, &lines, &in.escapedUpperBytes);
  in.lastLine = static_cast<long>(std::count(source.begin(), source.end(), '\n'));
  if (!source.empty() && source.back() != '\n') ++in.lastLine;
  std::size_t line = 0;
  in.recordStarts = recordStarts(in.bytes);
  // Both lists ascend, so one pass pairs them: starts 0 and 6 with lines (0, 1) and (6, 4) give 1
  // and 4. Of lines sharing an offset the last wins, since the earlier ones wrote no bytes.
  for (std::size_t start : in.recordStarts) {
    while (line + 1 < lines.size() && lines[line + 1].first <= start) ++line;
    in.recordLines.push_back(lines[line].second);
  }
  return in;
}

TemplateInput templateInput(const std::string& name, std::string bytes) {
  if (!looksLikeTemplate(bytes)) return packedSource(name, bytes);
  TemplateInput in;
  in.name = name;
  in.bytes = std::move(bytes);
  return in;
}

long TemplateInput::lineOf(long record) const {
  if (!fromSource) return 0;
  if (record >= 1 && static_cast<std::size_t>(record) <= recordLines.size())
    return recordLines[static_cast<std::size_t>(record - 1)];
  return lastLine;
}

bool TemplateInput::writtenByteByByte(long record, std::size_t offset) const {
  if (!fromSource) return true;
  if (record < 1 || static_cast<std::size_t>(record) > recordStarts.size()) return false;
  // The 3 skips the length field: offset 1 in a record starting at 6 is byte 10.
  std::size_t at = recordStarts[static_cast<std::size_t>(record - 1)] + 3 + offset;
  return std::binary_search(escapedUpperBytes.begin(), escapedUpperBytes.end(), at);
}

std::string TemplateInput::place(long record, int block) const {
  if (fromSource) return name + ":" + std::to_string(lineOf(record));
  return name + ": record " + std::to_string(record) + ", block " + std::to_string(block);
}

std::string TemplateInput::place(long record) const {
  if (fromSource) return name + ":" + std::to_string(lineOf(record));
  return name + ": record " + std::to_string(record);
}

}  // namespace willasm::zeptool
