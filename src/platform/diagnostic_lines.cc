/*
 * Prepares text for a terminal: control bytes become escapes, and long lines are cut without
 * splitting an escape or a UTF-8 character. VisibleLinesBuf gathers bytes in line_ until a line
 * end or a flush, then sends them through visibleControls to the wrapped buffer. Cutting is a
 * separate step that the buffer does not take.
 */
#include "platform/diagnostic_lines.h"

#include "platform/utf8.h"

namespace willasm::platform {

namespace {

void appendEscape(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\x";
  // Byte 27 splits into 1 and 11, giving \x1b.
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}

}  // namespace

std::string visibleControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto c = static_cast<unsigned char>(text[0]);
    if (c >= 0x80) {
      Utf8Char u = decodeUtf8(text, 0);
      std::size_t n = u.length;
      // U+0080 to U+009F are the C1 codes once more.
      bool c1 = n > 0 && u.code < 0xA0;
      if (n > 0 && !c1) {
        out.append(text.substr(0, n));
        text.remove_prefix(n);
        continue;
      }
      // A C1 code takes two bytes in UTF-8, and both are escaped: U+009B comes out as \xc2\x9b.
      if (c1) {
        appendEscape(out, c);
        appendEscape(out, static_cast<unsigned char>(text[1]));
        text.remove_prefix(2);
        continue;
      }
    }
    // Bytes from 128 up get here when they do not decode as UTF-8; 160 to 255 then pass unchanged.
    if (c < 32 || (c >= 127 && c < 160))
      appendEscape(out, c);
    else
      out.push_back(static_cast<char>(c));
    text.remove_prefix(1);
  }
  return out;
}

std::string cutDiagnosticLines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.size() > kMaxDiagnosticLine) {
      std::size_t cut = kMaxDiagnosticLine;
      // Not inside an escape \xNN ...
      for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
        // With the cut at 200, an escape starting at 198 would run to 201, so the cut moves back
        // to 198. One starting at 196 ends at 199 and fits.
        std::size_t at = cut - back;
        if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == 'x' &&
            at + 4 > cut) {
          cut = at;
          break;
        }
      }
      // ... nor inside a UTF-8 sequence.
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line = line.substr(0, cut);
    }
    out.append(line);
    if (end == std::string_view::npos) break;
    out.push_back('\n');
    text.remove_prefix(end + 1);
  }
  return out;
}

void VisibleLinesBuf::emitLine(bool withEnd) {
  std::string shown = visibleControls(line_);
  // The line end is added after the conversion, which would have turned it into an escape.
  if (withEnd) shown.push_back('\n');
  out_->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
  line_.clear();
}

VisibleLinesBuf::int_type VisibleLinesBuf::overflow(int_type c) {
  // An end-of-file argument carries no byte to store, and not_eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char ch = traits_type::to_char_type(c);
  if (ch == '\n')
    emitLine(true);
  else
    line_.push_back(ch);
  return c;
}

std::streamsize VisibleLinesBuf::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) overflow(traits_type::to_int_type(s[i]));
  return n;
}

int VisibleLinesBuf::sync() {
  // An unfinished line goes out without a line end, so later text continues on it.
  if (!line_.empty()) emitLine(false);
  return out_->pubsync();
}

}  // namespace willasm::platform
