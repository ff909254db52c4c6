// Whether a file descriptor is a terminal: for the terminal session, and
// for tools that draw progress only where a person watches.
#pragma once

namespace willasm::platform {

bool isTerminal(int fd);
// Whether a file descriptor is a pipe (output piped into a pager, say).
bool isPipe(int fd);

}  // namespace willasm::platform
