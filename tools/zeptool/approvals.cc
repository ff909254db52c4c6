#include "zeptool/approvals.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

#include "platform/error.h"
#include "platform/files/files.h"
#include "zeptool/case_check.h"
#include "zeptool/coverage.h"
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
  // Same, and approving it keeps the sources its approved output lacks.
  bool keepSources = false;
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
  const platform::FileSystem& files = toolFiles();
  if (!files.exists(path)) return std::nullopt;
  return files.readAll(path, kMaxApproved);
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

// Runs one case and holds it against its approved result.
Outcome check(const TestBenchOptions& options, const TemplateSet& templates,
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
    if (a.kind == Approved::Error && a.bytes == errorText(o.run)) return o;
    o.status = Status::Error;
    o.report = "  " + o.run.errorMessage + "\n";
    if (a.kind == Approved::Output)
      o.report += "  approved: an output (" + a.file + ")\n";
    else if (a.kind == Approved::Error)
      o.report += "  approved: " + a.bytes.substr(0, a.bytes.find('\n')) + "\n";
    return o;
  }
  // Again, to learn where each line came from.
  auto traceLines = [&]() {
    CaseRunRequest again = request;
    again.trace = nullptr;
    again.lineSources = true;
    CaseRun traced = runCase(templates, again);
    if (traced.output != o.run.output) return traced;
    for (const std::string& s : traced.lineSources)
      o.sources.push_back(portableSource(s, options.templatesDir));
    return traced;
  };
  if (a.kind == Approved::None) {
    o.status = Status::New;
    traceLines();
    return o;
  }
  if (a.kind == Approved::Error) {
    o.status = Status::Changed;
    o.report = "  approved: " + a.bytes.substr(0, a.bytes.find('\n')) + "; now an output\n";
    return o;
  }
  if (a.bytes == o.run.output) {
    if (options.approve && approvedSources(a.file, a.bytes).empty()) {
      traceLines();
      o.keepSources = !o.sources.empty();
    }
    return o;
  }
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
    return o;
  }
  CaseRun traced = traceLines();
  DiffInput diff;
  diff.oldLabel = a.file;
  diff.newLabel = caseDir + " with " + options.templatesDir;
  diff.oldLines = outputLines(a.bytes);
  diff.newLines = outputLines(o.run.output);
  if (traced.output == o.run.output) {
    diff.newSources = traced.lineSources;
    diff.blocks = traced.blockDecisions;
  }
  diff.oldSources = approvedSources(a.file, a.bytes);
  o.report = unifiedDiff(diff);
  // The same lines in other bytes: a line end differs.
  if (o.report.empty()) o.report = lineEndDifference(a.bytes, o.run.output);
  return o;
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

}  // namespace

const char* approvedFileName(OutputTarget target) {
  switch (target) {
    case OutputTarget::Screen: return "screen.txt";
    case OutputTarget::Printer: return "printer.prn";
    case OutputTarget::TextFile: break;
  }
  return "Will.TXT";
}

int runTestBench(const TestBenchOptions& options, const TemplateSet& templates, std::ostream& out,
                 std::ostream& err) {
  std::optional<std::vector<std::string>> cases = findCases(options.cases, err);
  if (!cases) return 2;
  for (const std::string& name : options.approveOnly) {
    if (std::none_of(cases->begin(), cases->end(),
                     [&](const std::string& c) { return namesCase(name, c); })) {
      err << "zeptool: --approve " << name << ": no such case among those run\n";
      return 2;
    }
  }

  const std::size_t total = cases->size();
  ClauseMap map(templates);
  std::vector<std::unique_ptr<Outcome>> outcomes(total);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<std::size_t> next{0};
  std::size_t completed = 0, changed = 0;  // under mutex
  unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(total, 1)));
  std::vector<ClauseCounts> counts(jobs, ClauseCounts(map));

  auto work = [&](unsigned worker) {
    ClauseCounter counter(map, counts[worker]);
    for (std::size_t i = next++; i < total; i = next++) {
      auto o = std::make_unique<Outcome>();
      try {
        *o = check(options, templates, (*cases)[i],
                   options.coverage || !options.coverageJson.empty() ? &counter : nullptr);
      } catch (const std::bad_alloc&) {
        // An approved output of millions of lines, say: the case cannot
        // be judged, the others can.
        o->name = (*cases)[i];
        o->status = Status::Changed;
        o->unjudged = "out of memory comparing it with its approved output";
        o->report = "  " + o->unjudged + "\n";
      }
      ++counts[worker].cases;
      std::lock_guard<std::mutex> lock(mutex);
      ++completed;
      if (o->status == Status::Changed || o->status == Status::Error) ++changed;
      outcomes[i] = std::move(o);
      finished.notify_one();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w) workers.emplace_back(work, w);

  // The results in the order of the cases, each as soon as those before it
  // are in.
  ProgressBar bar(options.progressBar, total);
  std::size_t printed = 0, shown = 0;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (printed < total) {
      finished.wait(lock, [&] { return completed > shown; });
      shown = completed;
      std::size_t changedSoFar = changed;
      std::string lines;
      while (printed < total && outcomes[printed]) lines += caseLine(*outcomes[printed++]);
      lock.unlock();
      if (!lines.empty()) {
        bar.clear();
        out << lines << std::flush;
      }
      bar.draw(shown, changedSoFar);
      lock.lock();
    }
  }
  for (std::thread& t : workers) t.join();
  bar.clear();

  out << summary(outcomes);
  bool allGood = true, writeFailed = false;
  for (const auto& o : outcomes) {
    if (o->status == Status::Same && !o->keepSources) continue;
    if (!o->unjudged.empty()) {
      err << "zeptool: " << o->name << ": " << o->unjudged << "\n";
      writeFailed = true;
      continue;
    }
    bool chosen = options.approve &&
                  (options.approveOnly.empty() ||
                   std::any_of(options.approveOnly.begin(), options.approveOnly.end(),
                               [&](const std::string& n) { return namesCase(n, o->name); }));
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

  if (options.coverage || !options.coverageJson.empty()) {
    ClauseCounts all(map);
    for (const ClauseCounts& c : counts) all.add(c);
    if (options.coverage) writeCoverage(map, all, out);
    if (!options.coverageJson.empty()) {
      std::ostringstream json;
      writeCoverageJson(map, all, json);
      if (!writeOutput(options.coverageJson, json.str(), err)) writeFailed = true;
    }
  }
  out.flush();
  if (writeFailed) return 2;
  return allGood ? 0 : 1;
}

}  // namespace willasm::zeptool
