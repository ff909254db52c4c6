#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/files/open_file.h"
#include "platform/process/signal_cleanup.h"
#include "platform/files/write_all.h"

namespace willasm::platform {
namespace {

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
// file takes the place of `finalPath` at the close; without one it is
// written in place (a device or a named pipe).
class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(UniqueFd fd, std::string name, std::string temporary = {},
                    std::string finalPath = {})
      : fd_(std::move(fd)), name_(std::move(name)), temporary_(std::move(temporary)),
        finalPath_(std::move(finalPath)) {
    buffer_.reserve(kBufferSize);
    if (!temporary_.empty()) noteTemporaryFile(temporary_.c_str());
    // A device or named pipe in the file's place may take nothing for a
    // while; a file on the disk never makes a write wait.
    if (temporary_.empty()) policy_.noProgressLimit = deviceNoProgressLimit();
  }
  ~PosixWritableFile() override { abandon(); }

  void append(std::string_view data) override {
    if (!fd_) raiseError(kErrDiskNotReady, name_, "write after close");
    if (buffer_.size() + data.size() > kBufferSize) {
      flush();
      if (data.size() >= kBufferSize) {
        write(data);
        return;
      }
    }
    buffer_.append(data);
  }

  void flush() override {
    if (!fd_ || buffer_.empty()) return;
    std::string pending;
    pending.swap(buffer_);
    buffer_.reserve(kBufferSize);
    write(pending);
  }

  void close() override {
    if (!fd_) return;
    try {
      flush();
      if (int err = syncToDisk(fd_.get()); err != 0) fail(err);
      int fd = fd_.release();
      if (::close(fd) != 0 && errno != EINTR) fail(errno);
      if (!temporary_.empty()) {
        if (::rename(temporary_.c_str(), finalPath_.c_str()) != 0) fail(errno);
        forgetTemporary();
        syncFolderOf(finalPath_);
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
  }

  [[noreturn]] void fail(int err) {
    abandon();
    raiseErrno(err, name_);
  }

  // Drops what was written: the temporary file goes, the old file stays.
  void abandon() {
    fd_.reset();
    buffer_.clear();
    if (!temporary_.empty()) {
      ::unlink(temporary_.c_str());
      forgetTemporary();
    }
  }

  void forgetTemporary() {
    temporary_.clear();
    noteTemporaryFile(nullptr);
  }

  static void syncFolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    OpenOutcome o = tryOpen(folder, O_RDONLY | O_DIRECTORY, FileKind::Any);
    if (o.fd) ::fsync(o.fd.get());
  }

  UniqueFd fd_;
  std::string name_;
  std::string temporary_, finalPath_;
  WritePolicy policy_;
  std::string buffer_;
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

std::unique_ptr<ReadableFile> FileSystem::openRead(const std::string& name) const {
  auto found = resolve(name);
  if (!found) raiseError(kErrFileNotFound, name, "file not found");
  UniqueFd fd = openOrRaise(path(*found), O_RDONLY, FileKind::RegularOnly, name);
  return std::make_unique<PosixReadableFile>(std::move(fd), *found);
}

std::string FileSystem::readAll(const std::string& name, std::size_t limit) const {
  auto file = openRead(name);
  std::string out;
  char buf[65536];
  for (;;) {
    std::size_t got = file->read(buf, sizeof buf);
    out.append(buf, got);
    if (out.size() > limit)
      raiseError(kErrOutOfMemory, name,
                 limit == kMaxWholeFile
                     ? std::string("larger than 1 MiB, too large for a case file")
                     : "larger than " + std::to_string(limit >> 20) + " MiB, too large to read");
    if (got < sizeof buf) break;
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

std::unique_ptr<WritableFile> FileSystem::openWrite(const std::string& name) const {
  std::string shown = resolve(name).value_or(name);
  std::string target = path(shown);
  struct stat st;
  bool there = ::stat(target.c_str(), &st) == 0;
  if (there && !S_ISREG(st.st_mode)) {
    UniqueFd fd = openOrRaise(target, O_WRONLY, FileKind::Any, name);
    return std::make_unique<PosixWritableFile>(std::move(fd), shown);
  }
  // A file that may not be written is not replaced either (the rename
  // would go by the folder's permissions alone).
  if (there && ::access(target.c_str(), W_OK) != 0) raiseErrno(errno, name);
  // Through a link, the file linked to is the one replaced.
  if (there) {
    char* real = ::realpath(target.c_str(), nullptr);
    if (real) {
      target = real;
      std::free(real);
    }
  }
  std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned> counter{0};
  for (;;) {
    std::string temporary = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                            std::to_string(counter++) + ".tmp";
    EndingSignalsHeldBack heldBack;  // until the file is noted for removal
    OpenOutcome o = tryOpen(temporary, O_WRONLY | O_CREAT | O_EXCL, FileKind::RegularOnly,
                            there ? (st.st_mode & 07777) : 0666);
    if (o.err == EEXIST) continue;
    if (o.err != 0) raiseOpenFailure(o, name);
    // The replacement keeps the old file's permissions.
    if (there) ::fchmod(o.fd.get(), st.st_mode & 07777);
    return std::make_unique<PosixWritableFile>(std::move(o.fd), shown, temporary, target);
  }
}

}  // namespace willasm::platform
