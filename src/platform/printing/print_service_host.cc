// The print-service module's link to the program that loads it: its entry,
// and the signal clean-up of signal_cleanup.h that cups_port.cc calls,
// answered by the program's own (one state, shared with its handlers).
#include "platform/printing/cups_port.h"
#include "platform/files/signal_cleanup.h"

namespace willasm::platform {
namespace {

const PrintServiceHost* host = nullptr;

}  // namespace

void noteUnfinishedJob(std::function<void()> cancel) { host->noteUnfinishedJob(std::move(cancel)); }
void actOnEndingSignal() { host->actOnEndingSignal(); }
void noteLastWords(const char* line) { host->noteLastWords(line); }

}  // namespace willasm::platform

extern "C" __attribute__((visibility("default"))) const void* willasmPrintServiceModule(
    const void* program) {
  using namespace willasm::platform;
  host = static_cast<const PrintServiceHost*>(program);
  static const PrintServiceModule module{checkCupsQueue, cupsQueuePaper, openCupsJob};
  return &module;
}
