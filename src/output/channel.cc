#include "output/channel.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace willasm {

namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The first byte from p on that is a control code (below 32), or end.
// Looks at sixteen bytes at a time where SSE2 is there (a byte is a control
// code when its unsigned minimum with 31 is itself), then at eight: the top
// bit of a byte of `below` is set for a byte under 32 (bytes above the
// first such one may be flagged wrongly, which the lowest set bit never is).
const char* nextControl(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i last = _mm_set1_epi8(31);
  while (end - p >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int controls = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, last), x));
    if (controls) return p + __builtin_ctz(static_cast<unsigned>(controls));
    p += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    std::uint64_t below = (x - kOnes * 32) & ~x & kTops;
    if (below) {
      if constexpr (kLittleEndian) return p + __builtin_ctzll(below) / 8;
      break;
    }
    p += 8;
  }
  while (p < end && static_cast<unsigned char>(*p) >= 32) ++p;
  return p;
}

}  // namespace

// The bytes go on in whole slices: a run of printable characters is found
// with one scan and counted at once, and only the 80th column splits a
// slice for the device's own line end.
void PrinterChannel::write(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (static_cast<std::size_t>(kLineWidth - column_) > bytes.size()) {
    // Too short to reach the 80th column (a line of the page, as a rule):
    // the bytes go on as they are; the count goes on from the last
    // carriage return.
    device_.append(bytes);
    if (const void* cr = bytes.empty() ? nullptr : ::memrchr(p, '\r', bytes.size())) {
      column_ = 0;
      p = static_cast<const char*>(cr) + 1;
    }
    for (; p < end; ++p)
      if (static_cast<unsigned char>(*p) >= 32) ++column_;
    return;
  }
  const char* slice = p;
  while (p < end) {
    const char* control = nextControl(p, end);
    while (control - p >= kLineWidth - column_) {
      p += kLineWidth - column_;
      device_.append(std::string_view(slice, static_cast<std::size_t>(p - slice)));
      device_.append("\r\n");
      slice = p;
      column_ = 0;
    }
    column_ += static_cast<int>(control - p);
    p = control;
    if (p == end) break;
    // A control code: a carriage return starts the count again, the others
    // leave it.
    if (*p == '\r') column_ = 0;
    ++p;
  }
  if (p > slice) device_.append(std::string_view(slice, static_cast<std::size_t>(p - slice)));
}

}  // namespace willasm
