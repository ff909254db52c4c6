// Cutting a block text into words, as the text flow does and the template
// checker reads them: a word runs up to and including the next blank, and
// five blanks are a word of their own (an indentation). The text is read
// with one blank after its end, so that every word ends in a blank.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "engine/inline_codes.h"

namespace willasm {

// The most a word may count, its blank included: the flow counts a line in
// 16 bits. A longer word stops the run with error 6.
constexpr std::size_t kMaxWordLength = 32767;

// The end of the word that starts at from (from <= text.size()): at most
// text.size() + 1, for a last word that takes the blank after the text.
inline std::size_t wordEndIn(std::string_view text, std::size_t from) {
  const std::size_t end = text.size() + 1;
  if (from + kIndentation.size() <= end) {
    std::size_t i = from;
    while (i < from + kIndentation.size() && (i >= text.size() || text[i] == ' ')) ++i;
    if (i == from + kIndentation.size()) return i;
  }
  const void* blank =
      from < text.size() ? std::memchr(text.data() + from, ' ', text.size() - from) : nullptr;
  return blank ? static_cast<std::size_t>(static_cast<const char*>(blank) - text.data()) + 1
               : end;
}

// The count of the longest word of text cut as the flow cuts it, its blank
// included (the last word counted with the blank after the text).
inline std::size_t longestWordIn(std::string_view text) {
  std::size_t longest = 0;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = wordEndIn(text, from);
    if (end - from > longest) longest = end - from;
    from = end;
  }
  return longest;
}

}  // namespace willasm
