/*
 * Reads and writes files of one directory through buffers over raw POSIX descriptors, and turns a
 * failed system call into the program's error number with a cause in words. A name first goes
 * through resolve, which finds its spelling on disk; openRead and openWrite then open that path
 * and hand the descriptor to a stream object that owns and closes it. Writers hold bytes back in
 * memory, so a failed write may show only at a later append, flush or close.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/error.h"

namespace willasm {

int errorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kErrFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EACCES:
    case EROFS:
    case EPERM:
      return kErrPermission;
    case EIO:
      return kErrDiskNotReady;
    case ENOMEM:
      return kErrOutOfMemory;
    case ENODEV:
    case ENXIO:
      return kErrDeviceUnavailable;
    default:
      return kErrDiskNotReady;
  }
}

namespace platform {
namespace {

std::string causeOf(int err) {
  switch (errorNumberFromErrno(err)) {
    case kErrFileNotFound: return "file not found";
    case kErrDiskFull: return "disk full";
    case kErrPermission: return "permission denied or write-protected";
    case kErrOutOfMemory: return "out of memory";
    default:
      // EIO and every errno without a case of its own arrive here under the same number, so the
      // raw errno is tested again to tell them apart.
      if (err == EIO) return "disk not ready (input/output error)";
      return std::strerror(err);
  }
}

[[noreturn]] void raiseErrno(int err, const std::string& name) {
  raiseError(errorNumberFromErrno(err), name, causeOf(err));
}

// Folds only ASCII a to z, by subtracting 32 ('a' 97 becomes 'A' 65), whatever the locale; other
// bytes, such as those of UTF-8 letters, must be identical.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixReadableFile() override { ::close(fd_); }

  // Loops until n bytes are there or the file ends, so a short count means the end. The buffer is
  // empty when pos_ equals len_. With 10 bytes buffered and 70000 wanted, the 10 are copied first,
  // then the remaining 69990 are read straight into buf.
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
      ssize_t got = ::read(fd_, dst, n);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      raiseErrno(errno, name_);
    }
  }

  int fd_;
  std::string name_;
  char buffer_[65536];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    buffer_.reserve(kBufferSize);
  }
  ~PosixWritableFile() override {
    // A file not closed explicitly is closed quietly; callers that care
    // about the result call close() themselves.
    if (fd_ >= 0) {
      try { flush(); } catch (...) {}
      ::close(fd_);
    }
  }

  void append(std::string_view data) override {
    if (fd_ < 0) raiseError(kErrDiskNotReady, name_, "write after close");
    // Tested before appending, so the buffer stays within kBufferSize: with 65000 bytes held and
    // 1000 arriving, the 65000 go out first. The flush also keeps the order right when a large
    // piece bypasses the buffer.
    if (buffer_.size() + data.size() > kBufferSize) {
      flush();
      if (data.size() >= kBufferSize) {
        writeAll(data);
        return;
      }
    }
    buffer_.append(data);
  }

  void flush() override {
    if (fd_ < 0 || buffer_.empty()) return;
    // The bytes leave buffer_ before they are written, so if writeAll throws, a later flush from
    // close or the destructor does not write them a second time.
    std::string pending;
    pending.swap(buffer_);
    buffer_.reserve(kBufferSize);
    writeAll(pending);
  }

  void close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    try {
      flush();
      // Write errors the system has delayed come out here. EINVAL is what a descriptor that cannot
      // be synced reports, such as a pipe, and does not count as a failure.
      if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) raiseErrno(errno, name_);
    } catch (...) {
      ::close(fd);
      fd_ = -1;
      throw;
    }
    // Cleared before the descriptor is closed, so that even when the close fails neither a second
    // close nor the destructor touches a number that another open may have taken over.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) raiseErrno(errno, name_);
  }

 private:
  static constexpr std::size_t kBufferSize = 65536;

  void writeAll(std::string_view data) {
    while (!data.empty()) {
      ssize_t put = ::write(fd_, data.data(), data.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        raiseErrno(errno, name_);
      }
      // Data is never empty here, so a write that takes nothing would repeat forever; it is raised
      // as a full disk instead.
      if (put == 0) raiseErrno(ENOSPC, name_);
      data.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  int fd_;
  std::string name_;
  std::string buffer_;
};

}  // namespace

FileSystem::FileSystem(std::string dir) : dir_(std::move(dir)) {}

std::string FileSystem::path(const std::string& name) const {
  if (dir_.empty() || dir_ == ".") return name;
  return dir_ + "/" + name;
}

// An exact match wins without a directory scan, and lstat lets a dangling symbolic link count as
// existing. The scan compares single entry names, so a name containing a slash can only match
// exactly. A directory that cannot be opened gives the same nullopt as no match.
std::optional<std::string> FileSystem::resolve(const std::string& name) const {
  struct stat st;
  if (::lstat(path(name).c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir_.empty() ? "." : dir_.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    if (sameIgnoringCase(e->d_name, name)) matches.emplace_back(e->d_name);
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
  int fd;
  do {
    fd = ::open(path(*found).c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) raiseErrno(errno, name);
  struct stat st;
  // Opening a directory read-only succeeds and only the first read would fail, so it is caught
  // here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    raiseError(kErrFileNotFound, name, "is a directory, not a file");
  }
  return std::make_unique<PosixReadableFile>(fd, *found);
}

std::string FileSystem::readAll(const std::string& name) const {
  auto file = openRead(name);
  std::string out;
  char buf[65536];
  for (;;) {
    std::size_t got = file->read(buf, sizeof buf);
    out.append(buf, got);
    // Relies on read being short only at the end: a file of exactly 65536 bytes takes a second
    // round that gets 0.
    if (got < sizeof buf) break;
  }
  return out;
}

std::unique_ptr<WritableFile> FileSystem::openWrite(const std::string& name) const {
  // Writing DATA.TXT where Data.txt exists overwrites Data.txt rather than adding a second
  // spelling beside it.
  std::string target = resolve(name).value_or(name);
  int fd;
  do {
    fd = ::open(path(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) raiseErrno(errno, name);
  return std::make_unique<PosixWritableFile>(fd, target);
}

}  // namespace platform
}  // namespace willasm
