/*
 * Compares the argument list with the few accepted forms and returns an exit status, or no value
 * when the run is to start. The refusal at the end takes whatever the earlier tests let through,
 * so a new option must be tested before it.
 */
#include "run/command_line.h"

namespace willasm {
namespace {

// Ends in its own newline, so the --help branch adds none after it.
constexpr const char* kDescription =
    "Assembles the documents of a will case. Run in the folder of the case, with no\n"
    "arguments: it reads WillData.ZEP and DOCPAR.ZEP, merges the answers into the\n"
    "templates INSTR.ZEP, WILL.ZEP, AFF1.ZEP, AFF2.ZEP and AFF0.ZEP, lays the text\n"
    "out in pages and delivers it to a printer port, to Will.TXT or to the screen;\n"
    "then it starts ./TALO in its place.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version\n"
    "\n"
    "Environment: WILLASM_LPT1..WILLASM_LPT3 attach a printer port to a device, a\n"
    "file, '|command', 'pdf:FILE', 'pdf:|command' or 'cups:QUEUE'; WILLASM_PAPER=a4\n"
    "or legal sets the paper of PDFs (Letter otherwise). See willasm(1).\n";

}  // namespace

std::optional<int> answerCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                     std::ostream& err) {
  if (args.empty()) return std::nullopt;
  if (args.size() == 1 && args[0] == "--help") {
    out << kUsageLine << "\n\n" << kDescription << std::flush;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "willasm " << WILLASM_VERSION << "\n" << std::flush;
    return 0;
  }
  // Two arguments land here even if each is valid alone: --help --version is refused with '--help'
  // named.
  err << "willasm: unexpected argument '" << args[0] << "' (TALO starts willasm with none)\n"
      << kUsageLine << "\n" << std::flush;
  return 2;
}

}  // namespace willasm
