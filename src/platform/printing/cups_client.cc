// The print service's port as the program has it: its targets read here,
// and the client's work done by the print-service module, loaded with the
// first call that needs the service.
#include <cstring>

#include "platform/printing/cups_port.h"
#include "platform/process/package_module.h"
#include "platform/files/signal_cleanup.h"

namespace willasm::platform {
namespace {

constexpr const char* kRawSuffix = "?raw";

const PrintServiceModule& printServiceModule() {
  static const PrintServiceHost host{noteUnfinishedJob, actOnEndingSignal, noteLastWords};
  static PackageModule module(kPrintServiceModuleFile, kPrintServiceModuleEntry,
                              "the print service", &host);
  return *static_cast<const PrintServiceModule*>(module.table());
}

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

CupsQueueCheck checkCupsQueue(const CupsQueue& queue) {
  return printServiceModule().checkQueue(queue);
}

Paper cupsQueuePaper(const CupsQueue& queue) { return printServiceModule().queuePaper(queue); }

std::unique_ptr<PrinterStream> openCupsJob(CupsQueue queue, std::string name,
                                          CupsJobSettings settings) {
  return printServiceModule().openJob(std::move(queue), std::move(name), std::move(settings));
}

}  // namespace willasm::platform
