// A printer port attached to the print service, through its client library:
// "cups:QUEUE", or "cups:" for the service's default destination, sends the
// PDF port's pages (application/pdf) as one job; "cups:QUEUE?raw" sends the
// printer stream unchanged (application/vnd.cups-raw), for a printer that
// takes the PC character set. The service is the one of the environment
// (CUPS_SERVER, the client configuration).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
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

// The status word of the queue (printer_status bits): an unknown queue, or
// no service, is "no such port"; a stopped queue or one that accepts no
// jobs is an error (not ready); media-empty or media-needed is out of
// paper; otherwise selected (ready).
int16 cupsQueueStatus(const CupsQueue& queue);

// The paper of the queue's default media: A4 for an A4 media, Letter for
// any other or none.
Paper cupsQueuePaper(const CupsQueue& queue);

// The options of a job.
struct CupsJobSettings {
  const char* format = "application/pdf";
  // The media option ("A4", "Letter"); empty: none.
  std::string media;
  // How long the service may take no data, or leave the job pending with
  // nothing changing.
  std::chrono::milliseconds timeout{30000};
  // Called while the job is waited for (write_all.h); when it gives up the
  // job is canceled.
  WaitHook waitHook;
};

// A job on the queue, whose one document is what is appended. The job is
// created with the first bytes sent (nothing written, no job) and named
// after the title of setTitle (printer_stream.h). close() ends the document
// and waits until the job has left the pending state: processing or
// completed is success; held, stopped, canceled or aborted is error 68 with
// the service's reason. A job abandoned (destroyed unclosed: an error, the
// answer R) or failed is canceled. name: the port, for failure messages.
std::unique_ptr<PrinterStream> openCupsJob(CupsQueue queue, std::string name,
                                           CupsJobSettings settings);

}  // namespace willasm::platform
