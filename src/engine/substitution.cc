#include "engine/substitution.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/inline_codes.h"
#include "engine/mark_search.h"
#include "platform/error.h"

namespace willasm {

std::string expandReferences(std::string_view text, const CaseData& c) {
  std::string out;
  expandReferences(text, c, out);
  return out;
}

namespace {

// Nothing in the answer can start or end a reference.
bool holdsNoMarkBytes(const std::string& answer) {
  return std::none_of(answer.begin(), answer.end(), [](char a) { return a == '@' || a == '#'; });
}

// An answer that can neither start nor end a reference, nor leave an "@"
// of the text before it next to what follows: written as it is, the search
// goes on in the text after its reference.
bool insertsAsItIs(const std::string& answer) { return !answer.empty() && holdsNoMarkBytes(answer); }

// The bounds of expansion, checked at each replacement: the count so far
// and the size the text would reach with it.
void checkExpansion(long replacements, std::size_t size) {
  if (replacements > kMaxReplacements)
    raiseError(kErrTextSpace, "", "answer references do not end (more than 10000 replacements)");
  if (size > kMaxPreparedText)
    raiseError(kErrTextSpace, "", "answer references make a text longer than 1 MiB");
}

// The references of text, out holding what came before it (no "@#" in it)
// and `replacements` made so far: every answer brought in is searched too.
void expandRest(std::string_view text, const CaseData& c, std::string& out, long replacements) {
  // The text still to scan is a stack of segments: the rest of the block
  // text at the bottom, above it the rest of each inserted answer. The text
  // before the read position never holds "@#", so after a replacement the
  // next "@#" starts at the earliest one character before the insertion:
  // the last character written.
  std::vector<std::string_view> pending{text};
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
      checkExpansion(++replacements, out.size() + pendingSize + answer.size());
      if (holdsNoMarkBytes(answer)) {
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

}  // namespace

void expandReferences(std::string_view text, const CaseData& c, std::string& out) {
  out.clear();
  std::size_t ref = findMark(text, kReferenceMark);
  if (ref == std::string_view::npos) {
    out.assign(text);
    return;
  }
  out.reserve(text.size());
  // As long as every answer met inserts as it is, the references are those
  // of the text itself: each is found with one search and the text between
  // them copied in one piece. The first answer that does not hands the rest
  // of the text on to the full search.
  const std::size_t referenceSize = kReferenceMark.size() + kReferenceDigits;
  std::size_t from = 0;
  long replacements = 0;
  // Which answers insert as they are, looked at when first met: 1 yes, 0
  // no, -1 not yet known; an answer outside the answers is the empty text.
  std::array<signed char, kAnswerCount> asItIs;
  asItIs.fill(-1);
  while (ref != std::string_view::npos && ref + referenceSize <= text.size()) {
    const int n = referenceAnswer(text.substr(ref + kReferenceMark.size(), kReferenceDigits));
    if (n < 0 || n >= kAnswerCount) break;
    const std::string& answer = c.answer(n);
    signed char& known = asItIs[static_cast<std::size_t>(n)];
    if (known < 0) known = insertsAsItIs(answer) ? 1 : 0;
    if (!known) break;
    out.append(text.data() + from, ref - from);
    from = ref + referenceSize;
    checkExpansion(++replacements, out.size() + (text.size() - from) + answer.size());
    out.append(answer);
    ref = findMark(text, kReferenceMark, from);
  }
  if (ref == std::string_view::npos) {
    out.append(text.data() + from, text.size() - from);
    return;
  }
  out.append(text.data() + from, ref - from);
  expandRest(text.substr(ref), c, out, replacements);
}

}  // namespace willasm
