// Where a two-byte mark of the template language stands in a text: an
// answer reference's "@#", an in-line code's "%%", the centre mark "#C".
// Their first bytes are rare in a text: it is looked for 32 places at a
// time, in line (most searches are short), and the second byte is
// compared where it is found.
#pragma once

#include <cstddef>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace willasm {

// The first place at or after from where mark (two bytes) begins in text,
// or npos: what text.find(mark, from) gives.
inline std::size_t findMark(std::string_view text, std::string_view mark, std::size_t from = 0) {
  const char* t = text.data();
  const std::size_t size = text.size();
  const char first = mark[0], second = mark[1];
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi8(first);
  for (; i + 32 <= size; i += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 16));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, a))) |
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, a))) << 16;
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
      if (at + 1 < size && t[at + 1] == second) return at;
    }
  }
#endif
  for (; i + 1 < size; ++i)
    if (t[i] == first && t[i + 1] == second) return i;
  return std::string_view::npos;
}

}  // namespace willasm
