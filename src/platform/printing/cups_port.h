// A printer port attached to the print service, through its client library:
// "cups:QUEUE", or "cups:" for the service's default destination, sends the
// PDF port's pages (application/pdf) as one job; "cups:QUEUE?raw" sends the
// printer stream unchanged (application/vnd.cups-raw), for a printer that
// takes the PC character set. The service is the one of the environment
// (CUPS_SERVER, the client configuration). The client library never asks
// for a password on the terminal: a queue that wants one is named as such.
//
// The client lives in the package's print-service module
// (package_module.h): checkCupsQueue, cupsQueuePaper and openCupsJob load
// it with their first call (cups_client.cc), and a module missing is
// RunError 68 there. cups_port.cc is the module's side.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/write_all.h"
#include "platform/int16.h"
#include "platform/printing/pdf_renderer.h"
#include "platform/printing/printer_stream.h"

namespace willasm::platform {

constexpr const char* kCupsTargetPrefix = "cups:";

// True for "cups:..." targets.
bool isCupsTarget(const std::string& target);

struct CupsQueue {
  std::string name;  // empty: the default destination
  bool raw = false;
};

// The queue of a "cups:..." target.
CupsQueue cupsQueueOf(const std::string& target);

// What the printer check finds at the queue: the status word (printer_status
// bits) and, for a problem, the service's own words naming the queue, in
// the PC character set. No service, no default destination or an unknown
// queue is "no such port"; a stopped queue, one that rejects jobs and one
// that wants a password are an error (not ready); media-empty or
// media-needed is out of paper; otherwise selected (ready), with no words.
struct CupsQueueCheck {
  int16 status = 0;
  std::string problem;
};
CupsQueueCheck checkCupsQueue(const CupsQueue& queue);

// The paper of the queue's default media: A4 or Legal for such a media,
// Letter for any other or none.
Paper cupsQueuePaper(const CupsQueue& queue);

// The options of a job.
struct CupsJobSettings {
  const char* format = "application/pdf";
  // The media option of the job; none: no option.
  std::optional<Paper> paper;
  // How long the service may take no data; and how long a job given up is
  // asked to be canceled while the service does not answer.
  std::chrono::milliseconds timeout{30000};
  // Called while a job given up waits for the service (write_all.h).
  WaitHook waitHook;
  // Told, in one line, of a job handed over that waits (held until
  // released, queued on a stopped queue), and of one given up that may
  // still print or printed.
  std::function<void(const std::string&)> notice;
};

// A job on the queue, whose one document is what is appended. The job is
// created with the first bytes sent (nothing written, no job) and named
// after the title of setTitle (printer_stream.h). close() ends the
// document: once the service has taken all of it, the job is the
// service's and the close succeeds, whether the job prints now, waits
// behind others, is held or waits on a stopped queue; only a job the
// service canceled or aborted at once is error 68. A job that is not whole
// (the stream abandoned: an error, the answer R; or failed) is canceled,
// and so is one when a signal ends the program before the service has
// taken it all (signal_cleanup.h). When the service cannot be asked to
// cancel (it went away), the failure or the notice says that the job may
// still print, and when the job printed before the cancel came (the
// service had all of it, its answer was lost), that it printed. name: the
// port, for failure messages.
std::unique_ptr<PrinterStream> openCupsJob(CupsQueue queue, std::string name,
                                           CupsJobSettings settings);

// What the print-service module hands the program (its entry
// kPrintServiceModuleEntry): its own checkCupsQueue, cupsQueuePaper and
// openCupsJob. The program hands it, in turn, its own signal clean-up
// (signal_cleanup.h), whose state the job shares with the signal handlers.
struct PrintServiceModule {
  CupsQueueCheck (*checkQueue)(const CupsQueue& queue);
  Paper (*queuePaper)(const CupsQueue& queue);
  std::unique_ptr<PrinterStream> (*openJob)(CupsQueue queue, std::string name,
                                            CupsJobSettings settings);
};
struct PrintServiceHost {
  void (*noteUnfinishedJob)(std::function<void()> cancel);
  void (*actOnEndingSignal)();
  void (*noteLastWords)(const char* line);
};
constexpr const char* kPrintServiceModuleFile = "willasm-print-service.so";
constexpr const char* kPrintServiceModuleEntry = "willasmPrintServiceModule";

}  // namespace willasm::platform
