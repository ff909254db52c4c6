// Whole documents through the engine into a recording sink.
#include "engine/assembler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/recording_sink.h"
#include "platform/error.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

using test::templateFrom;
using Texts = std::vector<std::string>;

// Member order matters: files is built from dir.path(), and a is given c, sink, hooks, files and
// clock, so all of them must be constructed before it.
struct Doc {
  test::ScratchDir dir;
  CaseData c;
  test::RecordingSink sink;
  test::CountingHooks hooks;
  platform::FileSystem files{dir.path()};
  platform::FixedClock clock{platform::DateTime{2024, 6, 15, 14, 30, 5}};
  Assembler a{c, sink, hooks, files, clock};

  Doc() {
    c.textWidth = 60;
    c.outputTarget = 1;
  }
  // Writes the records as the template of document d and runs it. Returns 0 on a normal end, or
  // the number of the RunError thrown. An answer other than Continue fails the test but still
  // returns 0.
  int assemble(int16 d, const std::vector<std::string>& records) {
    dir.write(std::string(kTemplateFiles[d]), templateFrom(records));
    try {
      EXPECT_EQ(a.assembleDocument(d), Answer::Continue);
    } catch (const RunError& e) {
      return e.number();
    }
    return 0;
  }
};

TEST(AssembleDocument, RepeatedBlocksLoadEntriesAndNumberOnlyWhatIsOutput) {
  Doc doc;
  doc.c.entryCounts = {3, 0};
  for (int e = 1; e <= 3; ++e) {
    doc.c.entryLists[0][e][0] = "name" + std::to_string(e);
    // The first field of an entry loads into answer 14 and the second into answer 15, so IF15=Y
    // drops entry 2. A dropped entry uses up no number: name1 is FIRST and name3 is SECOND.
    doc.c.entryLists[0][e][1] = e == 2 ? "N" : "Y";
  }
  // The "s" after each control record is the record that the reader skips, so it must not show up
  // in the output.
  ASSERT_EQ(doc.assemble(kAff1, {"intro", "##", "s", "@#14", "##%IF15=Y", "s", "never", "##^IF01=~", "s",
                                 "last", "###", "s", "##!", ""}),
            0);
  EXPECT_EQ(doc.sink.texts(), (Texts{"", "intro ", "", "     FIRST: name1 ", "",
                                     "     SECOND: name3 ", "", "     THIRD: last "}));
  // Three entries take three steps; the empty list 1 takes none.
  EXPECT_EQ(doc.hooks.progress, 1 + 3 + 1);
  // The slot keeps the last entry loaded.
  EXPECT_EQ(doc.c.answers[14], "name3");
  EXPECT_EQ(doc.sink.events, (Texts{"start", "end"}));
}

TEST(AssembleDocument, NegativeListCountEndsTheTemplate) {
  Doc doc;
  doc.c.entryCounts = {-1, 0};
  // "##%" repeats over list 0, whose count is -1, so neither "repeated" nor the later "after" is
  // laid out.
  ASSERT_EQ(doc.assemble(kAff1, {"before", "##", "s", "repeated", "##%", "s", "after", "##", "s",
                                 "##!", ""}),
            0);
  EXPECT_EQ(doc.sink.texts(), (Texts{"", "before "}));
}

// The instructions and AFF0.ZEP close with the date and time line; every
// document ends through the sink, which ends its pages.
TEST(AssembleDocument, ClosingLinesAndDocumentEnd) {
  Doc doc;
  ASSERT_EQ(doc.assemble(kInstr, {"text", "##", "s", "##!"}), 0);
  ASSERT_GE(doc.sink.lines.size(), 1u);
  EXPECT_EQ(doc.sink.lines.back().text,
            std::string(15, ' ') + "Date: 06-15-2024  Time: 14:30:05");  // (60-32)/2+1 = 15
  EXPECT_TRUE(doc.sink.lines.back().plain);
  EXPECT_EQ(doc.sink.ended, kInstr);

  doc.sink.lines.clear();
  ASSERT_EQ(doc.assemble(kWill, {"text", "##", "s", "##!"}), 0);
  // Only lines was cleared, so events still holds the start and end of the first document. Of
  // these two documents, just kWill gets a page head.
  EXPECT_EQ(doc.sink.events, (Texts{"start", "end", "start", "head", "end"}));
  EXPECT_EQ(doc.sink.lines.back().text, "text ");
  EXPECT_EQ(doc.sink.ended, kWill);

  doc.sink.lines.clear();
  ASSERT_EQ(doc.assemble(kAff0, {"text", "##", "s", "##!"}), 0);
  EXPECT_EQ(doc.sink.ended, kAff0);
  EXPECT_NE(doc.sink.lines.back().text.find("Date: "), std::string::npos);
}

TEST(AssembleDocument, NumberingRestartsInEveryDocument) {
  Doc doc;
  ASSERT_EQ(doc.assemble(kWill, {"aa", "###", "s", "bb", "###", "s", "##!"}), 0);
  doc.sink.lines.clear();
  ASSERT_EQ(doc.assemble(kAff1, {"cc", "###", "s", "##!"}), 0);
  // Index 0 is the empty line that opens the block. The first document used FIRST and SECOND, so a
  // count carried over would give THIRD here.
  EXPECT_EQ(doc.sink.texts()[1], "     FIRST: cc ");
}

TEST(AssembleDocument, Failures) {
  Doc doc;
  std::vector<std::string> hundred;
  for (int i = 0; i < 100; ++i) hundred.insert(hundred.end(), {"article", "###", "s"});
  // An article is three records, so leaving off the last three gives 99 articles. The copy has to
  // be made before the end records are appended to hundred.
  std::vector<std::string> ninetyNine(hundred.begin(), hundred.end() - 3);
  ninetyNine.insert(ninetyNine.end(), {"##!", ""});
  hundred.insert(hundred.end(), {"##!", ""});
  EXPECT_EQ(doc.assemble(kAff1, ninetyNine), 0);
  EXPECT_EQ(doc.sink.texts().back(), "     NINETY-NINTH: article ");
  EXPECT_EQ(doc.assemble(kAff1, hundred), kErrSubscript);
  EXPECT_EQ(doc.assemble(kAff1, {"no end record", "##", "s"}), kErrPastEnd);
  doc.dir.write("AFF1.ZEP", "");
  ::unlink((doc.dir.path() + "/AFF1.ZEP").c_str());
  try {
    (void)doc.a.assembleDocument(kAff1);
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), kErrFileNotFound);
    EXPECT_EQ(e.subject(), "AFF1.ZEP");
  }
  EXPECT_FALSE(doc.dir.exists("AFF1.ZEP"));  // a missing template is not created
}

TEST(AssembleDocument, TemplateNamesMatchIgnoringCase) {
  Doc doc;
  // Written directly, because assemble() would create the file under its name in kTemplateFiles.
  doc.dir.write("aff1.zep", templateFrom({"lower", "##", "s", "##!"}));
  EXPECT_EQ(doc.a.assembleDocument(kAff1), Answer::Continue);
  EXPECT_EQ(doc.sink.texts(), (Texts{"", "lower "}));
}

}  // namespace
}  // namespace willasm
