// The print-service module: the print service's client library behind
// cups_port.h, built as a shared module of its own so that the library
// (and what it brings) is loaded only by a run that prints to the service.
#include "platform/printing/cups_port.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "platform/files/write_all.h"
#include "platform/printing/printer_status.h"
#include "platform/printing/printer_stream.h"
#include "platform/files/signal_cleanup.h"

namespace willasm::platform {
namespace {

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// For its life, the client library's password prompt (which would draw
// itself over the screen) answers nothing, and notes that it was asked.
class PasswordRefused {
 public:
  PasswordRefused() { watch(); }
  ~PasswordRefused() { cupsSetPasswordCB2(refuse, nullptr); }
  PasswordRefused(const PasswordRefused&) = delete;
  PasswordRefused& operator=(const PasswordRefused&) = delete;
  // This one notes it again (after another was in place).
  void watch() { cupsSetPasswordCB2(refuse, &asked_); }
  bool asked() const { return asked_; }

 private:
  static const char* refuse(const char*, http_t*, const char*, const char*, void* asked) {
    if (asked) *static_cast<bool*>(asked) = true;
    return nullptr;
  }
  bool asked_ = false;
};

// timeout: how long the connecting and each wait for an answer may take
// (the client library's own wait is a minute and more).
Http connectToService(std::chrono::milliseconds timeout) {
  Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         static_cast<int>(timeout.count()), nullptr));
  if (http) httpSetTimeout(http.get(), timeout.count() / 1000.0, nullptr, nullptr);
  return http;
}

// The name is percent-encoded, so a queue "a b" ends in /printers/a%20b. The host is fixed as
// localhost because the connection, not this URI, decides which server gets the request.
std::string printerUri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  return uri;
}

// The name of the queue: a named one as it is, the default destination as
// the service (or the user's settings) tell; empty when there is none.
std::string queueName(http_t* http, const CupsQueue& queue) {
  if (!queue.name.empty()) return queue.name;
  cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
  if (!dest) return {};
  // Copied before cupsFreeDests releases the string.
  std::string name = dest->name;
  cupsFreeDests(1, dest);
  return name;
}

// Judges the latest CUPS request, so it must be asked before another one is made. Status codes up
// to IPP_STATUS_OK_EVENTS_COMPLETE are successes with remarks, such as ignored attributes, and do
// not count as failures.
bool failed() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

// The service's words for the last failure; a password asked for and
// refused is said as such, and a failure of the connection (no answer in
// time, the service gone) by its cause: the client library's words for it
// may be just "Success".
std::string lastError(const std::string& queue, const PasswordRefused& password, http_t* http) {
  if (password.asked() || cupsLastError() == IPP_STATUS_ERROR_NOT_AUTHORIZED)
    return queue + " needs a password, which willasm cannot give";
  if (cupsLastError() == IPP_STATUS_ERROR_FORBIDDEN)
    return queue + " does not take jobs from " + cupsUser();
  if (cupsLastError() == IPP_STATUS_ERROR_INTERNAL && http && httpError(http) != 0)
    return std::strerror(httpError(http));
  const char* text = cupsLastErrorString();
  return text && *text ? text : ippErrorString(cupsLastError());
}

// What the service answers about the queue; null when it does not know it
// or cannot be asked.
Ipp printerAttributes(http_t* http, const std::string& queue) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printerUri(queue).c_str());
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-state-message", "printer-is-accepting-jobs",
                                        "media-default"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                sizeof kWanted / sizeof kWanted[0], nullptr, kWanted);
  Ipp answer(cupsDoRequest(http, request, "/"));
  if (failed()) answer.reset();
  return answer;
}

// The values of a text attribute, joined by ", ".
std::string joined(ipp_attribute_t* attr) {
  std::string all;
  for (int i = 0; attr && i < ippGetCount(attr); ++i) {
    const char* value = ippGetString(attr, i, nullptr);
    if (!value || !*value) continue;
    if (!all.empty()) all += ", ";
    all += value;
  }
  return all;
}

// Matches whole reasons only: "media-empty" is found in "media-empty" and "media-empty-error", but
// not in a longer word that merely starts the same way. Reading value[n] stays in bounds because
// the first n characters were equal.
bool hasReason(ipp_attribute_t* reasons, const char* reason) {
  std::size_t n = std::strlen(reason);
  for (int i = 0; reasons && i < ippGetCount(reasons); ++i) {
    const char* value = ippGetString(reasons, i, nullptr);
    // A reason may carry a severity: media-empty-error, media-needed-report.
    if (value && std::strncmp(value, reason, n) == 0 && (value[n] == '\0' || value[n] == '-'))
      return true;
  }
  return false;
}

// ": " and the administrator's words for the queue's state, if any.
std::string stateMessage(ipp_t* printer) {
  std::string message = joined(ippFindAttribute(printer, "printer-state-message", IPP_TAG_TEXT));
  return message.empty() ? std::string() : ": " + message;
}

bool isStopped(ipp_t* printer) {
  return ippGetInteger(ippFindAttribute(printer, "printer-state", IPP_TAG_ENUM), 0) ==
         IPP_PSTATE_STOPPED;
}

// The check of a queue the service answered for, in UTF-8.
CupsQueueCheck checkAnswer(const std::string& queue, ipp_t* printer) {
  using namespace printer_status;
  if (isStopped(printer)) return {kError, queue + " is stopped" + stateMessage(printer)};
  ipp_attribute_t* accepting =
      ippFindAttribute(printer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (accepting && !ippGetBoolean(accepting, 0))
    return {kError, queue + " rejects jobs" + stateMessage(printer)};
  ipp_attribute_t* reasons = ippFindAttribute(printer, "printer-state-reasons", IPP_TAG_KEYWORD);
  if (hasReason(reasons, "media-empty") || hasReason(reasons, "media-needed"))
    return {kPaperOut, queue + " is out of paper" + stateMessage(printer)};
  return {kSelected, {}};
}

// False when the queue would not take a job of this user: it wants a
// password (which the client library's prompt is not let ask for), or it
// does not take this user's jobs. Anything else is for the job to find.
bool mayPrint(http_t* http, const std::string& queue) {
  ipp_t* request = ippNewRequest(IPP_OP_VALIDATE_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printerUri(queue).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  Ipp answer(cupsDoRequest(http, request, "/"));
  ipp_status_t status = cupsLastError();
  return status != IPP_STATUS_ERROR_NOT_AUTHORIZED && status != IPP_STATUS_ERROR_FORBIDDEN;
}

// The words for a connection that failed in the middle of a question (the
// service is stopped, or went): its errors are its own, the client
// library's last status may be a leftover.
std::optional<std::string> silence(http_t* http) {
  if (httpError(http) == 0) return std::nullopt;
  return std::string("the print service does not answer: ") + std::strerror(httpError(http));
}

CupsQueueCheck checkQueue(const CupsQueue& queue) {
  using namespace printer_status;
  PasswordRefused password;
  Http http = connectToService(deviceNoProgressLimit());
  if (!http) return {kNoSuchPort, "the print service cannot be reached"};
  std::string name = queueName(http.get(), queue);
  if (std::optional<std::string> silent = silence(http.get())) return {kNoSuchPort, *silent};
  if (name.empty()) return {kNoSuchPort, "the print service has no default destination"};
  Ipp answer = printerAttributes(http.get(), name);
  if (answer) {
    CupsQueueCheck check = checkAnswer(name, answer.get());
    if (check.status == kSelected && (!mayPrint(http.get(), name) || password.asked()))
      return {kError, lastError(name, password, http.get())};
    return check;
  }
  if (std::optional<std::string> silent = silence(http.get())) return {kNoSuchPort, *silent};
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return {kNoSuchPort, "no queue named " + name};
  if (password.asked() || cupsLastError() == IPP_STATUS_ERROR_NOT_AUTHORIZED)
    return {kError, lastError(name, password, http.get())};
  return {kNoSuchPort, name + ": " + lastError(name, password, http.get())};
}

Paper paperOfMedia(const char* media) {
  if (equalIgnoringAsciiCase(media, "a4") || std::strncmp(media, "iso_a4_", 7) == 0)
    return Paper::A4;
  if (equalIgnoringAsciiCase(media, "legal") || std::strncmp(media, "na_legal_", 9) == 0)
    return Paper::Legal;
  return Paper::Letter;
}

const char* mediaOf(Paper paper) {
  switch (paper) {
    case Paper::A4: return "A4";
    case Paper::Legal: return "Legal";
    case Paper::Letter: break;
  }
  return "Letter";
}

// A single sheet is no concern of a job: nobody feeds its sheets, and
// nothing of the stream marks them.
class CupsJobStream : public PrinterStream {
 public:
  CupsJobStream(CupsQueue queue, std::string name, CupsJobSettings settings)
      : queue_(std::move(queue)), name_(std::move(name)), settings_(std::move(settings)) {}

  ~CupsJobStream() override {
    if (!open_) return;
    std::string left = giveUpJob(true);
    forgetJob(left);
    if (!left.empty() && settings_.notice) settings_.notice(name_ + ": " + left);
  }

  void setTitle(const std::string& title, const DateTime&) override {
    title_ = cp437TextAsUtf8(title);
  }
  void beginDocument(const std::string&) override {}
  void nextSheet() override {}
  bool sheetsFedByHand() const override { return false; }

  void append(std::string_view data) override {
    if (!open_) raiseError(kErrDeviceFault, name_, "write after close");
    // In pieces of a buffer, so that an ending signal waits no longer than
    // one of them (a whole PDF comes in one append).
    while (!data.empty()) {
      std::size_t take = std::min(data.size(), kBufferSize - buffer_.size());
      buffer_.append(data.substr(0, take));
      data.remove_prefix(take);
      if (buffer_.size() >= kBufferSize) flush();
    }
    actOnEndingSignal();
  }

  void flush() override {
    if (!open_ || buffer_.empty()) return;
    if (job_ == 0) startJob();
    std::string data;
    data.swap(buffer_);
    if (cupsWriteRequestData(http_.get(), data.data(), data.size()) != HTTP_STATUS_CONTINUE)
      fail(kErrDeviceUnavailable, "the print service took no more of the job: " + lastError());
    actOnEndingSignal();
  }

  void close() override {
    if (!open_) return;
    flush();
    if (job_ == 0) {
      // Nothing written: no job.
      open_ = false;
      http_.reset();
      return;
    }
    password_.watch();
    // The service's answer itself says the job is whole: with no answer
    // (the service went before it sent one) the client library leaves the
    // last status as it was, a success of an earlier request.
    std::string resource = "/printers/" + queueName_;
    Ipp answer(cupsGetResponse(http_.get(), resource.c_str()));
    bool taken = answer && !failed();
    std::string why = answer ? lastError() : "it did not answer";
    // A signal before the service said it has the whole job: canceled.
    actOnEndingSignal();
    if (!taken) fail(kErrDeviceUnavailable, "the print service did not take the job: " + why);
    // The whole job is the service's now: nothing cancels it any more.
    open_ = false;
    int job = job_;
    job_ = 0;
    forgetJob({});
    tellWhereTheJobIs(job);
    http_.reset();
  }

 private:
  static constexpr std::size_t kBufferSize = 65536;

  std::string lastError() const { return platform::lastError(queueName_, password_, http_.get()); }

  void startJob() {
    password_.watch();
    http_ = connectToService(settings_.timeout);
    if (!http_) fail(kErrDeviceUnavailable, "the print service cannot be reached");
    queueName_ = queueName(http_.get(), queue_);
    if (queueName_.empty())
      fail(kErrDeviceUnavailable, "the print service has no default destination");
    cups_option_t* options = nullptr;
    int count = 0;
    if (settings_.paper) count = cupsAddOption("media", mediaOf(*settings_.paper), count, &options);
    std::string title = title_.empty() ? "willasm" : title_;
    // Noted before it exists: an ending signal from here on waits for the
    // job's number and cancels the job.
    noteUnfinishedJob([this] {
      std::string left = giveUpJob(false);
      forgetJob(left);
    });
    job_ = cupsCreateJob(http_.get(), queueName_.c_str(), title.c_str(), count, options);
    cupsFreeOptions(count, options);
    if (job_ == 0) fail(kErrDeviceUnavailable, "the print service refused the job: " + lastError());
    actOnEndingSignal();
    if (cupsStartDocument(http_.get(), queueName_.c_str(), job_, title.c_str(), settings_.format,
                          1) != HTTP_STATUS_CONTINUE)
      fail(kErrDeviceUnavailable, "the print service refused the job: " + lastError());
  }

  // What the service tells of the job; null when it does not answer.
  Ipp jobAttributes(http_t* http, int job) const {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri(queueName_).c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  sizeof kWanted / sizeof kWanted[0], nullptr, kWanted);
    Ipp answer(cupsDoRequest(http, request, "/"));
    if (failed()) answer.reset();
    return answer;
  }

  static int jobState(ipp_t* job) {
    return ippGetInteger(ippFindAttribute(job, "job-state", IPP_TAG_ENUM), 0);
  }

  // A job handed over that waits is named, in one line: held until
  // released, or queued on a stopped queue. A job the service already
  // canceled or aborted is error 68 (there is nothing left to cancel).
  void tellWhereTheJobIs(int job) {
    Ipp answer = jobAttributes(http_.get(), job);
    // The service has the job: a question it does not answer changes nothing.
    if (!answer) return;
    int state = jobState(answer.get());
    std::string message =
        joined(ippFindAttribute(answer.get(), "job-state-message", IPP_TAG_TEXT));
    if (message.empty())
      message = joined(ippFindAttribute(answer.get(), "job-state-reasons", IPP_TAG_KEYWORD));
    std::string which = "job " + std::to_string(job) + " on " + queueName_;
    if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED)
      raiseError(kErrDeviceUnavailable, name_,
                 "the print service " +
                     std::string(state == IPP_JSTATE_CANCELED ? "canceled " : "aborted ") + which +
                     (message.empty() ? std::string() : ": " + message));
    if (state == IPP_JSTATE_HELD) {
      say(which + " held until released");
      return;
    }
    Ipp printer = printerAttributes(http_.get(), queueName_);
    if (printer && isStopped(printer.get()))
      say(which + " waits: " + queueName_ + " is stopped" + stateMessage(printer.get()));
  }

  void say(const std::string& line) {
    if (settings_.notice) settings_.notice(name_ + ": " + line);
  }

  // Cancels the job and raises the failure; a job that may still print is
  // said with it.
  [[noreturn]] void fail(int number, const std::string& cause) {
    std::string left = giveUpJob(true);
    forgetJob(left);
    raiseError(number, name_, left.empty() ? cause : cause + "; " + left);
  }

  // Ends the stream without a whole job: the job is canceled. Returns what
  // is left to say: that the job may still print, when the service did not
  // confirm the cancel, or that it printed (the service had all of it, and
  // its answer was lost); empty otherwise.
  std::string giveUpJob(bool hooked) {
    open_ = false;
    buffer_.clear();
    std::string left;
    if (job_ != 0) {
      std::string which = "job " + std::to_string(job_) + " on " + queueName_;
      switch (cancelJob(hooked)) {
        case Cancel::Done: break;
        case Cancel::TooLate: left = which + " printed"; break;
        case Cancel::Unsure: left = which + " may still print"; break;
      }
    }
    job_ = 0;
    http_.reset();
    return left;
  }

  // The job no longer needs canceling. A signal that came meanwhile ends
  // the program here, and says what is left.
  void forgetJob(const std::string& left) {
    std::string line = name_ + ": " + left;
    if (!left.empty()) noteLastWords(line.c_str());
    noteUnfinishedJob(nullptr);
    noteLastWords(nullptr);
  }

  // Asks the service to cancel the job, on a connection of its own (the
  // job's may be in the middle of a request); again every wait slice while
  // the service does not answer (it is starting again), up to the time-out,
  // and, hooked, while the wait hook waits on. Done once the service has
  // canceled the job or no longer has it; TooLate when the job has
  // completed (a job already ended cannot be canceled).
  enum class Cancel { Done, TooLate, Unsure };
  Cancel cancelJob(bool hooked) {
    password_.watch();
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    for (;;) {
      if (Http http = connectToService(settings_.timeout)) {
        cupsCancelJob2(http.get(), queueName_.c_str(), job_, 0);
        ipp_status_t status = cupsLastError();
        if (status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND)
          return Cancel::Done;
        if (status == IPP_STATUS_ERROR_NOT_POSSIBLE) {
          Ipp job = jobAttributes(http.get(), job_);
          if (!job) return Cancel::Unsure;
          return jobState(job.get()) == IPP_JSTATE_COMPLETED ? Cancel::TooLate : Cancel::Done;
        }
        if (status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && status != IPP_STATUS_ERROR_INTERNAL)
          return Cancel::Unsure;
      }
      if (std::chrono::steady_clock::now() - since >= settings_.timeout) return Cancel::Unsure;
      sleepWaitSlice();
      if (hooked && !callWaitHook(settings_.waitHook, since)) return Cancel::Unsure;
    }
  }

  CupsQueue queue_;
  std::string name_;
  CupsJobSettings settings_;
  PasswordRefused password_;
  std::string title_;
  std::string queueName_;
  Http http_;
  int job_ = 0;
  bool open_ = true;
  std::string buffer_;
};

}  // namespace

CupsQueueCheck checkCupsQueue(const CupsQueue& queue) {
  CupsQueueCheck check = checkQueue(queue);
  check.problem = utf8TextAsCp437(check.problem);
  return check;
}

Paper cupsQueuePaper(const CupsQueue& queue) {
  PasswordRefused password;
  Http http = connectToService(deviceNoProgressLimit());
  if (!http) return Paper::Letter;
  std::string name = queueName(http.get(), queue);
  if (name.empty()) return Paper::Letter;
  Ipp answer = printerAttributes(http.get(), name);
  if (!answer) return Paper::Letter;
  ipp_attribute_t* media = ippFindAttribute(answer.get(), "media-default", IPP_TAG_ZERO);
  const char* value = media ? ippGetString(media, 0, nullptr) : nullptr;
  return value ? paperOfMedia(value) : Paper::Letter;
}

std::unique_ptr<PrinterStream> openCupsJob(CupsQueue queue, std::string name,
                                           CupsJobSettings settings) {
  return std::make_unique<CupsJobStream>(std::move(queue), std::move(name), std::move(settings));
}

}  // namespace willasm::platform
