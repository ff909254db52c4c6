// The zeptool command line: pack, unpack, check and render template files.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process/clock.h"
#include "zeptool/exit_status.h"

namespace willasm::zeptool {

// Runs one command. args excludes the program name. Packed and unpacked
// output goes to out unless "-o FILE" is given; findings of check and
// rendered text go to out; findings of pack, the trace and failures to err.
// clock gives render the time of the date-and-time line.
// terminal, when given, is where test draws its progress bar: standard
// error as it is, when it is a terminal. outOnTerminal: out is a terminal,
// where render shows the bytes of the output as willasm's screen would, and
// a diff shows the words that differ in reverse video rather than between
// markers. keys, when given, is where review reads its answers (standard
// input otherwise).
int zeptoolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                platform::Clock& clock, std::ostream* terminal = nullptr,
                bool outOnTerminal = false, std::istream* keys = nullptr);
// The same with the system clock.
int zeptoolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::ostream* terminal = nullptr, bool outOnTerminal = false,
                std::istream* keys = nullptr);

}  // namespace willasm::zeptool
