#include "output/channel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/sheet_feed.h"

namespace willasm {

namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The first byte from p on that is a control code (below 32), or end.
// Looks at eight bytes at a time: the top bit of a byte of `below` is set
// for a byte under 32 (bytes above the first such one may be flagged
// wrongly, which the lowest set bit never is).
const char* nextControl(const char* p, const char* end) {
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

// The bytes go on in whole slices: a run of printable characters is counted
// at once, and only the 80th column splits a slice for the device's own
// line end.
void PrinterChannel::write(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  const char* slice = p;
  while (p < end) {
    const char* limit = p + std::min<std::ptrdiff_t>(end - p, kLineWidth - column_);
    const char* control = nextControl(p, limit);
    column_ += static_cast<int>(control - p);
    p = control;
    if (column_ == kLineWidth) {
      device_.append(std::string_view(slice, static_cast<std::size_t>(p - slice)));
      device_.append("\r\n");
      slice = p;
      column_ = 0;
      continue;
    }
    if (p == end) break;
    // A control code: a carriage return starts the count again, the others
    // leave it.
    if (*p == '\r') column_ = 0;
    ++p;
  }
  if (p > slice) device_.append(std::string_view(slice, static_cast<std::size_t>(p - slice)));
}

void PrinterChannel::sheetFed() {
  if (auto* paged = dynamic_cast<platform::SheetFedStream*>(&device_)) paged->nextSheet();
}

}  // namespace willasm
