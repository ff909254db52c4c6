/*
 * Turns template records into broken lines through fixed buffers over plain file descriptors.
 * referenceFlow takes a length field and then a record from Input and appends text records to one
 * string; at a control record it sends that string through breakIntoLines to Output. Failing to
 * open, create or write a file throws, and the byte count comes from Output::close.
 */
#include "reference_flow.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "engine/numbers.h"
#include "engine/template_reader.h"
#include "platform/files/write_all.h"

namespace willasm::bench {
namespace {

constexpr std::size_t kBufferSize = 65536;

class Input {
 public:
  explicit Input(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  }
  ~Input() { ::close(fd_); }
  // Reads n bytes into out; false at the end of the file.
  bool read(char* out, std::size_t n) {
    while (n > 0) {
      // Refilled only when used up, so a record that straddles two fills is copied in pieces.
      if (pos_ == got_) {
        ssize_t r = ::read(fd_, buffer_, sizeof buffer_);
        if (r <= 0) return false;
        got_ = static_cast<std::size_t>(r);
        pos_ = 0;
      }
      std::size_t take = std::min(n, got_ - pos_);
      std::memcpy(out, buffer_ + pos_, take);
      pos_ += take;
      out += take;
      n -= take;
    }
    return true;
  }

 private:
  int fd_;
  char buffer_[kBufferSize];
  std::size_t pos_ = 0, got_ = 0;
};

class Output {
 public:
  explicit Output(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot create " + path);
  }
  void line(std::string_view text) {
    // Flushing makes room for the text and its CR LF. The next check stops a line too long even
    // for an empty buffer: 65,534 bytes is the limit.
    if (used_ + text.size() + 2 > kBufferSize) flush();
    if (text.size() + 2 > kBufferSize) throw std::runtime_error("line too long");
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
  }
  // The last lines reach the file only through this flush, which must precede fsync.
  std::size_t close() {
    flush();
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) throw std::runtime_error("cannot close output");
    return written_;
  }

 private:
  void flush() {
    if (platform::writeAll(fd_, std::string_view(buffer_, used_)) != 0)
      throw std::runtime_error("cannot write output");
    written_ += used_;
    used_ = 0;
  }
  int fd_;
  char buffer_[kBufferSize];
  std::size_t used_ = 0, written_ = 0;
};

void breakIntoLines(std::string_view text, std::size_t width, Output& out) {
  while (text.size() > width) {
    // The last blank that keeps the line within the width ends it.
    const void* blank = ::memrchr(text.data(), ' ', width);
    // The blank stays on its line: with the last blank at index 60, cut is 61. Without one, the
    // word is split at width, which must be at least 1 for the loop to advance.
    std::size_t cut = blank ? static_cast<const char*>(blank) - text.data() + 1 : width;
    out.line(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  out.line(text);
}

}  // namespace

std::size_t referenceFlow(const std::string& templatePath, const std::string& outPath, int width) {
  Input in(templatePath);
  Output out(outPath);
  std::string block, record;
  char field[3];
  bool skipNext = false;
  while (in.read(field, sizeof field)) {
    record.resize(static_cast<std::size_t>(readLengthField(std::string_view(field, sizeof field))));
    if (!record.empty() && !in.read(record.data(), record.size())) break;
    // Tested before the control check, so the record after a control record is dropped whatever it
    // holds.
    if (skipNext) {
      skipNext = false;
      continue;
    }
    if (isControlRecord(record)) {
      out.line("");
      breakIntoLines(block, static_cast<std::size_t>(width), out);
      block.clear();
      skipNext = true;
      if (blockKindOf(record) == BlockKind::End) break;
      continue;
    }
    block += record;
  }
  return out.close();
}

}  // namespace willasm::bench
