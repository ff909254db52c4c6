// A print service of a test's own: cupsd on a configuration folder and a
// socket of its own in a scratch directory, which CUPS_SERVER names for the
// life of the object. Its queues are raw queues whose backend saves every
// job (its document, options, name and format) in the scratch directory;
// a job named kLongJobName keeps its printer busy until releaseLongJob().
// A queue with "OpPolicy password" wants a password for every job. Nothing
// of the system's print service is used or changed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

// A job of a queue, as the service tells.
struct JobInfo {
  int id = 0;
  int state = 0;  // IPP job-state: 3 pending ... 9 completed
};

constexpr const char* kLongJobName = "a colleague's long job";

class PrintService {
 public:
  // The first queue is the default destination, unless withDefault is
  // false.
  explicit PrintService(const std::vector<QueueSetting>& queues, bool withDefault = true);
  ~PrintService();
  PrintService(const PrintService&) = delete;
  PrintService& operator=(const PrintService&) = delete;

  // The socket the service listens on.
  const std::string& socket() const { return socket_; }
  // False when cupsd could not be started; why() says what stopped it.
  bool running() const { return pid_ > 0; }
  const std::string& why() const { return why_; }

  // The queue enabled or stopped; accepting jobs or rejecting them; the
  // administrator's reason with it.
  void setEnabled(const std::string& queue, bool enabled, const std::string& reason = {});
  void setAccepting(const std::string& queue, bool accepting, const std::string& reason = {});
  // The jobs of the queue not yet completed (nor canceled, nor aborted).
  int unfinishedJobs(const std::string& queue);
  // Every job of the queue, finished ones too, oldest first.
  std::vector<JobInfo> jobs(const std::string& queue);
  // The jobs of the queue that are to print or printed: pending, held,
  // processing, stopped or completed.
  int liveOrPrintedJobs(const std::string& queue);
  // Polls until job id of the queue is in state (or the limit passed).
  bool awaitJobState(const std::string& queue, int id, int state,
                     std::chrono::seconds limit = std::chrono::seconds(20));
  // Sends a job named kLongJobName to the queue and waits until its printer
  // is busy with it; returns its id.
  int startLongJob(const std::string& queue);
  void releaseLongJob() const;

  // The service ended at once (SIGKILL), started again on the same
  // configuration and spool, stopped (SIGSTOP) and continued.
  void kill();
  void restart();
  void pause();
  void resume();
  // The jobs saved so far, oldest first.
  std::vector<SavedJob> savedJobs() const;
  // Polls until n jobs have been saved (or the limit passed).
  std::vector<SavedJob> awaitSavedJobs(std::size_t n,
                                       std::chrono::seconds limit = std::chrono::seconds(20)) const;
  // Forgets the jobs saved so far.
  void clearSavedJobs() const;

 private:
  void configure(const std::vector<QueueSetting>& queues, bool withDefault);
  void spawn();
  void queueRequest(int operation, const std::string& queue, const std::string& reason);

  ScratchDir dir_;
  std::string socket_;
  pid_t pid_ = -1;
  std::string why_;
  std::unique_ptr<ScopedEnvironment> server_, printer_, lpdest_;
};

// Stands between the clients and a print service, as a network between
// them would: CUPS_SERVER names it for its life, and it passes every
// connection on, but for the one the test mutes: the service's answers on
// it are dropped until the test cuts it (a connection lost just as the
// service answered).
class ServiceProxy {
 public:
  explicit ServiceProxy(const PrintService& service);
  ~ServiceProxy();
  ServiceProxy(const ServiceProxy&) = delete;
  ServiceProxy& operator=(const ServiceProxy&) = delete;

  // The connection opened last gets no answers from now on.
  void muteNewestConnection();
  // The muted connection is closed, on both sides.
  void cutMutedConnection();

 private:
  enum class Order { None, Mute, Cut, Stop };
  void give(Order order);
  void serve();

  ScratchDir dir_;
  std::string service_, socket_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable done_;
  Order order_ = Order::None;
  std::unique_ptr<ScopedEnvironment> server_;
  std::thread thread_;
};

}  // namespace willasm::test
