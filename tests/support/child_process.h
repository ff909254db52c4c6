// A program run with pipes on its standard input and output, for tests that
// speak to it as a client would. Every read waits under a limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace willasm::test {

class ChildProcess {
 public:
  // Starts argv[0] (a path) with argv; its standard error goes to errFile.
  ChildProcess(const std::vector<std::string>& argv, const std::string& errFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write(const std::string& bytes);
  // Reads exactly n bytes; fewer when the output ends or the limit passes.
  std::string read(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Reads up to and including the first occurrence of end.
  std::string readUntil(const std::string& end,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));
  void closeInput();
  // Waits for the program to end; its exit status, -1 when it did not end
  // within the limit (it is then killed).
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string pending_;
};

}  // namespace willasm::test
