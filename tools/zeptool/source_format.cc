#include "zeptool/source_format.h"

#include <cstdio>

#include "engine/numbers.h"
#include "engine/template_reader.h"
#include "platform/cp437.h"
#include "platform/files/files.h"
#include "platform/utf8.h"
#include "zeptool/utf8_text.h"

namespace willasm::zeptool {

namespace {

std::string canonicalLengthField(std::size_t n) {
  char field[8];
  std::snprintf(field, sizeof field, "%3zu", n);
  return field;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A source line: its text (line end removed) and number, for messages that
// name a column.
struct Line {
  std::string_view text;
  long number;
  [[noreturn]] void fail(std::string_view s, std::size_t pos, const std::string& message,
                         std::optional<std::string> fix = std::nullopt) const {
    throw SourceError(number, columnAt(text, static_cast<std::size_t>(s.data() - text.data()) + pos),
                      message, std::move(fix));
  }
};

// The PC byte of the UTF-8 character at s[pos]; moves pos past it.
char pcCharacter(std::string_view s, std::size_t& pos, const Line& line) {
  platform::Utf8Char c = platform::decodeUtf8(s, pos);
  if (c.length == 0) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(s[pos]));
    line.fail(s, pos, std::string("the byte ") + hex +
                          " is not UTF-8 text; save the source as UTF-8, or write a byte as \\xHH");
  }
  int byte = platform::cp437ByteOf(c.code);
  std::string shown = "\"" + std::string(s.substr(pos, c.length)) + "\" (" + codePointName(c.code) + ")";
  if (byte < 0)
    line.fail(s, pos, shown + " has no byte in the PC character set that willasm prints in");
  if (byte < 0x80) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
    line.fail(s, pos, shown + " is how the PC shows the control code " + std::to_string(byte) +
                          ", which a printer does not print as a character; write " + hex +
                          " if the control code is meant");
  }
  pos += c.length;
  return static_cast<char>(byte);
}

// Decodes the character or escape at s[pos] into out and moves pos past it.
void decodeOne(std::string_view s, std::size_t& pos, const Line& line, std::string& out) {
  char c = s[pos];
  if (static_cast<unsigned char>(c) >= 0x80) {
    out.push_back(pcCharacter(s, pos, line));
    return;
  }
  ++pos;
  if (c != '\\') {
    out.push_back(c);
    return;
  }
  if (pos >= s.size()) line.fail(s, pos - 1, "a lone \\ at the end of the line (write \\\\)");
  char e = s[pos++];
  switch (e) {
    case '\\': out.push_back('\\'); return;
    case 's': out.push_back(' '); return;
    case 't': out.push_back('\t'); return;
    case 'n': out.push_back('\n'); return;
    case 'r': out.push_back('\r'); return;
    case '|': return;
    case 'x': {
      int hi = pos < s.size() ? hexValue(s[pos]) : -1;
      int lo = pos + 1 < s.size() ? hexValue(s[pos + 1]) : -1;
      if (hi < 0 || lo < 0) line.fail(s, pos - 2, "\\x needs two hex digits");
      out.push_back(static_cast<char>(hi * 16 + lo));
      pos += 2;
      return;
    }
    default:
      if (static_cast<unsigned char>(e) >= 0x80) {
        std::size_t at = pos - 1;
        platform::Utf8Char u = platform::decodeUtf8(s, at);
        line.fail(s, pos - 2, "unknown escape \\" + std::string(s.substr(at, u.length ? u.length : 1)));
      }
      line.fail(s, pos - 2, std::string("unknown escape \\") + e);
  }
}

std::string decode(std::string_view s, const Line& line) {
  std::string out;
  std::size_t pos = 0;
  while (pos < s.size()) decodeOne(s, pos, line, out);
  return out;
}

}  // namespace

std::string escapeBytes(std::string_view bytes, bool lineStart, bool lineEnd) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    char hex[8];
    if (b == '\\') out += "\\\\";
    else if (b == '\n') out += "\\n";
    else if (b == '\r') out += "\\r";
    else if (b == '\t') out += "\\t";
    else if (b == ' ' && lineEnd && i + 1 == bytes.size()) out += "\\s";
    else if (b == ';' && lineStart && i == 0) out += "\\x3B";
    else if (b >= 0x80 && b != 0xFF) platform::appendCp437AsUtf8(out, b);
    else if (b < 0x20 || b >= 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else out.push_back(static_cast<char>(b));
  }
  return out;
}

std::string quoted(std::string_view text) { return "\"" + escapeBytes(text) + "\""; }

std::string escapeRecordText(std::string_view text) {
  if (text.empty()) return "\\|";
  return escapeBytes(text, true, true);
}

std::string pack(std::string_view source, LineStarts* lineStarts) {
  std::string out;
  long lineNumber = 0;
  std::size_t start = source.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = source.substr(start, end - start);
    // CR LF line ends read as LF.
    if (end < source.size() && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    start = end + 1;
    ++lineNumber;
    const Line where{text, lineNumber};
    std::string_view line = text;

    if (line.empty() || line[0] == ';') continue;
    if (std::size_t cr = line.find('\r'); cr != std::string_view::npos)
      where.fail(line, cr, "a raw byte 13; write byte 13 as \\r");
    if (line.back() == ' ')
      where.fail(line, line.size() - 1,
                 "the line ends in a blank; write a blank the record ends with as \\s", "\\s");

    if (lineStarts) lineStarts->emplace_back(out.size(), lineNumber);
    if (line.substr(0, 2) == "\\~") {
      out += decode(line.substr(2), where);
      continue;
    }
    std::string field;
    if (line.substr(0, 2) == "\\{") {
      std::size_t pos = 2;
      while (field.size() < 3 && pos < line.size()) {
        if (line.compare(pos, 2, "\\|") == 0)
          where.fail(line, pos, "\\| cannot stand in a length field");
        decodeOne(line, pos, where, field);
      }
      if (field.size() < 3 || pos >= line.size() || line[pos] != '}')
        where.fail(line, 0, "\\{ needs exactly three bytes and then }");
      line.remove_prefix(pos + 1);
    }
    std::string recordText = decode(line, where);
    if (recordText.size() > kMaxRecordText)
      throw SourceError(lineNumber, "the record holds " + std::to_string(recordText.size()) +
                                        " bytes; a record holds at most 999");
    if (field.empty()) {
      field = canonicalLengthField(recordText.size());
    } else if (static_cast<std::size_t>(readLengthField(field)) != recordText.size()) {
      throw SourceError(lineNumber, "the length field reads " +
                                        std::to_string(readLengthField(field)) +
                                        " but the text has " + std::to_string(recordText.size()) +
                                        " bytes");
    }
    out += field;
    out += recordText;
  }
  return out;
}

std::size_t sourceIndexOf(std::string_view line, std::size_t at) {
  const Line where{line, 0};
  std::string bytes;
  std::size_t pos = 0;
  try {
    if (line.substr(0, 2) == "\\~") {
      pos = 2;
    } else if (line.substr(0, 2) == "\\{") {
      std::string field;
      pos = 2;
      while (field.size() < 3 && pos < line.size()) decodeOne(line, pos, where, field);
      if (pos < line.size() && line[pos] == '}') ++pos;
    }
    while (pos < line.size()) {
      std::size_t here = pos;
      decodeOne(line, pos, where, bytes);
      if (bytes.size() > at) return here;
    }
  } catch (const SourceError&) {
  }
  return line.size();
}

std::string unpack(std::string_view templateBytes) {
  platform::MemoryReadableFile file{std::string(templateBytes)};
  TemplateReader reader(file, "");
  std::string out;
  bool skippedNext = false;
  for (;;) {
    RawRecord r = reader.readRawRecord();
    if (!r.complete) {
      if (!r.lengthField.empty())
        out += "\\~" + escapeBytes(r.lengthField + r.text, false, true) + "\n";
      break;
    }
    if (r.lengthField != canonicalLengthField(r.text.size()))
      out += "\\{" + escapeBytes(r.lengthField, false, false) + "}" +
             escapeBytes(r.text, false, true);
    else
      out += escapeRecordText(r.text);
    out += '\n';

    // A blank line after each skipped record shows where a block ends.
    if (skippedNext) out += '\n';
    std::string text = r.text;
    applySoftLineEnd(text);
    skippedNext = !skippedNext && isControlRecord(text);
  }
  return out;
}

}  // namespace willasm::zeptool
