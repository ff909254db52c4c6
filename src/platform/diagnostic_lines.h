// The lines the program leaves on standard error: each cut to at most
// kMaxDiagnosticLine bytes, so that a runaway text in a case file (a digit
// string of megabytes) does not land on the terminal whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace willasm::platform {

constexpr std::size_t kMaxDiagnosticLine = 200;

// text with every line longer than the limit cut to it (line ends kept).
std::string cutDiagnosticLines(std::string_view text);

}  // namespace willasm::platform
