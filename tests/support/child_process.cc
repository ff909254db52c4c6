/*
 * Forks a program with its standard input and output joined to pipes and drives it from the test.
 * Output gathers in pending_ through fill, and read and readUntil cut their results from its
 * front, so what one call leaves over serves the next. Each turns its limit into a single
 * deadline, which many small arrivals cannot stretch. A program that reads to the end of its input
 * needs closeInput before wait can see it finish.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace willasm::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& errFile) {
  int toChild[2], fromChild[2];
  // The close-on-exec flag drops these descriptors in the new program, while the dup2 copies on 0
  // and 1 stay open. A child holding its own toChild[1] would never see its input end.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  // While the parent held fromChild[1], reading out_ would never report the end of output.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  // A child that has ended must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
  closeInput();
  if (out_ >= 0) close(out_);
  if (pid_ > 0) wait(std::chrono::seconds(5));
}

void ChildProcess::write(const std::string& bytes) {
  // A pipe may take only part of the bytes, so the loop resumes at done.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool ChildProcess::fill(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{out_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[65536];
  ssize_t n = ::read(out_, buffer, sizeof buffer);
  // Zero means the output ended; callers then return what pending_ holds.
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::string ChildProcess::read(std::size_t n, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (pending_.size() < n && fill(deadline)) {
  }
  std::string got = pending_.substr(0, n);
  pending_.erase(0, got.size());
  return got;
}

std::string ChildProcess::readUntil(const std::string& end, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t at;
  while ((at = pending_.find(end)) == std::string::npos && fill(deadline)) {
  }
  // With "ok\nab" pending and "\n" as end, at is 2 and n is 3: "ok\n" is returned and "ab" stays.
  // Without a match everything pending is handed over.
  std::size_t n = at == std::string::npos ? pending_.size() : at + end.size();
  std::string got = pending_.substr(0, n);
  pending_.erase(0, n);
  return got;
}

void ChildProcess::closeInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The process is reaped and its id may be reused, so the destructor must not wait for or signal
  // it again.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace willasm::test
