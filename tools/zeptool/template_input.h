// A template named on the command line: a template file or a readable
// source, told apart by content, as the template bytes willasm would read
// and the place each record came from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace willasm::zeptool {

// True when the bytes read as a template file rather than as a source: they
// hold no line end at all, or they begin with a length field and either
// read as records up to an end record or do not pack as a source.
bool looksLikeTemplate(std::string_view bytes);

// Why bytes cannot be a template file at all (empty, no length field at
// the start, a readable source); nullopt for bytes that read as one, even
// a damaged one.
std::optional<std::string> notATemplate(std::string_view bytes);

struct TemplateInput {
  std::string name;         // the file as named
  std::string bytes;        // the template
  bool fromSource = false;
  std::vector<long> recordLines;  // fromSource: the line of record n at [n - 1]
  long lastLine = 0;              // fromSource: the number of lines
  // fromSource: where record n begins in bytes at [n - 1], and where the
  // bytes 128 to 255 stand that the source wrote as \xHH, in order.
  std::vector<std::size_t> recordStarts;
  std::vector<std::size_t> escapedUpperBytes;

  // The source line that made record n (the last line for records past
  // the end); 0 for a template file.
  long lineOf(long record) const;
  // Whether the byte at offset of record n's text was written byte by
  // byte (every byte of a template file; a source's \xHH), so that UTF-8
  // there may be a slip rather than the characters a source line shows.
  bool writtenByteByByte(long record, std::size_t offset) const;
  // Where a finding stands: "FILE:LINE" for a source, "FILE: record N,
  // block M" for a template file.
  std::string place(long record, int block) const;
  // The same for the trace: "FILE:LINE" or "FILE: record N".
  std::string place(long record) const;
};

// The template that bytes read from name give; a source is packed. Raises
// SourceError for a source that cannot be packed.
TemplateInput templateInput(const std::string& name, std::string bytes);

// A source packed, with the line each record came from. Raises SourceError.
TemplateInput packedSource(const std::string& name, std::string_view source);

}  // namespace willasm::zeptool
