#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "zeptool/checker.h"
#include "zeptool/cli.h"
#include "zeptool/source_format.h"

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
      {"caf\x82", "  4caf\x82"},                        // PC character set bytes as they are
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
  } cases[] = {
      {std::string(1000, 'w'), "at most 999"},
      {"ends in a blank ", "ends in a blank"},
      {"crlf\r", "byte 13"},
      {"\\q", "unknown escape \\q"},
      {"\\xZ1", "two hex digits"},
      {"abc\\", "lone \\"},
      {"\\{005}abc", "reads 5 but the text has 3"},
      {"\\{00}", "three bytes"},
      {"\\{0\\|0}", "\\| cannot stand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.badLine);
    try {
      pack("; header\nfine\n" + c.badLine + "\nfine");
      ADD_FAILURE() << "packed";
    } catch (const SourceError& e) {
      EXPECT_EQ(e.line(), 3);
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
  // What unpack writes is plain ASCII.
  for (char ch : unpack(whole)) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f));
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
      {"in-line condition above 80", with({"a%%IF90=Yb", "##", ""}), 1, 1, "tests answer 90"},
      {"block condition above 80", with({"a", "###IF99=Y", ""}), 2, 1, "tests answer 99"},
      {"in-line code with a blank", with({"a%%IF05 Yb", "##", ""}), 1, 1, "holds a blank"},
      {"in-line code cut short", with({"a%%IF05", "##", ""}), 1, 1, "cut short"},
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
      "#CA centred line", "## if the block text says so", "",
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

// --- the command line -------------------------------------------------------

struct Cli {
  test::ScratchDir dir;
  std::ostringstream out, err;
  int run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return zeptoolMain(args, out, err);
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
  EXPECT_NE(cli.err.str().find("BAD.zsrc:2: unknown escape"), std::string::npos)
      << cli.err.str();
  EXPECT_FALSE(cli.dir.exists("BAD.ZEP"));
  EXPECT_FALSE(cli.dir.exists("BAD.ZEP.tmp"));

  EXPECT_EQ(cli.run({"pack"}), kExitUnreadable);
  EXPECT_EQ(cli.run({"frobnicate", "x"}), kExitUnreadable);
}

}  // namespace
}  // namespace willasm::zeptool
