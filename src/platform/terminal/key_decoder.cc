#include "platform/terminal/key_decoder.h"

#include "platform/terminal/keyboard.h"

namespace willasm::platform {

namespace {

constexpr int scan(int code) { return code * 256; }

constexpr int kCtrlC = 3;
constexpr int kBackspace = 8;
constexpr int kDel = 127;

struct Known {
  const char* bytes;
  int code;
};

// Normal and application cursor mode, xterm/VT220/rxvt editing keys, VT100
// and Linux console function keys, and the keypad's Enter in application
// keypad mode (a main program may have left that mode set).
const Known kKnown[] = {
    {"\x1bOM", keys::kEnter},
    {"\x1b[A", keys::kUp},      {"\x1b[B", keys::kDown},    {"\x1b[C", scan(0x4D)},
    {"\x1b[D", scan(0x4B)},     {"\x1bOA", keys::kUp},      {"\x1bOB", keys::kDown},
    {"\x1bOC", scan(0x4D)},     {"\x1bOD", scan(0x4B)},     {"\x1b[H", keys::kHome},
    {"\x1b[F", keys::kEnd},     {"\x1bOH", keys::kHome},    {"\x1bOF", keys::kEnd},
    {"\x1b[1~", keys::kHome},   {"\x1b[4~", keys::kEnd},    {"\x1b[7~", keys::kHome},
    {"\x1b[8~", keys::kEnd},    {"\x1b[2~", scan(0x52)},    {"\x1b[3~", scan(0x53)},
    {"\x1b[5~", keys::kPgUp},   {"\x1b[6~", keys::kPgDn},   {"\x1bOP", scan(0x3B)},
    {"\x1bOQ", scan(0x3C)},     {"\x1bOR", scan(0x3D)},     {"\x1bOS", scan(0x3E)},
    {"\x1b[11~", scan(0x3B)},   {"\x1b[12~", scan(0x3C)},   {"\x1b[13~", scan(0x3D)},
    {"\x1b[14~", scan(0x3E)},   {"\x1b[[A", scan(0x3B)},    {"\x1b[[B", scan(0x3C)},
    {"\x1b[[C", scan(0x3D)},    {"\x1b[[D", scan(0x3E)},    {"\x1b[[E", scan(0x3F)},
    {"\x1b[15~", scan(0x3F)},   {"\x1b[17~", scan(0x40)},   {"\x1b[18~", scan(0x41)},
    {"\x1b[19~", scan(0x42)},   {"\x1b[20~", scan(0x43)},   {"\x1b[21~", keys::kF10},
    {"\x1b[23~", scan(0x85)},   {"\x1b[24~", scan(0x86)},
};

enum class Shape { Unfinished, Complete, NotASequence };

// Whether bytes (starting with Esc) follow the grammar of a control sequence
// (Esc [ parameters intermediates final), an SS3 sequence (Esc O x) or a
// Linux console function key (Esc [ [ x). Unknown keys arrive in these
// shapes and are dropped whole rather than turned into stray characters.
Shape shapeOf(const std::string& b) {
  if (b.size() < 2) return Shape::Unfinished;
  if (b[1] == 'O') return b.size() < 3 ? Shape::Unfinished : Shape::Complete;
  if (b[1] != '[') return Shape::NotASequence;
  if (b.size() >= 3 && b[2] == '[') return b.size() < 4 ? Shape::Unfinished : Shape::Complete;
  std::size_t i = 2;
  while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i == b.size()) return Shape::Unfinished;
  if (b[i] >= 0x40 && b[i] <= 0x7E && i + 1 == b.size()) return Shape::Complete;
  return Shape::NotASequence;
}

}  // namespace

KeyDecoder::KeyDecoder() {
  for (const Known& k : kKnown) sequences_.emplace_back(k.bytes, k.code);
}

void KeyDecoder::addSequence(std::string_view bytes, int code) {
  if (bytes.size() < 2 || bytes[0] != '\x1b') return;
  for (const auto& s : sequences_)
    if (s.first == bytes) return;
  sequences_.emplace_back(std::string(bytes), code);
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<unsigned char>(c));
}

void KeyDecoder::feed(unsigned char byte) {
  if (pending_.empty()) {
    if (byte == keys::kEsc) {
      pending_.push_back(static_cast<char>(byte));
      return;
    }
    // A terminal's Backspace sends DEL; the PC key gives 8.
    emit(byte == kDel ? kBackspace : byte);
    return;
  }
  pending_.push_back(static_cast<char>(byte));
  settle(false);
}

void KeyDecoder::timeout() {
  if (!pending_.empty()) settle(true);
}

void KeyDecoder::settle(bool timedOut) {
  bool prefix = false;
  for (const auto& s : sequences_) {
    if (s.first == pending_) {
      pending_.clear();
      emit(s.second);
      return;
    }
    if (s.first.size() > pending_.size() && s.first.compare(0, pending_.size(), pending_) == 0)
      prefix = true;
  }
  Shape shape = shapeOf(pending_);
  if (!timedOut && (prefix || shape == Shape::Unfinished)) return;
  if (shape == Shape::Complete) {
    pending_.clear();
    return;
  }
  // Not a key sequence after all: the Esc key on its own, then the bytes
  // after it as keys of their own (one of them may start a new sequence).
  std::string rest = pending_.substr(1);
  pending_.clear();
  emit(keys::kEsc);
  for (char c : rest) feed(static_cast<unsigned char>(c));
  if (timedOut) timeout();
}

void KeyDecoder::emit(int code) {
  if (armed_ && (code == keys::kF10 || code == kCtrlC)) {
    latched_ = true;
    if (keys_.size() < kMaxQueuedKeys) keys_.push_back(keys::kInterrupted);
    return;
  }
  if (keys_.size() < kMaxQueuedKeys) keys_.push_back(code);
}

int KeyDecoder::nextKey() {
  int code = keys_.front();
  keys_.pop_front();
  return code;
}

}  // namespace willasm::platform
