// The zeptool command line: pack, unpack and check template files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace willasm::zeptool {

// Exit statuses.
constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;     // check found problems
constexpr int kExitUnreadable = 2;   // a file could not be read or a source not packed; bad usage

// Runs one command. args excludes the program name. Packed and unpacked
// output goes to out unless "-o FILE" is given; findings go to out,
// failures to err.
int zeptoolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace willasm::zeptool
