/*
 * Turns the arguments of a command line into output and an exit status. The first argument picks a
 * row of the command table, and one shared parser sorts the rest into operands and options by that
 * row and the option table, so a command sees only options it takes. The command then checks what
 * the parser cannot, loads its input, hands the work to the checker, renderer, case runner or
 * language server, and returns the exit status. Helpers that fail write their message to the error
 * stream first and return an empty optional or false, so callers only pass the failure on.
 * Exceptions derived from std::exception end in one place, at the dispatch.
 */
#include "zeptool/cli.h"

#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>

#include "platform/diagnostic_lines.h"
#include "platform/error.h"
#include "platform/files/files.h"
#include "platform/files/read_some.h"
#include "platform/terminal/is_terminal.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/process/clock.h"
#include "engine/documents.h"
#include "zeptool/case_check.h"
#include "zeptool/checker.h"
#include "zeptool/render.h"
#include "zeptool/case_run.h"
#include "zeptool/lsp_server.h"
#include "zeptool/source_format.h"
#include "zeptool/template_input.h"
#include "zeptool/tool_files.h"
#include "zeptool/approvals.h"

namespace willasm::zeptool {

namespace {

// The operand count is compared with "less than", and no vector grows to this size, so a row that
// leaves its limit out accepts as many operands as are given.
constexpr std::size_t kAnyNumber = std::numeric_limits<std::size_t>::max();

// A row serves the lookup, the usage texts and the parser's operand limit. Too few operands are
// not caught through it; each command checks its own minimum.
struct Command {
  const char* name;
  const char* usage;    // the arguments
  const char* summary;  // one line
  const char* help;     // the rest of its --help
  std::size_t operands = kAnyNumber;  // the most arguments that are no option
};

// The order here is the order in which usage and help list the commands. The usage strings are
// only shown: which options are accepted is decided by kOptions, so a new option goes into both
// tables. A new command also needs its own branch in zeptoolMain, because a name without one ends
// up in renderCommand.
constexpr Command kCommands[] = {
    {"pack", "SOURCE [-o FILE.ZEP] [--strict]", "readable source to template file",
     "Packs a readable source (UTF-8 text, each character written as its byte of\n"
     "the PC character set) into a template file (standard output without -o).\n"
     "What check finds is written to standard error as SOURCE:LINE: message; the\n"
     "template is still written (exit 0) unless --strict is given, which makes any\n"
     "finding exit 1 and write nothing. A line that cannot be packed exits 2.\n",
     1},
    {"unpack", "FILE.ZEP [-o SOURCE]", "template file to readable source",
     "Writes a source (UTF-8) that packs back to the template byte for byte.\n", 1},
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
     "[--trace] [--now \"MM-DD-YYYY HH:MM:SS\"] [--templates DIR] [-o FILE]",
     "the template against a case, as willasm lays it out",
     "Renders one template file or source with the case in DIR (default .: its\n"
     "WillData.ZEP and DOCPAR.ZEP) through willasm's own pipeline to standard output,\n"
     "as its document's part of the case's run: the documents the run makes before\n"
     "it are assembled first, silently, from the templates beside TEMPLATE (a\n"
     "document with none there is left out), so that the answers they carry on are\n"
     "as in the run. textfile (the default) gives the bytes this document adds to\n"
     "Will.TXT, printer its printer stream, screen the screen document's lines.\n"
     "Without TEMPLATE the whole run of DIR with DIR's templates (or those of\n"
     "--templates DIR, for a case folder without templates), through the case's\n"
     "own target unless --target: the bytes of willasm's Will.TXT, printer stream or\n"
     "screen document. --target pdf -o FILE renders the printer stream through the\n"
     "PDF port into FILE; -o FILE alone writes the output to FILE. --now fixes the\n"
     "date and time of the closing lines.\n"
     "NAME (INSTR, WILL, AFF1, AFF2, AFF0) defaults to the template's file name.\n"
     "--trace writes each block repetition and in-line condition of TEMPLATE to\n"
     "standard error.\n"
     "A case error is one line naming the file and cause; the exit status is its\n"
     "error number, as willasm's.\n",
     1},
    {"test",
     "TEMPLATES CASE... [--target textfile|printer|screen] [--now \"MM-DD-YYYY HH:MM:SS\"] "
     "[--quiet] [--coverage] [--coverage-json FILE] [--lcov FILE] [--fail-under PERCENT] "
     "[--junit FILE] [--approve [CASE...]] [--jobs N]",
     "every case against its approved output, with clause coverage",
     "Runs each case (a folder with WillData.ZEP and DOCPAR.ZEP, or a folder of such\n"
     "folders) as willasm would with the templates of the folder TEMPLATES, on the\n"
     "case's own target or --target, at --now (default 01-01-2000 00:00:00), and\n"
     "compares the output with the one approved in the case's approved/ folder\n"
     "(Will.TXT, printer.prn, screen.txt, or error.txt for a run that ends with an\n"
     "error). One line per case: same, changed (with a diff naming the template\n"
     "lines behind each line), new (with its output) or error N; cases changed the\n"
     "same way show the diff once; then a summary (--quiet: no line for a case that\n"
     "is the same). Each result not as approved is left as NAME.received beside the\n"
     "approved file, for zeptool review. --approve writes the new outputs as\n"
     "approved, for all cases or the cases named after it.\n"
     "--coverage lists every block and in-line condition with how often it was\n"
     "output, held and failed, then what no case reached; --coverage-json FILE\n"
     "writes the same as JSON, --lcov FILE in the LCOV format (genhtml reads it).\n"
     "--fail-under PERCENT exits 1 when the cases reach less than PERCENT of the\n"
     "outcomes (every block output, every conditional block left out, every\n"
     "in-line condition held and failed). --junit FILE writes one JUnit testcase\n"
     "per case. --jobs N runs N cases at once (default: one per processor\n"
     "zeptool may run on). Exit 0 all the same, 1 otherwise, 2 for a usage error\n"
     "or unreadable input.\n"},
    {"review",
     "TEMPLATES CASE... [--target textfile|printer|screen] [--now \"MM-DD-YYYY HH:MM:SS\"] "
     "[--jobs N]",
     "each changed case's diff, to accept or reject",
     "Runs the cases as test does and shows each one that is not the same as\n"
     "approved with its diff, then asks: a accepts it (its result is approved, as\n"
     "--approve writes it), r rejects it (its received file goes; the approved\n"
     "result stays), s skips it, q (or Ctrl-C) ends the review. On a terminal each\n"
     "answer is one key press; from other input, the first character of a line.\n"
     "Exit 0 when every case shown was accepted, 1 otherwise, 2 for a usage error,\n"
     "unreadable input or a file that could not be written.\n"},
    {"lsp", "[--case DIR]", "a language server for template sources, for editors",
     "Speaks the language server protocol (JSON-RPC) on standard input and output,\n"
     "for an editor that starts it for *.zsrc buffers: each buffer is checked as\n"
     "pack and check would check the file, as the author types; the findings come\n"
     "with quick fixes where check names a sure one. Hover tells what an answer\n"
     "reference, in-line code or control record does, and completion offers the\n"
     "answer numbers after @#, the in-line codes after %% and the control record\n"
     "forms after ##. --case DIR (or caseDir in the client's settings) shows the\n"
     "answers of the case in DIR. Exit 0 after the client's shutdown and exit.\n",
     0},
};

// The literals are joined at compile time, so WILLASM_VERSION has to expand to a string literal.
constexpr const char* kVersion = "zeptool " WILLASM_VERSION "\n";

// Both prefixes are seven characters wide, so the lines after the first align under it.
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

// The match is exact, letter case included. The pointer leads into the constant table and stays
// valid for the whole run. The command functions dereference the result for args[0] unchecked,
// which holds because zeptoolMain has already found that name.
const Command* findCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// Usage errors: what was not understood, and the command's usage line, on
// standard error.
int usageError(const std::string& command, std::ostream& err, const std::string& what = "") {
  // For a name outside the table there is no single line to show, so the usage of all commands is
  // printed instead.
  const Command* c = findCommand(command);
  if (!what.empty()) err << "zeptool " << command << ": " << what << "\n";
  err << (c ? usageLine(*c, true) : usage());
  // Returning the status lets a command write "return usageError(...)"; helpers that return an
  // optional drop it and return nullopt, which their callers turn into the same status.
  return kExitUnreadable;
}

// The usage error for an argument not understood.
int badArgument(const std::string& command, const std::string& arg, std::ostream& err) {
  // The same test as in parseArguments, so the message calls an argument an option exactly when
  // the parser took it for one. A lone "-" is an ordinary argument.
  bool option = arg.size() > 1 && arg[0] == '-';
  return usageError(command, err,
                    (option ? "unknown option " : "unexpected argument ") + quoted(arg));
}

// What follows an option on the command line.
enum class Takes {
  Nothing,
  Value,  // the next argument, whatever it is
  Names,  // the arguments up to the next option
};

// Every option of every command, once.
struct Option {
  const char* name;
  Takes takes;
  const char* commands;  // the commands that take it, separated by blanks
  const char* value = "a value";  // what a missing value is called
};

// The strings in the commands column must spell the names as kCommands does. The last column
// completes the message for a missing value, as in "--jobs needs a number after it".
constexpr Option kOptions[] = {
    {"-o", Takes::Value, "pack unpack render", "a file name"},
    {"--strict", Takes::Nothing, "pack"},
    {"--explain", Takes::Nothing, "check"},
    {"--case", Takes::Value, "render lsp"},
    {"--document", Takes::Value, "render"},
    {"--trace", Takes::Nothing, "render"},
    {"--templates", Takes::Value, "render", "a folder"},
    {"--target", Takes::Value, "render test review"},
    {"--now", Takes::Value, "render test review"},
    {"--quiet", Takes::Nothing, "test"},
    {"--coverage", Takes::Nothing, "test"},
    {"--coverage-json", Takes::Value, "test"},
    {"--lcov", Takes::Value, "test"},
    {"--fail-under", Takes::Value, "test"},
    {"--junit", Takes::Value, "test"},
    {"--approve", Takes::Names, "test"},
    {"--jobs", Takes::Value, "test review", "a number"},
};

const Option* optionOf(const std::string& command, const std::string& arg) {
  // Blanks are put around both the list and the name so that only whole words match: " test " is
  // found in " render test review ", while a part of a name is not. An option that belongs to
  // other commands only is not found, so "pack --trace" is reported as an unknown option.
  for (const Option& o : kOptions)
    if (arg == o.name &&
        (" " + std::string(o.commands) + " ").find(" " + command + " ") != std::string::npos)
      return &o;
  return nullptr;
}

// What the command line gave a command: the arguments that are no option,
// in order, and each option given, with its value (the last, for an
// option given twice) or the names after it.
struct Arguments {
  std::vector<std::string> operands;
  // Holds a key for each option given, with an empty string for those that take no value; the
  // presence of the key is what has() asks for.
  std::map<std::string, std::string> values;
  // Filled only for options of kind Takes::Names, which have a key in values as well.
  std::map<std::string, std::vector<std::string>> names;

  bool has(const std::string& option) const { return values.count(option) > 0; }
  // An option not given and one given an empty value both yield an empty string. Callers that must
  // tell them apart ask has() first.
  std::string value(const std::string& option) const {
    auto it = values.find(option);
    return it == values.end() ? std::string() : it->second;
  }
};

// The arguments of command c, or nullopt after the usage error. An
// argument of two characters or more that begins with "-" is an option.
std::optional<Arguments> parseArguments(const Command& c, const std::vector<std::string>& args,
                                        std::ostream& err) {
  Arguments a;
  std::vector<std::string>* names = nullptr;  // where names go, after an option that takes them
  // Starts at 1 because args[0] is the command's own name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!(arg.size() > 1 && arg[0] == '-')) {
      // After an option that takes names, plain arguments go to its list and no longer count as
      // operands. "test T A B --approve B" gives the operands T, A, B and the name B, but "test
      // --approve T A" leaves no operands at all, and testCommand then says that no templates
      // folder is named.
      if (names) {
        names->push_back(arg);
      } else if (a.operands.size() < c.operands) {
        a.operands.push_back(arg);
      } else {
        badArgument(c.name, arg, err);
        return std::nullopt;
      }
      continue;
    }
    const Option* o = optionOf(c.name, arg);
    if (!o) {
      badArgument(c.name, arg, err);
      return std::nullopt;
    }
    // Any accepted option ends the list of names, so in "--approve A --quiet B" the B is an
    // operand again.
    names = nullptr;
    if (o->takes == Takes::Value) {
      if (i + 1 == args.size()) {
        usageError(c.name, err, arg + " needs " + o->value + " after it");
        return std::nullopt;
      }
      // The next argument is taken even if it begins with "-": "-o --strict" names a file called
      // --strict. The increment keeps the loop from reading the value a second time, and the
      // assignment makes the last of several values count.
      a.values[arg] = args[++i];
      continue;
    }
    // The subscript alone creates the empty entry that makes has() true.
    a.values[arg];
    // The subscript creates the list even when no name follows, which testOptions relies on. The
    // pointer stays good while other options are added, since std::map does not move its elements,
    // and a repeated option appends to the same list.
    if (o->takes == Takes::Names) names = &a.names[arg];
  }
  return a;
}

// The date and time of --now, or nullopt after the usage error.
std::optional<FixedNow> nowOption(const std::string& command, const std::string& value,
                                  std::ostream& err) {
  std::optional<FixedNow> now = parseNow(value);
  if (!now)
    usageError(command, err,
               "--now " + quoted(value) + " is no date and time; give \"MM-DD-YYYY HH:MM:SS\"");
  return now;
}

// The target of --target (pdf, where pdfToo, is the printer stream), or
// nullopt after the usage error.
std::optional<OutputTarget> targetOption(const std::string& command, const std::string& value,
                                         bool pdfToo, std::ostream& err) {
  if (value == "textfile") return OutputTarget::TextFile;
  // Both words give the same target; renderRequest looks at the word once more to send the stream
  // into a PDF file.
  if (value == "printer" || (pdfToo && value == "pdf")) return OutputTarget::Printer;
  if (value == "screen") return OutputTarget::Screen;
  usageError(command, err,
             "unknown target " + quoted(value) + "; the targets are textfile, printer, screen" +
                 (pdfToo ? ", pdf" : ""));
  return std::nullopt;
}

// Writes bytes to out, or to the file output when one is named.
int writeResult(const std::string& output, const std::string& bytes, std::ostream& out,
                std::ostream& err) {
  // An empty name stands for standard output, so a missing -o and an empty value after it mean the
  // same.
  if (output.empty()) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail only when they are flushed, so the flush has to come before the
    // stream's state is tested, or a full disk could still give exit 0.
    out.flush();
    return out ? kExitClean : kExitUnreadable;
  }
  return writeOutput(output, bytes, err) ? kExitClean : kExitUnreadable;
}

// The arguments "INPUT [-o OUTPUT]" of pack and unpack.
struct ConvertArgs {
  std::string input, output;
  // Stays false for unpack, because kOptions offers --strict to pack alone.
  bool strict = false;
};

// The arguments, or nullopt after the usage error.
std::optional<ConvertArgs> convertArgs(const std::vector<std::string>& args, std::ostream& err) {
  std::optional<Arguments> parsed = parseArguments(*findCommand(args[0]), args, err);
  if (!parsed) return std::nullopt;
  // The parser has already refused a second operand through the limit of 1 in kCommands, so only a
  // missing one is left to catch.
  if (parsed->operands.empty()) {
    usageError(args[0], err, "no input file named");
    return std::nullopt;
  }
  return ConvertArgs{parsed->operands[0], parsed->value("-o"), parsed->has("--strict")};
}

// Writes what check finds, one finding a line; returns how many.
std::size_t printFindings(const TemplateInput& in, std::ostream& out) {
  std::vector<Finding> findings = checkTemplate(in);
  // Place and message are converted together, and the line end is added afterwards so that it
  // stays a real one.
  for (const Finding& f : findings)
    out << platform::visibleControls(in.place(f.record, f.block) + ": " + f.message) << "\n";
  return findings.size();
}

int packCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<ConvertArgs> a = convertArgs(args, err);
  if (!a) return kExitUnreadable;
  std::optional<TemplateInput> in = loadTemplate(a->input, true, err);
  if (!in) return kExitUnreadable;
  // Findings go to the error stream because standard output may be carrying the packed bytes.
  std::size_t findings = printFindings(*in, err);
  // This must come before writeResult: with --strict an output file that is already there keeps
  // its content when there are findings.
  if (a->strict && findings > 0) {
    err << a->input << ": " << findings << (findings == 1 ? " finding" : " findings")
        << "; nothing written (--strict)\n";
    return kExitFindings;
  }
  return writeResult(a->output, in->bytes, out, err);
}

int unpackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<ConvertArgs> a = convertArgs(args, err);
  if (!a) return kExitUnreadable;
  std::optional<std::string> bytes = readInput(a->input, err);
  if (!bytes) return kExitUnreadable;
  // The optional holds the reason why the bytes are no template, so a value here means refusal.
  // The test comes before unpack, which is thus called only on bytes that passed it.
  if (std::optional<std::string> why = notATemplate(*bytes)) {
    err << a->input << ": not a template file: " << *why << "\n";
    return kExitUnreadable;
  }
  return writeResult(a->output, unpack(*bytes), out, err);
}

// The folder a path lies in, "." for a bare name.
std::string folderOf(const std::string& path) {
  // "cases/a/WILL.ZEP" gives "cases/a" and "WILL.ZEP" gives ".". A slash at position 0 is a case
  // of its own, since cutting there would leave an empty string instead of the root folder.
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The templates of a case folder, by the names willasm opens them by (any
// letter case), that are there.
std::vector<std::string> templatesIn(const std::string& folder) {
  // The result follows the order of kTemplateFiles and holds paths that include the folder. A
  // template that is not there is left out without a message.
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
    // The messages of loadTemplate are collected here and dropped. checkFolder has reported an
    // unreadable template before it gets here, and for a case file named alone the templates only
    // help and were not asked about.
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
  // The flag found is only ever set to true, so a caller can pass the same one for many files. Any
  // kind other than CaseData is checked as document parameters, so None must be sorted out
  // beforehand, as checkCommand does.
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
    // Left empty for a template file, which makes explainTemplate name records instead of source
    // lines.
    std::function<long(long)> lineOf;
    // The lambda holds a reference to the local input, so it must not outlive this call; it is
    // used only by explainTemplate just below.
    if (in->fromSource) lineOf = [&in](long record) { return in->lineOf(record); };
    explainTemplate(in->bytes, out, lineOf);
  }
  // Here the findings are the result asked for and go to standard output, unlike in packCommand.
  if (printFindings(*in, out) > 0) found = true;
  return true;
}

// A case folder: both case files and the templates in it.
bool checkFolder(std::string folder, bool explain, std::ostream& out, std::ostream& err,
                 bool& found) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  bool readable = true;
  std::vector<std::string> templates = templatesIn(folder);
  // The call stands to the left of &&, so that a template is still checked after an earlier one
  // could not be read. With the operands swapped, the first failure would skip the rest.
  for (const std::string& t : templates)
    readable = checkTemplateFile(t, explain, out, err, found) && readable;
  platform::FileSystem inFolder(folder);
  // Both case files are required: a missing one makes the folder unreadable, whereas templatesIn
  // passes over missing templates. The loop goes on, so that one run reports both.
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
  std::optional<Arguments> a = parseArguments(*findCommand(args[0]), args, err);
  if (!a) return kExitUnreadable;
  if (a->operands.empty()) return usageError(args[0], err, "no file named");
  bool explain = a->has("--explain");
  bool readable = true, found = false;
  // Each operand is checked even after one fails; the two flags gather the outcome of them all.
  for (const std::string& name : a->operands) {
    bool ok;
    // A folder is recognised before names are looked at, so a folder that bears a case file's name
    // is still checked as a folder.
    if (toolFiles().isDirectory(name))
      ok = checkFolder(name, explain, out, err, found);
    else if (CaseFile kind = caseFileNamed(name); kind != CaseFile::None)
      ok = checkCaseFile(name, kind, kind == CaseFile::CaseData ? yesNoAnswersOf(templatesIn(folderOf(name))) : std::set<int>{},
                         out, err, found);
    else
      ok = checkTemplateFile(name, explain, out, err, found);
    readable = ok && readable;
  }
  // An unreadable input outranks findings: if one file has findings and another cannot be read,
  // the status is that of the unreadable one, though the findings have been printed.
  if (!readable) return kExitUnreadable;
  return found ? kExitFindings : kExitClean;
}

// The request of render's options, or nullopt after the usage error.
std::optional<RenderRequest> renderRequest(const std::string& command, const Arguments& a,
                                           std::ostream& err) {
  RenderRequest request;
  request.trace = a.has("--trace");
  // Assigned only when given, so that the default in RenderRequest stands otherwise. The folder
  // and file names below need no such test, as empty means not given.
  if (a.has("--case")) request.caseDir = a.value("--case");
  request.templatesDir = a.value("--templates");
  request.outFile = a.value("-o");
  // Assigns and tests in one step: an empty result means the value was refused, and nowOption has
  // already written the message.
  if (a.has("--now") && !(request.now = nowOption(command, a.value("--now"), err)))
    return std::nullopt;
  if (a.has("--target") &&
      !(request.target = targetOption(command, a.value("--target"), true, err)))
    return std::nullopt;
  // The target is already Printer at this point. The name moves from outFile to pdfFile, so
  // "--target pdf -o w.pdf" leaves pdfFile as w.pdf and outFile empty, and the file is not also
  // named as the place for the raw stream.
  if (a.value("--target") == "pdf") {
    if (request.outFile.empty()) {
      usageError(command, err, "--target pdf needs -o FILE");
      return std::nullopt;
    }
    request.pdfFile = request.outFile;
    request.outFile.clear();
  }
  return request;
}

int renderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  platform::Clock& clock, bool outOnTerminal) {
  std::optional<Arguments> a = parseArguments(*findCommand(args[0]), args, err);
  if (!a) return kExitUnreadable;
  std::optional<RenderRequest> request = renderRequest(args[0], *a, err);
  if (!request) return kExitUnreadable;
  request->outOnTerminal = outOnTerminal;
  std::string document = a->value("--document");
  // Without a template the whole run is rendered. Options that concern one template are refused
  // rather than ignored, as --templates is further down in the opposite case.
  if (a->operands.empty()) {
    if (request->trace) return usageError(args[0], err, "--trace needs a TEMPLATE");
    if (!document.empty()) return usageError(args[0], err, "--document needs a TEMPLATE");
    return renderRun(*request, out, err, clock);
  }
  const std::string& input = a->operands[0];
  // --document goes before the file name. An empty value counts as not given, and the name of the
  // input decides.
  std::optional<int16> d = documentNamed(document.empty() ? input : document);
  if (!d) {
    err << "zeptool: " << (document.empty() ? input + ": the file name names no document"
                                            : "unknown document " + document)
        << "; give --document INSTR, WILL, AFF1, AFF2 or AFF0\n";
    return kExitUnreadable;
  }
  if (!request->templatesDir.empty())
    return usageError(args[0], err, "--templates is for a whole run, without TEMPLATE");
  request->document = *d;
  std::optional<TemplateInput> in = loadTemplate(input, false, err);
  if (!in) return kExitUnreadable;
  // The document number tells which documents come before this one; their templates are looked for
  // beside the input.
  std::optional<TemplateSet> earlier = earlierTemplates(input, *d, err);
  if (!earlier) return kExitUnreadable;
  return renderTemplate(*in, std::move(*earlier), *request, out, err, clock);
}

// "100", "87.5": a share from 0 to 100; nullopt for anything else.
std::optional<double> percentNamed(const std::string& text) {
  // Only digits and a single dot get through, which shuts out signs, exponents and words such as
  // "nan" that std::stod would accept. "1.2.3" fails because its first and last dots differ, and a
  // lone "." because std::stod would throw on it. ".5" and "5." pass.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
      text.find('.') != text.rfind('.') || text == ".")
    return std::nullopt;
  double v = std::stod(text);
  // No sign can get this far, so the lower bound needs no test.
  if (v > 100) return std::nullopt;
  return v;
}

// The most cases run at once that --jobs takes.
constexpr int kMaxJobs = 1024;

// The options of test, or nullopt after the usage error.
std::optional<ApprovalOptions> testOptions(const std::string& command, const Arguments& a,
                                           std::ostream& err) {
  // Also serves review. The options that kOptions gives to test alone cannot be present then, and
  // their fields get false or empty values.
  ApprovalOptions options;
  options.approve = a.has("--approve");
  // at() finds the key, because parseArguments creates the list together with the option, empty
  // when no case is named.
  if (options.approve) options.approveOnly = a.names.at("--approve");
  options.quiet = a.has("--quiet");
  options.coverage = a.has("--coverage");
  options.coverageJson = a.value("--coverage-json");
  options.coverageLcov = a.value("--lcov");
  options.junit = a.value("--junit");
  if (a.has("--fail-under") && !(options.failUnder = percentNamed(a.value("--fail-under")))) {
    usageError(command, err,
               "--fail-under " + quoted(a.value("--fail-under")) + " is no percentage from 0 to 100");
    return std::nullopt;
  }
  if (a.has("--jobs")) {
    const std::string jobs = a.value("--jobs");
    // The length is tested before the conversion, so std::stoi never sees a number too large for
    // an int. "0008" is taken as 8, while "00008" is refused for its five characters.
    if (jobs.empty() || jobs.size() > 4 || jobs.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(jobs) < 1 || std::stoi(jobs) > kMaxJobs) {
      usageError(command, err,
                 "--jobs " + quoted(jobs) + " is no number of cases at once from 1 to " +
                     std::to_string(kMaxJobs));
      return std::nullopt;
    }
    options.jobs = static_cast<unsigned>(std::stoi(jobs));
  }
  if (a.has("--target") &&
      !(options.target = targetOption(command, a.value("--target"), false, err)))
    return std::nullopt;
  if (a.has("--now")) {
    std::optional<FixedNow> now = nowOption(command, a.value("--now"), err);
    if (!now) return std::nullopt;
    options.now = *now;
  }
  return options;
}

// review's answers on a terminal: a key each, read with the terminal's
// line editing and echo off (and given back on every way out), shown as
// answered. Ctrl-C quits, Ctrl-D ends the answers.
class TerminalKeys {
 public:
  explicit TerminalKeys(std::ostream& out) : out_(out) { guard_.install(0, -1, nullptr); }
  // One call reads one byte and gives one answer; an empty optional says that there are no more
  // answers.
  std::optional<char> operator()() {
    char key = 0;
    if (platform::readSome(0, &key, 1) == 0 || key == kCtrlD) return std::nullopt;
    // Ctrl-C is read here as an ordinary byte and becomes the answer that ends the review, so the
    // caller needs no case for it.
    if (key == kCtrlC) key = 'q';
    // With echo off the key has to be shown from here. Only printable ASCII is written, so control
    // bytes do not reach the terminal; the line end comes in either case.
    out_ << (key >= ' ' && key < 127 ? std::string(1, key) : std::string()) << "\n" << std::flush;
    return key;
  }

 private:
  static constexpr char kCtrlC = 3, kCtrlD = 4;
  std::ostream& out_;
  platform::TerminalGuard guard_;
};

// test, and review (review; its answers from keys when given): the cases
// against their approved results.
int testCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::ostream* terminal, bool outOnTerminal, bool review = false,
                std::istream* keys = nullptr) {
  std::optional<Arguments> a = parseArguments(*findCommand(args[0]), args, err);
  if (!a) return kExitUnreadable;
  std::optional<ApprovalOptions> options = testOptions(args[0], *a, err);
  if (!options) return kExitUnreadable;
  // Two operands are the least that make sense, the templates folder and one case: "test T A B"
  // gives the folder T and the cases A and B.
  if (a->operands.size() < 2)
    return usageError(args[0], err,
                      a->operands.empty() ? "no templates folder named" : "no case folder named");
  options->templatesDir = a->operands[0];
  options->cases.assign(a->operands.begin() + 1, a->operands.end());
  options->progressBar = terminal;
  options->colour = outOnTerminal;
  std::optional<TemplateSet> templates = loadTemplateSet(
      options->templatesDir, err, [&](const std::string& path) { return loadTemplate(path, false, err); });
  if (!templates) return kExitUnreadable;
  // Given keys go before standard input, whether that is a terminal or not. Only review passes
  // them, so this line needs no look at the review flag.
  if (keys) return runReview(*options, *templates, ReviewLines(*keys), out, err);
  if (review) {
    // On a terminal each answer is one key press.
    if (!platform::isTerminal(0)) return runReview(*options, *templates, ReviewLines(std::cin), out, err);
    // Created only now, after the arguments and templates have been accepted, so that an earlier
    // failure leaves the terminal's settings untouched.
    TerminalKeys terminalKeys(out);
    // std::ref passes on this one object instead of a copy, so a single guard looks after the
    // terminal until the review is over.
    return runReview(*options, *templates, std::ref(terminalKeys), out, err);
  }
  return runCasesAgainstApproved(*options, *templates, out, err);
}

// The server reads standard input as the client's messages arrive.
int lspCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<Arguments> a = parseArguments(*findCommand(args[0]), args, err);
  if (!a) return kExitUnreadable;
  LanguageServerOptions options;
  if (a->has("--case")) options.caseDir = a->value("--case");
  // Reads descriptor 0 directly, since std::istream::read would wait for the full n bytes while
  // the client waits for the answer to a shorter message.
  MessageReader in([](char* buffer, std::size_t n) { return platform::readSome(0, buffer, n); });
  return serveLanguageClient(in, out, err, options);
}

}  // namespace

int zeptoolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                platform::Clock& clock, std::ostream* terminal, bool outOnTerminal,
                std::istream* keys) {
  // With no arguments this is the empty string, which matches no command and leads to the "no
  // command" message below.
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
  // Help is looked for before the options are parsed, so it is given even if the rest of the line
  // is wrong. An argument meant as a value counts too: "pack a -o -h" prints the help.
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
    if (command == "test") return testCommand(args, out, err, terminal, outOnTerminal);
    // The null pointer takes the place of the terminal stream, so a review is given none for a
    // progress bar.
    if (command == "review") return testCommand(args, out, err, nullptr, outOnTerminal, true, keys);
    if (command == "lsp") return lspCommand(args, out, err);
    // Only render can be left here, because findCommand has refused names outside the table and
    // each other row has its branch above.
    return renderCommand(args, out, err, clock, outOnTerminal);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler must come first to be reached.
    // Both handlers fall through to the return at the end.
    err << "zeptool: out of memory\n";
  } catch (const std::exception& e) {
    err << "zeptool: " << e.what() << "\n";
  }
  return kExitUnreadable;
}

int zeptoolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::ostream* terminal, bool outOnTerminal, std::istream* keys) {
  // Lives until the inner call returns. Of the commands only render is handed the clock; test and
  // review take their time from the options.
  platform::SystemClock clock;
  return zeptoolMain(args, out, err, clock, terminal, outOnTerminal, keys);
}

}  // namespace willasm::zeptool
