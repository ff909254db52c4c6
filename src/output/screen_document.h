// The in-memory document of the Screen target: the lines page composition
// stores for the viewer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/int16.h"

namespace willasm {

constexpr int kScreenLineCapacity = 1000;

// Lines 1..screenLineCount.
struct ScreenDocument {
  // lines[0] is unused so that line n is at position n.
  std::vector<std::string> lines = std::vector<std::string>(1);
  int16 screenLineCount = 0;

  // The line at position n, or the empty text where none is stored.
  const std::string& line(int n) const;
  // Stores a line after the count; beyond 1000 lines: error 14.
  void store(std::string_view text);
};

}  // namespace willasm
