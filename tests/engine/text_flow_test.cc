// The flow of one block repetition into lines: words, widths, codes.
#include "engine/text_flow.h"

#include <gtest/gtest.h>


#include <utility>

#include "engine/assembler.h"
#include "engine/recording_sink.h"
#include "engine/word_by_word_flow.h"
#include "support/fake_platform.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

using test::Line;

// A flow into a recording sink; blocks that need preparing (article
// prefix, answer references) go through the assembler.
struct Flow {
  CaseData c;
  test::RecordingSink sink;
  test::CountingHooks hooks;
  platform::FileSystem files{"."};
  platform::FixedClock clock{platform::DateTime{2024, 6, 15, 14, 30, 5}};
  TextFlow flow{c, sink, hooks};
  Assembler a{c, sink, hooks, files, clock};

  explicit Flow(int width) { c.textWidth = static_cast<int16>(width); }

  std::vector<Line> layOut(const std::string& text) {
    sink.lines.clear();
    EXPECT_EQ(flow.layOut(text), Answer::Continue);
    return sink.lines;
  }
  std::vector<Line> layOutBlock(const std::string& text, bool numbered) {
    BlockState b;
    b.blockText = text;
    b.numbered = numbered;
    sink.lines.clear();
    EXPECT_EQ(a.layOutBlock(b), Answer::Continue);
    return sink.lines;
  }
  std::vector<std::string> texts(const std::string& text) {
    layOut(text);
    return sink.texts();
  }
  std::vector<std::string> blockTexts(const std::string& text, bool numbered) {
    layOutBlock(text, numbered);
    return sink.texts();
  }
};

using Texts = std::vector<std::string>;

TEST(TextFlow, NumberedBlockAtWidth20) {
  Flow f(20);
  std::vector<Line> expected = {
      {"", 0, true, false},
      {"     FIRST: I give ", 19, false, false},
      {"all my property to ", 19, false, false},
      {"my spouse. ", 11, true, false},
  };
  EXPECT_EQ(f.layOutBlock("I give all my property to my spouse.", true), expected);
  EXPECT_EQ(f.a.articleNumber(), 1);
  f.layOutBlock("next", true);
  EXPECT_EQ(f.sink.lines[1].text, "     SECOND: next ");
}

TEST(TextFlow, WordsAndCodes) {
  Flow f(20);
  struct Case {
    std::string text;
    Texts lines;
  } cases[] = {
      // Blocks start with an empty line and end with their last line.
      {"", {"", ""}},
      {"one two", {"", "one two "}},
      // Break markers end the line; two in a row add an empty line.
      {"one #@! two", {"", "one ", "two "}},
      {"one #@!  #@! two", {"", "one ", "", "two "}},
      {"end #@! ", {"", "end ", ""}},
      // A word holding #@! with other characters is dropped whole.
      {"one x#@!y two", {"", "one ", "two "}},
      // Five blanks are an indentation word; two blanks leave a one-blank word.
      {"     indented", {"", "     indented "}},
      {"a  b", {"", "a  b "}},
      // Blanks at the start of a line are dropped but still counted.
      {"  x", {"", "x "}},
      // A bare period joins the line and is never moved to the next.
      {"aaaaaaaaaaaaaaaaaa . next", {"", "aaaaaaaaaaaaaaaaaa .", "next "}},
      // A word longer than the width goes alone onto a longer line; at the
      // start of a block an empty wrap line comes first.
      {"abcdefghijklmnopqrstuvwxyz", {"", "", "abcdefghijklmnopqrstuvwxyz "}},
      {"ab abcdefghijklmnopqrstuvwxyz cd", {"", "ab ", "abcdefghijklmnopqrstuvwxyz ", "cd "}},
  };
  for (const Case& k : cases) EXPECT_EQ(f.texts(k.text), k.lines) << '"' << k.text << '"';
}

TEST(TextFlow, LineLengthCountExceedsTextWhenBlanksDropped) {
  Flow f(10);
  // A blank at the line start is dropped but counted, so "abcdefghi " (10)
  // no longer fits beside it.
  std::vector<Line> expected = {{"", 0, true, false},
                                {"", 1, false, false},
                                {"abcdefghi ", 10, true, false}};
  EXPECT_EQ(f.layOut(" abcdefghi"), expected);
}

TEST(TextFlow, CentredLine) {
  Flow f(65);
  std::vector<Line> lines = f.layOut("dropped #C" + std::string(20, 'T'));
  ASSERT_EQ(lines.size(), 1u);  // no empty line before it
  EXPECT_EQ(lines[0].text, std::string(24, ' ') + std::string(20, 'T'));
  EXPECT_TRUE(lines[0].hard);
  lines = f.layOut("#C" + std::string(70, 'L') + " %%IF01=Y #@!");
  EXPECT_EQ(lines[0].text, std::string(70, 'L') + " %%IF01=Y #@!");
  // A numbered centred block still takes its number.
  f.layOutBlock("#Ctitle", true);
  EXPECT_EQ(f.a.articleNumber(), 1);
}

TEST(TextFlow, InlineConditions) {
  struct Case {
    const char *a1, *a2;
    Texts lines;
  } cases[] = {
      {"Y", "Y", {"", "a b c d "}},
      {"Y", "N", {"", "a b d "}},
      {"N", "Y", {"", "a d "}},
  };
  for (const Case& k : cases) {
    Flow f(60);
    f.c.answers[1] = k.a1;
    f.c.answers[2] = k.a2;
    EXPECT_EQ(f.texts("a %%IF01=Yb %%IF02=Yc %%END-IFd"), k.lines) << k.a1 << k.a2;
  }
  Flow f(60);
  f.c.answers[12] = "Y";
  EXPECT_EQ(f.texts("give%%IF12=Y away"), (Texts{"", "give away "}));
  f.c.answers[12] = "N";
  EXPECT_EQ(f.texts("give%%IF12=Y away"), (Texts{"", "give"}));
  // A failing condition drops forced breaks and indentation as well, and the
  // state never carries into the next repetition.
  EXPECT_EQ(f.texts("x %%IF12=Y #@!      y %%END-IF. z"), (Texts{"", "x .z "}));
  EXPECT_EQ(f.texts("%%IF12=Y"), (Texts{"", ""}));
  EXPECT_EQ(f.texts("after"), (Texts{"", "after "}));
  // "%%END-IF" with no condition before it changes nothing; a code cut short
  // tests answer 0.
  EXPECT_EQ(f.texts("%%END-IFa b"), (Texts{"", "a b "}));
  EXPECT_EQ(f.texts("a %%IF"), (Texts{"", "a "}));
}

TEST(TextFlow, AnswersAreLaidOutLikeTemplateText) {
  Flow f(60);
  f.c.answers[5] = "Robert  Doe #@! next";
  f.c.answers[6] = "#Ccentred";
  EXPECT_EQ(f.blockTexts("to @#05.", false), (Texts{"", "to Robert  Doe ", "next. "}));
  std::vector<Line> lines = f.layOutBlock("head @#06", true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, std::string(28, ' ') + "centred");  // 27.5 rounds to 28
  // The article prefix stays in front of a reference at the start.
  f.c.answers[7] = "gift";
  EXPECT_EQ(f.blockTexts("@#07", true), (Texts{"", "     SECOND: gift "}));
}

// Records what the flow hands on, with the in-line conditions it met.
struct TracingHooks : test::CountingHooks {
  void inlineCondition(std::string_view code, bool held) override {
    met.push_back(std::string(code) + (held ? "+" : "-"));
  }
  void lineWords(std::size_t from, std::size_t to) override { words.emplace_back(from, to); }
  std::vector<std::string> met;
  std::vector<std::pair<std::size_t, std::size_t>> words;
};

TEST(TextFlow, EachLineTellsWhichBytesOfTheTextGaveItsWords) {
  struct Case {
    std::string text;
    std::vector<std::string> words;  // text.substr(from, to - from) for each line
  } cases[] = {
      // The empty line that starts a block has none.
      {"one two three four five", {"", "one two three ", "four five"}},
      {"one #@! two", {"", "one ", "two"}},
      {"a %%IF01=N dropped %%END-IF b", {"", "a %%IF01=N dropped %%END-IF b"}},
      {"x #Ccentred", {"centred"}},
      {"     indented", {"", "     indented"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    CaseData c;
    c.textWidth = 15;
    test::RecordingSink sink;
    TracingHooks hooks;
    TextFlow flow(c, sink, hooks);
    EXPECT_EQ(flow.layOut(k.text), Answer::Continue);
    std::vector<std::string> words;
    for (auto [from, to] : hooks.words) words.push_back(k.text.substr(from, to - from));
    EXPECT_EQ(words, k.words);
    EXPECT_EQ(hooks.words.size(), sink.lines.size());
  }
}

// Texts made of the pieces the line-at-a-time scan must hand over to the
// piece-by-piece rules: codes, forced breaks, bare periods, runs of blanks,
// words longer than the width, a text that ends without a blank.
std::string trickyText(std::uint32_t seed) {
  static const char* kPieces[] = {
      "word ",  "a ",         "longerword ", "x",         " ",         "     ",
      ". ",     ".",          "#@! ",        "q#@!r ",    "%%IF01=Y",  "%%IF02=Y ",
      "%%IF1 ", "%%END-IF",   "%%END-IF ",   "%%",        "#",         "%",
      "@",      "abcdefghijklmnopqrstuvwxyz ", "   ",     "end. ",     "#@",
  };
  std::string text;
  int pieces = static_cast<int>(seed % 60);
  for (int i = 0; i < pieces; ++i) {
    seed = seed * 1103515245u + 12345u;
    text += kPieces[(seed >> 16) % (sizeof kPieces / sizeof *kPieces)];
  }
  return text;
}

// The lines and the conditions met of two texts in a row (the line state
// between blocks), laid out by FlowType.
template <typename FlowType>
std::pair<std::vector<test::Line>, std::vector<std::string>> flowOf(const std::string& text,
                                                                    int width,
                                                                    std::uint32_t seed) {
  CaseData c;
  c.textWidth = static_cast<int16>(width);
  c.answers[1] = seed % 3 ? "Y" : "N";
  c.answers[2] = seed % 5 ? "N" : "Y";
  test::RecordingSink sink;
  TracingHooks hooks;
  FlowType flow(c, sink, hooks);
  (void)flow.layOut(text);
  (void)flow.layOut(text.substr(text.size() / 2));
  return {sink.lines, hooks.met};
}

TEST(TextFlow, EveryWordOfALineLiesInTheBytesItNames) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    const std::string text = trickyText(seed);
    CaseData c;
    c.textWidth = static_cast<int16>(5 + seed % 71);
    c.answers[1] = seed % 3 ? "Y" : "N";
    test::RecordingSink sink;
    TracingHooks hooks;
    TextFlow flow(c, sink, hooks);
    EXPECT_EQ(flow.layOut(text), Answer::Continue);
    ASSERT_EQ(hooks.words.size(), sink.lines.size());
    for (std::size_t i = 0; i < sink.lines.size(); ++i) {
      auto [from, to] = hooks.words[i];
      ASSERT_LE(from, to);
      ASSERT_LE(to, text.size());
      // The line's characters (blanks aside) are a subsequence of the range.
      std::string_view range = std::string_view(text).substr(from, to - from);
      std::size_t at = 0;
      for (char ch : sink.lines[i].text) {
        if (ch == ' ') continue;
        at = range.find(ch, at);
        ASSERT_NE(at, std::string_view::npos)
            << '"' << sink.lines[i].text << "\" not from \"" << range << "\" of \"" << text << '"';
        ++at;
      }
    }
  }
}

TEST(TextFlow, GivesTheLinesOfTheWordByWordFlow) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    const std::string text = trickyText(seed);
    const int width = 5 + static_cast<int>(seed % 71);
    auto flow = flowOf<TextFlow>(text, width, seed);
    auto reference = flowOf<test::WordByWordFlow>(text, width, seed);
    ASSERT_EQ(flow.first, reference.first) << "width " << width << ": \"" << text << '"';
    ASSERT_EQ(flow.second, reference.second) << "width " << width << ": \"" << text << '"';
  }
}

}  // namespace
}  // namespace willasm
