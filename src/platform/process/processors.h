// How many processors this process may run on.
#pragma once

namespace willasm::platform {

// The processors of the process's CPU affinity (a run under taskset, or a
// container's share, counts only its own), at least 1; where the affinity
// cannot be told, the processors of the machine.
unsigned processorsToRunOn();

}  // namespace willasm::platform
