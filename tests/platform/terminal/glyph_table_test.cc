// The PC characters as a terminal of each character set is sent them: its
// own bytes, its line drawing, ASCII look-alikes; one cell each.
#include "platform/terminal/glyph_table.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/terminal_caps.h"
#include "support/fixtures.h"

namespace willasm::platform {
namespace {

using test::ScopedEnvironment;

TEST(GlyphTable, EachCharacterSetGetsWhatItCanShow) {
  TerminalCaps xterm = TerminalCaps::forType("xterm", -1);
  const std::string on = "\x1b(0", off = "\x1b(B";
  struct Case {
    const char* codeset;
    const TerminalCaps* caps;
    std::string bytes, sent;
  };
  // n-tilde, sharp s, a box corner and line, the progress bar's shade, the
  // help line's arrows, degree.
  const std::string sample = "\xa4\xe1 \xda\xc4\xb3\xb1 \x18\x19\xf8";
  const Case cases[] = {
      {"UTF-8", &xterm, sample, "\u00f1\u00df \u250c\u2500\u2502\u2592 \u2191\u2193\u00b0"},
      {"UTF-8", nullptr, std::string("Ab\x80\x9c\xfe\x00", 6), "Ab\u00c7\u00a3\u25a0 "},
      {"ISO-8859-1", &xterm, sample, "\xf1\xdf " + on + "lqxa" + off + " ^v\xb0"},
      {"ISO-8859-1", nullptr, sample, "\xf1\xdf +-|# ^v\xb0"},
      {"ANSI_X3.4-1968", &xterm, sample, "nB " + on + "lqxa" + off + " ^v" + on + "f" + off},
      {"ANSI_X3.4-1968", nullptr, sample, "nB +-|# ^vo"},
      // Latin-9 has no one-half; a double line is drawn single.
      {"ISO-8859-15", nullptr, "\xab\xa4\xcd\xba", "/\xf1=|"},
      {"ANSI_X3.4-1968", &xterm, "a\xcd\xba" "b", "a" + on + "qx" + off + "b"},
      // Control codes and C1 codes never reach the terminal as such.
      {"ANSI_X3.4-1968", nullptr, std::string("\x1b\x07\x00\x0d\x9b\x7f", 6), "<o ?c?"},
      {"ISO-8859-1", nullptr, std::string("\x1b\x9b\x14", 3), "<\xa2\xb6"},
  };
  for (const Case& c : cases) {
    GlyphTable table(c.codeset, c.caps);
    EXPECT_EQ(table.shown(c.bytes), c.sent) << c.codeset << (c.caps ? " with line drawing" : "");
  }
}

// Every byte takes one cell: one byte sent, in or out of line drawing, and
// none that a terminal would act on or that the character set lacks.
TEST(GlyphTable, EveryByteIsOnePrintableCell) {
  TerminalCaps screen = TerminalCaps::forType("screen", -1);
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "KOI8-R"}) {
    for (const TerminalCaps* caps : {static_cast<const TerminalCaps*>(nullptr),
                                     static_cast<const TerminalCaps*>(&screen)}) {
      GlyphTable table(codeset, caps);
      bool ascii = std::string(codeset) == "ANSI_X3.4-1968";
      for (int b = 0; b < 256; ++b) {
        std::string sent = table.shown(std::string(1, static_cast<char>(b)));
        if (caps && sent.size() == 3 && sent[0] == '\x0e' && sent[2] == '\x0f') sent = sent.substr(1, 1);
        ASSERT_EQ(sent.size(), 1u) << codeset << " byte " << b;
        unsigned char c = static_cast<unsigned char>(sent[0]);
        EXPECT_TRUE((c >= 32 && c < 127) || (!ascii && c >= 160)) << codeset << " byte " << b;
      }
    }
  }
}

TEST(GlyphTable, CodesetOfTheEnvironment) {
  {
    ScopedEnvironment all("LC_ALL", "C.UTF-8");
    EXPECT_EQ(environmentCodeset(), "UTF-8");
  }
  {
    ScopedEnvironment all("LC_ALL", "C");
    EXPECT_EQ(environmentCodeset(), "ANSI_X3.4-1968");
  }
  // A locale not installed here: its name decides between UTF-8 and ASCII.
  {
    ScopedEnvironment all("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(environmentCodeset(), "UTF-8");
  }
  {
    ScopedEnvironment all("LC_ALL", "xx_NOWHERE.ISO-8859-1");
    EXPECT_EQ(environmentCodeset(), "ANSI_X3.4-1968");
  }
}

}  // namespace
}  // namespace willasm::platform
