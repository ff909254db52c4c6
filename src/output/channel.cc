#include "output/channel.h"

#include <string>

namespace willasm {

void PrinterChannel::write(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char ch : bytes) {
    unsigned char u = static_cast<unsigned char>(ch);
    out.push_back(ch);
    if (u == 13) {
      column_ = 0;
    } else if (u >= 32) {
      if (++column_ == kLineWidth) {
        out.append("\r\n");
        column_ = 0;
      }
    }
  }
  device_.append(out);
}

}  // namespace willasm
