// Reading a stream (a pipe, standard input) as its bytes arrive.
#pragma once

#include <cstddef>

namespace willasm::platform {

// Reads up to n bytes of descriptor fd into buffer, waiting until at least
// one has arrived; returns how many, 0 at the end of the stream or when it
// cannot be read.
std::size_t readSome(int fd, char* buffer, std::size_t n);

}  // namespace willasm::platform
