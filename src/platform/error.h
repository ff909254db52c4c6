// Failures of a run. Every failure anywhere in the program is one RunError
// carrying its error number: the run's error trap shows it and ends the run
// with it, and zeptool reports it as willasm does (exitStatusOf).
#pragma once

#include <stdexcept>
#include <string>

namespace willasm {

// Error numbers the program uses. The numbers are the ones the user sees on
// the error screen, so they never change.
enum ErrorNumber : int {
  kErrIllegalCall = 5,       // a setting outside what the program can do
  kErrOverflow = 6,          // a number or counter outside -32768..32767
  kErrOutOfMemory = 7,
  kErrSubscript = 9,         // a table limit: 32 entries, 99 articles
  kErrTextSpace = 14,        // text storage exhausted
  kErrDeviceTimeout = 24,
  kErrDeviceFault = 25,
  kErrOutOfPaper = 27,
  kErrInternal = 51,         // a fault of the program itself
  kErrFileNotFound = 53,
  kErrDiskFull = 61,
  kErrPastEnd = 62,
  kErrDeviceUnavailable = 68,
  kErrPermission = 70,
  kErrDiskNotReady = 71,
};

class RunError : public std::runtime_error {
 public:
  // subject: the file or device concerned (may be empty); cause: in words.
  RunError(int number, std::string subject, std::string cause)
      : std::runtime_error(subject.empty() ? cause : subject + ": " + cause),
        number_(number),
        subject_(std::move(subject)),
        cause_(std::move(cause)) {}

  int number() const { return number_; }
  const std::string& subject() const { return subject_; }
  const std::string& cause() const { return cause_; }
  // The whole line, "subject: cause". Unlike what(), it does not end at a
  // byte 0 that a quoted text may hold.
  std::string message() const { return subject_.empty() ? cause_ : subject_ + ": " + cause_; }

 private:
  int number_;
  std::string subject_;
  std::string cause_;
};

// Running out of space: of memory, or of the text storage.
inline bool isOutOfSpace(int number) { return number == kErrOutOfMemory || number == kErrTextSpace; }

// How a std::bad_alloc is reported.
inline RunError outOfMemoryError() { return RunError(kErrOutOfMemory, "", "out of memory"); }

// How a failure the program does not know (any other exception) is
// reported: still one error, with its own words.
inline RunError internalError(const std::exception& e) {
  return RunError(kErrInternal, "", std::string("internal error: ") + e.what());
}

// The exit status that reports error number n: n itself for 1..255, else
// 255, since 0 would report success.
inline int exitStatusOf(int number) { return number >= 1 && number <= 255 ? number : 255; }

[[noreturn]] inline void raiseError(int number, std::string subject,
                                    std::string cause) {
  throw RunError(number, std::move(subject), std::move(cause));
}

}  // namespace willasm
