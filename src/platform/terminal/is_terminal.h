// Whether a file descriptor is a terminal: for the terminal session, and
// for tools that draw progress only where a person watches.
#pragma once

namespace willasm::platform {

bool isTerminal(int fd);

}  // namespace willasm::platform
