/*
 * Checks how the bytes of case files become CaseData, from single items up to whole files. The
 * first tests drive a CaseFileReader over bytes in memory, where each read goes on from where the
 * one before stopped, so the order of the calls matters. Later ones hand complete files to the two
 * file readers and look at the fields filled in, or at the number the RunError carries. The last
 * works on a CaseData directly, without any bytes.
 */
#include "casedata/case_file_reader.h"

#include <gtest/gtest.h>

#include "casedata/case_data.h"
#include "platform/error.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

// Runs f on a fresh CaseData and turns the outcome into a number to compare: 0 when it returns,
// otherwise the number of the RunError. Other exceptions pass through and fail the test.
int errorOf(void (*f)(std::string_view, CaseData&), const std::string& bytes) {
  CaseData c;
  try {
    f(bytes, c);
  } catch (const RunError& e) {
    return e.number();
  }
  return 0;
}

TEST(CaseFileReader, LineItemsKeepBlanksCommasAndQuotes) {
  static const char kBytes[] = " a, b \r\n\"quoted\"\r\n\r\nx\0y\rlast";
  // The length is passed explicitly because the text holds a 0 byte: taken as a C string it would
  // end at the x. The 1 leaves out the closing 0 of the literal.
  CaseFileReader r(std::string_view(kBytes, sizeof kBytes - 1), "f");
  EXPECT_EQ(r.readLineItem(), " a, b ");
  EXPECT_EQ(r.readLineItem(), "\"quoted\"");
  EXPECT_EQ(r.readLineItem(), "");
  EXPECT_EQ(r.readLineItem(), "xy");  // bytes 0 dropped; CR alone ends a line
  EXPECT_EQ(r.readLineItem(), "last");
  // The last line has no line end and is still read whole; only the read after it fails.
  EXPECT_THROW(r.readLineItem(), RunError);
}

TEST(CaseFileReader, NumberItems) {
  struct Case {
    std::string bytes;
    std::vector<int> values;
  } cases[] = {
      {"1,2,3\r\n", {1, 2, 3}},
      {"1\r\n2\r\n3\r\n", {1, 2, 3}},
      {"  7   8 ,9\r\n", {7, 8, 9}},
      {"\r\n5\r\n", {0, 5}},          // an empty line is the number 0
      {"-12,abc,4x\r\n", {-12, 0, 4}},
      {"32767,-32768\r\n", {32767, -32768}},
      {"1\n2\n", {1, 2}},             // lines ended by LF alone
  };
  for (const Case& c : cases) {
    CaseFileReader r(c.bytes, "f");
    // Text without a leading number reads as 0 and digits count up to the first other character,
    // so -12,abc,4x gives -12, 0 and 4.
    for (int v : c.values) EXPECT_EQ(r.readNumberItem(), v) << c.bytes;
  }
  // The first two lie one past either end of the 16-bit range; the third does not fit 64 bits
  // either and must still end in the same overflow error.
  for (const char* bad : {"32768\r\n", "-32769\r\n", "99999999999999999999\r\n"}) {
    CaseFileReader r(bad, "f");
    try {
      r.readNumberItem();
      ADD_FAILURE() << bad;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number(), kErrOverflow) << bad;
    }
  }
}

TEST(CaseFileReader, TextItems) {
  // Blanks around an unquoted item are dropped. Quotes keep a comma and even a line end inside the
  // item, and the blank between the closing quote and the comma belongs to neither item.
  CaseFileReader r("  plain text  ,\"with, comma\" ,next\r\n\"two\r\nlines\"\r\n", "f");
  EXPECT_EQ(r.readTextItem(), "plain text");
  EXPECT_EQ(r.readTextItem(), "with, comma");
  EXPECT_EQ(r.readTextItem(), "next");
  EXPECT_EQ(r.readTextItem(), "two\r\nlines");
  EXPECT_TRUE(r.atEnd());
}

TEST(CaseFileReader, EndOfFileMarkEndsTheFile) {
  // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
  // the 2 included.
  CaseFileReader r("1\r\n\x1a" "2\r\n", "f");
  EXPECT_EQ(r.readNumberItem(), 1);
  try {
    r.readNumberItem();
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrPastEnd);
    EXPECT_EQ(e.subject(), "f");
  }
}

TEST(CaseDataFile, ReadsGroupsInOrder) {
  std::string file = test::CaseFileBuilder()
                         .answer(1, "Jane Roe")
                         .answer(53, "last")
                         .entries(1, {{"a0", "a1", "", "", "", "", "", "a7"}, {"b0"}})
                         .affForm(2)
                         .target(1)
                         .documentChoice(3)
                         .colourScreen(0)
                         .build();
  CaseData c;
  readCaseDataFile(file, c);
  EXPECT_EQ(c.answers[1], "Jane Roe");
  EXPECT_EQ(c.answers[53], "last");
  EXPECT_EQ(c.entryCounts[0], 0);
  // Entries are stored from index 1: the two rows given land in slots 1 and 2.
  EXPECT_EQ(c.entryCounts[1], 2);
  EXPECT_EQ(c.entryLists[1][1][7], "a7");
  EXPECT_EQ(c.entryLists[1][2][0], "b0");
  EXPECT_EQ(c.affForm, 2);
  EXPECT_EQ(c.outputTarget, 1);
  EXPECT_EQ(c.documentChoice, 3);
  EXPECT_EQ(c.colourScreen, 0);
  for (int n : {0, 54, 59, 60, 64, 80}) EXPECT_EQ(c.answers[n], "") << n;
}

TEST(CaseDataFile, NegativeCountReadsNoEntries) {
  std::string file;
  // Empty lines for answers 1 to 53, so that the numbers start right after them.
  for (int i = 0; i < 53; ++i) file += "\r\n";
  file += "0\r\n0\r\n0\r\n0\r\n0\r\n-1\r\n1\r\n";
  file += "e0\r\ne1\r\ne2\r\ne3\r\ne4\r\ne5\r\ne6\r\ne7\r\n";
  file += "1,0,0,0,0,0\r\n\"x\"\r\n2,0,0\r\n1\r\n";
  CaseData c;
  readCaseDataFile(file, c);
  // The counts are -1 and 1. The negative one must take no lines, which leaves e0 to e7 to list 1;
  // if it took any, the numbers checked below would be read from the wrong place.
  EXPECT_EQ(c.entryCounts[0], -1);
  EXPECT_EQ(c.entryLists[1][1][0], "e0");
  EXPECT_EQ(c.affForm, 1);
  EXPECT_EQ(c.outputTarget, 2);
}

TEST(CaseDataFile, Failures) {
  std::string full = test::CaseFileBuilder().build();
  EXPECT_EQ(errorOf(readCaseDataFile, full), 0);
  // A file cut anywhere is an error: missing values are not filled with defaults.
  EXPECT_EQ(errorOf(readCaseDataFile, full.substr(0, full.size() - 3)), kErrPastEnd);
  EXPECT_EQ(errorOf(readCaseDataFile, full.substr(0, 20)), kErrPastEnd);
  EXPECT_EQ(errorOf(readCaseDataFile, ""), kErrPastEnd);

  // 33 entries are one more than a list holds; with one taken off, 32 still fit.
  std::vector<std::vector<std::string>> many(33, std::vector<std::string>{"x"});
  EXPECT_EQ(errorOf(readCaseDataFile, test::CaseFileBuilder().entries(0, many).build()), kErrSubscript);
  many.pop_back();
  EXPECT_EQ(errorOf(readCaseDataFile, test::CaseFileBuilder().entries(0, many).build()), 0);
}

TEST(DocParamFile, PageAndPrinterSettings) {
  CaseData c;
  readDocParamFile(test::docParams(60, 10, 75, 1, 1), c);
  EXPECT_EQ(c.linesPerPage, 60);
  EXPECT_EQ(c.docParams[2], 10);
  EXPECT_EQ(c.docParams[3], 75);
  EXPECT_EQ(c.printerPort, 1);
  EXPECT_EQ(c.singleSheet, 1);
}

TEST(CaseData, BlankMarkerAndEntrySlots) {
  // Only the empty text and the exact marker are blank: the case counts, and a single space is an
  // answer.
  EXPECT_TRUE(isBlankAnswer(""));
  EXPECT_TRUE(isBlankAnswer("*BLANK*"));
  EXPECT_FALSE(isBlankAnswer("*blank*"));
  EXPECT_FALSE(isBlankAnswer(" "));

  CaseData c;
  for (int f = 0; f < 8; ++f) c.entryLists[0][3][f] = "f" + std::to_string(f);
  // Lies outside 14 to 21, the answers that an entry of list 0 is loaded into, and so must survive
  // the loading.
  c.answers[32] = "keep";
  loadEntry(c, 0, 3);
  EXPECT_EQ(c.answers[14], "f0");
  EXPECT_EQ(c.answers[21], "f7");
  EXPECT_EQ(c.answers[32], "keep");
  // Numbers outside the answers, on either side, give the empty text instead of failing.
  EXPECT_EQ(c.answer(81), "");
  EXPECT_EQ(c.answer(-1), "");
}

}  // namespace
}  // namespace willasm
