/*
 * Finds the cursor's column by sending a query and picking the answer out of the input bytes.
 * askCursorColumn writes the query and hands over to awaitCursorReport, which collects input until
 * takeCursorReport finds a report, the deadline passes or the input fails. Whatever is not the
 * report goes on to the caller.
 */
#include "platform/terminal/cursor_report.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/files/write_all.h"

namespace willasm::platform {

namespace {

// The number of digits at input[at...], and their value in n (capped).
std::size_t digitsAt(const std::string& input, std::size_t at, int& n) {
  std::size_t i = at;
  n = 0;
  while (i < input.size() && input[i] >= '0' && input[i] <= '9') {
    // Digits past the cap are still counted, so the caller steps over the whole number: "123456"
    // gives 12345 and a count of 6.
    if (n < 10000) n = n * 10 + (input[i] - '0');
    ++i;
  }
  return i - at;
}

}  // namespace

int takeCursorReport(std::string& input) {
  for (std::size_t at = input.find("\x1b["); at != std::string::npos;
       at = input.find("\x1b[", at + 1)) {
    int row = 0, column = 0;
    std::size_t i = at + 2;
    std::size_t rowDigits = digitsAt(input, i, row);
    if (rowDigits == 0 || i + rowDigits >= input.size() || input[i + rowDigits] != ';') continue;
    i += rowDigits + 1;
    std::size_t columnDigits = digitsAt(input, i, column);
    if (columnDigits == 0 || i + columnDigits >= input.size() || input[i + columnDigits] != 'R')
      continue;
    // Column 0 would read as "no report" to the callers, so the search goes on.
    if (column < 1) continue;
    input.erase(at, i + columnDigits + 1 - at);
    return column;
  }
  return 0;
}

int askCursorColumn(int inFd, int outFd, const std::string& query, int timeoutMs,
                    std::string& otherInput) {
  if (query.empty()) return 0;
  WritePolicy policy;
  policy.noProgressLimit = std::chrono::milliseconds(timeoutMs);
  if (writeAll(outFd, query, policy) != 0) return 0;
  return awaitCursorReport(inFd, std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(timeoutMs),
                           otherInput);
}

int awaitCursorReport(int inFd, std::chrono::steady_clock::time_point deadline,
                      std::string& otherInput) {
  using Clock = std::chrono::steady_clock;
  std::string input;
  int column = 0;
  for (;;) {
    // All bytes so far are searched again each round, since a report may arrive split over several
    // reads.
    column = takeCursorReport(input);
    if (column > 0) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{inFd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    // The time left is worked out anew from the fixed deadline, so interruptions do not lengthen
    // the wait.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[256];
    ssize_t n = ::read(inFd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    input.append(buf, static_cast<std::size_t>(n));
  }
  otherInput += input;
  return column;
}

}  // namespace willasm::platform
