// The key decoder: terminal byte sequences to PC key codes, Esc told from a
// sequence by the timeout, and the interrupt latch.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/terminal/keyboard.h"

namespace willasm::platform {
namespace {

// Feeds the bytes; '|' in the script stands for a pause longer than the
// escape delay.
std::vector<int> decode(KeyDecoder& d, const std::string& script) {
  // The bar is never fed as a byte, so a script cannot hold a literal '|' key.
  for (char c : script) {
    if (c == '|') d.timeout();
    else d.feed(static_cast<unsigned char>(c));
  }
  // Keys are taken out only after the whole script is in, so the queue must have room for all of
  // them. A sequence still unfinished stays in the decoder for the next call.
  std::vector<int> out;
  while (d.hasKey()) out.push_back(d.nextKey());
  return out;
}

struct Case {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
  // underscores only.
  const char* name;
  std::string bytes;
  std::vector<int> codes;
};

class Decoding : public ::testing::TestWithParam<Case> {};

TEST_P(Decoding, GivesThePcKeyCodes) {
  KeyDecoder d;
  EXPECT_EQ(decode(d, GetParam().bytes), GetParam().codes);
  // A script that stops inside a sequence must therefore end with '|', or the decoder would still
  // be waiting here.
  EXPECT_FALSE(d.waiting());
}

using namespace keys;

// A pause gives an unfinished sequence back as single keys: Esc, '[', '2', and the x after it is a
// plain key. A complete but unknown one yields nothing: ESC [ 1;5A goes up to its final A, ESC O z
// up to the z, leaving x and y.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Decoding,
    ::testing::Values(
        Case{"letters", "rR", {'r', 'R'}},
        Case{"enter_tab_backspace", "\r\t\x7f\b", {13, 9, 8, 8}},
        Case{"keypad_enter_application_mode", "\x1bOMx", {kEnter, 'x'}},
        Case{"high_bytes", "\xb1\xff", {0xB1, 0xFF}},
        Case{"lone_esc_after_pause", "\x1b|", {kEsc}},
        Case{"esc_esc", "\x1b\x1b|", {kEsc, kEsc}},
        Case{"cursor_keys_normal", "\x1b[A\x1b[B", {kUp, kDown}},
        Case{"cursor_keys_application", "\x1bOA\x1bOB", {kUp, kDown}},
        Case{"page_keys", "\x1b[5~\x1b[6~", {kPgUp, kPgDn}},
        Case{"home_end_vt", "\x1b[1~\x1b[4~", {kHome, kEnd}},
        Case{"home_end_xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd}},
        Case{"home_end_rxvt", "\x1b[7~\x1b[8~", {kHome, kEnd}},
        Case{"function_keys", "\x1bOP\x1b[15~\x1b[20~\x1b[21~", {kF1, 0x3F00, 0x4300, kF10}},
        Case{"linux_console_function_keys", "\x1b[[A\x1b[[E", {kF1, 0x3F00}},
        Case{"between_letters", "a\x1b[Bb", {'a', kDown, 'b'}},
        Case{"esc_then_letter", "\x1bx", {kEsc, 'x'}},
        Case{"esc_then_sequence", "\x1b\x1b[B", {kEsc, kDown}},
        Case{"unfinished_sequence_after_pause", "\x1b[|", {kEsc, '['}},
        Case{"unfinished_parameters_after_pause", "\x1b[2|x", {kEsc, '[', '2', 'x'}},
        Case{"unknown_sequence_dropped_whole", "\x1b[1;5Ax\x1bOzy", {'x', 'y'}},
        Case{"split_by_short_gaps", "\x1b" "[" "6" "~", {kPgDn}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, WaitsWhileASequenceIsUnfinished) {
  KeyDecoder d;
  d.feed(0x1b);
  EXPECT_TRUE(d.waiting());
  d.feed('[');
  d.feed('2');
  EXPECT_TRUE(d.waiting());
  EXPECT_FALSE(d.hasKey());
  d.feed('1');
  d.feed('~');
  EXPECT_FALSE(d.waiting());
  // The empty script feeds nothing and only collects what the bytes ESC [ 21~ queued above.
  EXPECT_EQ(decode(d, ""), (std::vector<int>{kF10}));
}

TEST(KeyDecoder, TakesTheTerminalsOwnSequences) {
  KeyDecoder d;
  d.addSequence("\x1b[Z9", kHome);
  d.addSequence("\x1b[A", kDown);  // a known sequence keeps its code
  d.addSequence("x", kEnd);        // not an escape sequence: ignored
  EXPECT_EQ(decode(d, "\x1b[Z9\x1b[Ax"), (std::vector<int>{kHome, kUp, 'x'}));
}

TEST(KeyDecoder, LatchesF10AndCtrlCOnlyWhileArmed) {
  KeyDecoder d;
  // Unarmed, both are ordinary keys (Ctrl-C is code 3) and leave the latch unset.
  EXPECT_EQ(decode(d, "\x1b[21~\x03"), (std::vector<int>{kF10, 3}));
  EXPECT_FALSE(d.takeInterrupt());

  d.setInterruptArmed(true);
  // Armed, the press does two things: it queues kInterrupted in its place among the keys, and sets
  // a latch that the first takeInterrupt() clears.
  EXPECT_EQ(decode(d, "a\x1b[21~b"), (std::vector<int>{'a', kInterrupted, 'b'}));
  EXPECT_TRUE(d.takeInterrupt());
  EXPECT_FALSE(d.takeInterrupt());

  d.feed(3);
  d.feed('c');
  d.dropKeys();
  EXPECT_FALSE(d.hasKey());
  EXPECT_TRUE(d.takeInterrupt()) << "dropping the type-ahead keeps the press";
}

}  // namespace
}  // namespace willasm::platform
