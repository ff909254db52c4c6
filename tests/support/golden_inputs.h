// The inputs of a golden case, tests/golden/<name>.
#pragma once

#include <string>

#include "support/fixtures.h"

namespace willasm::test {

// Puts the inputs of a case into dir. A folder with a file "example" runs
// the example case of the repository (templates as the build packed them)
// with the output target and document choice that file names.
void placeGoldenInputs(const std::string& name, const ScratchDir& dir);

}  // namespace willasm::test
