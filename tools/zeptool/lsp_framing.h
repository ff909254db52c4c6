// The framing of the language server protocol's messages: header lines
// ("Content-Length: N", each ended by CR LF), an empty line, then N bytes
// of JSON.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace willasm::zeptool {

// The most one message may hold; a longer one is refused unread, so that a
// length field cannot make the server take all memory.
constexpr std::size_t kMaxMessage = std::size_t{64} << 20;
// The most the headers of one message may hold.
constexpr std::size_t kMaxHeaders = 8192;

// One thing read: a message's body, a frame that is none (its headers
// malformed, no length, too long), or the end of the input.
struct Frame {
  enum Kind { Message, Malformed, End } kind = End;
  std::string body;   // Message: the JSON text
  std::string error;  // Malformed: what is wrong
};

// Reads frames from a source of bytes. readSome fills up to n bytes and
// returns how many, 0 at the end of the input; it may return fewer than
// asked, as a pipe does.
class MessageReader {
 public:
  using ReadSome = std::function<std::size_t(char* buffer, std::size_t n)>;
  explicit MessageReader(ReadSome readSome) : readSome_(std::move(readSome)) {}

  // The next frame. After a malformed frame the reader goes on after the
  // headers that made it (a body that was announced too long is skipped).
  Frame next();
  // True when bytes of a next message have arrived already: what can wait
  // until they are read (a check after a change) waits.
  bool moreWaiting() const { return used_ < buffer_.size(); }

 private:
  bool fill();  // reads more; false at the end of the input
  ReadSome readSome_;
  std::string buffer_;
  std::size_t used_ = 0;  // bytes of buffer_ already taken
  std::size_t skip_ = 0;  // bytes of a body refused as too long yet to come
};

// Writes body as one framed message and flushes.
void writeMessage(std::ostream& out, std::string_view body);

}  // namespace willasm::zeptool
