#include "platform/diagnostic_lines.h"

namespace willasm::platform {

std::string cutDiagnosticLines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    out.append(line.substr(0, kMaxDiagnosticLine));
    if (end == std::string_view::npos) break;
    out.push_back('\n');
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace willasm::platform
