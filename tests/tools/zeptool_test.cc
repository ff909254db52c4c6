#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/golden_inputs.h"
#include "support/pdf_readback.h"
#include "zeptool/case_check.h"
#include "zeptool/checker.h"
#include "zeptool/cli.h"
#include "zeptool/render.h"
#include "zeptool/source_format.h"
#include "zeptool/template_input.h"
#include "zeptool/utf8_text.h"
#include "run/run.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace willasm::zeptool {
namespace {

using test::templateFrom;

const std::vector<std::string> kExampleTemplates = {"INSTR", "WILL", "AFF1", "AFF2", "AFF0"};

std::string packedExample(const std::string& name) {
  std::ifstream in(std::string(WILLASM_BINARY_DIR) + "/examples/" + name + ".ZEP",
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string describe(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings)
    out += "record " + std::to_string(f.record) + ", block " + std::to_string(f.block) + ": " +
           f.message + "\n";
  return out;
}

// --- the example templates ------------------------------------------------

TEST(ZeptoolExamples, BuildPackedEachSourceAndUnpackGivesItBack) {
  for (const std::string& name : kExampleTemplates) {
    SCOPED_TRACE(name);
    std::string source = test::sourceFile("examples/templates/" + name + ".zsrc");
    std::string packed = packedExample(name);
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(pack(source), packed);
    EXPECT_EQ(pack(unpack(packed)), packed);
  }
}

TEST(ZeptoolExamples, CheckFindsNothing) {
  for (const std::string& name : kExampleTemplates) {
    SCOPED_TRACE(name);
    EXPECT_EQ(describe(checkTemplate(packedExample(name))), "");
  }
}

// --- pack -------------------------------------------------------------------

TEST(ZeptoolPack, SourceLinesBecomeRecords) {
  struct Case {
    std::string source;
    std::string bytes;
  } cases[] = {
      {"abc^", "  4abc^"},
      {"\\|", "  0"},                                   // empty record
      {"x", "  1x"},                                    // one character
      {"ab\\s", "  3ab "},                              // trailing blank
      {"a  \\|", "  3a  "},                             // trailing blanks, other way
      {"\\s", "  1 "},
      {"\\r\\n\\t\\x1a\\\\\\xFF", "  6\r\n\t\x1a\\\xff"},  // escapes
      {"caf\xC3\xA9", "  4caf\x82"},                    // UTF-8 into the PC character set
      {"a\r\nb\r\n", "  1a  1b"},                       // CR LF line ends
      {"\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", "  3\x82t\x82"},   // a byte order mark is no text
      {"; c\r\n\r\nx\\s\r\n", "  2x "},                 // and comments, empty lines
      {"; a comment\n\nabc\n;\ndef", "  3abc  3def"},  // comments and empty lines: no record
      {"a\nb\n", "  1a  1b"},                           // last line with or without LF
      {"\\x3Bnot a comment", " 14;not a comment"},
      {"\\{003}abc", "003abc"},                         // length field as given
      {"\\{3  }abc", "3  abc"},
      {"\\{ab\\x00}", std::string("ab\0", 3)},             // no digits: an empty record
      {"\\~  9ab", "  9ab"},                            // bytes with no length field
      {std::string(999, 'w'), "999" + std::string(999, 'w')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(pack(c.source), c.bytes);
  }
}

TEST(ZeptoolPack, RefusesWhatItCannotWriteExactlyWithTheLineNumber) {
  struct Case {
    std::string badLine;
    std::string message;
    long column = 0;  // 0: not checked
  } cases[] = {
      {std::string(1000, 'w'), "at most 999"},
      {"ends in a blank ", "ends in a blank", 16},
      {"ends in a tab\t", "the line ends in a tab", 14},
      {"ends in both \t ", "the line ends in blanks and tabs", 13},
      {"no\xC2\xA0" "break", "a no-break space (U+00A0)", 3},
      {"cr\rlf", "byte 13", 3},
      {"\\q", "unknown escape \\q", 1},
      {"\\xZ1", "two hex digits", 1},
      {"abc\\", "lone \\", 4},
      {"\\{005}abc", "reads 5 but the text has 3"},
      {"\\{00}", "three bytes"},
      {"\\{0\\|0}", "\\| cannot stand"},
      // Characters: the column counts characters, not bytes.
      {"Jos\xC3\xA9 pays 5 \xE2\x82\xAC", "\"\xE2\x82\xAC\" (U+20AC) has no byte in the PC character set", 13},
      {"caf\x82 (a PC byte as it stands)", "the byte \\x82 is not UTF-8 text", 4},
      {"\xC3\xA9\xC3", "the byte \\xC3 is not UTF-8 text", 2},
      {"\xC2\xA7 5", "\"\xC2\xA7\" (U+00A7) is how the PC shows the control code 21", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.badLine);
    try {
      pack("; header\nfine\n" + c.badLine + "\nfine");
      ADD_FAILURE() << "packed";
    } catch (const SourceError& e) {
      EXPECT_EQ(e.line(), 3);
      if (c.column > 0) {
        EXPECT_EQ(e.column(), c.column);
      }
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// --- unpack -----------------------------------------------------------------

TEST(ZeptoolUnpack, OddRecordsComeBackByteForByte) {
  const std::vector<std::string> records = {
      "  3abc",
      "003abc",                 // leading zeros
      " 03abc",
      "3  abc",                 // digits, then blanks
      "3x abc",                 // digits, then junk
      "abc",                    // no digits: an empty record
      std::string(3, '\0'),
      "  0",
      "  1^",
      "  1 ",
      "  3ab ",                 // trailing blank
      "  3   ",                 // only blanks
      "  4;abc",                // would read as a comment
      "  2\\s",               // a backslash and an s
      "  4\\{1}",
      "  4\\~ab",
      std::string("  6\r\n\x1a\0\xff\x80", 9),
      "  2@@",
      "999" + std::string(999, '\xb0'),
  };
  // Bytes a file can end with that make no whole record.
  const std::vector<std::string> tails = {"  9ab", "  ", "7", "  3a "};

  std::string whole;
  for (const std::string& bytes : records) {
    SCOPED_TRACE(escapeBytes(bytes));
    EXPECT_EQ(pack(unpack(bytes)), bytes) << unpack(bytes);
    whole += bytes;
  }
  for (const std::string& tail : tails) {
    SCOPED_TRACE(escapeBytes(tail));
    EXPECT_EQ(pack(unpack(whole + tail)), whole + tail);
  }
  // What unpack writes is UTF-8 text with no control character but LF.
  std::string source = unpack(whole);
  for (std::size_t i = 0; i < source.size();) {
    platform::Utf8Char c = platform::decodeUtf8(source, i);
    ASSERT_GT(c.length, 0u) << i;
    EXPECT_TRUE(c.code == '\n' || (c.code >= 0x20 && c.code != 0x7F)) << i;
    i += c.length;
  }
}

// Every byte from 128 on comes back from unpack and pack; those with a
// character of their own are written as it, in UTF-8.
TEST(ZeptoolUnpack, EveryUpperByteComesBackThroughItsCharacter) {
  for (int b = 128; b <= 255; ++b) {
    SCOPED_TRACE(b);
    std::string record = "  3a" + std::string(1, static_cast<char>(b)) + "z";
    std::string source = unpack(record);
    EXPECT_EQ(pack(source), record) << source;
    std::string character;
    platform::appendCp437AsUtf8(character, static_cast<unsigned char>(b));
    if (b == 255) EXPECT_EQ(source, "a\\xFFz\n");  // the no-break space stays visible
    else EXPECT_EQ(source, "a" + character + "z\n");
  }
}

// A source typed in a UTF-8 editor gives the PC bytes willasm prints.
TEST(ZeptoolPack, Utf8SourceGivesThePcBytes) {
  std::string source =
      "; names as typed\r\n"
      "Jos\xC3\xA9 M\xC3\xBCller, Fran\xC3\xA7ois and \xC3\x85sa \xC3\x85ngstr\xC3\xB6m\r\n"
      "\xC2\xBD \xC2\xA3 \xC2\xB0 \xCE\xB1 \xE2\x94\x80 \xE2\x96\x91 \\xFF\r\n";
  EXPECT_EQ(pack(source),
            " 38Jos\x82 M\x81ller, Fran\x87ois and \x8Fsa \x8Fngstr\x94m"
            " 13\xAB \x9C \xF8 \xE0 \xC4 \xB0 \xFF");
}

// Text pasted from a word processor: every character a source cannot
// write is named in one reading, at its column, with the ASCII or the
// composed letter that prints what it showed where there is one.
TEST(ZeptoolPack, NamesEveryCharacterItCannotWriteInOneReading) {
  const std::string source =
      "; pasted\n"
      "fine\n"
      // “beloved” spouse – see §(no-break space)2… to Jose´ Mu¨ller — all
      "\xE2\x80\x9C" "beloved\xE2\x80\x9D spouse \xE2\x80\x93 see \xC2\xA7\xC2\xA0" "2\xE2\x80\xA6"
      " to Jose\xCC\x81 Mu\xCC\x88ller \xE2\x80\x94 all\n"
      "Sa\xCC\x83o Paulo, the testator\xE2\x80\x99s\t\n"
      "\\q caf\x82 \\x4\n";
  struct Expected {
    long line, column, length;
    std::optional<std::string> replacement;
    std::string message;
  } expected[] = {
      {3, 1, 1, "\"", "\"\xE2\x80\x9C\" (U+201C) has no byte in the PC character set that willasm "
                      "prints in; write an ASCII double quote \" in its place"},
      {3, 9, 1, "\"", "(U+201D) has no byte"},
      {3, 18, 1, "-", "(U+2013) has no byte in the PC character set that willasm prints in; write "
                      "a hyphen - in its place"},
      {3, 24, 1, std::nullopt, "(U+00A7) is how the PC shows the control code 21"},
      {3, 25, 1, " ", "a no-break space (U+00A0), which no editor tells from a blank; write a blank "
                      "in its place, or \\xFF for the PC's no-break space"},
      {3, 27, 1, "...", "(U+2026) has no byte in the PC character set that willasm prints in; write "
                        "three periods ... in its place"},
      {3, 35, 2, "\xC3\xA9", "\"e\xCC\x81\" is \"e\" followed by the combining accent U+0301, as "
                             "some editors save \"\xC3\xA9\"; write the letter itself, \"\xC3\xA9\" "
                             "(U+00E9): its PC byte is \\x82"},
      {3, 39, 2, "\xC3\xBC", "followed by the combining accent U+0308"},
      {3, 46, 1, "--", "write two hyphens -- in its place"},
      {4, 2, 2, std::nullopt, "\"a\xCC\x83\" is \"a\" followed by the combining accent U+0303, as "
                              "some editors save \"\xC3\xA3\"; the PC character set has no "
                              "\"\xC3\xA3\" (U+00E3) either"},
      {4, 25, 1, "'", "write an ASCII apostrophe ' in its place"},
      {4, 27, 1, std::nullopt, "the line ends in a tab; write a tab the record ends with as \\t, "
                               "or remove it"},
      {5, 1, 2, std::nullopt, "unknown escape \\q"},
      {5, 7, 1, std::nullopt, "the byte \\x82 is not UTF-8 text"},
      {5, 9, 2, std::nullopt, "\\x needs two hex digits"},
  };
  try {
    pack(source);
    FAIL() << "packed";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.place(), "3:1");  // the first, as a single problem is told
    ASSERT_EQ(e.problems().size(), std::size(expected));
    for (std::size_t i = 0; i < e.problems().size(); ++i) {
      const SourceProblem& p = e.problems()[i];
      const Expected& x = expected[i];
      SCOPED_TRACE(x.message);
      EXPECT_EQ(p.line, x.line);
      EXPECT_EQ(p.column, x.column);
      EXPECT_EQ(p.length, x.length);
      EXPECT_EQ(p.fix, x.replacement);
      EXPECT_NE(p.message.find(x.message), std::string::npos) << p.message;
    }
  }
  // Each line written as the replacements say packs to what it showed.
  EXPECT_EQ(pack("\"beloved\" spouse - see \\x15 2... to Jos\xC3\xA9 M\xC3\xBCller -- all\n"),
            " 51\"beloved\" spouse - see \x15 2... to Jos\x82 M\x81ller -- all");

  // A file that is no source at all is read only so far.
  try {
    pack(std::string(3 * kMaxSourceProblems, '\x82') + "\n" + std::string(10, '\x82'));
    FAIL() << "packed";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.problems().size(), kMaxSourceProblems);
    EXPECT_TRUE(e.cutShort());
  }
}


TEST(ZeptoolUnpack, WritesAReadableSource) {
  std::string bytes = templateFrom({"I give ^", "all.", "", "###", "", "##!", ""});
  EXPECT_EQ(unpack(bytes), "I give ^\nall.\n\\|\n###\n\\|\n\n##!\n\\|\n\n");
}

// --- check ------------------------------------------------------------------

std::vector<std::string> numberedBlocks(int count) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) records.insert(records.end(), {"an article", "###", ""});
  return records;
}

TEST(ZeptoolCheck, EachFindingOnAFixtureThatShowsIt) {
  auto with = [](std::vector<std::string> records) {
    records.insert(records.end(), {"##!", ""});
    return templateFrom(records);
  };
  std::vector<std::string> hundred = numberedBlocks(100);
  std::vector<std::string> over1MiB(1050, std::string(998, 'w') + " ");  // 1050 * 999 bytes
  over1MiB.insert(over1MiB.end(), {"##", ""});
  struct Case {
    std::string name;
    std::string bytes;
    long record;
    int block;
    std::string message;
  } cases[] = {
      {"no end record", templateFrom({"text", "###", ""}), 4, 2, "no end record"},
      {"record cut off", templateFrom({"text", "###", ""}) + " 20cut", 4, 2, "cut off"},
      {"cut in its length field", templateFrom({"text", "##", ""}) + " 2", 4, 2, "length field"},
      {"reference above 80", with({"a ", "b @#85 c", "##", ""}), 2, 1, "names answer 85"},
      {"negative reference", with({"##", "", "a @#-1", "##", ""}), 3, 2, "names answer -1"},
      {"reference cut short", with({"text @#5", "##", ""}), 1, 1, "cut short"},
      {"in-line condition above 80", with({"a%%IF90=Yb %%END-IF", "##", ""}), 1, 1,
       "tests answer 90"},
      {"block condition above 80", with({"a", "###IF99=Y", ""}), 2, 1, "tests answer 99"},
      {"in-line code with a blank", with({"a%%IF05 Yb %%END-IF", "##", ""}), 1, 1,
       "holds a blank"},
      {"in-line code cut short", with({"a%%IF05", "##", ""}), 1, 1, "cut short"},
      {"in-line code of one character", with({"a", "b%%I", "##", ""}), 2, 1, "cut short"},
      {"in-line mark alone", with({"a", "b%%", "##", ""}), 2, 1, "cut short"},
      {"lower-case if", with({"a", "###if07=Y", ""}), 2, 1, "no test"},
      {"condition in column 3", with({"a", "##IF07=Y", ""}), 2, 1, "no test"},
      {"condition in column 5", with({"a", "### IF07=Y", ""}), 2, 1, "no test"},
      {"condition too short", with({"a", "###IF07=", ""}), 2, 1, "too short"},
      {"END-IF with no condition", with({"a %%END-IFb", "##", ""}), 1, 1, "no in-line condition"},
      {"second END-IF", with({"%%IF01=Ya %%END-IFb %%END-IFc", "##", ""}), 1, 1,
       "no in-line condition"},
      {"100 numbered blocks", with(hundred), 299, 100, "more than 99"},
      {"skipped record with text", with({"a", "##", "Do not forget me."}), 3, 1, "skipped"},
      {"skipped after the end record", templateFrom({"##!", "tail words"}), 2, 1, "skipped"},
      {"list-1 block too short", with({"a", "##^", ""}), 2, 1, "\"##^\" is a plain block"},
      {"text before the end record", templateFrom({"lost words", "##!", ""}), 1, 1,
       "never output"},
      {"block over 1 MiB", with(over1MiB), 1050, 1, "more than 1 MiB of text here: willasm stops with error 14"},
      {"text after the end record", templateFrom({"##!", "", "more"}), 3, 1, "goes on after the end record"},
      {"words on a control record", with({"a", "## if the block text says so", ""}), 2, 1,
       "\"if the block text says so\" on the control record is never output: a control record "
       "only ends its block, and its columns 4 on hold no test"},
      {"words from column 3 of a plain block", with({"a", "##Nunez clause", ""}), 2, 1,
       "\"Nunez clause\" on the control record is never output"},
      {"words after a block condition", with({"a", "###IF13=Y for the pet", ""}), 2, 1,
       "\"for the pet\" on the control record is never output: a control record only ends its "
       "block, and what follows its block condition (columns 4 to 9) is ignored"},
      {"words on the end record", templateFrom({"a", "##! the end", ""}), 2, 1,
       "\"the end\" on the control record is never output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Finding> found = checkTemplate(c.bytes);
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(found[0].record, c.record);
    EXPECT_EQ(found[0].block, c.block);
    EXPECT_NE(found[0].message.find(c.message), std::string::npos) << found[0].message;
  }
}

TEST(ZeptoolCheck, SoundCodesAreNotFlagged) {
  std::vector<std::string> records = numberedBlocks(97);  // and two more: 99 in all
  records.insert(records.end(), {
      "@#80 @# 5 @#01@#02 %%IF05=~a %%IF12=Yb %%END-IFc",  // one END-IF ends two
      "##^ ", "@@",                        // list 1 with a blank: long enough; "@@" skipped
      "give%%IF12=Y ", "%%END-IF. ", "##%IF15 Y", "x",   // one-character skipped record
      "",  "a", "##", "   ",               // blanks only in the skipped record
      "#CA centred line", "##", "",
      "##!",                               // the end record may be the last record
  });
  EXPECT_EQ(describe(checkTemplate(templateFrom(records))), "");
}

TEST(ZeptoolCheck, ExplainNamesEachBlockAndMarksItsCodes) {
  std::string bytes = templateFrom({"#CTITLE", "##", "", "     Hello @#01%%IF07=Y, dear%%END-IF.",
                                    "", "#@!x", "###IF12 ~", "", "@#99", "##^IF33=2", "", "##!",
                                    ""});
  std::ostringstream out;
  explainTemplate(bytes, out);
  EXPECT_EQ(out.str(),
            "block 1 (records 1 to 3): plain: output once\n"
            "  text: {centred line:}TITLE\n"
            "block 2 (records 4 to 8): numbered: output once as the next article, if answer 12 "
            "is given\n"
            "  text: {indent}Hello {answer 1}{if answer 7 is \"Y\"}, dear{end if}. {line end} "
            "{line end}x\n"
            "block 3 (records 9 to 11): repeated once per entry of list 1 (answers 32 to 39), "
            "an article each, if answer 33 is \"2\"\n"
            "  text: {answer 99: none}\n"
            "block 4 (records 12 to 13): end record: the template ends here\n");
}

// Each slip in a source of its own names the line it stands on, says what
// the engine does and how to write what was meant.
TEST(ZeptoolCheck, SlipsInASourceNameTheirLine) {
  const std::string head = "; a template\nI give all^\n";       // lines 1 and 2
  const std::string tail = "\n##\n\\|\n##!\n\\|\n";
  struct Case {
    std::string slip;   // line 3, and more lines where needed
    long line;
    std::string message;
  } cases[] = {
      {"to %%IF07=Ymy spouse%%END_IF.", 3,
       "\"%%END_IF\" is not %%END-IF: every other code is read as a test, here if answer 0 is "
       "\"F\", which never holds"},
      {"to %%IF07=Ymy spouse%%ENDIF.", 3, "\"%%ENDIF\" is not %%END-IF"},
      {"to %%IF07=Ymy spouse%%EDN-IF.", 3, "\"%%EDN-IF\" is not %%END-IF"},
      {"to %%IF7=Ymy spouse%%END-IF.", 3,
       "\"%%IF7=Y\" tests answer 7 against the character after it; write two digits: %%IF07=Y"},
      {"to %%if07=Ymy spouse%%END-IF.", 3, "a test is written in capitals: %%IF07=Y"},
      {"to my%%XY07=Y spouse%%END-IF.", 3, "\"%%XY07=Y\" is neither %%END-IF nor a test"},
      {"to my spouse^\nand%%IF07", 4, "cut short by the end of the block text"},
      {"to %%IF07 Y my spouse%%END-IF.", 3, "holds a blank"},
      {"to %%IF95=Ymy spouse%%END-IF.", 3, "tests answer 95; answers are 0 to 80"},
      {"to my spouse\n%%IF07=Y and children.\n\\|\nnever seen", 4,
       "\"%%IF07=Y\" has no %%END-IF after it in its block: when it fails, every word to the end "
       "of the block is dropped, forced line ends included"},
      {"to my spouse\n%%IF07=~and to @#08.%%END-IF %%END-IF", 4, "\"%%END-IF\" with no in-line"},
      {"to @#5, my spouse.", 3,
       "\"@#5,\" inserts answer 5 in place of all four characters; write two digits: @#05,"},
      {"to my spouse @#O5.", 3, "\"@#O5\" inserts answer 0 (always empty)"},
      {"to @#91.", 3, "names answer 91; answers are 0 to 80"},
      {"to my spouse.\n# ##", 4, "\"# ##\" is text, not a control record"},
      {"to my spouse.\n#%#", 4, "write ##%#"},
      {"to my spouse.\n#^", 4, "write ##^"},
      {"to my spouse.\n   ##!", 4, "\"   ##!\" is text, not a control record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slip);
    TemplateInput in = templateInput("T.zsrc", head + c.slip + tail);
    ASSERT_TRUE(in.fromSource);
    // Every finding on the slip's line (a slip may leave a condition open
    // as well), one of them the one looked for.
    std::vector<Finding> found = checkTemplate(in.bytes);
    ASSERT_FALSE(found.empty());
    bool seen = false;
    for (const Finding& f : found) {
      EXPECT_EQ(in.place(f.record, f.block), "T.zsrc:" + std::to_string(c.line)) << f.message;
      seen = seen || f.message.find(c.message) != std::string::npos;
    }
    EXPECT_TRUE(seen) << describe(found);
  }

  // Control records: the condition and its value.
  struct ControlCase {
    std::string control;
    std::string message;
  } controls[] = {
      {"###IF07=y", "compares the answer with a lower-case \"y\": answers are compared letter for "
                    "letter, and the yes/no answers are \"Y\" and \"N\"; write IF07=Y"},
      {"###IF07=n", "write IF07=N"},
      {"###IF07=", "no value in column 9 it holds only when answer 7 is empty"},
      {"###IF07=\\s", "holds only when answer 7 is a single blank"},
      {"###IF7=Y", "tests answer 7 against column 9, which holds nothing; write two digits: IF07=Y"},
      {"###if07=Y", "no test: a block condition is \"IF\" in capitals in columns 4 and 5, so the "
                    "block is always output; write ###IF07=Y"},
      {"##IF07=Y", "write ## IF07=Y"},
      {"###IF88=Y", "tests answer 88"},
  };
  for (const ControlCase& c : controls) {
    SCOPED_TRACE(c.control);
    TemplateInput in = templateInput("T.zsrc", head + c.control + "\n\\|\n##!\n\\|\n");
    std::vector<Finding> found = checkTemplate(in.bytes);
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(in.place(found[0].record, found[0].block), "T.zsrc:3");
    EXPECT_NE(found[0].message.find(c.message), std::string::npos) << found[0].message;
  }
}

// A fix is offered only where the record evidently means one test, and
// then it makes the record test exactly that; elsewhere the finding says
// what is wrong and offers none.
TEST(ZeptoolCheck, SuggestedFixesDoWhatTheControlRecordMeant) {
  struct Case {
    std::string control;
    std::string message;
    std::string fixed;  // the control record with the fix applied; "": none offered
    std::string words;  // what stays on it that is never output
  } cases[] = {
      {"###IF7=Y", "write two digits: IF07=Y", "###IF07=Y", ""},
      {"###IF7=Y for the pet", "write two digits: IF07=Y", "###IF07=Y for the pet", "for the pet"},
      {"###IF1E ~", "tests answer 1 against column 9, which holds \"~\"; write the answer number "
                    "as two digits in columns 6 and 7", "", ""},
      {"###IF 13 ~", "block condition \"IF 13 \" holds only when answer 1 is a single blank: its "
                     "answer number is columns 6 and 7 and its value column 9; to test if answer "
                     "13 is given, write IF13 ~", "###IF13 ~", ""},
      {"###IF13  Y", "to test if answer 13 is \"Y\", write IF13 Y", "###IF13 Y", ""},
      {"###IF 13", "write the value in column 9: IFnn=Y, or IFnn=~", "", ""},
      {"###IF13=", "write the value in column 9: IF13=Y, or IF13=~", "", ""},
      {"###IF07=y", "write IF07=Y", "###IF07=Y", ""},
      {"###if 13 ~", "is no test: a block condition is \"IF\" in capitals in columns 4 and 5, so "
                     "the block is always output; write ###IF13 ~", "###IF13 ~", ""},
      {"###if1E ~", "so the block is always output; write the test as IFnn=v in columns 4 to 9", "",
       ""},
      {"##IF07=Y", "write ## IF07=Y", "## IF07=Y", ""},
      {"### IF07=Y", "write ###IF07=Y", "###IF07=Y", ""},
  };
  auto with = [](const std::string& control) {
    return templateFrom({"a", control, "", "##!", ""});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    std::vector<Finding> found = checkTemplate(with(c.control));
    ASSERT_EQ(found.size(), 1u) << describe(found);
    const Finding& f = found[0];
    EXPECT_EQ(f.record, 2);
    EXPECT_NE(f.message.find(c.message), std::string::npos) << f.message;
    if (c.fixed.empty()) {
      EXPECT_FALSE(f.fix) << *f.fix;
      continue;
    }
    ASSERT_TRUE(f.fix);
    ASSERT_NE(f.length, Finding::kWholeRecord);
    std::string fixed = c.control;
    fixed.replace(f.at, f.length, *f.fix);
    EXPECT_EQ(fixed, c.fixed);
    // What it now does is what was meant, with nothing left to find but
    // words that were there before.
    std::vector<Finding> after = checkTemplate(with(fixed));
    if (c.words.empty()) {
      EXPECT_EQ(describe(after), "");
    } else {
      ASSERT_EQ(after.size(), 1u) << describe(after);
      EXPECT_EQ(after[0].message.substr(0, c.words.size() + 2), "\"" + c.words + "\"");
    }
  }

  // The same in the text: one digit before a mark is a number short of
  // its zero; before a letter it may be a mistyped digit.
  struct TextCase {
    std::string record, message, fixed;
  } texts[] = {
      {"to %%IF7=Ymy spouse%%END-IF", "write two digits: %%IF07=Y", "to %%IF07=Ymy spouse%%END-IF"},
      {"to %%IF1E=Ymy spouse%%END-IF", "\"%%IF1E=\" tests answer 1 against the character after "
                                       "it; write the answer number as two digits", ""},
      {"to @#5, my spouse", "write two digits: @#05,", "to @#05, my spouse"},
      {"to @#1E my spouse", "write two digits: @#nn", ""},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.record);
    std::vector<Finding> found = checkTemplate(templateFrom({c.record, "##", "", "##!", ""}));
    auto f = std::find_if(found.begin(), found.end(), [&](const Finding& x) {
      return x.message.find(c.message) != std::string::npos;
    });
    ASSERT_NE(f, found.end()) << describe(found);
    if (c.fixed.empty()) {
      EXPECT_FALSE(f->fix) << *f->fix;
      continue;
    }
    ASSERT_TRUE(f->fix);
    std::string fixed = c.record;
    fixed.replace(f->at, f->length, *f->fix);
    EXPECT_EQ(fixed, c.fixed);
  }
}

// UTF-8 bytes in PC text are a slip only where they read as typed text: a
// pair of box drawing characters whose bytes happen to form UTF-8 is the
// drawing; in a source, the characters a line shows are the ones meant,
// and only bytes written as \xHH can be a slip.
TEST(ZeptoolCheck, Utf8SlipsAreToldFromDrawingsByTheirContext) {
  auto fromRecord = [](const std::string& record) {
    return templateInput("T.ZEP", templateFrom({record, "##", "", "##!", ""}));
  };
  auto fromLine = [](const std::string& line) {
    return packedSource("T.zsrc", line + "\n##\n\\|\n##!\n\\|\n");
  };
  struct Case {
    std::string name;
    TemplateInput in;
    std::string found;  // "": nothing
  } cases[] = {
      // ─┐ ═╡ (C4 BF, CD B5) and a framed box ┌──┐ whose end is C4 BF.
      {"drawing pairs", fromRecord("\xC4\xBF \xCD\xB5 \xDA\xC4\xC4\xBF"), ""},
      {"a pair alone", fromRecord("\xC3\xBC"), ""},
      {"UTF-8 in a word", fromRecord("Jos\xC3\xA9 M\xC3\xBCller"),
       "\"\xC3\xA9\" (U+00E9) typed as UTF-8"},
      {"drawing bytes in a word", fromRecord("M\xC3\xBCller"), "\"\xC3\xBC\" (U+00FC) typed as UTF-8"},
      {"a typographic quote", fromRecord("the testator\xE2\x80\x99s"), "(U+2019) typed as UTF-8"},
      {"drawing characters in a source", fromLine("\xE2\x94\x80\xE2\x94\x90 \xE2\x95\x90\xE2\x95\xA1"),
       ""},
      {"PC characters a source shows", fromLine("M\xE2\x94\x9C\xE2\x95\x9Dller"), ""},
      {"UTF-8 bytes a source writes", fromLine("M\\xC3\\xBCller"),
       "\"\xC3\xBC\" (U+00FC) typed as UTF-8"},
      {"a drawing pair a source writes", fromLine("\\xC4\\xBF"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Finding> found = checkTemplate(c.in);
    if (c.found.empty()) {
      EXPECT_EQ(describe(found), "");
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_NE(found[0].message.find(c.found), std::string::npos) << found[0].message;
  }
}

// The findings a source may show at any place, each at the line it must
// name.
TEST(ZeptoolCheck, FindingsNameTheLineTheyStandOn) {
  struct Case {
    std::string name, source;
    long line;
    std::string message;
  } cases[] = {
      {"near miss in the last block",
       "; t\ntext^\n##\n\\|\nlast words\n#%#\n##!\n\\|\n", 6,
       "\"#%#\" is text, not a control record"},
      {"near miss in the only block", "a^\n # #\n ##!\n##!\n\\|\n", 3,
       "\" ##!\" is text, not a control record"},
      {"words run together", "; t\nI give^\nall to my\nspouse.\n##\n\\|\n##!\n\\|\n", 3,
       "the words run together as \"myspouse.\"; end the line with ^ if a blank is meant"},
      {"a reference runs into a word", "To @#01\nand all\n##\n\\|\n##!\n\\|\n", 1,
       "as \"@#01and\""},
      {"a word runs into a reference", "; t\nI give all to\n@#09.\n##\n\\|\n##!\n\\|\n", 2,
       "as \"to@#09.\""},
      {"digits run together", "In 19\n99.\n##\n\\|\n##!\n\\|\n", 1, "as \"1999.\""},
      {"across a record that adds nothing", "my\n@@\nspouse\n##\n\\|\n##!\n\\|\n", 1,
       "as \"myspouse\""},
      {"text after the end record", "a^\n##\n\\|\n##!\n\\|\n\nforgotten\n", 7,
       "the file goes on after the end record"},
      {"no end record", "; t\na^\n##\n\\|\n", 4, "no end record"},
      {"UTF-8 written byte by byte", "Jos\\xC3\\xA9^\n##\n\\|\n##!\n\\|\n", 1,
       "\"\xC3\xA9\" (U+00E9) typed as UTF-8: its bytes \\xC3\\xA9 print as the PC characters "
       "\"\xE2\x94\x9C\xE2\x8C\x90\"; its PC byte is \\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateInput in = packedSource("T.zsrc", c.source);
    std::vector<Finding> found = checkTemplate(in.bytes);
    bool seen = false;
    for (const Finding& f : found)
      if (f.message.find(c.message) != std::string::npos) {
        seen = true;
        EXPECT_EQ(in.place(f.record, f.block), "T.zsrc:" + std::to_string(c.line)) << f.message;
      }
    EXPECT_TRUE(seen) << describe(found);
  }
  // Not run together: a blank, a soft line end, an in-line code at the
  // join, a line end record between, or a mark that is no letter.
  EXPECT_EQ(describe(checkTemplate(packedSource("T.zsrc",
                                                "a b\\s\nc^\nd%%IF07=Y\nyes%%END-IF\nx\n\\|\ny\n"
                                                "z.\n(w)\n##\n\\|\n##!\n\\|\n").bytes)),
            "");
}

TEST(ZeptoolCheck, SourcesAndTemplatesAreToldApartByContent) {
  // Packed or not, whatever the name says.
  std::string source = test::sourceFile("examples/templates/WILL.zsrc");
  EXPECT_FALSE(looksLikeTemplate(source));
  EXPECT_TRUE(looksLikeTemplate(packedExample("WILL")));
  // A source with no end record is a source missing its end record, named
  // by its last line; a template cut off is a template.
  TemplateInput in = templateInput("T.ZEP", "; no end\ntext\n##\n\\|\nmore\n");
  ASSERT_TRUE(in.fromSource);
  std::vector<Finding> found = checkTemplate(in.bytes);
  ASSERT_EQ(found.size(), 1u) << describe(found);
  EXPECT_EQ(in.place(found[0].record, found[0].block), "T.ZEP:5");
  EXPECT_NE(found[0].message.find("no end record"), std::string::npos);
  EXPECT_TRUE(looksLikeTemplate(templateFrom({"text", "##", ""}) + " 20cut"));
  // A source that begins with digits is still a source.
  EXPECT_FALSE(looksLikeTemplate("100 dollars^\n##\n\\|\n##!\n\\|\n"));
}

// --- the command line -------------------------------------------------------

struct Cli {
  test::ScratchDir dir;
  std::ostringstream out, err;
  // The clock of the golden cases' runs.
  platform::FixedClock clock{platform::DateTime{2024, 6, 15, 14, 30, 5}};
  int run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return zeptoolMain(args, out, err, clock);
  }
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }
};

TEST(ZeptoolCli, CheckExitStatusTellsCleanFindingsAndUnreadable) {
  Cli cli;
  cli.dir.write("GOOD.ZEP", templateFrom({"text", "##", "", "##!"}));
  cli.dir.write("BAD.ZEP", templateFrom({"text @#85", "##", ""}));

  EXPECT_EQ(cli.run({"check", cli.path("GOOD.ZEP")}), kExitClean);
  EXPECT_EQ(cli.out.str(), "");

  EXPECT_EQ(cli.run({"check", cli.path("GOOD.ZEP"), cli.path("BAD.ZEP")}), kExitFindings);
  EXPECT_NE(cli.out.str().find(cli.path("BAD.ZEP") + ": record 1, block 1: answer reference"),
            std::string::npos)
      << cli.out.str();
  EXPECT_NE(cli.out.str().find(cli.path("BAD.ZEP") + ": record 4, block 2: no end record"),
            std::string::npos);

  // An unreadable file wins over findings in the others.
  EXPECT_EQ(cli.run({"check", cli.path("BAD.ZEP"), cli.path("MISSING.ZEP")}), kExitUnreadable);
  EXPECT_NE(cli.err.str().find("MISSING.ZEP"), std::string::npos);

  EXPECT_EQ(cli.run({"check", "--explain", cli.path("GOOD.ZEP")}), kExitClean);
  EXPECT_NE(cli.out.str().find("block 1 (records 1 to 3): plain"), std::string::npos);
  // A source is explained by its lines.
  cli.dir.write("GOOD.zsrc", "; good\ntext\n\n##\n\\|\n##!\n\\|\n");
  EXPECT_EQ(cli.run({"check", "--explain", cli.path("GOOD.zsrc")}), kExitClean);
  EXPECT_NE(cli.out.str().find("block 1 (lines 2 to 5): plain"), std::string::npos)
      << cli.out.str();

  // A source that cannot be packed: every problem in one run, each at its
  // line and column.
  cli.dir.write("PASTED.zsrc", "; pasted\nto my \xE2\x80\x9Cspouse\xE2\x80\x9D\t\n##\n\\|\n"
                               "all \xE2\x80\x93 see\n##!\n\\|\n");
  EXPECT_EQ(cli.run({"check", cli.path("PASTED.zsrc")}), kExitUnreadable);
  const std::string name = cli.path("PASTED.zsrc");
  EXPECT_EQ(cli.err.str(),
            name + ":2:7: \"\xE2\x80\x9C\" (U+201C) has no byte in the PC character set that "
                   "willasm prints in; write an ASCII double quote \" in its place\n" +
            name + ":2:14: \"\xE2\x80\x9D\" (U+201D) has no byte in the PC character set that "
                   "willasm prints in; write an ASCII double quote \" in its place\n" +
            name + ":2:15: the line ends in a tab; write a tab the record ends with as \\t, or "
                   "remove it\n" +
            name + ":5:5: \"\xE2\x80\x93\" (U+2013) has no byte in the PC character set that "
                   "willasm prints in; write a hyphen - in its place\n");
}

TEST(ZeptoolCli, PackWritesTheFileOnlyWhenTheSourceIsSound) {
  Cli cli;
  cli.dir.write("T.zsrc", "; template\ntext^\n##!\n\\|\n");
  EXPECT_EQ(cli.run({"pack", cli.path("T.zsrc"), "-o", cli.path("T.ZEP")}), kExitClean);
  EXPECT_EQ(cli.dir.read("T.ZEP"), "  5text^  3##!  0");
  EXPECT_FALSE(cli.dir.exists("T.ZEP.tmp"));

  EXPECT_EQ(cli.run({"unpack", cli.path("T.ZEP")}), kExitClean);
  EXPECT_EQ(cli.out.str(), "text^\n##!\n\\|\n\n");

  cli.dir.write("BAD.zsrc", "fine\n\\q\n");
  EXPECT_EQ(cli.run({"pack", cli.path("BAD.zsrc"), "-o", cli.path("BAD.ZEP")}), kExitUnreadable);
  EXPECT_NE(cli.err.str().find("BAD.zsrc:2:1: unknown escape"), std::string::npos)
      << cli.err.str();
  EXPECT_FALSE(cli.dir.exists("BAD.ZEP"));
  EXPECT_FALSE(cli.dir.exists("BAD.ZEP.tmp"));

  EXPECT_EQ(cli.run({"pack"}), kExitUnreadable);
}

TEST(ZeptoolCli, PackReportsFindingsBySourceLineAndStrictRefuses) {
  Cli cli;
  cli.dir.write("W.zsrc", "; will\nI give %%IF7=Yall%%END-IF.\n##\n\\|\n@#5, gets it\n##\n\\|\n##!\n\\|\n");
  const std::string findings = cli.path("W.zsrc") +
                               ":2: \"%%IF7=Y\" tests answer 7 against the character after it; "
                               "write two digits: %%IF07=Y\n" +
                               cli.path("W.zsrc") + ":5: answer reference \"@#5,\" inserts "
                               "answer 5 in place of all four characters; write two digits: @#05,\n";
  EXPECT_EQ(cli.run({"pack", cli.path("W.zsrc"), "-o", cli.path("W.ZEP")}), kExitClean);
  EXPECT_EQ(cli.err.str(), findings);
  EXPECT_TRUE(cli.dir.exists("W.ZEP"));

  EXPECT_EQ(cli.run({"pack", "--strict", cli.path("W.zsrc"), "-o", cli.path("S.ZEP")}),
            kExitFindings);
  EXPECT_EQ(cli.err.str(), findings + cli.path("W.zsrc") + ": 2 findings; nothing written (--strict)\n");
  EXPECT_FALSE(cli.dir.exists("S.ZEP"));
  EXPECT_FALSE(cli.dir.exists("S.ZEP.tmp"));

  // check says the same on standard output, for the source and by record
  // for the template packed from it.
  EXPECT_EQ(cli.run({"check", cli.path("W.zsrc"), cli.path("W.ZEP")}), kExitFindings);
  EXPECT_EQ(cli.out.str(), findings + cli.path("W.ZEP") + ": record 1, block 1: \"%%IF7=Y\" "
            "tests answer 7 against the character after it; write two digits: %%IF07=Y\n" +
            cli.path("W.ZEP") + ": record 4, block 2: answer reference \"@#5,\" inserts answer "
            "5 in place of all four characters; write two digits: @#05,\n");

  // A source that cannot be packed is unreadable input for check too.
  cli.dir.write("BAD.zsrc", "; bad\nfine\n\\q\n");
  EXPECT_EQ(cli.run({"check", cli.path("BAD.zsrc"), cli.path("W.zsrc")}), kExitUnreadable);
  EXPECT_EQ(cli.err.str(), cli.path("BAD.zsrc") + ":3:1: unknown escape \\q\n");
  EXPECT_NE(cli.out.str().find("W.zsrc:5:"), std::string::npos);
}

TEST(ZeptoolCli, HelpForEachCommandAndUnknownCommands) {
  Cli cli;
  for (std::string command : {"pack", "unpack", "check", "render", "test", "review", "lsp"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(cli.run({command, "--help"}), kExitClean);
    EXPECT_EQ(cli.out.str().rfind("usage: zeptool " + command + " ", 0), 0u) << cli.out.str();
    EXPECT_EQ(cli.err.str(), "");
  }
  EXPECT_EQ(cli.run({"--help"}), kExitClean);
  EXPECT_NE(cli.out.str().find("zeptool render [TEMPLATE]"), std::string::npos);
  EXPECT_EQ(cli.run({"--version"}), kExitClean);
  EXPECT_EQ(cli.out.str().rfind("zeptool ", 0), 0u);

  EXPECT_EQ(cli.run({"frobnicate", "x"}), kExitUnreadable);
  EXPECT_EQ(cli.err.str().rfind("zeptool: unknown command \"frobnicate\"; the commands are: "
                                "pack unpack check render test review lsp\n", 0), 0u) << cli.err.str();
  EXPECT_EQ(cli.out.str(), "");
  EXPECT_EQ(cli.run({}), kExitUnreadable);

  // A usage error names what it did not understand, then gives the usage.
  struct Usage {
    std::vector<std::string> args;
    std::string first;
  } usages[] = {
      {{"pack", "x.zsrc", "--out", "y"}, "zeptool pack: unknown option \"--out\""},
      {{"pack", "--explain", "x.zsrc"}, "zeptool pack: unknown option \"--explain\""},
      {{"pack", "x.zsrc", "y.zsrc"}, "zeptool pack: unexpected argument \"y.zsrc\""},
      {{"pack", "x.zsrc", "-o"}, "zeptool pack: -o needs a file name after it"},
      {{"pack"}, "zeptool pack: no input file named"},
      {{"unpack", "--strict", "X.ZEP"}, "zeptool unpack: unknown option \"--strict\""},
      {{"check", "--strict", "X.ZEP"}, "zeptool check: unknown option \"--strict\""},
      {{"check"}, "zeptool check: no file named"},
      {{"render", "T.zsrc", "--target", "fax"},
       "zeptool render: unknown target \"fax\"; the targets are textfile, printer, screen, pdf"},
      {{"render", "T.zsrc", "--case"}, "zeptool render: --case needs a value after it"},
      {{"render", "--case", "d", "--target", "pdf"}, "zeptool render: --target pdf needs -o FILE"},
      {{"render", "--trace"}, "zeptool render: --trace needs a TEMPLATE"},
      {{"render", "T.zsrc", "--now", "2024-06-15"},
       "zeptool render: --now \"2024-06-15\" is no date and time; give \"MM-DD-YYYY HH:MM:SS\""},
      {{"render", "T.zsrc", "--fast"}, "zeptool render: unknown option \"--fast\""},
      {{"render", "T.zsrc", "-o"}, "zeptool render: -o needs a file name after it"},
      // The options render and test share are read alike, with the same
      // message for the same slip.
      {{"test", "T", "C", "--now", "2024-06-15"},
       "zeptool test: --now \"2024-06-15\" is no date and time; give \"MM-DD-YYYY HH:MM:SS\""},
      {{"test", "T", "C", "--target", "pdf"},
       "zeptool test: unknown target \"pdf\"; the targets are textfile, printer, screen"},
      {{"test", "T", "C", "--junit"}, "zeptool test: --junit needs a value after it"},
      {{"test", "T", "C", "--explain"}, "zeptool test: unknown option \"--explain\""},
  };
  for (const Usage& u : usages) {
    SCOPED_TRACE(u.first);
    EXPECT_EQ(cli.run(u.args), kExitUnreadable);
    EXPECT_EQ(cli.err.str().rfind(u.first + "\nusage: zeptool " + u.args[0] + " ", 0), 0u)
        << cli.err.str();
  }
}

// Files that are no template for unpack, and an empty source, are named
// with what they are.
TEST(ZeptoolCli, WhatIsNoTemplateIsSaid) {
  Cli cli;
  cli.dir.write("source.zsrc", "; A template\ntext^\n##!\n\\|\n");
  cli.dir.write("letter.txt", "Dear Sir");
  cli.dir.write("empty.zsrc", "");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"unpack", cli.path("source.zsrc")},
       cli.path("source.zsrc") + ": not a template file: it reads as a template source"},
      {{"unpack", cli.path("letter.txt")},
       cli.path("letter.txt") + ": not a template file: it does not begin with a length field "
       "(three digits or blanks) but with \"Dea\""},
      {{"unpack", cli.path("empty.zsrc")}, cli.path("empty.zsrc") + ": not a template file: it is empty"},
      {{"check", cli.path("empty.zsrc")}, cli.path("empty.zsrc") + ": empty\n"},
      {{"pack", cli.path("empty.zsrc")}, cli.path("empty.zsrc") + ": empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(cli.run(c.args), kExitUnreadable);
    EXPECT_EQ(cli.err.str().rfind(c.message, 0), 0u) << cli.err.str();
    EXPECT_EQ(cli.out.str(), "");
  }
  // A template without its end record is a finding of pack: a warning, and
  // with --strict nothing is written.
  cli.dir.write("cut.zsrc", "; cut\ntext^\n##\n\\|\n");
  EXPECT_EQ(cli.run({"pack", cli.path("cut.zsrc"), "-o", cli.path("cut.ZEP")}), kExitClean);
  EXPECT_NE(cli.err.str().find("cut.zsrc:4: no end record"), std::string::npos) << cli.err.str();
  EXPECT_EQ(cli.run({"pack", "--strict", cli.path("cut.zsrc"), "-o", cli.path("c2.ZEP")}),
            kExitFindings);
  EXPECT_FALSE(cli.dir.exists("c2.ZEP"));
}

// Inputs that are no regular file, or too large to hold, are refused at
// once by every command that reads a file, with the file named.
TEST(ZeptoolCli, HostileInputsAreRefusedAtOnce) {
  Cli cli;
  const std::string fifo = cli.path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = cli.path("huge.ZEP");
  cli.dir.write("huge.ZEP", "");
  ASSERT_EQ(::truncate(huge.c_str(), 20 << 20), 0);  // 20 MB, sparse
  struct Case {
    std::string input, message;
  } cases[] = {
      {fifo, fifo + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {cli.dir.path(), cli.dir.path() + ": is a directory"},
      {huge, huge + ": larger than 16 MiB"},
      {cli.path("missing.zsrc"), "missing.zsrc: file not found"},
  };
  for (const Case& c : cases) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"check", c.input}, {"pack", c.input}, {"unpack", c.input},
          {"render", c.input, "--document", "WILL", "--case", cli.dir.path()}}) {
      SCOPED_TRACE(args[0] + " " + c.input);
      args.push_back("--trace");
      if (args[0] != "render") args.pop_back();
      EXPECT_EQ(cli.run(args), kExitUnreadable);
      // check takes a folder as a case folder.
      bool folder = args[0] == "check" && c.input == cli.dir.path();
      EXPECT_NE(cli.err.str().find(folder ? "WillData.ZEP: file not found" : c.message),
                std::string::npos) << cli.err.str();
      EXPECT_EQ(cli.out.str(), "");
    }
  }
}

// -o writes as willasm writes Will.TXT: through an exclusive temporary file
// in the output's folder, which takes the old file's place when complete;
// a named pipe or a device is written as it is.
TEST(ZeptoolCli, OutputGoesThroughTheAtomicReplace) {
  Cli cli;
  cli.dir.write("T.zsrc", "text^\n##!\n\\|\n");
  ASSERT_EQ(::mkdir(cli.path("sub").c_str(), 0700), 0);
  // A link planted under the name a fixed temporary name would have.
  ASSERT_EQ(::symlink(cli.path("victim").c_str(), cli.path("sub/T.ZEP.tmp").c_str()), 0);
  cli.dir.write("sub/T.ZEP", "old");
  EXPECT_EQ(cli.run({"pack", cli.path("T.zsrc"), "-o", cli.path("sub/T.ZEP")}), kExitClean)
      << cli.err.str();
  EXPECT_EQ(cli.dir.read("sub/T.ZEP"), "  5text^  3##!  0");
  EXPECT_FALSE(cli.dir.exists("victim"));
  std::vector<std::string> names;
  if (DIR* d = ::opendir(cli.path("sub").c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.' || e->d_name[1] > '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"T.ZEP", "T.ZEP.tmp"}));

  // /dev/null stays the device.
  EXPECT_EQ(cli.run({"unpack", cli.path("sub/T.ZEP"), "-o", "/dev/null"}), kExitClean);
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // A named pipe nobody reads is refused at once rather than waited on.
  ASSERT_EQ(::mkfifo(cli.path("out-pipe").c_str(), 0600), 0);
  EXPECT_EQ(cli.run({"pack", cli.path("T.zsrc"), "-o", cli.path("out-pipe")}), kExitUnreadable);
  EXPECT_NE(cli.err.str().find("out-pipe"), std::string::npos);
  // A folder that is not there: nothing written, and said so.
  EXPECT_EQ(cli.run({"pack", cli.path("T.zsrc"), "-o", cli.path("none/T.ZEP")}), kExitUnreadable);
  EXPECT_NE(cli.err.str().find("none/T.ZEP"), std::string::npos);
}

// The program itself, with its files limited to 1 KiB (ulimit -f): the
// render fails as on a full disk, the old output stays and no temporary
// file is left, where the signal of the limit ended it before.
TEST(ZeptoolCli, AnOutputPastTheFileSizeLimitFailsAndLeavesTheOldOne) {
  test::ScratchDir dir;
  dir.write("out.txt", "old");
  const std::string zeptool = std::string(WILLASM_BINARY_DIR) + "/tools/zeptool/zeptool";
  const std::string will = std::string(WILLASM_BINARY_DIR) + "/examples/WILL.ZEP";
  const std::string caseDir =
      std::string(WILLASM_SOURCE_DIR) + "/examples/cases/married-with-children";
  pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit limit = {1024, 1024};
    int null = ::open("/dev/null", O_WRONLY);
    if (::chdir(dir.path().c_str()) != 0 || null < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      ::_exit(125);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(zeptool.c_str(), "zeptool", "render", will.c_str(), "--case", caseDir.c_str(), "-o",
            "out.txt", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kExitUnreadable);
  EXPECT_EQ(dir.read("out.txt"), "old");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
}

// --- case files -------------------------------------------------------------

std::string describe(const std::vector<CaseFinding>& findings) {
  std::string out;
  for (const CaseFinding& f : findings)
    out += "line " + std::to_string(f.line) + ": " + f.message + "\n";
  return out;
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Values the run takes without a word but that are almost surely wrong,
// each named at its line with what the run will do.
TEST(ZeptoolCaseFiles, FindingsNameTheFieldAndTheLine) {
  // Two entries in list 0: the counts on line 54, the entries on 55 to
  // 70, then the settings: 71 affidavit form, 72 a text, 73 target, 74
  // colour.
  const std::string willData = test::CaseFileBuilder()
                                   .answer(1, "Jane Quincy")
                                   .answer(7, "Y")
                                   .entries(0, {{"Tom", "Y"}, {"Sue", "N"}})
                                   .build();
  const std::string docPar = test::docParams(60, 10, 75, 0, 0);
  const std::set<int> yesNo = {7, 15};  // answer 7 and entry field 1 of list 0
  EXPECT_EQ(describe(checkCaseDataFile(willData, yesNo)), "");
  EXPECT_EQ(describe(checkDocParamFile(docPar)), "");

  struct Case {
    std::string name;
    bool docParams;
    std::string bytes;
    long line;
    std::string message;
  } cases[] = {
      {"letter in the page length", true, "6O,10,75,0,0\r\n", 1,
       "lines per page \"6O\" is read as 6: the run stops reading a number at its first character "
       "that is no digit"},
      {"no page length", true, ",10,75,0,0\r\n", 1, "lines per page is empty and is read as 0"},
      {"page length 0", true, "0,10,75,0,0\r\n", 1,
       "lines per page 0 is less than the 6 a page needs for its head (2 lines), its foot (3) and "
       "a line of text"},
      {"page length -5", true, "-5,10,75,0,0\r\n", 1, "lines per page -5 is less than the 6"},
      {"margins crossed", true, "60,75,10,0,0\r\n", 1,
       "left margin 75 is not below the right margin 10: the text is laid out 5 characters "
       "wide, about one word a line"},
      {"printer port 7", true, "60,10,75,7,0\r\n", 1,
       "printer port 7 is none of 0, 1 and 2 (LPT1 to LPT3): the run prints to LPT1"},
      {"paper feed 2", true, "60,10,75,0,2\r\n", 1,
       "single-sheet flag 2 is neither 0 (continuous paper) nor 1 (single sheets): the run takes "
       "it as single sheets"},
      {"one per line, one missing", true, "60\r\n10\r\n75\r\n0\r\n", 4,
       "the file ends before single-sheet flag: willasm stops with error 62"},
      {"count one too small", false, replaced(willData, "0,0,0,0,0,2,0", "0,0,0,0,0,1,0"), 54,
       "the entry counts 1 (list 0) and 0 (list 1) do not fit the lines that follow: 8 entry "
       "lines are read from line 55, so the settings after them are read out of place from line "
       "63 on, and the run takes \"\" (line 70) as the output target: the screen"},
      {"count one too large", false, replaced(willData, "0,0,0,0,0,2,0", "0,0,0,0,0,3,0"), 54,
       "read out of place from line 79 on, and the file ends before the output target: willasm "
       "stops with error 62"},
      {"count above 32", false, replaced(willData, "0,0,0,0,0,2,0", "0,0,0,0,0,40,0"), 54,
       "entry list 0 holds 40 entries; at most 32 are allowed: willasm stops with error 9"},
      {"count out of range", false, replaced(willData, "0,0,0,0,0,2,0", "0,0,0,0,0,2,99999"), 54,
       "entry count of list 1: number out of range: 99999: willasm stops with error 6"},
      {"target 7", false, replaced(willData, "\r\n2,1,0\r\n", "\r\n7,1,0\r\n"), 73,
       "output target 7 is no target: willasm stops with error 5"},
      {"colour flag 3", false, replaced(willData, "\r\n1\r\n", "\r\n3\r\n"), 74,
       "colour flag 3 is neither 0 (a monochrome screen) nor 1 (a colour screen): the run takes "
       "it as a colour screen"},
      {"letter after the target", false, replaced(willData, "\r\n2,1,0\r\n", "\r\n2x,1,0\r\n"), 73,
       "output target \"2x\" is read as 2"},
      {"yes/no answer in lower case", false, replaced(willData, "Jane Quincy\r\n\r\n\r\n\r\n\r\n\r\nY",
                                                      "Jane Quincy\r\n\r\n\r\n\r\n\r\n\r\ny"), 7,
       "answer 7 is \"y\", but the templates test answer 7 against \"Y\" or \"N\", letter for "
       "letter: only \"Y\" and \"N\" pass such a test"},
      {"yes/no entry field as a word", false, replaced(willData, "Tom\r\nY\r\n", "Tom\r\nYes\r\n"), 56,
       "field 1 of entry 1 of list 0 is \"Yes\", but the templates test answer 15"},
      {"a word too long in an answer", false,
       replaced(willData, "Jane Quincy", "Jane " + std::string(33000, 'Q')), 1,
       "answer 1 holds a word of 33001 characters, more than the 32767 a word may have: wherever "
       "it is output, willasm stops with error 6"},
      {"a word too long in an entry field", false,
       replaced(willData, "Tom\r\n", std::string(40000, 'T') + "\r\n"), 55,
       "field 0 of entry 1 of list 0 holds a word of 40001 characters"},
      {"UTF-8 in an answer", false, replaced(willData, "Jane Quincy", "Jos\xC3\xA9 M\xC3\xBCller"), 1,
       "answer 1 holds UTF-8 text: \"\xC3\xA9\" (U+00E9) typed as UTF-8: its bytes \\xC3\\xA9 "
       "print as the PC characters \"\xE2\x94\x9C\xE2\x8C\x90\"; its PC byte is \\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CaseFinding> found =
        c.docParams ? checkDocParamFile(c.bytes) : checkCaseDataFile(c.bytes, yesNo);
    bool seen = false;
    for (const CaseFinding& f : found)
      if (f.message.find(c.message) != std::string::npos) {
        seen = true;
        EXPECT_EQ(f.line, c.line) << f.message;
      }
    EXPECT_TRUE(seen) << describe(found);
  }
}

// A number out of range stops the reader where it stands: what would
// follow is not known, so the entry counts are judged only by what was
// read, and good counts draw no finding.
TEST(ZeptoolCaseFiles, ANumberOutOfRangeIsNoFaultOfTheCounts) {
  const std::string willData =
      test::CaseFileBuilder().entries(0, {{"Tom", "Y"}, {"Sue", "N"}}).build();
  const std::string formLine = "\r\n0,0,0,0,0,0\r\n";
  struct Case {
    std::string name, bytes;
    std::vector<std::string> findings;  // each at the start of one, in order
  } cases[] = {
      {"in the last of the form's line", replaced(willData, formLine, "\r\n0,0,0,0,0,99999\r\n"),
       {"unused number: number out of range: 99999: willasm stops with error 6"}},
      {"in the middle of the form's line", replaced(willData, formLine, "\r\n0,0,99999,0,0,0\r\n"),
       {"unused number: number out of range"}},
      {"the output target", replaced(willData, "\r\n2,1,0\r\n", "\r\n99999,1,0\r\n"),
       {"output target: number out of range"}},
      {"the list too long", replaced(willData, "0,0,0,0,0,2,0", "0,0,0,0,0,40,0"),
       {"entry list 0 holds 40 entries"}},
      // The six numbers were read over two lines before the reader stopped.
      {"after counts that do not fit",
       replaced(replaced(willData, formLine, "\r\n0,0,0,0,0\r\n0\r\n"), "\r\n2,1,0\r\n",
                "\r\n99999,1,0\r\n"),
       {"the entry counts 2 (list 0) and 0 (list 1) do not fit", "output target: number out of range"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CaseFinding> found = checkCaseDataFile(c.bytes, {});
    ASSERT_EQ(found.size(), c.findings.size()) << describe(found);
    for (std::size_t i = 0; i < found.size(); ++i)
      EXPECT_EQ(found[i].message.substr(0, c.findings[i].size()), c.findings[i]) << found[i].message;
  }
}

// The bounds the check holds a case to are the run's own: a port or a
// target next to the last known one is flagged, and the smallest page the
// check lets by is one the run lays out with a line of text on it.
TEST(ZeptoolCaseFiles, TheEdgesOfThePortsTargetsAndPageLength) {
  struct Case {
    std::string name;
    bool docParams;
    std::string bytes;
    bool flagged;
  } cases[] = {
      {"port 2", true, test::docParams(60, 10, 75, 2, 0), false},
      {"port 3", true, test::docParams(60, 10, 75, 3, 0), true},
      {"port -1", true, test::docParams(60, 10, 75, -1, 0), true},
      {"page of 6 lines", true, test::docParams(6, 10, 75, 0, 0), false},
      {"page of 5 lines", true, test::docParams(5, 10, 75, 0, 0), true},
      {"target 2", false, test::CaseFileBuilder().target(2).build(), false},
      {"target 3", false, test::CaseFileBuilder().target(3).build(), true},
      {"target -1", false, test::CaseFileBuilder().target(-1).build(), true},
      // A word counts its blank: 32766 characters and the blank are the most.
      {"word of 32767", false, test::CaseFileBuilder().answer(1, std::string(32766, 'x')).build(),
       false},
      {"word of 32768", false, test::CaseFileBuilder().answer(1, std::string(32767, 'x')).build(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CaseFinding> found =
        c.docParams ? checkDocParamFile(c.bytes) : checkCaseDataFile(c.bytes, {});
    EXPECT_EQ(found.size(), c.flagged ? 1u : 0u) << describe(found);
  }
}

// check takes the case files by name, in any letter case, and a whole
// case folder: the templates in it, and the case files against what the
// templates test.
TEST(ZeptoolCaseFiles, CheckTakesCaseFilesAndCaseFolders) {
  Cli cli;
  cli.dir.write("willdata.zep", test::CaseFileBuilder().answer(7, "yes").build());
  cli.dir.write("DocPar.Zep", test::docParams(60, 10, 75, 7, 0));
  cli.dir.write("WILL.ZEP", templateFrom({"I am%%IF07=Y married%%END-IF.", "##", "", "##!", ""}));
  cli.dir.write("instr.zep", templateFrom({"text @#85", "##", "", "##!", ""}));
  const std::string willData = cli.path("willdata.zep") + ":7: answer 7 is \"yes\", but the "
                               "templates test answer 7 against \"Y\" or \"N\"";
  const std::string port = cli.path("DocPar.Zep") + ":1: printer port 7 is none of 0, 1 and 2";

  EXPECT_EQ(cli.run({"check", cli.path("willdata.zep"), cli.path("DocPar.Zep")}), kExitFindings);
  EXPECT_EQ(cli.out.str().find(willData), 0u) << cli.out.str();
  EXPECT_NE(cli.out.str().find("\n" + port), std::string::npos) << cli.out.str();
  EXPECT_EQ(cli.err.str(), "");

  EXPECT_EQ(cli.run({"check", cli.dir.path()}), kExitFindings);
  EXPECT_NE(cli.out.str().find(cli.path("instr.zep") + ": record 1, block 1: answer reference"),
            std::string::npos) << cli.out.str();
  EXPECT_NE(cli.out.str().find(willData), std::string::npos) << cli.out.str();
  EXPECT_NE(cli.out.str().find(port), std::string::npos);

  // A folder without its case files cannot be checked whole.
  test::ScratchDir empty;
  EXPECT_EQ(cli.run({"check", empty.path()}), kExitUnreadable);
  EXPECT_NE(cli.err.str().find(empty.path() + "/WillData.ZEP: file not found"), std::string::npos)
      << cli.err.str();
}

// --- render -----------------------------------------------------------------

std::string exampleSource(const std::string& name) {
  return std::string(WILLASM_SOURCE_DIR) + "/examples/templates/" + name + ".zsrc";
}
const std::string kExampleCase = std::string(WILLASM_SOURCE_DIR) + "/examples";

// The documents of the example case rendered one by one make up the golden
// run's output, on each target.
TEST(ZeptoolRender, EachDocumentIsItsPartOfTheGoldenOutput) {
  Cli cli;
  struct Target {
    std::string name, golden, file;
    std::vector<std::string> documents;
  } targets[] = {
      {"textfile", "example-textfile", "Will.TXT", {"INSTR", "WILL", "AFF1", "AFF0"}},
      {"printer", "example-printer", "printer.bin", {"INSTR", "WILL", "AFF1", "AFF0"}},
      {"screen", "example-screen", "screen.txt", {"WILL"}},
  };
  for (const Target& t : targets) {
    SCOPED_TRACE(t.name);
    std::string whole;
    for (const std::string& d : t.documents) {
      ASSERT_EQ(cli.run({"render", exampleSource(d), "--case", kExampleCase, "--target", t.name}),
                0) << cli.err.str();
      EXPECT_EQ(cli.err.str(), "");
      whole += cli.out.str();
    }
    EXPECT_EQ(whole, test::goldenExpected(t.golden, t.file));
  }
  // A case with templates of its own, affidavit form 2 among its documents.
  std::string whole;
  for (const char* d : {"INSTR", "WILL", "AFF2", "AFF0"}) {
    std::string dir = test::goldenDir("textfile-affform2");
    ASSERT_EQ(cli.run({"render", dir + "/" + d + ".ZEP", "--case", dir}), 0) << cli.err.str();
    whole += cli.out.str();
  }
  EXPECT_EQ(whole, test::goldenExpected("textfile-affform2", "Will.TXT"));

  // The packed template and --document give the same.
  std::string fromSource;
  ASSERT_EQ(cli.run({"render", exampleSource("AFF1"), "--case", kExampleCase}), 0);
  fromSource = cli.out.str();
  cli.dir.write("affidavit.bin", packedExample("AFF1"));
  ASSERT_EQ(cli.run({"render", cli.path("affidavit.bin"), "--document", "AFF1", "--case",
                     kExampleCase}), 0) << cli.err.str();
  EXPECT_EQ(cli.out.str(), fromSource);
}

// Every golden case: each document it makes rendered alone is its part of
// the golden output (the documents before it assembled first, as the run
// does, for the answers they carry on), and the whole run rendered is the
// golden output, through the case's own target.
TEST(ZeptoolRender, EveryDocumentOfEveryGoldenCaseIsItsPartOfTheRun) {
  const std::string now = "06-15-2024 14:30:05";  // the clock of the golden runs
  struct Output {
    const char* file;
    const char* target;
  } outputs[] = {{"Will.TXT", "textfile"}, {"printer.bin", "printer"}, {"screen.txt", "screen"}};
  for (const char* name : {"printer-draft", "printer-single-sheet", "screen-will-pages",
                           "textfile-affform2", "example-textfile", "example-printer",
                           "example-screen"}) {
    SCOPED_TRACE(name);
    Cli cli;
    test::placeGoldenInputs(name, cli.dir);
    const Output* output = nullptr;
    for (const Output& o : outputs)
      if (test::fileExists(test::goldenDir(name) + "/expected/" + o.file)) output = &o;
    ASSERT_NE(output, nullptr);
    const std::string golden = test::goldenExpected(name, output->file);
    // What a folder willasm has run in, or an author edits in, holds beside
    // the templates is none of them.
    cli.dir.write("Will.TXT", "an earlier run\r\n");
    cli.dir.write("WILL.ZEP~", "an editor's copy");
    cli.dir.write("AFF0.ZEP.bak", "an older template");

    ASSERT_EQ(cli.run({"render", "--case", cli.dir.path(), "--now", now}), 0) << cli.err.str();
    EXPECT_EQ(cli.out.str(), golden) << "the whole run";
    test::ScratchDir elsewhere;
    ASSERT_EQ(cli.run({"render", "--case", cli.dir.path(), "--now", now, "-o",
                       elsewhere.path() + "/out"}),
              0) << cli.err.str();
    EXPECT_EQ(cli.out.str(), "");
    EXPECT_EQ(elsewhere.read("out"), golden) << "the whole run written with -o";

    // The documents of the run, as its summary lists them.
    std::string summary = test::goldenExpected(name, "result.json");
    std::string listed = summary.substr(summary.find("\"documents\""));
    listed = listed.substr(0, listed.find(']'));
    std::string parts;
    for (char digit : listed) {
      if (digit < '0' || digit > '4') continue;
      std::string file(kTemplateFiles[static_cast<std::size_t>(digit - '0')]);
      ASSERT_EQ(cli.run({"render", cli.path(file), "--case", cli.dir.path(), "--target",
                         output->target, "--now", now}),
                0) << file << ": " << cli.err.str();
      EXPECT_FALSE(cli.out.str().empty()) << file;
      EXPECT_EQ(golden.compare(parts.size(), cli.out.str().size(), cli.out.str()), 0)
          << file << " is not its part of the run";
      parts += cli.out.str();
    }
    EXPECT_EQ(parts, golden);
  }
}

// Negative entry counts can cancel the documents' weight (the
// instructions 10, the will 40 and one an entry): a run that weighs less
// than 1 assembles nothing and leaves Will.TXT empty. zeptool's render, of
// the whole run and of each document, gives the bytes willasm's run writes.
TEST(ZeptoolRender, ACaseThatWeighsNothingRendersAsTheRunWritesIt) {
  for (int count : {-51, -50, -49}) {
    SCOPED_TRACE(count);
    test::FakeSystem sys;
    std::string data = test::CaseFileBuilder().answer(1, "Ann").build();
    data.replace(data.find("0,0,0,0,0,0,0"), 13, "0,0,0,0,0," + std::to_string(count) + ",0");
    sys.dir.write("WillData.ZEP", data);
    sys.dir.write("DOCPAR.ZEP", test::docParams(60, 0, 65, 0, 0));
    for (const char* name : {"INSTR.ZEP", "WILL.ZEP"})
      sys.dir.write(name, templateFrom({std::string("text of ") + name, "##", "s", "##!"}));
    willasm::Run run(sys.platform);
    ASSERT_EQ(run.main(), 0) << sys.diagnostics.str();
    const std::string written = sys.dir.read("Will.TXT");
    EXPECT_EQ(written.empty(), count < -49) << written;

    Cli cli;
    ASSERT_EQ(cli.run({"render", "--case", sys.dir.path()}), 0) << cli.err.str();
    EXPECT_EQ(cli.out.str(), written) << "the whole run";
    std::string parts;
    for (const char* name : {"INSTR.ZEP", "WILL.ZEP"}) {
      ASSERT_EQ(cli.run({"render", sys.dir.path() + "/" + name, "--case", sys.dir.path()}), 0)
          << name << ": " << cli.err.str();
      parts += cli.out.str();
    }
    EXPECT_EQ(parts, written) << "the documents one by one";
  }
}

// Answer 65 turns Y in the will (an entry of list 1 with answer 33 "2") and
// stays Y for the rest of the run: AFF0.ZEP rendered alone shows it, as its
// part of the run does. Documents without a template beside it are left out.
TEST(ZeptoolRender, AnswersCarriedFromEarlierDocumentsAreAsInTheRun) {
  Cli cli;
  cli.dir.write("WillData.ZEP",
                test::CaseFileBuilder().affForm(1).entries(1, {{"Bob", "2"}}).build());
  cli.dir.write("DOCPAR.ZEP", test::docParams(60, 10, 75, 0, 0));
  cli.dir.write("WILL.zsrc", "; carry\nTo @#32.\n##^IF32 ~\n\\|\n##!\n\\|\n");
  cli.dir.write("AFF0.zsrc", "; carry\ncarried @#65 end\n##\n\\|\n##!\n\\|\n");
  ASSERT_EQ(cli.run({"render", cli.path("AFF0.zsrc"), "--case", cli.dir.path(), "--trace"}), 0)
      << cli.err.str();
  EXPECT_NE(cli.out.str().find("carried Y end"), std::string::npos) << cli.out.str();
  EXPECT_EQ(cli.out.str().find("Bob"), std::string::npos) << "the will's text is not its part";
  // The trace tells of the rendered template only.
  EXPECT_EQ(cli.err.str().find("WILL.zsrc"), std::string::npos) << cli.err.str();
  EXPECT_NE(cli.err.str().find("AFF0.zsrc"), std::string::npos) << cli.err.str();
}

// The printer stream of a whole run through the PDF port: the pages of the
// stream (form feeds, or the sheets of single-sheet paper), and its text.
TEST(ZeptoolRender, TargetPdfRendersThePrinterStreamThroughThePdfPort) {
  for (const char* name : {"example-printer", "printer-single-sheet"}) {
    SCOPED_TRACE(name);
    Cli cli;
    test::placeGoldenInputs(name, cli.dir);
    ASSERT_EQ(cli.run({"render", "--case", cli.dir.path(), "--target", "pdf", "-o",
                       cli.path("will.pdf"), "--now", "06-15-2024 14:30:05"}),
              0) << cli.err.str();
    EXPECT_EQ(cli.out.str(), "");
    const std::string stream = test::goldenExpected(name, "printer.bin");
    std::string summary = test::goldenExpected(name, "result.json");
    bool single = summary.find("completed") != std::string::npos;
    std::string counted = single ? summary : stream;
    const std::string mark = single ? "completed" : "\f";
    int pages = 0;
    for (std::size_t at = counted.find(mark); at != std::string::npos;
         at = counted.find(mark, at + 1))
      ++pages;
    test::PdfReadback back = test::readPdf(cli.path("will.pdf"));
    EXPECT_EQ(back.pages, pages);
    std::vector<std::string> read;
    for (const auto& page : back.text) read.insert(read.end(), page.begin(), page.end());
    EXPECT_EQ(test::squeezed(read), test::squeezed(test::streamPageLines(stream)));
  }
}

// -o /dev/stdout (the only way to a PDF on the standard output) writes
// into whatever the standard output is, a pipe or a file, through the
// kernel's own links that stand for it.
TEST(ZeptoolRender, OutputToTheStandardOutputThroughDevStdout) {
  Cli cli;
  test::placeGoldenInputs("textfile-affform2", cli.dir);
  const std::string expected = test::goldenExpected("textfile-affform2", "Will.TXT");
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  cli.dir.write("stdout.txt", "an older and longer content than the will, to be emptied\n" +
                                  std::string(expected.size(), '-'));
  const int file = ::open(cli.path("stdout.txt").c_str(), O_WRONLY);
  ASSERT_GE(file, 0);
  std::fflush(stdout);
  const int saved = ::dup(1);
  for (int into : {pipeFds[1], file}) {
    ::dup2(into, 1);
    int status = cli.run({"render", "--case", cli.dir.path(), "--target", "textfile", "-o",
                          "/dev/stdout", "--now", "06-15-2024 14:30:05"});
    ::dup2(saved, 1);
    EXPECT_EQ(status, 0) << cli.err.str();
  }
  ::close(saved);
  ::close(file);
  ::close(pipeFds[1]);
  std::string piped;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) piped.append(buf, n);
  ::close(pipeFds[0]);
  EXPECT_EQ(piped, expected);
  EXPECT_EQ(cli.dir.read("stdout.txt"), expected);
}

TEST(ZeptoolRender, TraceShowsEachRepetitionAndWhatItsConditionsGave) {
  Cli cli;
  cli.dir.write("WillData.ZEP", test::CaseFileBuilder()
                                    .answer(7, "Y")
                                    .answer(8, "Ann")
                                    .entries(0, {{"Tom", "Y"}, {"Sue", "N"}})
                                    .build());
  cli.dir.write("DOCPAR.ZEP", test::docParams(60, 10, 75, 0, 0));
  cli.dir.write("WILL.zsrc",
                "; trace fixture\n"
                "I am married%%IF07=Y to @#08%%END-IF.\n"   // 2
                "## IF10=Y\n"                                // 3: plain, fails
                "\\|\n"
                "To @#14%%IF15=Y, if alive%%END-IF.\n"     // 5
                "##%\n"                                      // 6: list 0
                "\\|\n"
                "##!\n"
                "\\|\n");
  ASSERT_EQ(cli.run({"render", cli.path("WILL.zsrc"), "--case", cli.dir.path(), "--trace"}), 0)
      << cli.err.str();
  const std::string w = cli.path("WILL.zsrc");
  EXPECT_EQ(cli.err.str(),
            w + ":3: block 1, plain: \"IF10=Y\" with answer 10 \"\": failed, not output\n" +
            // the end record has no repetition

            w + ":6: block 2, repeated over list 0, entry 1: no condition; article 1 (FIRST)\n" +
            w + ":5:   in-line \"%%IF15=Y\" with answer 15 \"Y\": held\n" +
            w + ":6: block 2, repeated over list 0, entry 2: no condition; article 2 (SECOND)\n" +
            w + ":5:   in-line \"%%IF15=Y\" with answer 15 \"N\": failed, words dropped up to "
                "the next %%END-IF\n");
  EXPECT_NE(cli.out.str().find("     FIRST: To Tom, if alive.\r\n"), std::string::npos)
      << cli.out.str();
  EXPECT_NE(cli.out.str().find("     SECOND: To Sue.\r\n"), std::string::npos);
  EXPECT_EQ(cli.out.str().find("married"), std::string::npos);

  // PC characters in a condition and in an answer are shown as UTF-8, as
  // the rest of zeptool's messages are.
  cli.dir.write("WillData.ZEP", test::CaseFileBuilder().answer(8, "Jos\x82").build());
  cli.dir.write("WILL.zsrc", "; trace\nfor %%IF08=\u00e9%%END-IF\n##\n\\|\n##!\n\\|\n");
  ASSERT_EQ(cli.run({"render", cli.path("WILL.zsrc"), "--case", cli.dir.path(), "--trace"}), 0)
      << cli.err.str();
  EXPECT_NE(cli.err.str().find(":   in-line \"%%IF08=\u00e9\" with answer 8 \"Jos\u00e9\": failed"),
            std::string::npos)
      << cli.err.str();
}

TEST(ZeptoolRender, CaseErrorsAreReportedAsWillasmReportsThem) {
  Cli cli;
  // No case files: error 53, one line naming the file.
  EXPECT_EQ(cli.run({"render", exampleSource("WILL"), "--case", cli.dir.path()}), 53);
  EXPECT_EQ(cli.err.str(), "WillData.ZEP: file not found\n");
  EXPECT_EQ(cli.out.str(), "");
  // A number out of range: error 6.
  cli.dir.write("WillData.ZEP", test::CaseFileBuilder().build());
  cli.dir.write("DOCPAR.ZEP", "99999,10,75,0,0\r\n");
  EXPECT_EQ(cli.run({"render", exampleSource("WILL"), "--case", cli.dir.path()}), 6);
  std::string line = cli.err.str();
  EXPECT_EQ(line, "DOCPAR.ZEP, line 1, lines per page: number out of range: 99999\n");
  // The whole line, also past a byte 0 in the quoted number (the escapes
  // are the standard error's).
  cli.dir.write("DOCPAR.ZEP", std::string("99999\0TAIL,10,75,0,0\r\n", 22));
  EXPECT_EQ(cli.run({"render", exampleSource("WILL"), "--case", cli.dir.path()}), 6);
  EXPECT_EQ(cli.err.str(), "DOCPAR.ZEP, line 1, lines per page: number out of range: 99999" +
                               std::string(1, '\0') + "TAIL\n");
  // A template without its end record: error 62, naming the template.
  cli.dir.write("DOCPAR.ZEP", test::docParams(60, 10, 75, 0, 0));
  cli.dir.write("INSTR.zsrc", "; cut\ntext\n##\n\\|\n");
  EXPECT_EQ(cli.run({"render", cli.path("INSTR.zsrc"), "--case", cli.dir.path()}), 62);
  EXPECT_EQ(cli.err.str().rfind(cli.path("INSTR.zsrc") + ": input past end of file", 0), 0u)
      << cli.err.str();
  // A name that is no document.
  EXPECT_EQ(cli.run({"render", cli.path("notes.zsrc")}), kExitUnreadable);
  EXPECT_NE(cli.err.str().find("--document"), std::string::npos);
}

// The whole run of a case folder that holds no templates, with those of
// another folder: the same bytes as with the templates beside the case.
TEST(ZeptoolRender, TemplatesOfAnotherFolderForAWholeRun) {
  Cli cli;
  test::placeGoldenInputs("example-textfile", cli.dir);
  ASSERT_EQ(cli.run({"render", "--case", cli.dir.path()}), 0) << cli.err.str();
  const std::string beside = cli.out.str();
  test::ScratchDir bare;
  for (const char* name : {"WillData.ZEP", "DOCPAR.ZEP"}) bare.write(name, cli.dir.read(name));
  ASSERT_EQ(cli.run({"render", "--case", bare.path(), "--templates", cli.dir.path()}), 0)
      << cli.err.str();
  EXPECT_EQ(cli.out.str(), beside);
  // Without it the case folder's own: none there.
  EXPECT_EQ(cli.run({"render", "--case", bare.path()}), 53);
  EXPECT_EQ(cli.run({"render", exampleSource("WILL"), "--templates", cli.dir.path()}), kExitUnreadable);
}

TEST(ZeptoolCli, NowIsADateThereIs) {
  struct Now {
    const char* text;
    bool valid;
  } nows[] = {
      {"02-29-2024 00:00:00", true},  {"02-29-2000 23:59:59", true},
      {"12-31-1999 23:59:59", true},  {"02-31-2024 00:00:00", false},
      {"02-29-2023 00:00:00", false}, {"02-29-1900 00:00:00", false},
      {"04-31-2024 00:00:00", false}, {"13-01-2024 00:00:00", false},
      {"01-01-2024 24:00:00", false},
  };
  for (const Now& n : nows) EXPECT_EQ(parseNow(n.text).has_value(), n.valid) << n.text;
}

}  // namespace
}  // namespace willasm::zeptool
