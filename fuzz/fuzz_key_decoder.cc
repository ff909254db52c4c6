// The key decoder on arbitrary terminal bytes. Byte 0xFF starts a command
// to the decoder instead of a byte to feed: 0xFF 't' the escape delay ran
// out, 'a' arm or disarm the interrupt key, 'k' take the decoded keys, 'd'
// drop them, 's' n bytes: add an n-byte key sequence (n below 8); any other
// byte after 0xFF is fed as 0xFF. Every key taken must be a byte, a scan
// code key or the interrupt mark, and after the delay no sequence waits.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"

namespace {

using willasm::platform::KeyDecoder;

void takeKeys(KeyDecoder& d) {
  while (d.hasKey()) {
    int code = d.nextKey();
    bool byte = code >= 0 && code <= 255;
    bool extended = code > 255 && code <= 0xFF00 && code % 256 == 0;
    if (!byte && !extended && code != willasm::platform::keys::kInterrupted) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder d;
  std::size_t i = 0;
  while (i < size) {
    std::uint8_t b = data[i++];
    if (b != 0xFF || i == size) {
      d.feed(b);
      continue;
    }
    switch (data[i++]) {
      case 't':
        d.timeout();
        if (d.waiting()) std::abort();
        break;
      case 'a':
        d.setInterruptArmed(!d.interruptArmed());
        break;
      case 'k':
        takeKeys(d);
        break;
      case 'd':
        d.dropKeys();
        d.takeInterrupt();
        break;
      case 's': {
        std::size_t n = i < size ? data[i++] % 8 : 0;
        if (n > size - i) n = size - i;
        d.addSequence(std::string_view(reinterpret_cast<const char*>(data) + i, n),
                      (0x54 + static_cast<int>(n)) * 256);
        i += n;
        break;
      }
      default:
        d.feed(0xFF);
    }
  }
  d.timeout();
  if (d.waiting()) std::abort();
  takeKeys(d);
  return 0;
}
