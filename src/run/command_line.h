// The program's command line. TALO starts willasm with no arguments; the
// only others are --help and --version, answered without touching anything.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace willasm {

constexpr const char* kUsageLine = "usage: willasm [--help | --version]";

// The exit status when the command line asks for no run: 0 after --help or
// --version (written to out), 2 for any other argument (refused on err).
// nullopt for no arguments: the run goes ahead.
std::optional<int> answerCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                     std::ostream& err);

}  // namespace willasm
