// The lines the program leaves on standard error. Whatever their source
// (case files, templates, settings, file names), the bytes a terminal would
// act on are shown as escapes (`\x1b`), so that a diagnostic can neither
// move the cursor, retitle the window nor break its own line. Each line is
// cut to at most kMaxDiagnosticLine bytes, so that a runaway text in a case
// file (a digit string of megabytes) does not land on the terminal whole.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace willasm::platform {

constexpr std::size_t kMaxDiagnosticLine = 200;

// text with every control byte (0-31, 127, the C1 codes 128-159, also as
// UTF-8) written as \xNN; line ends too, so the result is one line. Other
// UTF-8 sequences and the bytes 160-255 stay as they are.
std::string visibleControls(std::string_view text);

// text with every line longer than the limit cut to it (line ends kept),
// never inside an escape of visibleControls or a UTF-8 sequence.
std::string cutDiagnosticLines(std::string_view text);

// Passes what is written on to `out` a line at a time, each through
// visibleControls (its line end kept); what is left of a line goes at a
// flush.
class VisibleLinesBuf : public std::streambuf {
 public:
  explicit VisibleLinesBuf(std::streambuf* out) : out_(out) {}
  ~VisibleLinesBuf() override { sync(); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void emitLine(bool withEnd);
  std::streambuf* out_;
  std::string line_;
};

}  // namespace willasm::platform
