// Whole runs of the real program on synthetic cases of 10, 40 and 100 MB of
// will template, each beside what it is measured against. Each run is a
// child process of its own, so that its peak resident memory (ru_maxrss
// from wait4) is that run's alone. The case is generated once per size
// into a scratch directory; the printer case shares the will template.
//
// Rows:
//   BM_WholeTextFileRun/N  the Will.TXT target, N MB of template
//   BM_ReferenceFlow/40    the one-pass reference flow (reference_flow.h)
//                          on the 40 MB template, each round beside a
//                          Will.TXT run; will_txt_over_reference is the
//                          median of the rounds' ratios
//   BM_WholePrinterRun/40  the printer target (every line after the left
//                          margin of 10) writing to a file through
//                          WILLASM_LPT1, each round beside a Will.TXT run;
//                          printer_over_will_txt likewise
//   BM_ZeptoolTest/1000    zeptool test on 1000 cases of the example
//                          templates (the cases of examples/cases over and
//                          over, all the same as approved); cpu_ms_per_case
//                          is the whole process's CPU time, on all cores,
//                          over the cases
//   BM_ZeptoolJobs/4000    zeptool test on 4000 of those cases with --jobs 1,
//                          each round beside a run on every processor the
//                          bench may use; all_over_one_job is the median of
//                          the rounds' speed-ups (not measured with fewer
//                          than 8 processors)
//   BM_StartUp/0           the example run to TALO (Will.TXT, no terminal;
//                          TALO a program that ends at once), each round
//                          beside a C++ program that only sets up the
//                          terminal library and starts the same TALO
//                          (terminal_setup_only.cc); over_terminal_setup
//                          likewise
//   BM_PdfRun/N            the printer target attached to a PDF file
//                          (pdf:), N MB of template; its peak_RSS_MB
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "reference_flow.h"
#include "support/fixtures.h"
#include "synthetic_case.h"

namespace willasm::bench {
namespace {

constexpr int kTextWidth = 65;

const test::ScratchDir& caseForSize(std::size_t megabytes) {
  static std::map<std::size_t, std::unique_ptr<test::ScratchDir>> cases;
  auto& dir = cases[megabytes];
  if (!dir) {
    dir = std::make_unique<test::ScratchDir>();
    writeSyntheticCase(dir->path(), megabytes << 20);
  }
  return *dir;
}

// The same case for the printer target: its will template is a hard link
// to the Will.TXT case's.
const test::ScratchDir& printerCaseForSize(std::size_t megabytes) {
  static std::map<std::size_t, std::unique_ptr<test::ScratchDir>> cases;
  auto& dir = cases[megabytes];
  if (!dir) {
    const std::string will = caseForSize(megabytes).path() + "/WILL.ZEP";
    dir = std::make_unique<test::ScratchDir>();
    writeSyntheticCaseFiles(dir->path(), OutputTarget::Printer);
    if (::link(will.c_str(), (dir->path() + "/WILL.ZEP").c_str()) != 0)
      throw std::runtime_error("cannot link " + will);
  }
  return *dir;
}

struct ChildRun {
  int status;
  double seconds;
  long peakKiB;
  double cpuSeconds;  // user and system, of the child and all its threads
};

ChildRun waitFor(pid_t pid, std::chrono::steady_clock::time_point start) {
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {status, took.count(), usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Runs child() in a forked process of its own (a session of its own,
// standard streams on /dev/null, dir as its working directory); its exit
// status is child()'s result. The fork's copy of this process counts
// towards the child's peak memory, so the free memory of this process is
// given back first: what stays is well below a run's own peak.
ChildRun runChild(const std::string& dir, const std::function<int()>& child) {
  ::malloc_trim(0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::_exit(child());
  }
  return waitFor(pid, start);
}

bool succeeded(const ChildRun& run) { return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0; }

// willasm with no terminal; it ends by starting TALO, which exits at once.
// printerFile: where WILLASM_LPT1 sends the printer stream ("" keeps it
// unset). output is removed first.
ChildRun runWillasm(const std::string& dir, const std::string& output,
                    const std::string& printerFile = "") {
  ::unlink(output.c_str());
  return runChild(dir, [&] {
    if (!printerFile.empty()) ::setenv("WILLASM_LPT1", printerFile.c_str(), 1);
    ::execl(WILLASM_BINARY, "willasm", static_cast<char*>(nullptr));
    return 127;
  });
}

ChildRun runReference(const std::string& dir, const std::string& output) {
  return runChild(dir, [&] {
    try {
      referenceFlow(dir + "/WILL.ZEP", output, kTextWidth);
      return 0;
    } catch (const std::exception&) {
      return 1;
    }
  });
}

double fileMB(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0.0;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void BM_WholeTextFileRun(benchmark::State& state) {
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  const test::ScratchDir& dir = caseForSize(megabytes);
  const std::string out = dir.path() + "/Will.TXT";
  long peakKiB = 0;
  for (auto _ : state) {
    ChildRun run = runWillasm(dir.path(), out);
    if (!succeeded(run)) {
      state.SkipWithError("willasm did not end by starting TALO");
      break;
    }
    peakKiB = std::max(peakKiB, run.peakKiB);
    state.SetIterationTime(run.seconds);
  }
  const double outMB = fileMB(out);
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * outMB * 1e6));
  state.counters["template_MB"] = static_cast<double>(megabytes);
  state.counters["output_MB"] = outMB;
  state.counters["peak_RSS_MB"] = static_cast<double>(peakKiB) / 1024.0;
}
BENCHMARK(BM_WholeTextFileRun)
    ->Arg(10)
    ->Arg(40)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Which way round a row states its rounds' ratio.
enum class Ratio { RunOverWillTxt, WillTxtOverRun };

// Rounds of a run and the Will.TXT run it is compared with, one after the
// other; the iteration time is the run's. ratioName: the counter of the
// median of the rounds' ratios, taken as ratio says.
template <typename Run>
void besideWillTxt(benchmark::State& state, const char* ratioName, Ratio ratio, Run run) {
  const test::ScratchDir& dir = caseForSize(static_cast<std::size_t>(state.range(0)));
  const std::string willTxt = dir.path() + "/Will.TXT";
  std::vector<double> ratios, willTxtSeconds;
  long peakKiB = 0;
  for (auto _ : state) {
    ChildRun measured = run();
    ChildRun textFile = runWillasm(dir.path(), willTxt);
    if (!succeeded(measured) || !succeeded(textFile)) {
      state.SkipWithError("a run failed");
      break;
    }
    peakKiB = std::max(peakKiB, measured.peakKiB);
    state.SetIterationTime(measured.seconds);
    ratios.push_back(ratio == Ratio::RunOverWillTxt ? measured.seconds / textFile.seconds
                                                    : textFile.seconds / measured.seconds);
    willTxtSeconds.push_back(textFile.seconds);
  }
  state.counters["will_txt_ms"] = median(willTxtSeconds) * 1e3;
  state.counters[ratioName] = median(ratios);
  state.counters["peak_RSS_MB"] = static_cast<double>(peakKiB) / 1024.0;
}

void BM_ReferenceFlow(benchmark::State& state) {
  const test::ScratchDir& dir = caseForSize(static_cast<std::size_t>(state.range(0)));
  const std::string out = dir.path() + "/reference.txt";
  // Stated the way the goal is: the Will.TXT run against the reference.
  besideWillTxt(state, "will_txt_over_reference", Ratio::WillTxtOverRun,
                [&] { return runReference(dir.path(), out); });
  state.counters["output_MB"] = fileMB(out);
  ::unlink(out.c_str());
}
BENCHMARK(BM_ReferenceFlow)->Arg(40)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_WholePrinterRun(benchmark::State& state) {
  const test::ScratchDir& dir = printerCaseForSize(static_cast<std::size_t>(state.range(0)));
  const std::string stream = dir.path() + "/printer.prn";
  besideWillTxt(state, "printer_over_will_txt", Ratio::RunOverWillTxt, [&] {
    return runWillasm(dir.path(), stream, stream);
  });
  state.counters["output_MB"] = fileMB(stream);
  ::unlink(stream.c_str());
}
BENCHMARK(BM_WholePrinterRun)->Arg(40)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// Copies of the example cases with their approved outputs, count in all.
const test::ScratchDir& exampleCases(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<test::ScratchDir>> sets;
  auto& dir = sets[count];
  if (!dir) {
    namespace fs = std::filesystem;
    dir = std::make_unique<test::ScratchDir>();
    std::vector<fs::path> cases;
    for (const auto& e : fs::directory_iterator(std::string(WILLASM_SOURCE_DIR) + "/examples/cases"))
      if (e.path().filename().string().rfind("error-", 0) != 0) cases.push_back(e.path());
    std::sort(cases.begin(), cases.end());
    for (std::size_t i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "case-%04zu", i);
      fs::copy(cases[i % cases.size()], fs::path(dir->path()) / name, fs::copy_options::recursive);
    }
  }
  return *dir;
}

void BM_ZeptoolTest(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const test::ScratchDir& dir = exampleCases(count);
  const std::string templates = std::string(WILLASM_SOURCE_DIR) + "/examples/templates";
  std::vector<double> cpu;
  for (auto _ : state) {
    ChildRun run = runChild(dir.path(), [&] {
      ::execl(ZEPTOOL_BINARY, "zeptool", "test", templates.c_str(), dir.path().c_str(),
              static_cast<char*>(nullptr));
      return 127;
    });
    if (!succeeded(run)) {
      state.SkipWithError("zeptool test did not find every case the same");
      break;
    }
    state.SetIterationTime(run.seconds);
    cpu.push_back(run.cpuSeconds);
  }
  state.counters["cases"] = static_cast<double>(count);
  state.counters["cpu_ms_per_case"] = median(cpu) * 1e3 / static_cast<double>(count);
}
BENCHMARK(BM_ZeptoolTest)->Arg(1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

ChildRun runZeptoolTest(const test::ScratchDir& cases, const char* jobs) {
  const std::string templates = std::string(WILLASM_SOURCE_DIR) + "/examples/templates";
  return runChild(cases.path(), [&] {
    if (jobs)
      ::execl(ZEPTOOL_BINARY, "zeptool", "test", templates.c_str(), cases.path().c_str(), "--jobs",
              jobs, static_cast<char*>(nullptr));
    else
      ::execl(ZEPTOOL_BINARY, "zeptool", "test", templates.c_str(), cases.path().c_str(),
              static_cast<char*>(nullptr));
    return 127;
  });
}

// The processors this process may run on, as zeptool counts them.
int processorsOfTheBench() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

void BM_ZeptoolJobs(benchmark::State& state) {
  const int processors = processorsOfTheBench();
  if (processors < 8) {
    state.SkipWithError(
        (std::to_string(processors) + " processors here, the goal holds from 8").c_str());
    return;
  }
  const test::ScratchDir& dir = exampleCases(static_cast<std::size_t>(state.range(0)));
  std::vector<double> speedUps;
  for (auto _ : state) {
    ChildRun one = runZeptoolTest(dir, "1");
    ChildRun all = runZeptoolTest(dir, nullptr);
    if (!succeeded(one) || !succeeded(all)) {
      state.SkipWithError("zeptool test did not find every case the same");
      break;
    }
    state.SetIterationTime(all.seconds);
    speedUps.push_back(one.seconds / all.seconds);
  }
  state.counters["processors"] = processors;
  state.counters["all_over_one_job"] = median(speedUps);
}
BENCHMARK(BM_ZeptoolJobs)->Arg(4000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The example case with its packed templates; TALO ends at once.
const test::ScratchDir& exampleRun() {
  static std::unique_ptr<test::ScratchDir> dir;
  if (!dir) {
    namespace fs = std::filesystem;
    dir = std::make_unique<test::ScratchDir>();
    const fs::path to(dir->path());
    for (const char* name : {"WillData.ZEP", "DOCPAR.ZEP"})
      fs::copy_file(fs::path(WILLASM_SOURCE_DIR) / "examples" / name, to / name);
    for (const char* name : {"INSTR", "WILL", "AFF1", "AFF2", "AFF0"})
      fs::copy_file(fs::path(WILLASM_BINARY_DIR) / "examples" / (std::string(name) + ".ZEP"),
                    to / (std::string(name) + ".ZEP"));
    fs::copy_file("/bin/true", to / "TALO");
  }
  return *dir;
}

void BM_StartUp(benchmark::State& state) {
  const test::ScratchDir& dir = exampleRun();
  const std::string out = dir.path() + "/Will.TXT";
  std::vector<double> ratios, floorSeconds;
  for (auto _ : state) {
    ChildRun floor = runChild(dir.path(), [] {
      ::execl(TERMINAL_SETUP_BINARY, "terminal_setup_only", static_cast<char*>(nullptr));
      return 127;
    });
    ChildRun run = runWillasm(dir.path(), out);
    if (!succeeded(run) || !succeeded(floor)) {
      state.SkipWithError("a run failed");
      break;
    }
    state.SetIterationTime(run.seconds);
    ratios.push_back(run.seconds / floor.seconds);
    floorSeconds.push_back(floor.seconds);
  }
  state.counters["terminal_setup_ms"] = median(floorSeconds) * 1e3;
  state.counters["over_terminal_setup"] = median(ratios);
}
BENCHMARK(BM_StartUp)->Arg(0)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_PdfRun(benchmark::State& state) {
  const test::ScratchDir& dir = printerCaseForSize(static_cast<std::size_t>(state.range(0)));
  const std::string pdf = dir.path() + "/will.pdf";
  long peakKiB = 0;
  for (auto _ : state) {
    ChildRun run = runWillasm(dir.path(), pdf, "pdf:" + pdf);
    if (!succeeded(run)) {
      state.SkipWithError("willasm did not print the PDF (is its module built, the font there?)");
      break;
    }
    peakKiB = std::max(peakKiB, run.peakKiB);
    state.SetIterationTime(run.seconds);
  }
  state.counters["pdf_MB"] = fileMB(pdf);
  state.counters["peak_RSS_MB"] = static_cast<double>(peakKiB) / 1024.0;
  ::unlink(pdf.c_str());
}
BENCHMARK(BM_PdfRun)->Arg(1)->Arg(40)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace willasm::bench
