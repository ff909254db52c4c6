// UTF-8 read one character at a time, as diagnostics show it and as the
// template tool reads sources and file names.
#pragma once

#include <cstddef>
#include <string_view>

namespace willasm::platform {

// One character decoded from text[pos]: its code point and its length in
// bytes; length 0 where the bytes there are no UTF-8 (a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate, a code point
// past U+10FFFF).
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;
};
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);

}  // namespace willasm::platform
