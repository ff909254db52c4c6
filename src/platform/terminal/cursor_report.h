// Where the terminal's cursor stands when the program starts, asked as
// shells ask before their prompt: a question to the terminal, whose answer
// (a cursor position report, Esc [ row ; column R) comes back among the
// input bytes.
#pragma once

#include <chrono>
#include <string>

namespace willasm::platform {

// How long the terminal is given to answer: a terminal that does not know
// the question does not answer at all.
constexpr int kCursorReportTimeoutMs = 200;
// How long after the question an answer that came too late may still
// arrive (over a slow connection): until then it is looked for in the input,
// so that it never reaches the main program as keys.
constexpr int kLateCursorReportMs = 1000;

// Takes the first cursor position report out of input and returns its
// column (1-based); 0 when input holds no complete report (input is then
// left as it was).
int takeCursorReport(std::string& input);

// Sends query to the terminal at outFd and waits up to timeoutMs for the
// answer on inFd, which must be in raw input mode. Returns the cursor's
// column, 0 without an answer. Other bytes read meanwhile (keys typed
// ahead) are appended to otherInput.
int askCursorColumn(int inFd, int outFd, const std::string& query, int timeoutMs,
                    std::string& otherInput);

// Reads inFd (in raw input mode) until a cursor position report came or
// the deadline passed; returns its column, 0 without one. Other bytes read
// are appended to otherInput.
int awaitCursorReport(int inFd, std::chrono::steady_clock::time_point deadline,
                      std::string& otherInput);

}  // namespace willasm::platform
