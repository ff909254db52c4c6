#include "zeptool/cli.h"

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>

#include "platform/diagnostic_lines.h"
#include "platform/error.h"
#include "platform/files/files.h"
#include "platform/process/clock.h"
#include "engine/documents.h"
#include "zeptool/case_check.h"
#include "zeptool/checker.h"
#include "zeptool/render.h"
#include "zeptool/case_run.h"
#include "zeptool/source_format.h"
#include "zeptool/template_input.h"
#include "zeptool/tool_files.h"
#include "zeptool/approvals.h"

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
     "Packs a readable source (UTF-8 text, each character written as its byte of\n"
     "the PC character set) into a template file (standard output without -o).\n"
     "What check finds is written to standard error as SOURCE:LINE: message; the\n"
     "template is still written (exit 0) unless --strict is given, which makes any\n"
     "finding exit 1 and write nothing. A line that cannot be packed exits 2.\n"},
    {"unpack", "FILE.ZEP [-o SOURCE]", "template file to readable source",
     "Writes a source (UTF-8) that packs back to the template byte for byte.\n"},
    {"check", "[--explain] FILE|DIR...", "report what will not work as it looks",
     "Reads each template file or source (told apart by content) as willasm reads\n"
     "it and prints every finding: SOURCE:LINE: message for a source,\n"
     "FILE: record N, block M: message for a template file. --explain also prints\n"
     "what each block does. WillData.ZEP and DOCPAR.ZEP (in any letter case) are\n"
     "checked as case files (FILE:LINE: message), a folder as a case folder: its\n"
     "case files and templates. Exit 0 clean, 1 findings, 2 unreadable or\n"
     "unpackable.\n"},
    {"render",
     "[TEMPLATE] [--case DIR] [--target textfile|printer|screen|pdf] [--document NAME] "
     "[--trace] [--now \"MM-DD-YYYY HH:MM:SS\"] [-o FILE]",
     "the template against a case, as willasm lays it out",
     "Renders one template file or source with the case in DIR (default .: its\n"
     "WillData.ZEP and DOCPAR.ZEP) through willasm's own pipeline to standard output,\n"
     "as its document's part of the case's run: the documents the run makes before\n"
     "it are assembled first, silently, from the templates beside TEMPLATE (a\n"
     "document with none there is left out), so that the answers they carry on are\n"
     "as in the run. textfile (the default) gives the bytes this document adds to\n"
     "Will.TXT, printer its printer stream, screen the screen document's lines.\n"
     "Without TEMPLATE the whole run of DIR with DIR's templates, through the case's\n"
     "own target unless --target: the bytes of willasm's Will.TXT, printer stream or\n"
     "screen document. --target pdf -o FILE renders the printer stream through the\n"
     "PDF port into FILE; -o FILE alone writes the output to FILE. --now fixes the\n"
     "date and time of the closing lines.\n"
     "NAME (INSTR, WILL, AFF1, AFF2, AFF0) defaults to the template's file name.\n"
     "--trace writes each block repetition and in-line condition of TEMPLATE to\n"
     "standard error.\n"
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

// Writes bytes to out, or to the file output when one is named.
int writeResult(const std::string& output, const std::string& bytes, std::ostream& out,
                std::ostream& err) {
  if (output.empty()) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return out ? kExitClean : kExitUnreadable;
  }
  return writeOutput(output, bytes, err) ? kExitClean : kExitUnreadable;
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
  std::optional<std::string> bytes = readInput(a->input, err);
  if (!bytes) return kExitUnreadable;
  if (std::optional<std::string> why = notATemplate(*bytes)) {
    err << a->input << ": not a template file: " << *why << "\n";
    return kExitUnreadable;
  }
  return writeResult(a->output, unpack(*bytes), out, err);
}

// The folder a path lies in, "." for a bare name.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The templates of a case folder, by the names willasm opens them by (any
// letter case), that are there.
std::vector<std::string> templatesIn(const std::string& folder) {
  platform::FileSystem inFolder(folder);
  std::vector<std::string> found;
  for (std::string_view name : kTemplateFiles)
    if (std::optional<std::string> file = inFolder.resolve(std::string(name)))
      found.push_back(inFolder.path(*file));
  return found;
}

// The answers the templates beside a case file test against "Y" or "N";
// templates that cannot be read count for nothing here.
std::set<int> yesNoAnswersOf(const std::vector<std::string>& templates) {
  std::set<int> answers;
  for (const std::string& t : templates) {
    std::ostringstream ignored;
    if (std::optional<TemplateInput> in = loadTemplate(t, false, ignored)) {
      std::set<int> more = yesNoTestedAnswers(in->bytes);
      answers.insert(more.begin(), more.end());
    }
  }
  return answers;
}

// Checks one case file; false when it cannot be read.
bool checkCaseFile(const std::string& name, CaseFile kind, const std::set<int>& yesNo,
                   std::ostream& out, std::ostream& err, bool& found) {
  std::optional<std::string> bytes = readInput(name, err);
  if (!bytes) return false;
  std::vector<CaseFinding> findings = kind == CaseFile::CaseData
                                          ? checkCaseDataFile(*bytes, yesNo)
                                          : checkDocParamFile(*bytes);
  for (const CaseFinding& f : findings) out << name << ":" << f.line << ": " << f.message << "\n";
  if (!findings.empty()) found = true;
  return true;
}

// Checks one template file or source; false when it cannot be read.
bool checkTemplateFile(const std::string& name, bool explain, std::ostream& out,
                       std::ostream& err, bool& found) {
  std::optional<TemplateInput> in = loadTemplate(name, false, err);
  if (!in) return false;
  if (explain) {
    out << name << ":\n";
    std::function<long(long)> lineOf;
    if (in->fromSource) lineOf = [&in](long record) { return in->lineOf(record); };
    explainTemplate(in->bytes, out, lineOf);
  }
  if (printFindings(*in, out) > 0) found = true;
  return true;
}

// A case folder: both case files and the templates in it.
bool checkFolder(std::string folder, bool explain, std::ostream& out, std::ostream& err,
                 bool& found) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  bool readable = true;
  std::vector<std::string> templates = templatesIn(folder);
  for (const std::string& t : templates)
    readable = checkTemplateFile(t, explain, out, err, found) && readable;
  platform::FileSystem inFolder(folder);
  for (const char* name : {"WillData.ZEP", "DOCPAR.ZEP"}) {
    std::optional<std::string> file = inFolder.resolve(name);
    if (!file) {
      err << "zeptool: " << inFolder.path(name) << ": file not found\n";
      readable = false;
      continue;
    }
    std::string path = inFolder.path(*file);
    readable = checkCaseFile(path, caseFileNamed(path), yesNoAnswersOf(templates), out, err, found) &&
               readable;
  }
  return readable;
}

int checkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool explain = false;
  std::vector<std::string> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--explain") explain = true;
    else if (args[i].size() > 1 && args[i][0] == '-') return badArgument(args[0], args[i], err);
    else names.push_back(args[i]);
  }
  if (names.empty()) return usageError(args[0], err, "no file named");
  bool readable = true, found = false;
  for (const std::string& name : names) {
    bool ok;
    if (toolFiles().isDirectory(name))
      ok = checkFolder(name, explain, out, err, found);
    else if (CaseFile kind = caseFileNamed(name); kind != CaseFile::None)
      ok = checkCaseFile(name, kind, kind == CaseFile::CaseData ? yesNoAnswersOf(templatesIn(folderOf(name))) : std::set<int>{},
                         out, err, found);
    else
      ok = checkTemplateFile(name, explain, out, err, found);
    readable = ok && readable;
  }
  if (!readable) return kExitUnreadable;
  return found ? kExitFindings : kExitClean;
}

std::optional<OutputTarget> targetNamed(const std::string& t) {
  if (t == "textfile") return OutputTarget::TextFile;
  if (t == "printer") return OutputTarget::Printer;
  if (t == "screen") return OutputTarget::Screen;
  return std::nullopt;
}

int renderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  platform::Clock& clock) {
  RenderRequest request;
  std::string input, document;
  bool pdf = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--trace") request.trace = true;
    else if (a == "--case" && hasValue) request.caseDir = args[++i];
    else if (a == "--document" && hasValue) document = args[++i];
    else if (a == "-o" && hasValue) request.outFile = args[++i];
    else if (a == "--now" && hasValue) {
      request.now = parseNow(args[++i]);
      if (!request.now)
        return usageError(args[0], err,
                          "--now " + quoted(args[i]) + " is no date and time; give \"MM-DD-YYYY HH:MM:SS\"");
    } else if (a == "--target" && hasValue) {
      const std::string& t = args[++i];
      pdf = t == "pdf";
      request.target = pdf ? std::optional<OutputTarget>(OutputTarget::Printer) : targetNamed(t);
      if (!request.target)
        return usageError(args[0], err,
                          "unknown target " + quoted(t) +
                              "; the targets are textfile, printer, screen, pdf");
    } else if (input.empty() && a.compare(0, 2, "--") != 0 && a != "-o") input = a;
    else if (!hasValue && (a == "--case" || a == "--document" || a == "--target" || a == "--now" ||
                           a == "-o"))
      return usageError(args[0], err, a + " needs a value after it");
    else return badArgument(args[0], a, err);
  }
  if (pdf) {
    if (request.outFile.empty()) return usageError(args[0], err, "--target pdf needs -o FILE");
    request.pdfFile = request.outFile;
    request.outFile.clear();
  }
  if (input.empty()) {
    if (request.trace) return usageError(args[0], err, "--trace needs a TEMPLATE");
    if (!document.empty()) return usageError(args[0], err, "--document needs a TEMPLATE");
    return renderRun(request, out, err, clock);
  }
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
  std::optional<TemplateSet> earlier = earlierTemplates(input, *d, err);
  if (!earlier) return kExitUnreadable;
  return renderTemplate(*in, std::move(*earlier), request, out, err, clock);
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
  // Whatever goes wrong ends with a message and exit 2, never an abort.
  try {
    if (command == "pack") return packCommand(args, out, err);
    if (command == "unpack") return unpackCommand(args, out, err);
    if (command == "check") return checkCommand(args, out, err);
    if (command == "test") return testCommand(args, out, err, terminal);
    return renderCommand(args, out, err, clock);
  } catch (const std::bad_alloc&) {
    err << "zeptool: out of memory\n";
  } catch (const std::exception& e) {
    err << "zeptool: " << e.what() << "\n";
  }
  return kExitUnreadable;
}

int zeptoolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::ostream* terminal) {
  platform::SystemClock clock;
  return zeptoolMain(args, out, err, clock, terminal);
}

}  // namespace willasm::zeptool
