// Files of the current directory. Names are matched exactly first and, when
// no file has the exact name, case-insensitively (the names come from a
// system whose file names ignore case). Only regular files are read; every
// open goes through open_file.h and every write through write_all.h.
// Failures raise RunError with the number that fits the errno (see
// errno_to_error_number.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace willasm::platform {

struct OpenOutcome;

// A file opened for reading, read sequentially through a buffer.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to n bytes into buf; returns how many were read. Fewer than n
  // only at the physical end of the file.
  virtual std::size_t read(char* buf, std::size_t n) = 0;
  // Reads up to n bytes onto the end of out, with the same count. A file
  // that keeps a buffer copies from it straight onto out.
  virtual std::size_t readOnto(std::string& out, std::size_t n) {
    const std::size_t at = out.size();
    out.resize(at + n);
    const std::size_t got = n == 0 ? 0 : read(out.data() + at, n);
    out.resize(at + got);
    return got;
  }
  // The bytes read ahead into the file's buffer and not yet taken (none
  // when it keeps no buffer); skipAhead(n) takes n of them.
  virtual std::string_view readAhead() const { return {}; }
  virtual void skipAhead(std::size_t n) { (void)n; }
};

// The one output sink: bytes appended in order. Every failure of append,
// flush or close raises RunError; none is reported as success. Destroyed
// without a close, the output is abandoned: a file being replaced stays as
// it was, a print command is ended.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual void append(std::string_view data) = 0;
  // The two one after the other (a line and its line end).
  virtual void append(std::string_view data, std::string_view more) {
    append(data);
    append(more);
  }
  virtual void flush() = 0;
  // Flushes and closes. Further calls do nothing.
  virtual void close() = 0;
};

// A stream whose bytes are kept in memory.
class MemoryStream : public WritableFile {
 public:
  void append(std::string_view data) override { contents_.append(data); }
  void flush() override {}
  void close() override {}
  const std::string& contents() const { return contents_; }

 private:
  std::string contents_;
};

// A stream whose bytes are appended to a string of the owner's (a
// preview's captured output).
class AppendingStream : public WritableFile {
 public:
  explicit AppendingStream(std::string& bytes) : bytes_(bytes) {}
  void append(std::string_view data) override { bytes_.append(data); }
  void flush() override {}
  void close() override {}

 private:
  std::string& bytes_;
};

// Reads from bytes held in memory (a template given to a tool).
class MemoryReadableFile : public ReadableFile {
 public:
  explicit MemoryReadableFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(char* buf, std::size_t n) override {
    std::size_t take = std::min(n, bytes_.size() - pos_);
    bytes_.copy(buf, take, pos_);
    pos_ += take;
    return take;
  }
  std::size_t readOnto(std::string& out, std::size_t n) override {
    std::size_t take = std::min(n, bytes_.size() - pos_);
    out.append(bytes_, pos_, take);
    pos_ += take;
    return take;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// How a name finds its file: the program's own files are matched in any
// letter case; the paths a user types (the template tools) exactly.
enum class NameMatching { IgnoringCase, Exact };

class FileSystem {
 public:
  // dir: the directory that plays the current directory ("." in the
  // program, a scratch directory in tests). With Exact, a name is a path
  // taken as it stands, in any folder.
  explicit FileSystem(std::string dir = ".", NameMatching matching = NameMatching::IgnoringCase);

  // The name of the existing file that `name` refers to: `name` itself, or
  // else (IgnoringCase) the one file whose name matches it ignoring case.
  // nullopt when there is none.
  std::optional<std::string> resolve(const std::string& name) const;

  // The most readAll reads: case files are a few KB.
  static constexpr std::size_t kMaxWholeFile = 1 << 20;

  // Opens an existing regular file for reading (error 53 when missing or
  // not a regular file). Never blocks, not even on a named pipe.
  std::unique_ptr<ReadableFile> openRead(const std::string& name) const;
  // Reads a whole existing regular file; one larger than limit is error 7,
  // found before it is read whole (no more than limit and one buffer is
  // ever held).
  std::string readAll(const std::string& name, std::size_t limit = kMaxWholeFile) const;
  // The same, with nullopt when nothing of that name is there (a link to
  // nothing counts as nothing); whatever is there but cannot be read is
  // raised as readAll raises it.
  std::optional<std::string> readIfThere(const std::string& name,
                                         std::size_t limit = kMaxWholeFile) const;
  // True when something of that name is there (of any kind); failures other
  // than "not found" are raised.
  bool exists(const std::string& name) const;
  // True when name is a directory (or a link to one).
  bool isDirectory(const std::string& name) const;
  // Opens a file for writing. An existing file of the same name in another
  // letter case is the file written. The path is followed as path_walk.h
  // says: someone else's symbolic link on the way, at a folder or at the
  // name, is refused (error 70) before anything is written. A regular file
  // (or none) is written under a temporary name in the same folder and
  // takes the place of the old one only with a close that succeeded, after
  // the last byte was on the disk; abandoned (destroyed unclosed), it leaves
  // the old file as it was and no temporary file. The new file keeps the
  // old one's permissions (without set-id bits) when the old one is the
  // user's own; otherwise it is made under the umask. A device or a named
  // pipe there is written as it is, without blocking, when it belongs to
  // the user or to root; anyone else's is refused (error 70).
  std::unique_ptr<WritableFile> openWrite(const std::string& name) const;
  // Removes the file name (a link there is removed itself, not what it
  // points at); nothing when there is none. The folders on the way are
  // followed as for openWrite.
  void remove(const std::string& name) const;
  // Makes the folder name and any missing folder on the way, followed as
  // for openWrite; nothing when it is there.
  void makeFolder(const std::string& name) const;

  // The path of a name inside the directory.
  std::string path(const std::string& name) const;

 private:
  // name, or the file it refers to, opened for reading; shown: its name.
  OpenOutcome openForReading(const std::string& name, std::string& shown) const;

  std::string dir_;
  NameMatching matching_;
};

}  // namespace willasm::platform
