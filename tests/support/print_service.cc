/*
 * Runs a private cupsd on configuration files written into a scratch directory, and a proxy that
 * can stand between it and its clients. Construction writes the configuration and then starts the
 * daemon; a text left in why_ marks the step that failed, and pid_ is positive only while a daemon
 * is held. A printed job goes from the client library through cupsd to the save script, whose
 * files savedJobs() reads back. Both classes steer the client library by setting CUPS_SERVER and
 * then calling cupsSetServer(nullptr), in that order, so that it looks the name up again. The
 * proxy does its forwarding on one thread, which takes orders from the test through a pipe and a
 * condition variable.
 */
#include "support/print_service.h"

#include <cups/cups.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/shell.h"

// spawn() passes this on, so cupsd inherits the test's environment as it stands at that moment.
extern char** environ;

namespace willasm::test {
namespace {

// Saves each job in the folder of its device URI ("save:FOLDER"): the
// document last, under a name of its own once it is whole. A colleague's
// long job holds the printer until the file "release" is there.
constexpr const char* kSaveBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct save "Unknown" "Saves each job"'; exit 0; fi
out=${DEVICE_URI#save:}
n=$(printf '%06d' "$1")
if [ "$3" = "a colleague's long job" ]; then
  i=0
  while [ ! -e "$out/../release" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done
fi
printf '%s' "$3" > "$out/job-$n.name"
printf '%s' "$5" > "$out/job-$n.options"
printf '%s' "$CONTENT_TYPE" > "$out/job-$n.format"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$out/job-$n.part" || exit 1
mv "$out/job-$n.part" "$out/job-$n.document"
)";

// The first executable found wins; an empty result is what configure() turns into the reason in
// why_.
std::string cupsdPath() {
  for (const char* at : {"/usr/sbin/cupsd", "/sbin/cupsd", "/usr/local/sbin/cupsd"})
    if (::access(at, X_OK) == 0) return at;
  return {};
}

// A file that cannot be opened reads as an empty string, so a missing log adds nothing to the
// message in why_.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream is closed at the end of its statement, so the text is written before chmod,
// which sets the mode whatever the umask is.
void writeServiceFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

}  // namespace

PrintService::PrintService(const std::vector<QueueSetting>& queues, bool withDefault) {
  socket_ = dir_.path() + "/cupsd.sock";
  server_ = std::make_unique<ScopedEnvironment>("CUPS_SERVER", socket_.c_str());
  // The CUPS library takes a default destination from LPDEST or PRINTER before it asks the server,
  // so a value from the developer's shell would hide the default that withDefault chooses.
  printer_ = std::make_unique<ScopedEnvironment>("PRINTER", nullptr);
  lpdest_ = std::make_unique<ScopedEnvironment>("LPDEST", nullptr);
  // The client library keeps the server it was told first.
  cupsSetServer(nullptr);
  configure(queues, withDefault);
  // After a failed configure() the object still exists, with running() false and the reason in
  // why_.
  if (why_.empty()) spawn();
}

// A process stopped by pause() does not act on SIGTERM until it is continued, hence resume()
// first. The polled waitpid also reaps the child; a daemon still there after ten seconds is killed
// and then waited for.
PrintService::~PrintService() {
  resume();
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (!eventually([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; },
                    std::chrono::seconds(10))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // This drops the library's server name and connection; it reads CUPS_SERVER again at its next
  // use, when the members have gone.
  cupsSetServer(nullptr);
}

void PrintService::configure(const std::vector<QueueSetting>& queues, bool withDefault) {
  std::string cupsd = cupsdPath();
  if (cupsd.empty()) {
    why_ = "cupsd is not installed (scripts/deps.sh installs cups-daemon)";
    return;
  }
  // Parents come before their children in the list, because mkdir makes one level at a time.
  const std::string& d = dir_.path();
  for (const char* sub : {"/conf", "/bin", "/bin/backend", "/spool", "/spool/tmp", "/cache",
                          "/state", "/log", "/jobs"})
    ::mkdir((d + sub).c_str(), 0755);
  ::chmod((d + "/jobs").c_str(), 0777);
  // The filters and helpers of the system's service, the backend of ours.
  for (const char* sub : {"filter", "daemon", "notifier", "cgi-bin", "driver", "monitor"}) {
    // Kinds that this system does not have are skipped. The folder bin/backend is a real one, not
    // a link, so the save script is the only backend this service finds.
    std::string from = std::string("/usr/lib/cups/") + sub;
    if (::access(from.c_str(), F_OK) == 0) ::symlink(from.c_str(), (d + "/bin/" + sub).c_str());
  }
  // A cupsd run by root starts a backend as root when group and others have no rights to it, and
  // as the configured User otherwise.
  writeServiceFile(d + "/bin/backend/save", kSaveBackend, 0700);

  // Only root can switch to another user. Without root the service has to name the user and group
  // it already runs as; "lp" stays if the lookup finds no entry.
  bool root = ::geteuid() == 0;
  std::string user = "lp", group = "lp";
  if (!root) {
    if (passwd* pw = ::getpwuid(::geteuid())) user = pw->pw_name;
    if (::group* gr = ::getgrgid(::getegid())) group = gr->gr_name;
  }
  // Apart from DataDir, the paths named here lie in the scratch directory, which keeps this
  // service apart from the system's.
  writeServiceFile(d + "/conf/cups-files.conf",
                   "ServerRoot " + d + "/conf\nServerBin " + d + "/bin\nDataDir /usr/share/cups\n" +
                       "RequestRoot " + d + "/spool\nTempDir " + d + "/spool/tmp\nCacheDir " + d +
                       "/cache\nStateDir " + d + "/state\nErrorLog " + d + "/log/error_log\n" +
                       "AccessLog " + d + "/log/access_log\nPageLog " + d + "/log/page_log\n" +
                       "Printcap " + d + "/printcap\nPeerCred off\nUser " + user + "\nGroup " + group +
                       "\nSystemGroup " + (root ? "root" : group) + "\n");
  // PreserveJobHistory keeps finished jobs listed, which jobs() and awaitJobState() need to see a
  // completed one. The "password" policy asks for a login only on the operations that submit or
  // validate a job, and for a user that is not expected to exist; other requests to such a queue
  // stay open. A queue chooses it by an OpPolicy line among its settings.
  writeServiceFile(d + "/conf/cupsd.conf",
                   "Listen " + socket_ +
                       "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                       "JobRetryLimit 0\nPreserveJobHistory Yes\n"
                       "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                       "<Policy default>\nJobPrivateAccess all\nJobPrivateValues none\n"
                       "SubscriptionPrivateAccess all\nSubscriptionPrivateValues none\n"
                       "<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n"
                       "<Policy password>\nJobPrivateAccess all\nJobPrivateValues none\n"
                       "<Limit Create-Job Print-Job Print-URI Validate-Job>\nAuthType Basic\n"
                       "Require user no-such-user-anywhere\nOrder deny,allow\n</Limit>\n"
                       "<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
  std::string printers;
  for (std::size_t i = 0; i < queues.size(); ++i) {
    // With queues a and b and withDefault true this writes "<DefaultPrinter a>" and "<Printer b>";
    // with false both are "<Printer".
    printers += (i == 0 && withDefault ? "<DefaultPrinter " : "<Printer ") + queues[i].name + ">\n";
    // The queues share one folder. Their files do not collide, because cupsd numbers jobs across
    // the whole service.
    printers += "DeviceURI save:" + d + "/jobs\nState Idle\nAccepting Yes\n";
    for (const std::string& line : queues[i].lines) printers += line + "\n";
    printers += "</Printer>\n";
  }
  writeServiceFile(d + "/conf/printers.conf", printers, 0600);
}

void PrintService::spawn() {
  const std::string& d = dir_.path();
  std::string cupsd = cupsdPath();
  std::string files = d + "/conf/cups-files.conf", conf = d + "/conf/cupsd.conf";
  std::string dashF = "-f", dashC = "-c", dashS = "-s";
  // With -f cupsd stays in the foreground, so the spawned pid is the server itself; the signals
  // and waitpid calls of this class depend on that. The strings must outlive the call, since argv
  // points into them.
  char* argv[] = {cupsd.data(), dashF.data(), dashC.data(), conf.data(),
                  dashS.data(), files.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order they are added: stdout is opened first, then stderr is made a
  // copy of it, so cupsd.out gets both.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string out = d + "/log/cupsd.out";
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
  int rc = ::posix_spawn(&pid, cupsd.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    why_ = "cupsd cannot be started: " + std::string(std::strerror(rc));
    return;
  }
  bool ended = false;
  // Polling stops on either outcome, an answering service or an ended process, and "ended" tells
  // them apart. A real connection is tried because a socket file can outlast a killed server and
  // proves nothing after restart().
  bool up = eventually(
      [&] {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return ended = true;
        http_t* http = httpConnect2(socket_.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
        if (!http) return false;
        httpClose(http);
        return true;
      },
      std::chrono::seconds(20));
  // A process that ended has been reaped by the poll, and its pid may belong to another by now, so
  // only one still running is killed.
  if (!up || ended) {
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    why_ = "cupsd did not start: " + readAll(out) + readAll(d + "/log/error_log");
    return;
  }
  // Set last, so running() turns true only once the service has accepted a connection.
  pid_ = pid;
}

// Sends one administrative IPP request for a queue; setEnabled() and setAccepting() differ only in
// the operation they pass.
void PrintService::queueRequest(int operation, const std::string& queue,
                                const std::string& reason) {
  ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(operation));
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  if (!reason.empty())
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "printer-state-message", nullptr,
                 reason.c_str());
  // cupsDoRequest frees the request, so only the answer is left to delete.
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
  // Status codes up to this one are the successful ones. The assertion returns from this function
  // only; the caller runs on with the failure recorded.
  ASSERT_LE(cupsLastError(), IPP_STATUS_OK_EVENTS_COMPLETE) << cupsLastErrorString();
}

void PrintService::setEnabled(const std::string& queue, bool enabled, const std::string& reason) {
  queueRequest(enabled ? IPP_OP_RESUME_PRINTER : IPP_OP_PAUSE_PRINTER, queue, reason);
}

void PrintService::setAccepting(const std::string& queue, bool accepting,
                                const std::string& reason) {
  queueRequest(accepting ? IPP_OP_CUPS_ACCEPT_JOBS : IPP_OP_CUPS_REJECT_JOBS, queue, reason);
}

std::vector<JobInfo> PrintService::jobs(const std::string& queue) {
  cups_job_t* all = nullptr;
  // The 0 asks for the jobs of every user. A failed query gives no positive count, so the result
  // is then an empty list.
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &all, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  std::vector<JobInfo> out;
  for (int i = 0; i < n; ++i) out.push_back({all[i].id, static_cast<int>(all[i].state)});
  cupsFreeJobs(n, all);
  std::sort(out.begin(), out.end(), [](const JobInfo& a, const JobInfo& b) { return a.id < b.id; });
  return out;
}

// Counts by exclusion: jobs in the states 3 (pending), 7 (canceled) and 9 (completed) give 2.
int PrintService::liveOrPrintedJobs(const std::string& queue) {
  int n = 0;
  for (const JobInfo& job : jobs(queue))
    if (job.state != IPP_JSTATE_CANCELED && job.state != IPP_JSTATE_ABORTED) ++n;
  return n;
}

// Only an exact match ends the wait. A job not yet listed counts as not there yet, and one that
// passes through the state between two polls is missed.
bool PrintService::awaitJobState(const std::string& queue, int id, int state,
                                 std::chrono::seconds limit) {
  return eventually(
      [&] {
        for (const JobInfo& job : jobs(queue))
          if (job.id == id) return job.state == state;
        return false;
      },
      limit);
}

int PrintService::startLongJob(const std::string& queue) {
  int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), kLongJobName, 0, nullptr);
  EXPECT_GT(id, 0) << cupsLastErrorString();
  if (id <= 0) return 0;
  cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), id, kLongJobName, "application/vnd.cups-raw",
                    1);
  // The size sent is one less than the array's, which leaves out the closing NUL.
  static const char kText[] = "the colleague's pages\r\n\f\r\n";
  cupsWriteRequestData(CUPS_HTTP_DEFAULT, kText, sizeof kText - 1);
  cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
  EXPECT_TRUE(awaitJobState(queue, id, IPP_JSTATE_PROCESSING));
  return id;
}

// The script looks for this file one level above the jobs folder. Nothing in this class removes
// it, so a long job sent later is not held.
void PrintService::releaseLongJob() const {
  writeServiceFile(dir_.path() + "/release", "");
}

// With pid_ back at -1, pause(), resume(), a second kill() and the destructor's shutdown do
// nothing.
void PrintService::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void PrintService::restart() {
  kill();
  // The client library keeps its connection to the one that went.
  cupsSetServer(nullptr);
  spawn();
}

void PrintService::pause() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void PrintService::resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

// Only the count is wanted, so the list is freed unread.
int PrintService::unfinishedJobs(const std::string& queue) {
  cups_job_t* jobs = nullptr;
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  cupsFreeJobs(n, jobs);
  return n;
}

// Goes by the ".document" files, which the script renames into place last, so a job still being
// written is not listed.
std::vector<SavedJob> PrintService::savedJobs() const {
  std::vector<std::string> documents;
  std::string dir = dir_.path() + "/jobs";
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      std::size_t dot = name.rfind(".document");
      // The suffix has 9 characters and must end the name: in "job-000012.document" it starts at
      // 10, and 10 + 9 is the length, 19.
      if (dot != std::string::npos && dot + 9 == name.size())
        documents.push_back(name.substr(0, dot));
    }
    ::closedir(d);
  }
  // readdir gives no useful order. The zero-padded numbers make the order of names the order of
  // ids, job-000009 before job-000010.
  std::sort(documents.begin(), documents.end());
  std::vector<SavedJob> jobs;
  for (const std::string& job : documents) {
    std::string at = dir + "/" + job;
    // The values are matched to SavedJob by position: document, options, name, format.
    jobs.push_back({readAll(at + ".document"), readAll(at + ".options"), readAll(at + ".name"),
                    readAll(at + ".format")});
  }
  return jobs;
}

// When the limit passes, the list of the last poll is returned with fewer than n jobs, so callers
// must check its size before indexing.
std::vector<SavedJob> PrintService::awaitSavedJobs(std::size_t n,
                                                   std::chrono::seconds limit) const {
  std::vector<SavedJob> jobs;
  eventually([&] { return (jobs = savedJobs()).size() >= n; }, limit);
  return jobs;
}

void PrintService::clearSavedJobs() const {
  // The star stands outside the quotes so that the shell expands it; -f accepts a folder with
  // nothing to remove.
  shellOutput("rm -f " + shellQuoted(dir_.path()) + "/jobs/*");
}

namespace {

// The path must fit sun_path with its closing NUL, 107 characters on Linux; a longer one is cut.
sockaddr_un socketAddress(const std::string& path) {
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
  return at;
}

}  // namespace

// The socket listens before CUPS_SERVER names it, and the thread starts last because it uses the
// listener and the pipe at once.
ServiceProxy::ServiceProxy(const PrintService& service)
    : service_(service.socket()), socket_(dir_.path() + "/proxy.sock") {
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un at = socketAddress(socket_);
  EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  EXPECT_EQ(::listen(listener_, 16), 0);
  EXPECT_EQ(::pipe2(wake_, O_CLOEXEC), 0);
  server_ = std::make_unique<ScopedEnvironment>("CUPS_SERVER", socket_.c_str());
  cupsSetServer(nullptr);
  thread_ = std::thread([this] { serve(); });
}

// The thread polls these descriptors, so it is joined before they are closed. CUPS_SERVER is given
// up before the library is told to forget its server, or it could read the proxy's name again.
ServiceProxy::~ServiceProxy() {
  give(Order::Stop);
  thread_.join();
  for (int fd : {listener_, wake_[0], wake_[1]}) ::close(fd);
  server_.reset();
  cupsSetServer(nullptr);
}

void ServiceProxy::muteNewestConnection() { give(Order::Mute); }
void ServiceProxy::cutMutedConnection() { give(Order::Cut); }

// Hands the order to the proxy's thread and waits until it is carried out.
void ServiceProxy::give(Order order) {
  // The lock is held from setting the order until wait() releases it, so the thread cannot answer
  // before this side is listening. There is one slot for an order, so orders must come from one
  // thread at a time.
  std::unique_lock<std::mutex> hold(mutex_);
  order_ = order;
  (void)!::write(wake_[1], "w", 1);
  done_.wait(hold, [&] { return order_ == Order::None; });
}

void ServiceProxy::serve() {
  // Each client's connection and the one to the service it is passed on
  // to, in the order they were opened.
  struct Link {
    int client, service;
    bool muted;
  };
  // Only this thread touches the links, so they need no lock; the mutex guards order_.
  std::vector<Link> links;
  auto drop = [&](std::size_t i) {
    ::close(links[i].client);
    ::close(links[i].service);
    links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (;;) {
    // Entry 0 is the pipe and 1 the listener; link i has its client at 2 + 2i and its service at 3
    // + 2i, so link 1 has entries 4 and 5. The list is rebuilt each round because links come and
    // go.
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Link& link : links) {
      fds.push_back({link.client, POLLIN, 0});
      fds.push_back({link.service, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents) {
      char c;
      (void)!::read(wake_[0], &c, 1);
      std::lock_guard<std::mutex> hold(mutex_);
      Order order = order_;
      if (order == Order::Mute && !links.empty()) links.back().muted = true;
      if (order == Order::Cut)
        for (std::size_t i = links.size(); i-- > 0;)
          if (links[i].muted) drop(i);
      // Cleared only after the order is carried out, since this is what give() waits for.
      order_ = Order::None;
      done_.notify_all();
      if (order == Order::Stop) {
        while (!links.empty()) drop(links.size() - 1);
        return;
      }
      // The links may have changed and no longer match fds. Data waiting on them is reported again
      // by the next poll.
      continue;
    }
    if (fds[1].revents) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // Each client gets a connection of its own to the service, so muting or cutting one leaves
      // the others alone.
      int service = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un at = socketAddress(service_);
      if (client >= 0 &&
          ::connect(service, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
        links.push_back({client, service, false});
      } else {
        ::close(client);
        ::close(service);
      }
      continue;
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
      // Any event counts, a hangup too; the read then returns 0 or an error and the link is
      // dropped. If both sides are ready the client goes first and the service's data waits for
      // the next round.
      bool fromClient = fds[2 + 2 * i].revents != 0;
      bool fromService = fds[3 + 2 * i].revents != 0;
      if (!fromClient && !fromService) continue;
      Link link = links[i];
      int from = fromClient ? link.client : link.service;
      int to = fromClient ? link.service : link.client;
      char buf[65536];
      ssize_t n = ::read(from, buf, sizeof buf);
      if (n <= 0) {
        drop(i);
        // drop() has shifted the later links, so their indexes no longer match fds.
        break;
      }
      // The answer has been read and is thrown away: the service can go on writing, while the
      // client sees an open connection that stays silent. The client's own data is still passed
      // on.
      if (!fromClient && link.muted) continue;
      for (ssize_t sent = 0; sent < n;) {
        // send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into an error,
        // where SIGPIPE would end the test program.
        ssize_t m = ::send(to, buf + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
        if (m <= 0) break;
        sent += m;
      }
    }
  }
}

}  // namespace willasm::test
