#include "platform/printing/cups_port.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/error.h"
#include "platform/files/write_all.h"
#include "platform/printing/printer_stream.h"
#include "platform/printing/printer_status.h"

namespace willasm::platform {
namespace {

constexpr const char* kRawSuffix = "?raw";

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

Http connectToService(std::chrono::milliseconds timeout) {
  return Http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           static_cast<int>(timeout.count()), nullptr));
}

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
  std::string name = dest->name;
  cupsFreeDests(1, dest);
  return name;
}

bool failed() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

// What the service answers about the queue; null when it does not know it
// or cannot be asked.
Ipp printerAttributes(http_t* http, const std::string& queue) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printerUri(queue).c_str());
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                        "printer-is-accepting-jobs", "media-default"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                sizeof kWanted / sizeof kWanted[0], nullptr, kWanted);
  Ipp answer(cupsDoRequest(http, request, "/"));
  if (failed()) answer.reset();
  return answer;
}

Ipp printerAttributes(const CupsQueue& queue) {
  Http http = connectToService(kDeviceNoProgressLimit);
  if (!http) return nullptr;
  std::string name = queueName(http.get(), queue);
  if (name.empty()) return nullptr;
  return printerAttributes(http.get(), name);
}

// The values of a text attribute, joined by ", ".
std::string joined(ipp_attribute_t* attr) {
  std::string all;
  for (int i = 0; attr && i < ippGetCount(attr); ++i) {
    const char* value = ippGetString(attr, i, nullptr);
    if (!value) continue;
    if (!all.empty()) all += ", ";
    all += value;
  }
  return all;
}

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

class CupsJobStream : public PrinterStream {
 public:
  CupsJobStream(CupsQueue queue, std::string name, CupsJobSettings settings)
      : queue_(std::move(queue)), name_(std::move(name)), settings_(std::move(settings)) {}

  ~CupsJobStream() override {
    if (open_) cancel();
  }

  void setTitle(const std::string& title, const DateTime&) override {
    title_ = cp437TextAsUtf8(title);
  }
  void beginDocument(const std::string&) override {}

  void append(std::string_view data) override {
    if (!open_) raiseError(kErrDeviceFault, name_, "write after close");
    buffer_.append(data);
    if (buffer_.size() >= kBufferSize) flush();
  }

  void flush() override {
    if (!open_ || buffer_.empty()) return;
    if (job_ == 0) startJob();
    std::string data;
    data.swap(buffer_);
    if (cupsWriteRequestData(http_.get(), data.data(), data.size()) != HTTP_STATUS_CONTINUE)
      fail(kErrDeviceUnavailable, "the print service took no more of the job: " + lastError());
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
    cupsFinishDocument(http_.get(), queueName_.c_str());
    if (failed()) fail(kErrDeviceUnavailable, "the print service refused the job: " + lastError());
    try {
      if (!awaitJob()) return;
    } catch (...) {
      if (open_) cancel();
      throw;
    }
    open_ = false;
    http_.reset();
  }

 private:
  static constexpr std::size_t kBufferSize = 65536;

  static std::string lastError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : ippErrorString(cupsLastError());
  }

  void startJob() {
    http_ = connectToService(settings_.timeout);
    if (!http_) fail(kErrDeviceUnavailable, "the print service cannot be reached");
    httpSetTimeout(http_.get(), settings_.timeout.count() / 1000.0, nullptr, nullptr);
    queueName_ = queueName(http_.get(), queue_);
    if (queueName_.empty())
      fail(kErrDeviceUnavailable, "the print service has no default destination");
    cups_option_t* options = nullptr;
    int count = 0;
    if (!settings_.media.empty())
      count = cupsAddOption("media", settings_.media.c_str(), count, &options);
    std::string title = title_.empty() ? "willasm" : title_;
    job_ = cupsCreateJob(http_.get(), queueName_.c_str(), title.c_str(), count, options);
    cupsFreeOptions(count, options);
    if (job_ == 0) fail(kErrDeviceUnavailable, "the print service refused the job: " + lastError());
    if (cupsStartDocument(http_.get(), queueName_.c_str(), job_, title.c_str(), settings_.format,
                          1) != HTTP_STATUS_CONTINUE)
      fail(kErrDeviceUnavailable, "the print service refused the job: " + lastError());
  }

  struct JobState {
    int state = 0;
    std::string reasons, message;
  };

  JobState jobState() {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 printerUri(queueName_).c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_);
    static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  sizeof kWanted / sizeof kWanted[0], nullptr, kWanted);
    Ipp answer(cupsDoRequest(http_.get(), request, "/"));
    if (failed() || !answer)
      fail(kErrDeviceUnavailable, "the print service lost the job: " + lastError());
    JobState s;
    s.state = ippGetInteger(ippFindAttribute(answer.get(), "job-state", IPP_TAG_ENUM), 0);
    s.reasons = joined(ippFindAttribute(answer.get(), "job-state-reasons", IPP_TAG_KEYWORD));
    s.message = joined(ippFindAttribute(answer.get(), "job-state-message", IPP_TAG_TEXT));
    return s;
  }

  // Until the job has left the pending state, with the no-progress limit
  // on a job that stays pending with nothing changing; the hook meanwhile,
  // every wait slice, and the service asked every kSlicesPerAsk. False when
  // the hook gave up: the job is canceled.
  bool awaitJob() {
    using Clock = std::chrono::steady_clock;
    constexpr int kSlicesPerAsk = 5;
    Clock::time_point since = Clock::now();
    JobState last;
    for (int slice = 0;; ++slice) {
      if (slice % kSlicesPerAsk != 0) {
        sleepWaitSlice();
        if (!callHook(since)) return false;
        continue;
      }
      JobState s = jobState();
      if (s.state == IPP_JSTATE_PROCESSING || s.state == IPP_JSTATE_COMPLETED) return true;
      if (const char* what = jobEnd(s.state))
        fail(kErrDeviceUnavailable, std::string("the print service ") + what + why(s));
      if (s.state != last.state || s.reasons != last.reasons || s.message != last.message)
        since = Clock::now();
      last = s;
      if (Clock::now() - since >= settings_.timeout)
        fail(kErrDeviceTimeout, "the print service leaves the job pending" + why(s));
      sleepWaitSlice();
      if (!callHook(since)) return false;
    }
  }

  // The hook; false when it gave up, and the job is canceled. The time spent
  // in it (a prompt) does not count against the limit: since moves on by it.
  bool callHook(std::chrono::steady_clock::time_point& since) {
    if (callWaitHook(settings_.waitHook, since)) return true;
    cancel();
    return false;
  }

  // What the service did with a job that will not print; null for one
  // still pending.
  static const char* jobEnd(int state) {
    switch (state) {
      case IPP_JSTATE_HELD:
        return "holds the job";
      case IPP_JSTATE_STOPPED:
        return "stopped the job";
      case IPP_JSTATE_CANCELED:
        return "canceled the job";
      case IPP_JSTATE_ABORTED:
        return "aborted the job";
      default:
        return nullptr;
    }
  }

  static std::string why(const JobState& s) {
    std::string reason = !s.message.empty() ? s.message : s.reasons;
    return reason.empty() ? std::string() : ": " + reason;
  }

  // Cancels the job and raises the failure.
  [[noreturn]] void fail(int number, const std::string& cause) {
    cancel();
    raiseError(number, name_, cause);
  }

  void cancel() {
    open_ = false;
    buffer_.clear();
    if (job_ != 0) {
      // The job's own connection may be in the middle of a request.
      Http http = connectToService(settings_.timeout);
      if (http) cupsCancelJob2(http.get(), queueName_.c_str(), job_, 0);
    }
    http_.reset();
  }

  CupsQueue queue_;
  std::string name_;
  CupsJobSettings settings_;
  std::string title_;
  std::string queueName_;
  Http http_;
  int job_ = 0;
  bool open_ = true;
  std::string buffer_;
};

}  // namespace

bool isCupsTarget(const std::string& target) { return target.rfind(kCupsTargetPrefix, 0) == 0; }

CupsQueue cupsQueueOf(const std::string& target) {
  CupsQueue queue;
  queue.name = target.substr(std::strlen(kCupsTargetPrefix));
  std::size_t n = std::strlen(kRawSuffix);
  if (queue.name.size() >= n && queue.name.compare(queue.name.size() - n, n, kRawSuffix) == 0) {
    queue.name.erase(queue.name.size() - n);
    queue.raw = true;
  }
  return queue;
}

int16 cupsQueueStatus(const CupsQueue& queue) {
  using namespace printer_status;
  Ipp answer = printerAttributes(queue);
  if (!answer) return kNoSuchPort;
  int state = ippGetInteger(ippFindAttribute(answer.get(), "printer-state", IPP_TAG_ENUM), 0);
  ipp_attribute_t* accepting =
      ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (state == IPP_PSTATE_STOPPED || (accepting && !ippGetBoolean(accepting, 0))) return kError;
  ipp_attribute_t* reasons =
      ippFindAttribute(answer.get(), "printer-state-reasons", IPP_TAG_KEYWORD);
  if (hasReason(reasons, "media-empty") || hasReason(reasons, "media-needed")) return kPaperOut;
  return kSelected;
}

Paper cupsQueuePaper(const CupsQueue& queue) {
  Ipp answer = printerAttributes(queue);
  if (!answer) return Paper::Letter;
  ipp_attribute_t* media = ippFindAttribute(answer.get(), "media-default", IPP_TAG_ZERO);
  const char* value = media ? ippGetString(media, 0, nullptr) : nullptr;
  if (!value) return Paper::Letter;
  return equalIgnoringAsciiCase(value, "a4") || std::strncmp(value, "iso_a4_", 7) == 0
             ? Paper::A4
             : Paper::Letter;
}

std::unique_ptr<PrinterStream> openCupsJob(CupsQueue queue, std::string name,
                                          CupsJobSettings settings) {
  return std::make_unique<CupsJobStream>(std::move(queue), std::move(name), std::move(settings));
}

}  // namespace willasm::platform
