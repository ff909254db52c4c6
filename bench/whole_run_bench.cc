// Whole TextFile runs of the real program on synthetic cases of 10 MB and
// 100 MB of will template. Each run is a child process of its own, so that
// its peak resident memory (ru_maxrss from wait4) is that run's alone. The
// case is generated once per size into a scratch directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/fixtures.h"
#include "synthetic_case.h"

namespace willasm::bench {
namespace {

const test::ScratchDir& caseForSize(std::size_t megabytes) {
  static std::map<std::size_t, std::unique_ptr<test::ScratchDir>> cases;
  auto& dir = cases[megabytes];
  if (!dir) {
    dir = std::make_unique<test::ScratchDir>();
    writeSyntheticCase(dir->path(), megabytes << 20);
  }
  return *dir;
}

struct ChildRun {
  int status;
  double seconds;
  long peakKiB;
};

// Runs willasm in dir with no terminal (a session of its own, standard
// streams on /dev/null); it ends by starting TALO, which exits at once.
ChildRun runWillasm(const std::string& dir) {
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
    ::execl(WILLASM_BINARY, "willasm", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {status, took.count(), usage.ru_maxrss};
}

void BM_WholeTextFileRun(benchmark::State& state) {
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  const test::ScratchDir& dir = caseForSize(megabytes);
  const std::string out = dir.path() + "/Will.TXT";
  long peakKiB = 0;
  std::size_t outBytes = 0;
  for (auto _ : state) {
    ::unlink(out.c_str());
    ChildRun run = runWillasm(dir.path());
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
      state.SkipWithError("willasm did not end by starting TALO");
      break;
    }
    struct stat st {};
    ::stat(out.c_str(), &st);
    outBytes = static_cast<std::size_t>(st.st_size);
    peakKiB = std::max(peakKiB, run.peakKiB);
    state.SetIterationTime(run.seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * outBytes));
  state.counters["template_MB"] = static_cast<double>(megabytes);
  state.counters["output_MB"] = static_cast<double>(outBytes) / 1e6;
  state.counters["peak_RSS_MB"] = static_cast<double>(peakKiB) / 1024.0;
}
BENCHMARK(BM_WholeTextFileRun)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace willasm::bench
