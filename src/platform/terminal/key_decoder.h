// Turns the bytes a terminal sends for key presses into key codes: an
// ordinary key gives its byte, an extended key 256 x its PC scan code.
//
// A pure state machine with no clock and no input of its own: the caller
// feeds the bytes as they arrive and calls timeout() when a started escape
// sequence got no further byte within the escape delay. That is how a lone
// Esc is told from the first byte of a sequence. While the interrupt key is
// armed, F10 and Ctrl-C are latched as a pending interrupt instead of being
// delivered; the wait that was running sees kInterrupted in their place.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace willasm::platform {

// How long a started escape sequence may wait for its next byte.
constexpr int kEscapeDelayMs = 100;
// The most keys kept decoded; keys beyond are dropped (a latched interrupt
// is kept all the same).
constexpr std::size_t kMaxQueuedKeys = 64;

class KeyDecoder {
 public:
  // Knows the usual xterm, VT, rxvt and Linux console key sequences.
  KeyDecoder();

  // Adds the sequence a terminal description gives for a key (a sequence
  // already known keeps its first code). Only sequences that start with Esc
  // and have at least two bytes are taken.
  void addSequence(std::string_view bytes, int code);

  void feed(unsigned char byte);
  void feed(std::string_view bytes);
  // No byte came within the escape delay: a waiting sequence is settled. A
  // lone Esc becomes the Esc key, an unfinished sequence its separate keys.
  void timeout();
  // True while a started sequence waits for more bytes.
  bool waiting() const { return !pending_.empty(); }

  void setInterruptArmed(bool armed) { armed_ = armed; }
  bool interruptArmed() const { return armed_; }

  bool hasKey() const { return !keys_.empty(); }
  // How many more bytes can be fed without a key being dropped.
  std::size_t room() const {
    std::size_t used = keys_.size() + pending_.size();
    return used < kMaxQueuedKeys ? kMaxQueuedKeys - used : 0;
  }
  // The oldest decoded key (kInterrupted where an interrupt press was);
  // call only when hasKey().
  int nextKey();
  // Drops every decoded key; a latched interrupt stays latched.
  void dropKeys() { keys_.clear(); }
  // True once for each latched interrupt; clears it.
  bool takeInterrupt() {
    const bool was = latched_;
    latched_ = false;
    return was;
  }

 private:
  void emit(int code);
  void settle(bool timedOut);

  std::vector<std::pair<std::string, int>> sequences_;
  std::string pending_;
  std::deque<int> keys_;
  bool armed_ = false;
  bool latched_ = false;
};

}  // namespace willasm::platform
