#include "zeptool/source_format.h"

#include <algorithm>
#include <cstdio>

#include "engine/numbers.h"
#include "engine/template_reader.h"
#include "platform/cp437.h"
#include "platform/files/files.h"
#include "platform/utf8.h"
#include "zeptool/utf8_text.h"

namespace willasm::zeptool {

namespace {

// The form pack writes by default and unpack compares against: 7 gives two blanks and "7". The
// width is a minimum, so the result is three bytes long just for n up to 999.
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

std::string hexByte(unsigned char byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", byte);
  return hex;
}

// The UTF-8 of a character below U+0800 (the letters an accent makes).
std::string utf8Of(char32_t code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

// The problems of a source, as they are found.
class Problems {
 public:
  void add(SourceProblem p) {
    if (!full()) list_.push_back(std::move(p));
  }
  bool full() const { return list_.size() >= kMaxSourceProblems; }
  std::size_t count() const { return list_.size(); }
  std::vector<SourceProblem>& list() { return list_; }

 private:
  std::vector<SourceProblem> list_;
};

// A source line: its text (line end removed) and number. What cannot be
// packed in it is noted, naming its columns, and reading goes on past it,
// so that one reading names every problem.
class Line {
 public:
  Line(std::string_view text, long number, Problems& problems)
      : text(text), number(number), problems_(problems), columns_(text) {}
  // The characters of s (a part of text) from pos on, bytes long.
  void note(std::string_view s, std::size_t pos, std::size_t bytes, const std::string& message,
            std::optional<std::string> fix = std::nullopt) const {
    if (problems_.full()) return;
    std::size_t at = static_cast<std::size_t>(s.data() - text.data()) + pos;
    long column = columns_.columnAt(at);
    long length = std::max(1L, columns_.columnAt(at + bytes) - column);
    problems_.add({number, column, length, message, std::move(fix)});
  }
  // Nothing more is noted: reading may stop.
  bool done() const { return problems_.full(); }

  const std::string_view text;
  const long number;

 private:
  Problems& problems_;
  mutable ColumnCounter columns_;
};

// Decodes a part of a source line into bytes: characters and escapes.
class LineDecoder {
 public:
  LineDecoder(const Line& line, std::string& out, std::vector<std::size_t>* escapedUpper)
      : line_(line), out_(out), escapedUpper_(escapedUpper) {}

  void decode(std::string_view s) {
    previous_ = std::string_view::npos;
    for (std::size_t pos = 0; pos < s.size() && !line_.done();) decodeOne(s, pos);
  }

  // Decodes the character or escape at s[pos] and moves pos past it.
  void decodeOne(std::string_view s, std::size_t& pos) {
    char c = s[pos];
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t at = pos;
      pcCharacter(s, pos);
      previous_ = at;
      return;
    }
    previous_ = pos;
    ++pos;
    if (c != '\\') {
      out_.push_back(c);
      return;
    }
    previous_ = std::string_view::npos;
    if (pos >= s.size()) {
      line_.note(s, pos - 1, 1, "a lone \\ at the end of the line (write \\\\)", "\\\\");
      return;
    }
    char e = s[pos++];
    switch (e) {
      case '\\': out_.push_back('\\'); return;
      case 's': out_.push_back(' '); return;
      case 't': out_.push_back('\t'); return;
      case 'n': out_.push_back('\n'); return;
      case 'r': out_.push_back('\r'); return;
      case '|': return;
      case 'x': {
        int hi = pos < s.size() ? hexValue(s[pos]) : -1;
        int lo = pos + 1 < s.size() ? hexValue(s[pos + 1]) : -1;
        if (hi < 0 || lo < 0) {
          line_.note(s, pos - 2, 2, "\\x needs two hex digits");
          return;
        }
        char byte = static_cast<char>(hi * 16 + lo);
        if (escapedUpper_ && static_cast<unsigned char>(byte) >= 0x80)
          escapedUpper_->push_back(out_.size());
        out_.push_back(byte);
        pos += 2;
        return;
      }
      default: {
        std::size_t length = 1;
        if (static_cast<unsigned char>(e) >= 0x80) {
          platform::Utf8Char u = platform::decodeUtf8(s, pos - 1);
          length = u.length ? u.length : 1;
          pos += length - 1;
        }
        line_.note(s, pos - 1 - length, length + 1,
                   "unknown escape \\" + std::string(s.substr(pos - length, length)));
      }
    }
  }

 private:
  // The combining accent `accent`, which ends at pos, after the character
  // at previous_: when the two make a letter, they are noted as that letter
  // written as two characters (true).
  bool noteLetterAndAccent(std::string_view s, std::size_t pos, char32_t accent) {
    char32_t base = platform::decodeUtf8(s, previous_).code;
    char32_t letter = composedLetter(base, accent);
    if (!letter) return false;
    std::string composed = utf8Of(letter);
    int byte = platform::cp437ByteOf(letter);
    std::string written(s.substr(previous_, pos - previous_));
    line_.note(s, previous_, pos - previous_,
               "\"" + written + "\" is \"" + utf8Of(base) + "\" followed by the combining "
               "accent " + codePointName(accent) + ", as some editors save \"" + composed +
               "\"; " + (byte >= 0x80 ? "write the letter itself, \"" + composed + "\" (" +
                                            codePointName(letter) + "): its PC byte is " +
                                            hexByte(static_cast<unsigned char>(byte))
                                      : "the PC character set has no \"" + composed +
                                            "\" (" + codePointName(letter) + ") either"),
               byte >= 0x80 ? std::optional<std::string>(composed) : std::nullopt);
    return true;
  }

  // The PC byte of the UTF-8 character at s[pos]; moves pos past it. A
  // character that cannot be written so is noted instead.
  void pcCharacter(std::string_view s, std::size_t& pos) {
    platform::Utf8Char c = platform::decodeUtf8(s, pos);
    if (c.length == 0) {
      line_.note(s, pos, 1,
                 "the byte " + hexByte(static_cast<unsigned char>(s[pos])) +
                     " is not UTF-8 text; save the source as UTF-8, or write a byte as \\xHH");
      ++pos;
      return;
    }
    std::size_t at = pos;
    pos += c.length;
    std::string shown = "\"" + std::string(s.substr(at, c.length)) + "\" (" + codePointName(c.code) + ")";
    if (isCombiningMark(c.code) && previous_ != std::string_view::npos &&
        noteLetterAndAccent(s, pos, c.code))
      return;
    std::optional<AsciiStandIn> standIn = asciiStandInFor(c.code);
    std::optional<std::string> replacement;
    std::string instead;
    if (standIn) {
      // A blank the line would end in is written \s.
      replacement = standIn->text == " " && pos == s.size() ? "\\s" : standIn->text;
      instead = standIn->text.empty() ? "; leave it out" : "; write " + standIn->words + " in its place";
    }
    if (c.code == 0xA0) {
      line_.note(s, at, c.length,
                 "a no-break space (U+00A0), which no editor tells from a blank" + instead +
                     ", or \\xFF for the PC's no-break space",
                 replacement);
      return;
    }
    int byte = platform::cp437ByteOf(c.code);
    if (byte < 0) {
      line_.note(s, at, c.length,
                 shown + " has no byte in the PC character set that willasm prints in" + instead,
                 replacement);
      return;
    }
    if (byte < 0x80) {
      line_.note(s, at, c.length,
                 shown + " is how the PC shows the control code " + std::to_string(byte) +
                     ", which a printer does not print as a character; write " +
                     hexByte(static_cast<unsigned char>(byte)) + " if the control code is meant");
      return;
    }
    out_.push_back(static_cast<char>(byte));
  }

  const Line& line_;
  std::string& out_;
  std::vector<std::size_t>* escapedUpper_;
  // Where the character before stands in the part being decoded, when it
  // was written as itself (an accent after it may belong on it).
  std::size_t previous_ = std::string_view::npos;
};

// A line's end in blanks or tabs: the whitespace the editor does not show.
void noteTrailingSpace(const Line& line) {
  std::string_view t = line.text;
  std::size_t end = t.find_last_not_of(" \t");
  std::size_t from = end == std::string_view::npos ? 0 : end + 1;
  if (from == t.size()) return;
  std::string_view run = t.substr(from);
  if (run.find('\t') == std::string_view::npos) {
    line.note(t, t.size() - 1, 1,
              "the line ends in a blank; write a blank the record ends with as \\s", "\\s");
    return;
  }
  bool oneTab = run == "\t";
  line.note(t, from, run.size(),
            std::string(oneTab ? "the line ends in a tab" : "the line ends in blanks and tabs") +
                "; write a tab the record ends with as \\t" +
                (oneTab ? "" : " and a blank as \\s") + ", or remove " + (oneTab ? "it" : "them"));
}

}  // namespace

std::string escapeBytes(std::string_view bytes, bool lineStart, bool lineEnd) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    char hex[8];
    // The order of the tests matters: blank and ";" need their special cases before the plain copy
    // at the end. Doubling the backslash also keeps a record text that starts with \~ or \{ from
    // being taken for that prefix when packed. Of several blanks at the end just the last is
    // written \s, which is enough for pack to accept the line.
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

namespace {

// A line that begins with "\\{": its three bytes of the length field and the
// "}" after them, taken off the front of line into field. False when they
// cannot be read, which is noted (a character in them that cannot be
// written is named already: problems holds more than before).
bool takeLengthField(const Line& where, std::string_view& line, std::string& field,
                     const Problems& problems, std::size_t before) {
  LineDecoder fieldDecoder(where, field, nullptr);
  std::size_t pos = 2;
  while (field.size() < 3 && pos < line.size()) {
    if (line.compare(pos, 2, "\\|") == 0) {
      where.note(line, pos, 2, "\\| cannot stand in a length field");
      return false;
    }
    fieldDecoder.decodeOne(line, pos);
  }
  if (problems.count() > before) return false;
  if (field.size() < 3 || pos >= line.size() || line[pos] != '}') {
    where.note(line, 0, 2, "\\{ needs exactly three bytes and then }");
    return false;
  }
  line.remove_prefix(pos + 1);
  return true;
}

// The length field of a record's text: the one given, which must read its
// length, or the usual one. False, with the problem added, for a text too
// long or a field that reads another length.
bool fitLengthField(const std::string& recordText, std::string& field, long lineNumber,
                    Problems& problems) {
  if (recordText.size() > kMaxRecordText) {
    problems.add({lineNumber, 0, 0,
                  "the record holds " + std::to_string(recordText.size()) +
                      " bytes; a record holds at most 999",
                  std::nullopt});
    return false;
  }
  if (field.empty()) {
    field = canonicalLengthField(recordText.size());
  } else if (static_cast<std::size_t>(readLengthField(field)) != recordText.size()) {
    problems.add({lineNumber, 0, 0,
                  "the length field reads " + std::to_string(readLengthField(field)) +
                      " but the text has " + std::to_string(recordText.size()) + " bytes",
                  std::nullopt});
    return false;
  }
  return true;
}

}  // namespace

std::string pack(std::string_view source, LineStarts* lineStarts,
                 std::vector<std::size_t>* escapedUpperBytes) {
  std::string out;
  Problems problems;
  long lineNumber = 0;
  std::size_t start = source.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  while (start < source.size() && !problems.full()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view text = source.substr(start, end - start);
    // CR LF line ends read as LF.
    if (end < source.size() && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    start = end + 1;
    ++lineNumber;
    const Line where{text, lineNumber, problems};
    std::string_view line = text;

    if (line.empty() || line[0] == ';') continue;
    std::size_t before = problems.count();
    for (std::size_t cr = line.find('\r'); cr != std::string_view::npos; cr = line.find('\r', cr + 1))
      where.note(line, cr, 1, "a raw byte 13; write byte 13 as \\r");
    noteTrailingSpace(where);

    std::vector<std::size_t> escaped;
    std::vector<std::size_t>* escapes = escapedUpperBytes ? &escaped : nullptr;
    if (lineStarts) lineStarts->emplace_back(out.size(), lineNumber);
    if (line.substr(0, 2) == "\\~") {
      std::string bytes;
      LineDecoder(where, bytes, escapes).decode(line.substr(2));
      for (std::size_t at : escaped) escapedUpperBytes->push_back(out.size() + at);
      out += bytes;
      continue;
    }
    std::string field;
    if (line.substr(0, kLengthFieldMark.size()) == kLengthFieldMark &&
        !takeLengthField(where, line, field, problems, before))
      continue;
    std::string recordText;
    LineDecoder(where, recordText, escapes).decode(line);
    if (problems.count() > before) continue;  // its length is not known
    if (!fitLengthField(recordText, field, lineNumber, problems)) continue;
    for (std::size_t at : escaped) escapedUpperBytes->push_back(out.size() + field.size() + at);
    out += field;
    out += recordText;
  }
  if (problems.count() > 0) {
    std::vector<SourceProblem>& list = problems.list();
    std::stable_sort(list.begin(), list.end(), [](const SourceProblem& a, const SourceProblem& b) {
      return a.line < b.line || (a.line == b.line && a.column < b.column);
    });
    throw SourceError(std::move(list));
  }
  return out;
}

std::size_t sourceIndexOf(std::string_view line, std::size_t at) {
  Problems ignored;
  const Line where{line, 0, ignored};
  std::string bytes;
  LineDecoder decoder(where, bytes, nullptr);
  std::size_t pos = 0;
  if (line.substr(0, 2) == "\\~") {
    pos = 2;
  } else if (line.substr(0, kLengthFieldMark.size()) == kLengthFieldMark) {
    std::string field;
    LineDecoder fieldDecoder(where, field, nullptr);
    pos = 2;
    while (field.size() < 3 && pos < line.size()) fieldDecoder.decodeOne(line, pos);
    if (pos < line.size() && line[pos] == '}') ++pos;
  }
  while (pos < line.size()) {
    std::size_t here = pos;
    decoder.decodeOne(line, pos);
    if (bytes.size() > at) return here;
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
      // Bytes left over at the end that make no whole record are kept behind \~, which pack copies
      // without a length field.
      if (!r.lengthField.empty())
        out += "\\~" + escapeBytes(r.lengthField + r.text, false, true) + "\n";
      break;
    }
    // A field such as "007" before a 7-byte text differs from the blank-padded form and must be
    // spelled out, or packing would change it.
    if (r.lengthField != canonicalLengthField(r.text.size()))
      out += "\\{" + escapeBytes(r.lengthField, false, false) + "}" +
             escapeBytes(r.text, false, true);
    else
      out += escapeRecordText(r.text);
    out += '\n';

    // A blank line after each skipped record shows where a block ends.
    if (skippedNext) out += '\n';
    // Works on a copy, as the record has already been written out unchanged.
    std::string text = r.text;
    applySoftLineEnd(text);
    // The record after a control record is not itself tested, even if it looks like one; the blank
    // line follows it and the search starts afresh.
    skippedNext = !skippedNext && isControlRecord(text);
  }
  return out;
}

}  // namespace willasm::zeptool
