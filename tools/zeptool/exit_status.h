// zeptool's exit statuses, the same for every command.
#pragma once

namespace willasm::zeptool {

constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;     // check found problems; pack --strict refused
constexpr int kExitUnreadable = 2;   // a file could not be read or a source not packed; bad usage

}  // namespace willasm::zeptool
