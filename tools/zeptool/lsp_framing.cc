/*
 * Cuts a stream of bytes into framed messages and writes framed ones. All reading goes through one
 * buffer: used_ tells how much of it is taken, skip_ how much of a refused body is still to be
 * dropped, and fill removes the taken part before it appends new bytes. Offsets and views into the
 * buffer therefore do not survive a fill, and next computes them again after one.
 */
#include "zeptool/lsp_framing.h"

#include <algorithm>
#include <limits>

namespace willasm::zeptool {

namespace {

constexpr std::string_view kLengthHeader = "content-length:";

// Only a is lowered, and only its ASCII letters, so b must be passed in lower case, as
// kLengthHeader is.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The decimal number of a Content-Length header, or nullopt for anything
// but digits (blanks around them allowed); one too large for a size reads
// as the largest.
std::optional<std::size_t> lengthOf(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
  std::size_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    std::size_t digit = static_cast<std::size_t>(c - '0');
    // The test is made before multiplying, so n cannot wrap round to a small length that would
    // pass the size limit. "42" goes 0, 4, 42; once n is the largest value it stays there.
    n = n > (kLargest - digit) / 10 ? kLargest : n * 10 + digit;
  }
  return n;
}

}  // namespace

bool MessageReader::fill() {
  if (used_ > 0) {
    buffer_.erase(0, used_);
    used_ = 0;
  }
  char chunk[65536];
  std::size_t got = readSome_(chunk, sizeof chunk);
  if (got == 0) return false;
  buffer_.append(chunk, got);
  return true;
}

Frame MessageReader::next() {
  // The body of a message refused as too long, dropped as it comes.
  while (skip_ > 0) {
    // The body is dropped in the pieces it arrives in, so its announced length never has to fit in
    // memory. If the input stops first, the result is a plain end.
    if (used_ == buffer_.size() && !fill()) {
      skip_ = 0;
      return {};
    }
    std::size_t n = std::min(skip_, buffer_.size() - used_);
    used_ += n;
    skip_ -= n;
  }
  // The headers, up to the empty line.
  std::size_t end;
  for (;;) {
    end = buffer_.find("\r\n\r\n", used_);
    if (end != std::string::npos) break;
    if (buffer_.size() - used_ > kMaxHeaders) {
      // Headers that never end: drop what came and look again after it.
      used_ = buffer_.size();
      return {Frame::Malformed, "", "the headers of a message run on past 8192 bytes"};
    }
    if (!fill()) {
      // Input that stops between messages is a normal end, and within headers an error. Marking
      // all bytes as used makes the following call report the end.
      bool partial = used_ < buffer_.size();
      used_ = buffer_.size();
      if (partial) return {Frame::Malformed, "", "the input ends inside a message's headers"};
      return {};
    }
  }
  std::string_view headers = std::string_view(buffer_).substr(used_, end - used_);
  // The 4 bytes are the two CR LF that close the headers. The headers view stays valid, as no fill
  // runs until it has been read.
  used_ = end + 4;
  std::optional<std::size_t> length;
  bool lengthGiven = false;
  while (!headers.empty()) {
    std::size_t eol = headers.find("\r\n");
    std::string_view line = headers.substr(0, eol);
    headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (equalsIgnoringCase(line.substr(0, colon + 1), kLengthHeader)) {
      lengthGiven = true;
      // Other headers are passed over, and of several lengths the last one counts.
      length = lengthOf(line.substr(colon + 1));
    }
  }
  if (!lengthGiven) return {Frame::Malformed, "", "a message without a Content-Length header"};
  if (!length) return {Frame::Malformed, "", "a Content-Length that is no number"};
  if (*length > kMaxMessage) {
    skip_ = *length;
    return {Frame::Malformed, "", "a message longer than 64 MiB"};
  }
  while (buffer_.size() - used_ < *length)
    if (!fill()) {
      used_ = buffer_.size();
      return {Frame::Malformed, "", "the input ends inside a message"};
    }
  // The body is copied out, so the frame stays good when a later fill shifts the buffer.
  Frame f{Frame::Message, buffer_.substr(used_, *length), ""};
  used_ += *length;
  return f;
}

void writeMessage(std::ostream& out, std::string_view body) {
  out << "Content-Length: " << body.size() << "\r\n\r\n";
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
  // Without the flush a reply could sit in the stream's buffer while the client waits for it.
  out.flush();
}

}  // namespace willasm::zeptool
