#include "zeptool/approvals.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <set>
#include <thread>

#include "platform/error.h"
#include "platform/files/files.h"
#include "platform/files/signal_cleanup.h"
#include "platform/process/processors.h"
#include "zeptool/case_check.h"
#include "zeptool/coverage.h"
#include "zeptool/junit_report.h"
#include "zeptool/output_diff.h"
#include "zeptool/tool_files.h"

namespace willasm::zeptool {

namespace fs = std::filesystem;

namespace {

constexpr const char* kApprovedFolder = "approved";
constexpr const char* kErrorFile = "error.txt";

enum class Status { Same, Changed, New, Error };

// What a case's approved/ folder holds for a run.
struct Approved {
  enum Kind { None, Output, Error } kind = None;
  std::string bytes;
  std::string file;  // the path read
};

struct Outcome {
  std::string name;  // the case folder as named
  Status status = Status::Same;
  CaseRun run;
  // Where each line of run.output came from, as the sources file keeps
  // it; empty when not known.
  std::vector<std::string> sources;
  std::string report;  // what follows the case's line: the diff, the errors
  // The report without a terminal's reverse video, for the JUnit file;
  // empty when it is the report itself.
  std::string plainReport;
  // Same, and approving it keeps the sources its approved output lacks.
  bool keepSources = false;
  // What the report's changes are, for telling cases changed the same way;
  // empty for a case that is the same.
  std::string changeKey;
  // What went wrong leaving or removing the received file.
  std::string receivedTrouble;
  // The case could not be judged: its approved output is there but cannot
  // be read, or memory ran short comparing it. Says why.
  std::string unjudged;
};

std::string errorText(const CaseRun& r) {
  return "error " + std::to_string(r.errorNumber) + ": " + r.errorMessage + "\n";
}

// The most an approved output may hold.
constexpr std::size_t kMaxApproved = std::size_t{256} << 20;

// An approved file, or nullopt when there is none. Raises RunError for one
// that is there but cannot be read (a named pipe, a device, too large).
std::optional<std::string> readApproved(const std::string& path) {
  return toolFiles().readIfThere(path, kMaxApproved);
}

std::string approvedPath(const std::string& caseDir, const std::string& file) {
  return (fs::path(caseDir) / kApprovedFolder / file).string();
}

// Beside an approved output, where each of its lines came from when it
// was approved: a first line that ties the file to the output's bytes,
// then a line per output line.
std::string sourcesFile(const std::string& approvedFile) { return approvedFile + ".sources"; }

constexpr std::string_view kSourcesHead = "zeptool line sources of an output with hash ";

std::string bytesHash(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::string sourcesText(const std::string& output, const std::vector<std::string>& sources) {
  std::string text = std::string(kSourcesHead) + bytesHash(output) + "\n";
  for (const std::string& s : sources) {
    // One line each, whatever a file name holds.
    for (char c : s) text += c == '\n' || c == '\r' ? '?' : c;
    text += '\n';
  }
  return text;
}

// The sources kept for an approved output; empty when there are none, or
// they are not those of these bytes (the output was written by hand, or
// the sources file is left from another approval): no source is better
// than a wrong one.
std::vector<std::string> approvedSources(const std::string& approvedFile, const std::string& output) {
  std::optional<std::string> text;
  try {
    text = readApproved(sourcesFile(approvedFile));
  } catch (const RunError&) {
    return {};
  }
  if (!text || text->rfind(std::string(kSourcesHead) + bytesHash(output) + "\n", 0) != 0) return {};
  std::vector<std::string> sources;
  for (std::string_view line : outputLines(std::string_view(*text).substr(text->find('\n') + 1)))
    sources.emplace_back(line);
  if (sources.size() != outputLines(output).size()) return {};
  return sources;
}

// A source as the sources file keeps it: the templates' folder left out,
// so that it reads the same wherever the templates are.
std::string portableSource(std::string source, const std::string& templatesDir) {
  const std::string folder = (fs::path(templatesDir) / "").string();
  for (std::size_t at = source.find(folder); at != std::string::npos; at = source.find(folder, at))
    source.erase(at, folder.size());
  return source;
}

// The approved result a run is held against: the output of its target,
// else an approved error.
Approved approvedFor(const std::string& caseDir, const CaseRun& run) {
  Approved a;
  if (run.target) {
    a.file = approvedPath(caseDir, approvedFileName(*run.target));
    if (std::optional<std::string> bytes = readApproved(a.file)) {
      a.kind = Approved::Output;
      a.bytes = std::move(*bytes);
      return a;
    }
  }
  a.file = approvedPath(caseDir, kErrorFile);
  if (std::optional<std::string> bytes = readApproved(a.file)) {
    a.kind = Approved::Error;
    a.bytes = std::move(*bytes);
  }
  return a;
}

// A case folder holds the case files (in any letter case) or approved
// results. nullopt, after a line on err, for a folder that cannot be
// listed: whether it is a case cannot be told, and a set of cases must not
// lose one without a word.
std::optional<bool> isCaseFolder(const fs::path& dir, std::ostream& err) {
  std::error_code ec;
  // A case file under its usual name is one look, where a listing is many
  // (a set of thousands of cases is told before any of them runs).
  for (const char* usual : {kCaseDataName, kDocParamsName})
    if (fs::exists(fs::symlink_status(dir / usual, ec))) return true;
  ec.clear();
  bool isCase = false;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (caseFileNamed(name) != CaseFile::None ||
        (name == kApprovedFolder && it->is_directory(kind)))
      isCase = true;
  }
  if (ec) {
    err << "zeptool: " << dir.string() << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  return isCase;
}

// The case folders the arguments name, in order: a case folder itself, or
// the case folders one level down, by name.
std::optional<std::vector<std::string>> findCases(const std::vector<std::string>& args,
                                                  std::ostream& err) {
  std::vector<std::string> cases;
  for (const std::string& arg : args) {
    std::error_code ec;
    if (!fs::is_directory(arg, ec)) {
      std::error_code there;
      err << "zeptool: " << arg << ": "
          << (fs::exists(fs::symlink_status(arg, there)) ? "not a case folder" : "no such folder")
          << "\n";
      return std::nullopt;
    }
    std::optional<bool> isCase = isCaseFolder(arg, err);
    if (!isCase) return std::nullopt;
    if (*isCase) {
      cases.push_back(arg);
      continue;
    }
    std::vector<std::string> inside;
    for (fs::directory_iterator it(arg, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      std::error_code kind;
      if (!it->is_directory(kind)) continue;
      std::optional<bool> inner = isCaseFolder(it->path(), err);
      if (!inner) return std::nullopt;
      if (*inner) inside.push_back(it->path().string());
    }
    if (ec) {
      err << "zeptool: " << arg << ": " << ec.message() << "\n";
      return std::nullopt;
    }
    if (inside.empty()) {
      err << "zeptool: " << arg << ": no case in it (a case folder holds WillData.ZEP and "
          << "DOCPAR.ZEP)\n";
      return std::nullopt;
    }
    std::sort(inside.begin(), inside.end());
    cases.insert(cases.end(), inside.begin(), inside.end());
  }
  return cases;
}

bool namesCase(const std::string& name, const std::string& caseDir) {
  auto trimmed = [](std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  std::string n = trimmed(name), c = trimmed(caseDir);
  return n == c || n == fs::path(c).filename().string();
}

// Beyond this many lines on a side a changed case gets no diff.
constexpr std::size_t kMaxDiffLines = std::size_t{1} << 22;

std::size_t lineEndsIn(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The case run once more, to learn where each line came from; its sources
// are kept in o when the output is the same as the first run's.
CaseRun traceLines(const ApprovalOptions& options, const TemplateSet& templates,
                   const CaseRunRequest& request, Outcome& o) {
  CaseRunRequest again = request;
  again.trace = nullptr;
  again.lineSources = true;
  CaseRun traced = runCase(templates, again);
  if (traced.output != o.run.output) return traced;
  for (const std::string& s : traced.lineSources)
    o.sources.push_back(portableSource(s, options.templatesDir));
  return traced;
}

// A run that ended with an error: the same as approved, or what was
// approved instead.
void judgeFailedRun(const Approved& a, Outcome& o) {
  if (a.kind == Approved::Error && a.bytes == errorText(o.run)) return;
  o.status = Status::Error;
  o.report = "  " + o.run.errorMessage;
  if (!o.run.errorPlace.empty()) o.report += "    \xE2\x86\x90 " + o.run.errorPlace;  // U+2190
  o.report += "\n";
  if (a.kind == Approved::Output)
    o.report += "  approved: an output (" + a.file + ")\n";
  else if (a.kind == Approved::Error)
    o.report += "  approved: " + a.bytes.substr(0, a.bytes.find('\n')) + "\n";
}

// An output other than the approved one: the diff, with the template lines
// behind each line.
void reportChange(const ApprovalOptions& options, const TemplateSet& templates,
                  const CaseRunRequest& request, const Approved& a, Outcome& o) {
  o.status = Status::Changed;
  // An output of millions of lines (an approved file of nothing but line
  // ends, say) is not compared line by line: the table of the comparison
  // would take gigabytes. Where the first difference is says enough.
  const std::size_t oldCount = lineEndsIn(a.bytes), newCount = lineEndsIn(o.run.output);
  if (std::max(oldCount, newCount) > kMaxDiffLines) {
    auto first = std::mismatch(a.bytes.begin(), a.bytes.end(), o.run.output.begin(),
                               o.run.output.end()).first;
    o.report = "  " + std::to_string(oldCount) + " lines approved, " + std::to_string(newCount) +
               " now: too many to compare line by line; the first difference is in line " +
               std::to_string(1 + std::count(a.bytes.begin(), first, '\n')) + "\n";
    return;
  }
  CaseRun traced = traceLines(options, templates, request, o);
  DiffInput diff;
  diff.oldLabel = a.file;
  diff.newLabel = request.caseDir + " with " + options.templatesDir;
  diff.oldLines = outputLines(a.bytes);
  diff.newLines = outputLines(o.run.output);
  if (traced.output == o.run.output) {
    diff.newSources = traced.lineSources;
    diff.blocks = traced.blockDecisions;
  }
  diff.oldSources = approvedSources(a.file, a.bytes);
  diff.colour = options.colour;
  o.report = unifiedDiff(diff);
  if (diff.colour && !options.junit.empty()) {
    diff.colour = false;
    o.plainReport = unifiedDiff(diff);
  }
  // The same lines in other bytes: a line end differs.
  if (o.report.empty()) o.report = lineEndDifference(a.bytes, o.run.output);
}

// A case with nothing approved: its whole output, as lines come, with
// their sources.
void reportNew(const ApprovalOptions& options, const TemplateSet& templates,
               const CaseRunRequest& request, Outcome& o) {
  o.status = Status::New;
  CaseRun traced = traceLines(options, templates, request, o);
  DiffInput diff;
  diff.oldLabel = "nothing approved";
  diff.newLabel = request.caseDir + " with " + options.templatesDir;
  diff.newLines = outputLines(o.run.output);
  if (traced.output == o.run.output) diff.newSources = traced.lineSources;
  o.report = unifiedDiff(diff);
}

// Runs one case and holds it against its approved result.
Outcome check(const ApprovalOptions& options, const TemplateSet& templates,
              const std::string& caseDir, CaseTrace* counter) {
  Outcome o;
  o.name = caseDir;
  CaseRunRequest request;
  request.caseDir = caseDir;
  request.target = options.target;
  request.now = options.now;
  request.trace = counter;
  o.run = runCase(templates, request);
  Approved a;
  try {
    a = approvedFor(caseDir, o.run);
  } catch (const RunError& e) {
    o.status = Status::Changed;
    o.unjudged = "the approved output cannot be read";
    o.report = std::string("  the approved output cannot be read: ") + e.what() + "\n";
    return o;
  }
  if (o.run.failed) {
    judgeFailedRun(a, o);
  } else if (a.kind == Approved::None) {
    reportNew(options, templates, request, o);
  } else if (a.kind == Approved::Error) {
    o.status = Status::Changed;
    o.report = "  approved: " + a.bytes.substr(0, a.bytes.find('\n')) + "; now an output\n";
  } else if (a.bytes != o.run.output) {
    reportChange(options, templates, request, a, o);
  } else if (options.approve && approvedSources(a.file, a.bytes).empty()) {
    traceLines(options, templates, request, o);
    o.keepSources = !o.sources.empty();
  }
  return o;
}

// What a report's changes are: a diff's removed, added and note lines (not
// its labels, hunk heads and context, which name the case and where its
// lines stand), or a report of another kind as it is.
std::string changeKeyOf(const Outcome& o) {
  if (o.status == Status::Same) return "";
  std::string key = std::to_string(static_cast<int>(o.status)) + " " +
                    std::to_string(o.run.errorNumber) + "\n";
  if (o.report.rfind("--- ", 0) != 0) return key + o.report;
  std::size_t at = o.report.find('\n', o.report.find('\n') + 1) + 1;  // past ---, +++
  while (at < o.report.size()) {
    std::size_t end = o.report.find('\n', at);
    end = end == std::string::npos ? o.report.size() : end + 1;
    char c = o.report[at];
    if (c == '-' || c == '+' || c == '\\') key.append(o.report, at, end - at);
    at = end;
  }
  return key;
}

const char* statusWord(Status s) {
  switch (s) {
    case Status::Same: return "same";
    case Status::Changed: return "changed";
    case Status::New: return "new";
    case Status::Error: return "error";
  }
  return "";
}

std::string caseLine(const Outcome& o) {
  std::string line = o.name + ": " + statusWord(o.status);
  if (o.status == Status::Error) line += " " + std::to_string(o.run.errorNumber);
  return line + "\n" + o.report;
}

// The case's approved folder, made where missing; false after a line on
// err when it cannot be (someone else's link on its way, say).
bool makeApprovedFolder(const std::string& caseDir, std::ostream& err) {
  try {
    toolFiles().makeFolder((fs::path(caseDir) / kApprovedFolder).string());
    return true;
  } catch (const RunError& e) {
    err << "zeptool: " << e.what() << "\n";
    return false;
  }
}

// Removes an approved file where there is one; false after a line on err
// when it cannot be.
bool removeApproved(const std::string& path, std::ostream& err) {
  try {
    toolFiles().remove(path);
    return true;
  } catch (const RunError& e) {
    err << "zeptool: " << e.what() << "\n";
    return false;
  }
}

// The received file of an approved one: this run's result, left for a
// review.
std::string receivedFile(const std::string& approvedFile) { return approvedFile + ".received"; }

// The approved file whose received file this run leaves for the case
// (its result is not the same as approved, and not approved now); empty
// for none.
std::string receivedToLeave(const Outcome& o, bool approving) {
  if (approving || !o.unjudged.empty() || o.status == Status::Same) return "";
  return o.run.failed ? kErrorFile : approvedFileName(*o.run.target);
}

// Leaves the case's result as received; says on trouble what went wrong.
std::string writeReceived(const Outcome& o, const std::string& file) {
  std::ostringstream trouble;
  if (!file.empty() && makeApprovedFolder(o.name, trouble))
    writeOutput(receivedFile(approvedPath(o.name, file)),
                o.run.failed ? errorText(o.run) : o.run.output, trouble);
  return trouble.str();
}

// Removes the received files an earlier run left but for the one of file;
// keeps in o what went wrong.
void dropOldReceived(Outcome& o, const std::string& file) {
  std::ostringstream trouble;
  const std::string folder = (fs::path(o.name) / kApprovedFolder).string();
  std::error_code ec;
  if (fs::is_directory(folder, ec)) {
    // Only what the folder holds is removed: one listing, not a look for
    // each name. A folder that cannot be listed has each one removed.
    std::set<std::string> there;
    bool listed = true;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      there.insert(it->path().filename().string());
    if (ec) listed = false;
    auto removeLeft = [&](const std::string& approvedName) {
      std::string received = receivedFile(approvedName);
      if (!listed || there.count(received)) removeApproved(approvedPath(o.name, received), trouble);
    };
    for (OutputTarget t : {OutputTarget::Screen, OutputTarget::Printer, OutputTarget::TextFile})
      if (file != approvedFileName(t)) removeLeft(approvedFileName(t));
    if (file != kErrorFile) removeLeft(kErrorFile);
  }
  o.receivedTrouble = trouble.str();
}

// Whether this run approves the case.
bool chosenToApprove(const ApprovalOptions& options, const std::string& name) {
  return options.approve &&
         (options.approveOnly.empty() ||
          std::any_of(options.approveOnly.begin(), options.approveOnly.end(),
                      [&](const std::string& n) { return namesCase(n, name); }));
}

// Approves a case's result, with the sources of its lines; the approved
// result of the other kind goes.
bool approve(const Outcome& o, std::ostream& out, std::ostream& err) {
  std::string file = o.run.failed ? kErrorFile : approvedFileName(*o.run.target);
  if (!makeApprovedFolder(o.name, err)) return false;
  // The old sources go first: they must not outlive their output.
  const std::string sources = sourcesFile(approvedPath(o.name, file));
  if (!removeApproved(sources, err) ||
      !writeOutput(approvedPath(o.name, file), o.run.failed ? errorText(o.run) : o.run.output,
                   err))
    return false;
  if (o.run.failed && o.run.target) {
    const std::string output = approvedPath(o.name, approvedFileName(*o.run.target));
    if (!removeApproved(output, err) || !removeApproved(sourcesFile(output), err)) return false;
  } else if (!o.run.failed) {
    if (!removeApproved(approvedPath(o.name, kErrorFile), err)) return false;
  }
  out << "approved " << approvedPath(o.name, file) << "\n";
  if (!removeApproved(receivedFile(approvedPath(o.name, file)), err)) return false;
  if (!o.run.failed && !o.sources.empty() &&
      !writeOutput(sources, sourcesText(o.run.output, o.sources), err))
    return false;
  return true;
}

// Writes the sources an approved output that is the same as now lacks.
bool keepSources(const Outcome& o, std::ostream& out, std::ostream& err) {
  const std::string file = approvedPath(o.name, approvedFileName(*o.run.target));
  if (!writeOutput(sourcesFile(file), sourcesText(o.run.output, o.sources), err)) return false;
  out << "approved the line sources of " << file << "\n";
  return true;
}

std::string summary(const std::vector<std::unique_ptr<Outcome>>& outcomes) {
  long counts[4] = {};
  for (const auto& o : outcomes) ++counts[static_cast<int>(o->status)];
  std::string s = std::to_string(outcomes.size()) + (outcomes.size() == 1 ? " case: " : " cases: ") +
                  std::to_string(counts[0]) + " same";
  if (counts[1]) s += ", " + std::to_string(counts[1]) + " changed";
  if (counts[2]) s += ", " + std::to_string(counts[2]) + " new";
  if (counts[3]) s += ", " + std::to_string(counts[3]) + (counts[3] == 1 ? " error" : " errors");
  return s + "\n";
}

// The cases changed the same way: each change shown once, with the first
// case that has it; the later ones say so, and the summary lists them.
class ChangeGroups {
 public:
  // The case's line and its report, or the case changed as one before.
  std::string caseLine(const Outcome& o) {
    if (o.changeKey.empty()) return zeptool::caseLine(o);
    auto [it, added] = first_.emplace(o.changeKey, groups_.size());
    if (added) {
      groups_.push_back({o.name});
      return zeptool::caseLine(o);
    }
    std::vector<std::string>& group = groups_[it->second];
    group.push_back(o.name);
    const std::string line = zeptool::caseLine(o);
    return line.substr(0, line.find('\n') + 1) + "  the same change as " + group.front() + "\n";
  }
  // "the same change in 20 cases: c1, c2, ...", for each change that
  // more than one case has.
  std::string summary() const {
    std::string out;
    for (const std::vector<std::string>& group : groups_) {
      if (group.size() < 2) continue;
      out += "the same change in " + std::to_string(group.size()) + " cases:";
      for (std::size_t i = 0; i < group.size(); ++i) out += (i ? ", " : " ") + group[i];
      out += "\n";
    }
    return out;
  }

 private:
  std::map<std::string, std::size_t> first_;
  std::vector<std::vector<std::string>> groups_;
};

bool countsClauses(const ApprovalOptions& options) {
  return options.coverage || !options.coverageJson.empty() || !options.coverageLcov.empty() ||
         options.failUnder;
}

std::string failUnderText(double percent) {
  std::ostringstream text;
  text << percent;
  return text.str();
}

JunitCase junitCase(const Outcome& o) {
  JunitCase c;
  c.name = o.name;
  c.kind = o.status == Status::Same    ? JunitCase::Passed
           : o.status == Status::Error ? JunitCase::Error
                                       : JunitCase::Failed;
  c.message = statusWord(o.status);
  if (o.status == Status::Error) c.message += " " + std::to_string(o.run.errorNumber);
  c.details = o.plainReport.empty() ? o.report : o.plainReport;
  return c;
}

// Once a case's lines are out and its received file is left, what is
// kept of it to the end is what the approvals and the JUnit file need:
// thousands of cases do not hold their outputs and diffs all the while.
void shedPrinted(const ApprovalOptions& options, Outcome& o) {
  // Swapped with empty ones: assigned an empty string, a string keeps its
  // buffer.
  if (!chosenToApprove(options, o.name)) {
    std::string().swap(o.run.output);
    std::vector<std::string>().swap(o.sources);
  }
  if (options.junit.empty()) {
    std::string().swap(o.report);
    std::string().swap(o.plainReport);
  }
  std::string().swap(o.changeKey);
}

// The progress bar on the terminal: cases done and changed so far.
class ProgressBar {
 public:
  ProgressBar(std::ostream* terminal, std::size_t total) : err_(terminal), total_(total) {}
  void draw(std::size_t done, std::size_t changed) {
    if (!err_) return;
    constexpr std::size_t kCells = 30;
    std::size_t filled = total_ ? done * kCells / total_ : kCells;
    *err_ << "\r[" << std::string(filled, '#') << std::string(kCells - filled, '.') << "] " << done
          << "/" << total_ << " cases, " << changed << " changed" << std::flush;
    drawn_ = true;
  }
  void clear() {
    if (!drawn_) return;
    *err_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }

 private:
  std::ostream* err_;
  std::size_t total_;
  bool drawn_ = false;
};

// The case folders named, with every case --approve names among them; nullopt
// after the line on err.
std::optional<std::vector<std::string>> casesToRun(const ApprovalOptions& options,
                                                   std::ostream& err) {
  std::optional<std::vector<std::string>> cases = findCases(options.cases, err);
  if (!cases) return std::nullopt;
  for (const std::string& name : options.approveOnly) {
    if (std::none_of(cases->begin(), cases->end(),
                     [&](const std::string& c) { return namesCase(name, c); })) {
      err << "zeptool: --approve " << name << ": no such case among those run\n";
      return std::nullopt;
    }
  }
  return cases;
}

// The cases run on all cores at once, each worker counting the clauses of
// its own cases; their lines printed in the order of the cases.
class CaseRuns {
 public:
  CaseRuns(const ApprovalOptions& options, const TemplateSet& templates,
           const std::vector<std::string>& cases, const ClauseMap& map)
      : options_(options), templates_(templates), cases_(cases), map_(map) {
    outcomes.resize(total());
    unsigned jobs = options.jobs ? options.jobs : platform::processorsToRunOn();
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(total(), 1)));
    counts.assign(jobs, ClauseCounts(map));
    ahead_ = std::max<std::size_t>(kAhead, std::size_t{8} * jobs);
  }

  void runAll(std::ostream& out, std::ostream& err) {
    std::vector<std::thread> workers;
    {
      // The workers start with the signals sent to end the program held
      // back, and keep them so: this thread alone takes them, and it holds
      // them back while it makes a file it then notes for the clean-up (one
      // a worker took meanwhile would leave that file behind).
      platform::EndingSignalsHeldBack heldBack;
      for (unsigned w = 0; w < counts.size(); ++w) workers.emplace_back([this, w] { work(w); });
    }
    printInOrder(out, err);
    for (std::thread& t : workers) t.join();
  }

  std::vector<std::unique_ptr<Outcome>> outcomes;
  std::vector<ClauseCounts> counts;  // one per worker
  ChangeGroups groups;

 private:
  std::size_t total() const { return cases_.size(); }

  void work(unsigned worker) {
    ClauseCounter counter(map_, counts[worker]);
    for (std::size_t i = next_++; i < total(); i = next_++) {
      {
        // A worker waits while the printing thread is far behind (writing
        // received files, say): the results held meanwhile stay few.
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return i < printed_ + ahead_; });
      }
      auto o = std::make_unique<Outcome>();
      try {
        *o = check(options_, templates_, cases_[i], countsClauses(options_) ? &counter : nullptr);
      } catch (const std::bad_alloc&) {
        // An approved output of millions of lines, say: the case cannot
        // be judged, the others can.
        o->name = cases_[i];
        o->status = Status::Changed;
        o->unjudged = "out of memory comparing it with its approved output";
        o->report = "  " + o->unjudged + "\n";
      }
      o->changeKey = changeKeyOf(*o);
      dropOldReceived(*o, receivedToLeave(*o, chosenToApprove(options_, o->name)));
      ++counts[worker].cases;
      std::lock_guard<std::mutex> lock(mutex_);
      ++completed_;
      if (o->status == Status::Changed || o->status == Status::Error) ++changed_;
      outcomes[i] = std::move(o);
      if (i == printed_ || completed_ % kProgressStep == 0) finished_.notify_one();
    }
  }

  // The results in the order of the cases, each as soon as those before it
  // are in.
  void printInOrder(std::ostream& out, std::ostream& err) {
    ProgressBar bar(options_.progressBar, total());
    std::size_t shown = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (printed_ < total()) {
      finished_.wait(lock, [&] {
        return (printed_ < total() && outcomes[printed_]) || completed_ >= shown + kProgressStep ||
               completed_ == total();
      });
      shown = completed_;
      std::size_t changedSoFar = changed_;
      std::string lines, trouble;
      std::vector<Outcome*> done;
      while (printed_ < total() && outcomes[printed_]) {
        Outcome& o = *outcomes[printed_++];
        done.push_back(&o);
        if (!(options_.quiet && o.status == Status::Same)) lines += groups.caseLine(o);
      }
      lock.unlock();
      room_.notify_all();
      // The workers write nothing that goes through a temporary file: the
      // clean-up on a signal knows one at a time.
      for (Outcome* o : done) {
        trouble += o->receivedTrouble +
                   writeReceived(*o, receivedToLeave(*o, chosenToApprove(options_, o->name)));
        shedPrinted(options_, *o);
      }
      if (!lines.empty() || !trouble.empty()) {
        bar.clear();
        out << lines << std::flush;
        err << trouble << std::flush;
      }
      bar.draw(shown, changedSoFar);
      lock.lock();
    }
    lock.unlock();
    bar.clear();
  }

  const ApprovalOptions& options_;
  const TemplateSet& templates_;
  const std::vector<std::string>& cases_;
  const ClauseMap& map_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::condition_variable room_;  // for the workers: printed_ moved on
  std::atomic<std::size_t> next_{0};
  std::size_t completed_ = 0, changed_ = 0;  // under mutex_
  std::size_t printed_ = 0;  // the cases whose lines are out, under mutex_
  // The printing thread is woken for the next case to print, and for the
  // progress bar every this many cases.
  static constexpr std::size_t kProgressStep = 16;
  // How many cases past the last printed one the workers may take: at
  // least this many, and eight for each worker.
  static constexpr std::size_t kAhead = 256;
  std::size_t ahead_ = kAhead;
};

// Approves the changed and new cases --approve chose, and keeps the
// sources of the same ones that lack them. allGood turns false for a case
// not the same and not approved, writeFailed for an approval not written.
void approveChosen(const ApprovalOptions& options,
                   const std::vector<std::unique_ptr<Outcome>>& outcomes, std::ostream& out,
                   std::ostream& err, bool& allGood, bool& writeFailed) {
  for (const auto& o : outcomes) {
    if (o->status == Status::Same && !o->keepSources) continue;
    if (!o->unjudged.empty()) {
      err << "zeptool: " << o->name << ": " << o->unjudged << "\n";
      writeFailed = true;
      continue;
    }
    bool chosen = chosenToApprove(options, o->name);
    if (o->status == Status::Same) {
      if (chosen && !keepSources(*o, out, err)) writeFailed = true;
      continue;
    }
    if (!chosen) {
      allGood = false;
      continue;
    }
    if (!approve(*o, out, err)) writeFailed = true;
  }
}

// The coverage and the JUnit results, as the options ask; allGood turns
// false for coverage under --fail-under, writeFailed for a file not
// written.
void writeReports(const ApprovalOptions& options, const ClauseMap& map, const CaseRuns& runs,
                  std::ostream& out, std::ostream& err, bool& allGood, bool& writeFailed) {
  auto writeReport = [&](const std::string& file,
                         const std::function<void(std::ostream&)>& write) {
    if (file.empty()) return;
    std::ostringstream text;
    write(text);
    if (!writeOutput(file, text.str(), err)) writeFailed = true;
  };
  if (countsClauses(options)) {
    ClauseCounts all(map);
    for (const ClauseCounts& c : runs.counts) all.add(c);
    if (options.coverage) writeCoverage(map, all, out);
    writeReport(options.coverageJson, [&](std::ostream& o) { writeCoverageJson(map, all, o); });
    writeReport(options.coverageLcov, [&](std::ostream& o) { writeCoverageLcov(map, all, o); });
    CoverageShare share = coverageShare(map, all);
    if (options.failUnder && share.percent() < *options.failUnder) {
      err << "zeptool: the cases reach " << share.reached << " of " << share.outcomes
          << " outcomes of the templates' blocks and conditions, " << share.text()
          << "; under --fail-under " << failUnderText(*options.failUnder) << "%\n";
      allGood = false;
    }
  }
  writeReport(options.junit, [&](std::ostream& o) {
    std::vector<JunitCase> results;
    for (const auto& outcome : runs.outcomes) results.push_back(junitCase(*outcome));
    writeJunit(options.templatesDir, results, o);
  });
}

}  // namespace

const char* approvedFileName(OutputTarget target) {
  switch (target) {
    case OutputTarget::Screen: return "screen.txt";
    case OutputTarget::Printer: return "printer.prn";
    case OutputTarget::TextFile: break;
  }
  return "Will.TXT";
}

int runCasesAgainstApproved(const ApprovalOptions& options, const TemplateSet& templates,
                            std::ostream& out, std::ostream& err) {
  std::optional<std::vector<std::string>> cases = casesToRun(options, err);
  if (!cases) return 2;
  ClauseMap map(templates);
  CaseRuns runs(options, templates, *cases, map);
  runs.runAll(out, err);
  out << runs.groups.summary() << summary(runs.outcomes);
  bool allGood = true, writeFailed = false;
  approveChosen(options, runs.outcomes, out, err, allGood, writeFailed);
  writeReports(options, map, runs, out, err, allGood, writeFailed);
  out.flush();
  if (writeFailed) return 2;
  return allGood ? 0 : 1;
}

std::optional<char> ReviewLines::operator()() {
  // A line is not kept, only its first character that is no blank: input
  // of no line ends (/dev/zero, say) is not gathered into memory. A line
  // longer than any answer ends the answers.
  constexpr std::size_t kLongestLine = 1024;
  std::optional<char> first;
  bool any = false;
  std::size_t length = 0;
  for (int c = in_.get(); c != std::char_traits<char>::eof(); c = in_.get()) {
    any = true;
    if (c == '\n') return first.value_or('\0');
    if (++length > kLongestLine) return std::nullopt;
    if (!first && c != ' ' && c != '\t') first = static_cast<char>(c);
  }
  if (!any) return std::nullopt;
  return first.value_or('\0');
}

int runReview(const ApprovalOptions& options, const TemplateSet& templates,
              const ReviewAnswers& answers, std::ostream& out, std::ostream& err) {
  std::optional<std::vector<std::string>> cases = findCases(options.cases, err);
  if (!cases) return 2;
  long accepted = 0, rejected = 0, skipped = 0, same = 0;
  bool writeFailed = false, quit = false;
  ChangeGroups groups;
  for (const std::string& name : *cases) {
    Outcome o = check(options, templates, name, nullptr);
    o.changeKey = changeKeyOf(o);
    if (o.status == Status::Same) {
      ++same;
      continue;
    }
    // After q the cases are only counted.
    if (quit) {
      ++skipped;
      continue;
    }
    out << groups.caseLine(o);
    if (!o.unjudged.empty()) {
      err << "zeptool: " << o.name << ": " << o.unjudged << "\n";
      writeFailed = true;
      continue;
    }
    for (;;) {
      out << "accept (a), reject (r), skip (s) or quit (q)? " << std::flush;
      std::optional<char> answer = answers();
      // The end of the answers ends the review, on a line of its own.
      if (!answer) out << "\n";
      const char key = answer.value_or('q');
      if (key == 'a') {
        if (approve(o, out, err)) ++accepted;
        else writeFailed = true;
      } else if (key == 'r') {
        // The approved result stays; this run's is dropped.
        const std::string file = o.run.failed ? kErrorFile : approvedFileName(*o.run.target);
        if (!removeApproved(receivedFile(approvedPath(o.name, file)), err)) writeFailed = true;
        out << "rejected; " << approvedPath(o.name, file) << " stays as approved\n";
        ++rejected;
      } else if (key == 's') {
        ++skipped;
      } else if (key == 'q') {
        quit = true;
        ++skipped;
      } else {
        continue;
      }
      break;
    }
  }
  out << cases->size() << (cases->size() == 1 ? " case: " : " cases: ") << same << " same, "
      << accepted << " accepted, " << rejected << " rejected, " << skipped << " not reviewed\n";
  if (writeFailed) return 2;
  return rejected + skipped == 0 ? 0 : 1;
}

}  // namespace willasm::zeptool
