/*
 * Asks isatty; a failure, such as a closed descriptor, counts as no terminal.
 */
#include "platform/terminal/is_terminal.h"

#include <unistd.h>

namespace willasm::platform {

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace willasm::platform
