// A print service of a test's own: cupsd on a configuration folder and a
// socket of its own in a scratch directory, which CUPS_SERVER names for the
// life of the object. Its queues are raw queues whose backend saves every
// job (its document, options, name and format) in the scratch directory.
// Nothing of the system's print service is used or changed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace willasm::test {

struct QueueSetting {
  std::string name;
  // printers.conf lines of the queue ("Option media A4", ...).
  std::vector<std::string> lines;
};

struct SavedJob {
  std::string document, options, name, format;
};

class PrintService {
 public:
  // The first queue is the default destination.
  explicit PrintService(const std::vector<QueueSetting>& queues);
  ~PrintService();
  PrintService(const PrintService&) = delete;
  PrintService& operator=(const PrintService&) = delete;

  // False when cupsd could not be started; why() says what stopped it.
  bool running() const { return pid_ > 0; }
  const std::string& why() const { return why_; }

  // The queue enabled or stopped; accepting jobs or rejecting them.
  void setEnabled(const std::string& queue, bool enabled);
  void setAccepting(const std::string& queue, bool accepting);
  // The jobs of the queue not yet completed (nor canceled, nor aborted).
  int unfinishedJobs(const std::string& queue);
  // The jobs saved so far, oldest first.
  std::vector<SavedJob> savedJobs() const;
  // Polls until n jobs have been saved (or the limit passed).
  std::vector<SavedJob> awaitSavedJobs(std::size_t n,
                                       std::chrono::seconds limit = std::chrono::seconds(20)) const;
  // Forgets the jobs saved so far.
  void clearSavedJobs() const;

 private:
  void start(const std::vector<QueueSetting>& queues);
  void queueRequest(int operation, const std::string& queue);

  ScratchDir dir_;
  std::string socket_;
  pid_t pid_ = -1;
  std::string why_;
  std::unique_ptr<ScopedEnvironment> server_, printer_, lpdest_;
};

}  // namespace willasm::test
