#include "zeptool/cli.h"

#include <functional>
#include <memory>
#include <optional>

#include "platform/diagnostic_lines.h"
#include "platform/error.h"
#include "platform/files/files.h"
#include "platform/process/system.h"
#include "zeptool/checker.h"
#include "zeptool/render.h"
#include "zeptool/case_run.h"
#include "zeptool/source_format.h"
#include "zeptool/template_input.h"
#include "zeptool/test_bench.h"

namespace willasm::zeptool {

namespace {

struct Command {
  const char* name;
  const char* usage;    // the arguments
  const char* summary;  // one line
  const char* help;     // the rest of its --help
};

constexpr Command kCommands[] = {
    {"pack", "SOURCE [-o FILE.ZEP] [--strict]", "readable source to template file",
     "Packs a readable source into a template file (standard output without -o).\n"
     "What check finds is written to standard error as SOURCE:LINE: message; the\n"
     "template is still written (exit 0) unless --strict is given, which makes any\n"
     "finding exit 1 and write nothing. A line that cannot be packed exits 2.\n"},
    {"unpack", "FILE.ZEP [-o SOURCE]", "template file to readable source",
     "Writes a source that packs back to the template byte for byte.\n"},
    {"check", "[--explain] FILE...", "report what will not work as it looks",
     "Reads each template file or source (told apart by content) as willasm reads\n"
     "it and prints every finding: SOURCE:LINE: message for a source,\n"
     "FILE: record N, block M: message for a template file. --explain also prints\n"
     "what each block does. Exit 0 clean, 1 findings, 2 unreadable or unpackable.\n"},
    {"render", "TEMPLATE [--case DIR] [--target textfile|printer|screen] [--document NAME] [--trace]",
     "the template against a case, as willasm lays it out",
     "Renders one template file or source with the case in DIR (default .: its\n"
     "WillData.ZEP and DOCPAR.ZEP) through willasm's engine and page composition to\n"
     "standard output: textfile (the default) the bytes this document adds to\n"
     "Will.TXT, printer its printer stream, screen the screen document's lines.\n"
     "NAME (INSTR, WILL, AFF1, AFF2, AFF0) defaults to the template's file name.\n"
     "--trace writes each block repetition and in-line condition to standard error.\n"
     "A case error is one line naming the file and cause; the exit status is its\n"
     "error number, as willasm's.\n"},
    {"test",
     "TEMPLATES CASE... [--target textfile|printer|screen] [--now \"MM-DD-YYYY HH:MM:SS\"] "
     "[--coverage] [--coverage-json FILE] [--approve [CASE...]]",
     "every case against its approved output, with clause coverage",
     "Runs each case (a folder with WillData.ZEP and DOCPAR.ZEP, or a folder of such\n"
     "folders) as willasm would with the templates of the folder TEMPLATES, on the\n"
     "case's own target or --target, at --now (default 01-01-2000 00:00:00), and\n"
     "compares the output with the one approved in the case's approved/ folder\n"
     "(Will.TXT, printer.prn, screen.txt, or error.txt for a run that ends with an\n"
     "error). One line per case: same, changed (with a diff naming the template\n"
     "lines behind each line), new or error N; then a summary. --approve writes the\n"
     "new outputs as approved, for all cases or the cases named after it.\n"
     "--coverage lists every block and in-line condition with how often it was\n"
     "output, held and failed, then what no case reached; --coverage-json FILE\n"
     "writes the same as JSON. Exit 0 all the same, 1 otherwise, 2 for a usage\n"
     "error or unreadable input.\n"},
};

constexpr const char* kVersion = "zeptool " WILLASM_VERSION "\n";

std::string usageLine(const Command& c, bool first) {
  return std::string(first ? "usage: " : "       ") + "zeptool " + c.name + " " + c.usage + "\n";
}

std::string usage() {
  std::string out;
  bool first = true;
  for (const Command& c : kCommands) {
    out += usageLine(c, first);
    first = false;
  }
  return out;
}

std::string overallHelp() {
  std::string out = "zeptool: writes, reads back, checks and renders willasm template files.\n\n" +
                    usage() + "\ncommands:\n";
  for (const Command& c : kCommands) out += std::string("  ") + c.name + "  " + c.summary + "\n";
  out += "\nzeptool COMMAND --help describes one command; zeptool --version the version.\n";
  return out;
}

const Command* findCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// Usage errors: what was not understood, and the command's usage line, on
// standard error.
int usageError(const std::string& command, std::ostream& err, const std::string& what = "") {
  const Command* c = findCommand(command);
  if (!what.empty()) err << "zeptool " << command << ": " << what << "\n";
  err << (c ? usageLine(*c, true) : usage());
  return kExitUnreadable;
}

// The usage error for an argument not understood.
int badArgument(const std::string& command, const std::string& arg, std::ostream& err) {
  bool option = arg.size() > 1 && arg[0] == '-';
  return usageError(command, err,
                    (option ? "unknown option " : "unexpected argument ") + quoted(arg));
}

// The files zeptool reads and writes: paths as typed, through the same
// layer as willasm's own files.
const platform::FileSystem& files() {
  static const platform::FileSystem fs(".", platform::NameMatching::Exact);
  return fs;
}

// The most an input may hold: more than any template willasm reads (its
// blocks hold at most 1 MiB of text each), little enough to hold whole.
constexpr std::size_t kMaxInput = std::size_t{16} << 20;

// A regular file read whole; anything else (a named pipe, a device, a
// directory, a file over kMaxInput) is refused before it is read.
std::optional<std::string> readFile(const std::string& path, std::ostream& err) {
  try {
    return files().readAll(path, kMaxInput);
  } catch (const RunError& e) {
    err << "zeptool: " << e.what() << "\n";
    return std::nullopt;
  }
}

// Reads name and converts it: packed as a source when asSource, else told
// apart by content. Says on err what fails.
std::optional<TemplateInput> loadTemplate(const std::string& name, bool asSource,
                                          std::ostream& err) {
  std::optional<std::string> bytes = readFile(name, err);
  if (!bytes) return std::nullopt;
  if (bytes->empty()) {
    err << name << ": empty\n";
    return std::nullopt;
  }
  try {
    return asSource ? packedSource(name, *bytes) : templateInput(name, std::move(*bytes));
  } catch (const SourceError& e) {
    err << name << ":" << e.place() << ": " << e.message() << "\n";
    return std::nullopt;
  }
}

// Writes as willasm writes Will.TXT: a regular file through a temporary
// name in its folder that takes the old one's place only when complete and
// on the disk (a failure leaves the old file and nothing else); a device
// or a named pipe is written as it is.
bool writeFile(const std::string& path, const std::string& bytes, std::ostream& err) {
  try {
    std::unique_ptr<platform::WritableFile> file = files().openWrite(path);
    file->append(bytes);
    file->close();
    return true;
  } catch (const RunError& e) {
    err << "zeptool: " << e.what() << "\n";
    return false;
  }
}

// Writes bytes to out, or to the file output when one is named.
int writeResult(const std::string& output, const std::string& bytes, std::ostream& out,
                std::ostream& err) {
  if (output.empty()) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return out ? kExitClean : kExitUnreadable;
  }
  return writeFile(output, bytes, err) ? kExitClean : kExitUnreadable;
}

// The arguments "INPUT [-o OUTPUT]" and the flags a command allows.
struct ConvertArgs {
  std::string input, output;
  bool strict = false;
};

// The arguments, or nullopt after the usage error.
std::optional<ConvertArgs> convertArgs(const std::vector<std::string>& args, bool allowStrict,
                                       std::ostream& err) {
  ConvertArgs a;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o" && i + 1 < args.size()) a.output = args[++i];
    else if (arg == "-o") {
      usageError(args[0], err, "-o needs a file name after it");
      return std::nullopt;
    } else if (allowStrict && arg == "--strict") a.strict = true;
    else if (a.input.empty() && !(arg.size() > 1 && arg[0] == '-')) a.input = arg;
    else {
      badArgument(args[0], arg, err);
      return std::nullopt;
    }
  }
  if (a.input.empty()) {
    usageError(args[0], err, "no input file named");
    return std::nullopt;
  }
  return a;
}

// Writes what check finds, one finding a line; returns how many.
std::size_t printFindings(const TemplateInput& in, std::ostream& out) {
  std::vector<Finding> findings = checkTemplate(in.bytes);
  for (const Finding& f : findings)
    out << platform::visibleControls(in.place(f.record, f.block) + ": " + f.message) << "\n";
  return findings.size();
}

int packCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<ConvertArgs> a = convertArgs(args, true, err);
  if (!a) return kExitUnreadable;
  std::optional<TemplateInput> in = loadTemplate(a->input, true, err);
  if (!in) return kExitUnreadable;
  std::size_t findings = printFindings(*in, err);
  if (a->strict && findings > 0) {
    err << a->input << ": " << findings << (findings == 1 ? " finding" : " findings")
        << "; nothing written (--strict)\n";
    return kExitFindings;
  }
  return writeResult(a->output, in->bytes, out, err);
}

int unpackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<ConvertArgs> a = convertArgs(args, false, err);
  if (!a) return kExitUnreadable;
  std::optional<std::string> bytes = readFile(a->input, err);
  if (!bytes) return kExitUnreadable;
  if (std::optional<std::string> why = notATemplate(*bytes)) {
    err << a->input << ": not a template file: " << *why << "\n";
    return kExitUnreadable;
  }
  return writeResult(a->output, unpack(*bytes), out, err);
}

int checkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool explain = false;
  std::vector<std::string> files;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--explain") explain = true;
    else if (args[i].size() > 1 && args[i][0] == '-') return badArgument(args[0], args[i], err);
    else files.push_back(args[i]);
  }
  if (files.empty()) return usageError(args[0], err, "no file named");
  bool unreadable = false, found = false;
  for (const std::string& name : files) {
    std::optional<TemplateInput> in = loadTemplate(name, false, err);
    if (!in) {
      unreadable = true;
      continue;
    }
    if (explain) {
      out << name << ":\n";
      std::function<long(long)> lineOf;
      if (in->fromSource) lineOf = [&in](long record) { return in->lineOf(record); };
      explainTemplate(in->bytes, out, lineOf);
    }
    if (printFindings(*in, out) > 0) found = true;
  }
  if (unreadable) return kExitUnreadable;
  return found ? kExitFindings : kExitClean;
}

int renderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  platform::Clock& clock) {
  RenderRequest request;
  std::string input, document;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--trace") request.trace = true;
    else if (a == "--case" && hasValue) request.caseDir = args[++i];
    else if (a == "--document" && hasValue) document = args[++i];
    else if (a == "--target" && hasValue) {
      const std::string& t = args[++i];
      if (t == "textfile") request.target = OutputTarget::TextFile;
      else if (t == "printer") request.target = OutputTarget::Printer;
      else if (t == "screen") request.target = OutputTarget::Screen;
      else
        return usageError(args[0], err,
                          "unknown target " + quoted(t) + "; the targets are textfile, printer, screen");
    } else if (input.empty() && a.compare(0, 2, "--") != 0) input = a;
    else if (!hasValue && (a == "--case" || a == "--document" || a == "--target"))
      return usageError(args[0], err, a + " needs a value after it");
    else return badArgument(args[0], a, err);
  }
  if (input.empty()) return usageError(args[0], err, "no template named");
  std::optional<int16> d = documentNamed(document.empty() ? input : document);
  if (!d) {
    err << "zeptool: " << (document.empty() ? input + ": the file name names no document"
                                            : "unknown document " + document)
        << "; give --document INSTR, WILL, AFF1, AFF2 or AFF0\n";
    return kExitUnreadable;
  }
  request.document = *d;
  std::optional<TemplateInput> in = loadTemplate(input, false, err);
  if (!in) return kExitUnreadable;
  return renderTemplate(*in, request, out, err, clock);
}

std::optional<OutputTarget> targetNamed(const std::string& t) {
  if (t == "textfile") return OutputTarget::TextFile;
  if (t == "printer") return OutputTarget::Printer;
  if (t == "screen") return OutputTarget::Screen;
  return std::nullopt;
}

int testCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::ostream* terminal) {
  TestBenchOptions options;
  std::vector<std::string> positional;
  bool approving = false;  // the names after --approve are cases to approve
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--approve") {
      options.approve = approving = true;
    } else if (a == "--coverage") {
      options.coverage = true;
      approving = false;
    } else if (a == "--coverage-json" && hasValue) {
      options.coverageJson = args[++i];
      approving = false;
    } else if (a == "--target" && hasValue) {
      std::optional<OutputTarget> t = targetNamed(args[++i]);
      if (!t)
        return usageError(args[0], err,
                          "unknown target " + quoted(args[i]) +
                              "; the targets are textfile, printer, screen");
      options.target = t;
      approving = false;
    } else if (a == "--now" && hasValue) {
      std::optional<FixedNow> now = parseNow(args[++i]);
      if (!now) {
        err << "zeptool: --now " << args[i] << ": write the date and time as "
            << "\"MM-DD-YYYY HH:MM:SS\"\n";
        return kExitUnreadable;
      }
      options.now = *now;
      approving = false;
    } else if (!hasValue && (a == "--coverage-json" || a == "--target" || a == "--now")) {
      return usageError(args[0], err, a + " needs a value after it");
    } else if (a.size() > 1 && a[0] == '-') {
      return badArgument(args[0], a, err);
    } else if (approving) {
      options.approveOnly.push_back(a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2)
    return usageError(args[0], err,
                      positional.empty() ? "no templates folder named" : "no case folder named");
  options.templatesDir = positional[0];
  options.cases.assign(positional.begin() + 1, positional.end());
  options.progressBar = terminal;
  std::optional<TemplateSet> templates = loadTemplateSet(
      options.templatesDir, err, [&](const std::string& path) { return loadTemplate(path, false, err); });
  if (!templates) return kExitUnreadable;
  return runTestBench(options, *templates, out, err);
}

}  // namespace

int zeptoolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                platform::Clock& clock, std::ostream* terminal) {
  const std::string command = args.empty() ? "" : args[0];
  if (command == "--help" || command == "-h") {
    out << overallHelp();
    return kExitClean;
  }
  if (command == "--version") {
    out << kVersion;
    return kExitClean;
  }
  const Command* c = findCommand(command);
  if (!c) {
    err << "zeptool: " << (command.empty() ? "no command" : "unknown command \"" + command + "\"")
        << "; the commands are:";
    for (const Command& k : kCommands) err << " " << k.name;
    err << "\n" << usage();
    return kExitUnreadable;
  }
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--help" || args[i] == "-h") {
      out << usageLine(*c, true) << "\n" << c->summary << ".\n" << c->help;
      return kExitClean;
    }
  if (command == "pack") return packCommand(args, out, err);
  if (command == "unpack") return unpackCommand(args, out, err);
  if (command == "check") return checkCommand(args, out, err);
  if (command == "test") return testCommand(args, out, err, terminal);
  return renderCommand(args, out, err, clock);
}

int zeptoolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::ostream* terminal) {
  platform::SystemClock clock;
  return zeptoolMain(args, out, err, clock, terminal);
}

}  // namespace willasm::zeptool
