// The check of a template source as an editor holds it: what pack refuses
// and what check finds, each placed on the source line and the bytes of it
// that it is about, with the edit that fixes it where there is a sure one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace willasm::zeptool {

struct BufferFinding {
  // Error: pack refuses the source. Warning: it packs, but does not do what
  // it looks like.
  enum Severity { Error, Warning } severity = Warning;
  std::size_t line = 0;  // 0-based
  // The bytes of the line (its text without the line end) it is about.
  std::size_t from = 0, to = 0;
  std::string message;
  // Source text that replaces those bytes to fix it.
  std::optional<std::string> fix;
  // The fix is instead a line of its own, its line end included, to put in
  // front of the line, which stays as it is.
  bool fixIsLineBefore = false;
};

// Everything pack and check find in a source, in the order of its lines.
std::vector<BufferFinding> checkBuffer(std::string_view source);

}  // namespace willasm::zeptool
