#include "engine/substitution.h"

#include <algorithm>
#include <vector>

#include "engine/inline_codes.h"
#include "platform/error.h"

namespace willasm {

std::string expandReferences(std::string_view text, const CaseData& c) {
  std::string out;
  expandReferences(text, c, out);
  return out;
}

void expandReferences(std::string_view text, const CaseData& c, std::string& out) {
  out.clear();
  if (text.find(kReferenceMark) == std::string_view::npos) {
    out.assign(text);
    return;
  }
  // The text still to scan is a stack of segments: the rest of the block
  // text at the bottom, above it the rest of each inserted answer. The text
  // before the read position never holds "@#", so after a replacement the
  // next "@#" starts at the earliest one character before the insertion:
  // the last character written.
  std::vector<std::string_view> pending{text};
  out.reserve(text.size());
  long replacements = 0;
  std::size_t pendingSize = text.size();

  auto nextChar = [&](char& ch) {
    while (!pending.empty() && pending.back().empty()) pending.pop_back();
    if (pending.empty()) return false;
    ch = pending.back().front();
    pending.back().remove_prefix(1);
    --pendingSize;
    return true;
  };

  char ch;
  for (;;) {
    // Copy the run of the current segment that starts no reference in one
    // piece: a reference starts at a "#" right after an "@", and that "@"
    // may already be the last character written.
    while (!pending.empty() && pending.back().empty()) pending.pop_back();
    if (pending.empty()) break;
    std::string_view& seg = pending.back();
    std::size_t hash = seg.find('#');
    while (hash != std::string_view::npos &&
           !(hash > 0 ? seg[hash - 1] == '@' : !out.empty() && out.back() == '@'))
      hash = seg.find('#', hash + 1);
    std::size_t run = hash == std::string_view::npos ? seg.size() : hash;
    out.append(seg.data(), run);
    seg.remove_prefix(run);
    pendingSize -= run;
    if (!nextChar(ch)) break;
    if (ch == '#' && !out.empty() && out.back() == '@') {
      out.pop_back();
      char digits[kReferenceDigits];
      std::size_t n = 0;
      while (n < kReferenceDigits && nextChar(digits[n])) ++n;
      const std::string& answer = c.answer(referenceAnswer(std::string_view(digits, n)));
      if (++replacements > kMaxReplacements)
        raiseError(kErrTextSpace, "", "answer references do not end (more than 10000 replacements)");
      if (out.size() + pendingSize + answer.size() > kMaxPreparedText)
        raiseError(kErrTextSpace, "", "answer references make a text longer than 1 MiB");
      if (std::none_of(answer.begin(), answer.end(), [](char a) { return a == '@' || a == '#'; })) {
        // Nothing in it can start or end a reference: it is written as it is.
        out.append(answer);
      } else {
        pending.push_back(answer);
        pendingSize += answer.size();
      }
      continue;
    }
    out.push_back(ch);
  }
}

}  // namespace willasm
