// What the editor shows at a place of a source line: the hover text of the
// answer reference, in-line code or control record there, and what may be
// typed after "@#", "%%" and "##".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "casedata/case_data.h"

namespace willasm::zeptool {

// The case hover and completion show values from: its folder, and the case
// or why it could not be read.
struct CaseInView {
  std::string dir;  // empty: none named
  std::optional<CaseData> data;
  std::string why;
};

struct Hover {
  std::size_t from = 0, to = 0;  // the bytes of the line it is about
  std::string text;
};

// The hover at byte `at` of a source line; nullopt where nothing there has
// one.
std::optional<Hover> hoverAt(std::string_view line, std::size_t at, const CaseInView& c);

struct Completion {
  std::string label;
  std::string insert;  // replaces the bytes from..cursor
  std::string snippet; // the same with placeholders, for clients that take them
  std::string detail;
  std::string documentation;
};

struct Completions {
  std::size_t from = 0;  // where the text they replace begins in the line
  std::vector<Completion> items;
};

// What may be typed at byte `at` of a source line: answer numbers after
// "@#", the in-line codes after "%%", the control record forms after "##"
// at the start of a line.
Completions completionsAt(std::string_view line, std::size_t at, const CaseInView& c);

}  // namespace willasm::zeptool
