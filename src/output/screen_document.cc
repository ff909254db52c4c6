/*
 * Keeps document lines at positions counted from 1.
 */
#include "output/screen_document.h"

#include "platform/error.h"

namespace willasm {

const std::string& ScreenDocument::line(int n) const {
  static const std::string kEmpty;
  // The bound is the vector's size, not screenLineCount, so a notice placed one past the count can
  // still be read.
  if (n < 1 || n >= static_cast<int>(lines.size()) || n > kScreenLineCapacity) return kEmpty;
  return lines[static_cast<std::size_t>(n)];
}

void ScreenDocument::store(std::string_view text) {
  if (screenLineCount >= kScreenLineCapacity)
    raiseError(kErrTextSpace, "", "the screen document holds at most 1000 lines");
  ++screenLineCount;
  std::size_t pos = static_cast<std::size_t>(screenLineCount);
  if (lines.size() <= pos) lines.resize(pos + 1);
  lines[pos].assign(text);
}

}  // namespace willasm
