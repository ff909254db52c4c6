#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/files/open_file.h"
#include "platform/files/path_walk.h"
#include "platform/files/signal_cleanup.h"
#include "platform/files/write_all.h"

namespace willasm::platform {
namespace {

// 16 hex digits from the kernel's random source; only where it has none to
// give, the process number and a counter, which are still opened exclusively.
std::string unguessableTag() {
  std::uint64_t bits = 0;
  ssize_t got;
  do got = ::getrandom(&bits, sizeof bits, 0);
  while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof bits)) {
    static std::atomic<unsigned> counter{0};
    bits = (static_cast<std::uint64_t>(::getpid()) << 32) | counter++;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
  return hex;
}

class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}

  std::size_t read(char* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      if (pos_ == len_) {
        if (eof_) break;
        // Large requests bypass the buffer.
        if (n - done >= sizeof buffer_) {
          ssize_t got = readSome(buf + done, n - done);
          if (got == 0) { eof_ = true; break; }
          done += static_cast<std::size_t>(got);
          continue;
        }
        ssize_t got = readSome(buffer_, sizeof buffer_);
        if (got == 0) { eof_ = true; break; }
        pos_ = 0;
        len_ = static_cast<std::size_t>(got);
      }
      std::size_t take = std::min(n - done, len_ - pos_);
      std::memcpy(buf + done, buffer_ + pos_, take);
      pos_ += take;
      done += take;
    }
    return done;
  }

  std::size_t readOnto(std::string& out, std::size_t n) override {
    // What the buffer holds is appended as it stands; the rest is read
    // into place.
    std::size_t take = std::min(n, len_ - pos_);
    out.append(buffer_ + pos_, take);
    pos_ += take;
    if (take == n) return n;
    return take + ReadableFile::readOnto(out, n - take);
  }

  std::string_view readAhead() const override {
    return std::string_view(buffer_ + pos_, len_ - pos_);
  }
  void skipAhead(std::size_t n) override { pos_ += std::min(n, len_ - pos_); }

 private:
  ssize_t readSome(char* dst, std::size_t n) {
    for (;;) {
      ssize_t got = ::read(fd_.get(), dst, n);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      raiseErrno(errno, name_);
    }
  }

  UniqueFd fd_;
  std::string name_;
  char buffer_[65536];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

// Writes through a buffer to a descriptor. With a temporary name, the
// file takes the place of `final` in the same folder (open at folder) at
// the close; without one it is written in place (a device or a named pipe).
// Names are relative to the folder, so that any folder that can hold the
// file can have it replaced, however long its path.
class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {
    // A device or named pipe in the file's place may take nothing for a
    // while; a file on the disk never makes a write wait.
    policy_.noProgressLimit = deviceNoProgressLimit();
  }
  PosixWritableFile(UniqueFd fd, std::string name, UniqueFd folder, std::string temporary,
                    std::string final)
      : fd_(std::move(fd)), name_(std::move(name)), folder_(std::move(folder)),
        temporary_(std::move(temporary)), final_(std::move(final)) {
    noteTemporaryFile(folder_.get(), temporary_.c_str());
  }
  ~PosixWritableFile() override { abandon(); }

  void append(std::string_view data) override {
    if (!fd_) raiseError(kErrDiskNotReady, name_, "write after close");
    if (used_ + data.size() > kBufferSize) {
      flush();
      if (data.size() >= kBufferSize) {
        write(data);
        return;
      }
    }
    // An empty view may point at nothing at all.
    if (!data.empty()) std::memcpy(buffer_.get() + used_, data.data(), data.size());
    used_ += data.size();
  }

  void append(std::string_view data, std::string_view more) override {
    if (!fd_ || used_ + data.size() + more.size() > kBufferSize) {
      WritableFile::append(data, more);
      return;
    }
    if (!data.empty()) std::memcpy(buffer_.get() + used_, data.data(), data.size());
    used_ += data.size();
    if (!more.empty()) std::memcpy(buffer_.get() + used_, more.data(), more.size());
    used_ += more.size();
  }

  // What is buffered goes out from a buffer of its own: the file takes
  // further bytes into the other one meanwhile, and has none of them
  // again when the write fails.
  void flush() override {
    if (!fd_ || used_ == 0) return;
    std::unique_ptr<char[]> pending = std::exchange(buffer_, std::move(spare_));
    const std::size_t size = std::exchange(used_, 0);
    write(std::string_view(pending.get(), size));
    spare_ = std::move(pending);
  }

  void close() override {
    if (!fd_) return;
    try {
      flush();
      if (int err = syncToDisk(fd_.get()); err != 0) fail(err);
      if (int err = fd_.close(); err != 0) fail(err);
      if (!temporary_.empty()) {
        if (::renameat(folder_.get(), temporary_.c_str(), folder_.get(), final_.c_str()) != 0)
          fail(errno);
        forgetTemporary();
        syncFolder();
      }
    } catch (...) {
      abandon();
      throw;
    }
  }

 private:
  static constexpr std::size_t kBufferSize = 65536;

  void write(std::string_view data) {
    int err = writeAll(fd_.get(), data, policy_);
    if (err != 0) fail(err);
    // A file that replaces another goes to the disk as it is written.
    if (!temporary_.empty()) writeBack_.wrote(fd_.get(), data.size());
  }

  [[noreturn]] void fail(int err) {
    abandon();
    raiseErrno(err, name_);
  }

  // Drops what was written: the temporary file goes, the old file stays.
  void abandon() {
    fd_.reset();
    used_ = 0;
    if (!temporary_.empty()) {
      ::unlinkat(folder_.get(), temporary_.c_str(), 0);
      forgetTemporary();
    }
  }

  void forgetTemporary() {
    temporary_.clear();
    noteTemporaryFile(-1, nullptr);
  }

  void syncFolder() {
    OpenOutcome o = tryOpenAt(folder_.get(), ".", O_RDONLY | O_DIRECTORY, FileKind::Any);
    if (o.fd) ::fsync(o.fd.get());
  }

  UniqueFd fd_;
  std::string name_;
  UniqueFd folder_;
  std::string temporary_, final_;
  WritePolicy policy_;
  std::unique_ptr<char[]> buffer_ = std::unique_ptr<char[]>(new char[kBufferSize]);
  std::unique_ptr<char[]> spare_ = std::unique_ptr<char[]>(new char[kBufferSize]);
  std::size_t used_ = 0;
  WriteBack writeBack_;
};

}  // namespace

FileSystem::FileSystem(std::string dir, NameMatching matching)
    : dir_(std::move(dir)), matching_(matching) {}

std::string FileSystem::path(const std::string& name) const {
  if (dir_.empty() || dir_ == ".") return name;
  if (matching_ == NameMatching::Exact && !name.empty() && name[0] == '/') return name;
  return dir_ + "/" + name;
}

std::optional<std::string> FileSystem::resolve(const std::string& name) const {
  struct stat st;
  if (::lstat(path(name).c_str(), &st) == 0) return name;
  if (matching_ == NameMatching::Exact) return std::nullopt;
  DIR* d = ::opendir(dir_.empty() ? "." : dir_.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    if (equalIgnoringAsciiCase(e->d_name, name)) matches.emplace_back(e->d_name);
  }
  ::closedir(d);
  if (matches.empty()) return std::nullopt;
  // Several spellings of one name: take the first in byte order, so that a
  // run always picks the same file.
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

// Opens the file that name refers to for reading: name itself, or else
// (IgnoringCase) the one resolve finds. ENOENT when there is none; a
// failure of the open as it came.
OpenOutcome FileSystem::openForReading(const std::string& name, std::string& shown) const {
  shown = name;
  OpenOutcome o = tryOpen(path(name), O_RDONLY, FileKind::RegularOnly);
  struct stat st;
  // Only for a name not there at all: a link to nothing is the file named.
  if (o.err != ENOENT || matching_ == NameMatching::Exact || ::lstat(path(name).c_str(), &st) == 0)
    return o;
  std::optional<std::string> found = resolve(name);
  if (!found) return o;
  shown = *found;
  return tryOpen(path(*found), O_RDONLY, FileKind::RegularOnly);
}

std::unique_ptr<ReadableFile> FileSystem::openRead(const std::string& name) const {
  std::string shown;
  OpenOutcome o = openForReading(name, shown);
  if (o.err == ENOENT) raiseError(kErrFileNotFound, name, "file not found");
  if (o.err != 0) raiseOpenFailure(o, name);
  return std::make_unique<PosixReadableFile>(std::move(o.fd), shown);
}

std::string FileSystem::readAll(const std::string& name, std::size_t limit) const {
  std::optional<std::string> bytes = readIfThere(name, limit);
  if (!bytes) raiseError(kErrFileNotFound, name, "file not found");
  return std::move(*bytes);
}

std::optional<std::string> FileSystem::readIfThere(const std::string& name,
                                                   std::size_t limit) const {
  std::string shown;
  OpenOutcome o = openForReading(name, shown);
  if (o.err == ENOENT) return std::nullopt;
  if (o.err != 0) raiseOpenFailure(o, name);
  auto tooLarge = [&] {
    raiseError(kErrOutOfMemory, name,
               limit == kMaxWholeFile
                   ? std::string("larger than 1 MiB, too large for a case file")
                   : "larger than " + std::to_string(limit >> 20) + " MiB, too large to read");
  };
  if (o.size < 0 || static_cast<unsigned long long>(o.size) > limit) tooLarge();
  // One read of the size the open found, and one byte more that tells a
  // file grown since; a file read to that size is at its end.
  std::string out;
  std::size_t want = static_cast<std::size_t>(o.size) + 1;
  for (;;) {
    std::size_t at = out.size();
    out.resize(at + want);
    ssize_t got = ::read(o.fd.get(), out.data() + at, want);
    if (got < 0) {
      out.resize(at);
      if (errno == EINTR) continue;
      raiseErrno(errno, shown);
    }
    out.resize(at + static_cast<std::size_t>(got));
    if (out.size() > limit) tooLarge();
    if (got == 0 || out.size() == static_cast<std::size_t>(o.size)) break;
    want = 65536;
  }
  return out;
}

bool FileSystem::exists(const std::string& name) const {
  auto found = resolve(name);
  if (!found) return false;
  OpenOutcome o = tryOpen(path(*found), O_RDONLY, FileKind::Any);
  if (o.err == ENOENT) return false;
  if (o.err != 0 && o.err != ENXIO) raiseOpenFailure(o, name);
  return true;
}

bool FileSystem::isDirectory(const std::string& name) const {
  struct stat st;
  return ::stat(path(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<WritableFile> FileSystem::openWrite(const std::string& name) const {
  std::string shown = resolve(name).value_or(name);
  PathEnd end = walkPath(AT_FDCWD, path(shown), PathUse::Write, name);
  const struct stat& st = end.st;
  if (end.there && (!S_ISREG(st.st_mode) || end.kernelLink)) {
    // A device or named pipe is written in place (as is what a link of the
    // kernel's own stands for: -o /dev/stdout), and so it takes what is
    // written as it comes: someone else's could hand the will to anyone.
    if (!ownOrRoot(st.st_uid))
      raiseError(kErrPermission, end.shown,
                 "belongs to " + userName(st.st_uid) + " and is not a regular file, not written");
    OpenOutcome o = openWalkedEnd(end, O_WRONLY);
    if (o.err == ENXIO && S_ISFIFO(st.st_mode))
      raiseError(kErrDeviceUnavailable, name, "a named pipe that no program reads");
    if (o.err != 0) raiseOpenFailure(o, name);
    return std::make_unique<PosixWritableFile>(std::move(o.fd), shown);
  }
  // A file that may not be written is not replaced either (the rename
  // would go by the folder's permissions alone).
  if (end.there && ::faccessat(end.folder.get(), end.name.c_str(), W_OK, 0) != 0)
    raiseErrno(errno, name);
  // The replacement keeps the old file's permissions when the old file is
  // the user's own, never its set-user and set-group bits; a file of
  // someone else's is replaced by one made under the user's umask. The
  // group's permissions go only with the old file's group: in a folder
  // that gives its own group to what is made in it, they would open the
  // will to that group. Until the group is set, the file is made without.
  const bool keepMode = end.there && st.st_uid == ::geteuid();
  const mode_t kept = st.st_mode & 0777;
  // A temporary name within the length a name may have, that nobody can
  // guess in advance: another user of the folder cannot hold it taken.
  std::string stem = "." + end.name.substr(0, 200) + ".";
  for (;;) {
    std::string temporary = stem + unguessableTag() + ".tmp";
    EndingSignalsHeldBack heldBack;  // until the file is noted for removal
    OpenOutcome o = tryOpenAt(end.folder.get(), temporary, O_WRONLY | O_CREAT | O_EXCL,
                              FileKind::RegularOnly, keepMode ? (kept & ~mode_t{070}) : 0666);
    if (o.err == EEXIST) continue;
    if (o.err != 0) raiseOpenFailure(o, name);
    if (keepMode) {
      bool sameGroup = ::fchown(o.fd.get(), static_cast<uid_t>(-1), st.st_gid) == 0;
      ::fchmod(o.fd.get(), sameGroup ? kept : (kept & ~mode_t{070}));
    }
    return std::make_unique<PosixWritableFile>(std::move(o.fd), shown, std::move(end.folder),
                                               temporary, end.name);
  }
}

void FileSystem::remove(const std::string& name) const {
  PathEnd end = walkPath(AT_FDCWD, path(name), PathUse::Remove, name);
  if (!end.there) return;
  if (::unlinkat(end.folder.get(), end.name.c_str(), 0) != 0 && errno != ENOENT)
    raiseErrno(errno, name);
}

void FileSystem::makeFolder(const std::string& name) const {
  walkPath(AT_FDCWD, path(name), PathUse::MakeFolder, name);
}

}  // namespace willasm::platform
