#include "engine/text_flow.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/conditions.h"
#include "engine/inline_codes.h"
#include "engine/mark_search.h"
#include "engine/numbers.h"
#include "engine/words.h"

namespace willasm {
namespace {

// The bytes the scan for plain words stops at: a blank ends a word; "%"
// and "#" may begin an in-line code or a forced line end.
constexpr std::array<bool, 256> stopBytes() {
  std::array<bool, 256> stops{};
  stops[static_cast<unsigned char>(' ')] = true;
  stops[static_cast<unsigned char>('%')] = true;
  stops[static_cast<unsigned char>('#')] = true;
  return stops;
}
constexpr std::array<bool, 256> kStopBytes = stopBytes();

}  // namespace

void TextFlow::reset() {
  line_ = OutputLine{};
  sliceBegin_ = sliceEnd_ = 0;
  buffered_ = false;
  returned_ = false;
  wordsFrom_ = wordsTo_ = 0;
}

// The line: while the pieces added to it stand next to each other in the
// text it is the slice [sliceBegin_, sliceEnd_), copied out when the line
// is emitted; the first piece that does not continue the slice copies it
// into line_.text, which then collects the rest.

bool TextFlow::lineEmpty() const { return buffered_ ? line_.text.empty() : sliceBegin_ == sliceEnd_; }

void TextFlow::copyRange(std::string& out, std::size_t from, std::size_t to) const {
  out.append(text_.data() + from, std::min(to, text_.size()) - from);
  if (to > text_.size()) out.push_back(' ');
}

void TextFlow::noteWords(std::size_t from, std::size_t to) {
  if (wordsFrom_ == wordsTo_) {
    wordsFrom_ = from;
    wordsTo_ = to;
    return;
  }
  wordsFrom_ = std::min(wordsFrom_, from);
  wordsTo_ = std::max(wordsTo_, to);
}

inline void TextFlow::appendRange(std::size_t from, std::size_t to) {
  if (from == to) return;
  noteWords(from, std::min(to, text_.size()));
  if (!buffered_) {
    if (sliceBegin_ == sliceEnd_) {
      sliceBegin_ = from;
      sliceEnd_ = to;
      return;
    }
    if (sliceEnd_ == from) {
      sliceEnd_ = to;
      return;
    }
  }
  appendCopied(from, to);
}

void TextFlow::appendCopied(std::size_t from, std::size_t to) {
  if (!buffered_) {
    copyRange(line_.text, sliceBegin_, sliceEnd_);
    buffered_ = true;
  }
  copyRange(line_.text, from, to);
}

void TextFlow::appendBytes(std::string_view bytes) {
  if (!buffered_) {
    copyRange(line_.text, sliceBegin_, sliceEnd_);
    buffered_ = true;
  }
  line_.text.append(bytes);
}

void TextFlow::emit(bool hard) {
  if (!returned_ && hooks_.checkInterrupt() == Answer::Return) returned_ = true;
  if (!returned_) {
    hooks_.lineWords(wordsFrom_, wordsTo_);
    // A stretch of the text goes on as it stands; one that runs past the
    // text's end (the blank after its last word) is copied, and an empty
    // line is the empty text.
    if (!buffered_ && sliceBegin_ < sliceEnd_ && sliceEnd_ <= text_.size()) {
      line_.sliced = true;
      line_.slice = text_.substr(sliceBegin_, sliceEnd_ - sliceBegin_);
    } else if (!buffered_) {
      copyRange(line_.text, sliceBegin_, sliceEnd_);
    }
    line_.hardBreak = hard;
    if (sink_.emitLine(line_) == Answer::Return) returned_ = true;
  }
  wordsFrom_ = wordsTo_ = 0;
  buffered_ = false;
  sliceBegin_ = sliceEnd_ = 0;
  line_.sliced = false;
  line_.slice = {};
  line_.text.clear();
  line_.length = 0;
}

Answer TextFlow::layOut(std::string_view text) {
  keepText_ = true;
  returned_ = false;
  std::size_t centre = findMark(text, kCentreMark);
  if (centre != std::string_view::npos) {
    line_.text = centreText(text.substr(centre + kCentreMark.size()), case_.textWidth);
    buffered_ = true;
    noteWords(centre + kCentreMark.size(), text.size());
    emit(true);
    return returned_ ? Answer::Return : Answer::Continue;
  }
  emit(true);  // every block starts with an empty line
  text_ = text;
  end_ = text.size() + 1;
  flowWords();
  emit(true);
  text_ = {};
  return returned_ ? Answer::Return : Answer::Continue;
}

// The text is read with one blank after its end (position text_.size()),
// so that every word ends in a blank.
char TextFlow::at(std::size_t i) const { return i < text_.size() ? text_[i] : ' '; }

std::size_t TextFlow::wordEnd(std::size_t from) const { return wordEndIn(text_, from); }

void TextFlow::flowWords() {
  std::size_t pos = 0;
  while (pos < end_ && !returned_) {
    pos = keepText_ ? takePlainWords(pos) : nextCodeWord(pos);
    if (pos >= end_) break;
    std::size_t to = wordEnd(pos);
    if (to <= text_.size()) {
      filterWord(text_.substr(pos, to - pos), true);
    } else {
      // The last word takes the blank after the text: it is filtered as a
      // copy that holds it.
      tail_.assign(text_.substr(pos));
      tail_.push_back(' ');
      filterWord(tail_, false);
    }
    pos = to;
  }
}

std::size_t TextFlow::takePlainWords(std::size_t pos) {
  const char* t = text_.data();
  const std::size_t size = text_.size();
  const long width = case_.textWidth;
  long length = line_.length;
  std::size_t pending = pos;  // words from here on are not on the line yet
  std::size_t word = pos;
  while (word < end_) {
    // The rest of the line at once when its words are plain: they end at
    // its last blank.
    long room = width - length;
    std::size_t scanned = word;  // [word, scanned) holds no blank and no "%" or "#"
    if (room > 0 && word + static_cast<std::size_t>(room) < size) {
      std::size_t limit = word + static_cast<std::size_t>(room);
      std::size_t plainEnd = endOfPlainWords(word, limit);
      const void* blank =
          plainEnd > word ? ::memrchr(t + word, ' ', plainEnd - word) : nullptr;
      if (blank) {
        std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(blank) - t) + 1;
        length += static_cast<long>(cut - word);
        word = cut;
      }
      scanned = plainEnd;
    }
    // One word on its own: the word that ends the line, or a word where the
    // words are not all plain. A word of blanks (indentation, or a blank at
    // the start of a line) and the bare period are pieces of their own.
    if (at(word) == ' ') break;
    std::size_t i = scanned;
    bool plain = true;
    for (;;) {
      i = nextStop(i);
      if (i >= size || t[i] == ' ') break;
      std::string_view from = text_.substr(i);
      if (from.compare(0, kInlineCodeMark.size(), kInlineCodeMark) == 0 ||
          from.compare(0, kForcedBreak.size(), kForcedBreak) == 0) {
        plain = false;
        break;
      }
      ++i;
    }
    if (!plain) break;
    std::size_t next = i + 1;  // after the blank that ends the word
    std::size_t n = next - word;
    if (n == kBarePeriod.size() && t[word] == '.') break;
    if (length + static_cast<long>(n) > width) {
      appendRange(pending, word);
      line_.length = static_cast<int16>(length);
      if (n > kMaxWordLength) throw WordTooLong(text_.substr(word, n), n);
      emit(false);
      pending = word;
      length = static_cast<long>(n);
    } else {
      length += static_cast<long>(n);
    }
    word = next;
  }
  appendRange(pending, word);
  line_.length = static_cast<int16>(length);
  return word;
}

namespace {

// Whether a word stops being plain at t[i] (i > 0): a "%" or "#" (which
// might start a code or a forced line end), or, right after a blank, a
// blank (a word of blanks) or a period followed by a blank (a bare period).
bool stopsPlainWords(const unsigned char* t, std::size_t i) {
  unsigned c = t[i];
  return c == '%' || c == '#' || (t[i - 1] == ' ' && (c == ' ' || (c == '.' && t[i + 1] == ' ')));
}

}  // namespace

std::size_t TextFlow::nextStop(std::size_t i) const {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t size = text_.size();
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(cur, _mm_set1_epi8(' ')),
                                _mm_or_si128(_mm_cmpeq_epi8(cur, _mm_set1_epi8('%')),
                                             _mm_cmpeq_epi8(cur, _mm_set1_epi8('#'))));
    if (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(stop)))
      return i + static_cast<std::size_t>(__builtin_ctz(bits));
  }
#endif
  while (i < size && !kStopBytes[t[i]]) ++i;
  return i;
}

std::size_t TextFlow::endOfPlainWords(std::size_t from, std::size_t to) const {
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text_.data());
  // The word that starts at from is not plain when it begins with a blank,
  // "%" or "#", or is the bare period.
  if (t[from] == ' ' || t[from] == '%' || t[from] == '#' || (t[from] == '.' && t[from + 1] == ' '))
    return from;
  std::size_t i = from + 1;
#if defined(__SSE2__)
  // Sixteen places at a time, with the bytes before and after them (to is
  // inside the text, so t[to] can be read); the last block may overlap the
  // one before it.
  if (to >= i + 16) {
    const __m128i blank = _mm_set1_epi8(' ');
    auto stopBits = [&](std::size_t at) {
      __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
      __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at - 1));
      __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at + 1));
      __m128i mark = _mm_or_si128(_mm_cmpeq_epi8(cur, _mm_set1_epi8('%')),
                                  _mm_cmpeq_epi8(cur, _mm_set1_epi8('#')));
      __m128i period = _mm_and_si128(_mm_cmpeq_epi8(cur, _mm_set1_epi8('.')),
                                     _mm_cmpeq_epi8(after, blank));
      __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(before, blank),
                                   _mm_or_si128(_mm_cmpeq_epi8(cur, blank), period));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(mark, pair)));
    };
    for (; i + 16 <= to; i += 16)
      if (unsigned bits = stopBits(i)) return i + static_cast<std::size_t>(__builtin_ctz(bits));
    if (i < to) {
      std::size_t last = to - 16;
      unsigned bits = stopBits(last) & ~((1u << (i - last)) - 1);
      if (bits) return last + static_cast<std::size_t>(__builtin_ctz(bits));
    }
    return to;
  }
#endif
  for (; i < to; ++i)
    if (stopsPlainWords(t, i)) return i;
  return to;
}

std::size_t TextFlow::nextCodeWord(std::size_t pos) const {
  std::size_t code = findMark(text_, kInlineCodeMark, pos);
  if (code == std::string_view::npos) return end_;
  std::size_t start = code;
  while (start > pos && text_[start - 1] != ' ') --start;
  return start;
}

void TextFlow::filterWord(std::string_view w, bool inText) {
  for (;;) {
    InlineCode c = findInlineCode(w);
    if (!c.found()) {
      if (keepText_ && !w.empty()) addWord(w, inText);
      return;
    }
    std::string_view rest = w.substr(c.end());
    if (c.at > 0 && keepText_) addWord(w.substr(0, c.at), inText);
    if (c.endIf()) {
      keepText_ = true;
    } else {
      bool held = conditionHolds(c.code, case_);
      hooks_.inlineCondition(c.code, held);
      if (!held) keepText_ = false;
    }
    if (rest.empty()) return;
    w = rest;
  }
}

void TextFlow::addWord(std::string_view w, bool inText) {
  if (w.find(kForcedBreak) != std::string_view::npos) {
    emit(true);
    return;
  }
  if (w.size() > kMaxWordLength) throw WordTooLong(w, w.size());
  int16 n = static_cast<int16>(w.size());
  if (w == kBarePeriod) {
    w = w.substr(0, 1);
  } else if (line_.length + n > case_.textWidth) {
    emit(false);
  }
  if (lineEmpty() && w.compare(0, 3, "   ") != 0) {
    std::size_t first = w.find_first_not_of(' ');
    w.remove_prefix(first == std::string_view::npos ? w.size() : first);
  }
  if (inText) {
    std::size_t from = static_cast<std::size_t>(w.data() - text_.data());
    appendRange(from, from + w.size());
  } else {
    // w lies in tail_, the text's last word with a blank after it.
    std::size_t from = text_.size() + 1 - tail_.size() +
                       static_cast<std::size_t>(w.data() - tail_.data());
    if (from < text_.size()) noteWords(from, std::min(from + w.size(), text_.size()));
    appendBytes(w);
  }
  line_.length = add16(line_.length, n, "the length of a line");
}

}  // namespace willasm
