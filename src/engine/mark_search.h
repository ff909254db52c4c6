// Where a two-byte mark of the template language stands in a text: an
// answer reference's "@#", an in-line code's "%%", the centre mark "#C".
// Both bytes are compared sixteen places at a time, where a search for the
// first byte alone would stop at every "@" or "#" of the text.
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
  const __m128i a = _mm_set1_epi8(first), b = _mm_set1_epi8(second);
  for (; i + 17 <= size; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 1));
    if (const int bits = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, a), _mm_cmpeq_epi8(next, b))))
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
  }
#endif
  for (; i + 1 < size; ++i)
    if (t[i] == first && t[i + 1] == second) return i;
  return std::string_view::npos;
}

}  // namespace willasm
