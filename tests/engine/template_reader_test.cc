#include "engine/template_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files/files.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

using test::templateFrom;

struct Read {
  std::vector<BlockState> blocks;
  int error = 0;
};

// Reads blocks the way a document does: until one ends the template.
Read readAllFrom(platform::ReadableFile& file, int16 count0 = 0, int16 count1 = 0) {
  CaseData c;
  c.entryCounts = {count0, count1};
  TemplateReader reader(file, "T.ZEP");
  Read r;
  try {
    BlockState b;
    do {
      reader.readBlock(b, c);
      r.blocks.push_back(b);
    } while (b.repeatCount >= 0);
  } catch (const RunError& e) {
    r.error = e.number();
  }
  return r;
}

Read readAll(const std::string& bytes, int16 count0 = 0, int16 count1 = 0) {
  platform::MemoryReadableFile file(bytes);
  return readAllFrom(file, count0, count1);
}

TEST(TemplateReader, RecordsJoinIntoBlockText) {
  struct Case {
    std::vector<std::string> records;
    std::string text;
  } cases[] = {
      {{"abc", "def"}, "abcdef"},
      {{"abc^", "def"}, "abc def"},
      {{"abc", "", "def"}, "abc #@! def"},
      {{"abc", "x", "def"}, "abc #@! def"},   // a one-character record is a break
      {{"abc", "^", "def"}, "abc #@! def"},
      {{"abc", "@@", "def"}, "abcdef"},
      {{"@@@", "a^^"}, "@@@a^ "},
  };
  for (const Case& k : cases) {
    auto records = k.records;
    records.insert(records.end(), {"##", "skipped text", "##!", ""});
    Read r = readAll(templateFrom(records));
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.blocks.size(), 2u);
    EXPECT_EQ(r.blocks[0].blockText, k.text);
  }
}

// The records that hold a reference of their own, by number (the first
// record is 1) and where their text begins; one that only ends in "@" does
// not, nor does the record after it.
TEST(TemplateReader, RecordsThatHoldAReference) {
  Read r = readAll(templateFrom({"##", "skipped", "abc", "x @#01", "", "@@", "y@", "#02 z", "@#03^",
                                 "##", "skipped", "##!", ""}));
  ASSERT_EQ(r.error, 0);
  ASSERT_EQ(r.blocks.size(), 3u);
  EXPECT_EQ(r.blocks[1].blockText, "abcx @#01 #@! y@#02 z@#03 ");
  using Found = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(referenceRecordsOf(r.blocks[1]), (Found{{3, 4}, {21, 9}}));
  EXPECT_EQ(referenceRecordsOf(r.blocks[0]), Found{});
}

TEST(TemplateReader, ControlRecordKindsAndConditions) {
  Read r = readAll(templateFrom({"aa", "##", "s", "bb", "###IF01=Y tail", "s", "cc", "##%IF15 Y",
                                 "s", "dd", "##^IF33 ~", "s", "ee", "##^", "s", "ff", "##x", "s",
                                 "##!", ""}),
              3, 2);
  ASSERT_EQ(r.error, 0);
  ASSERT_EQ(r.blocks.size(), 7u);
  struct Expect {
    int repeat, list;
    bool numbered;
    const char* condition;
  } expect[] = {{1, -1, false, ""},        {1, -1, true, "IF01=Y"}, {3, 0, true, "IF15 Y"},
                {2, 1, true, "IF33 ~"},    {1, -1, false, ""},      {1, -1, false, ""},
                {-1, -1, false, ""}};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(r.blocks[i].repeatCount, expect[i].repeat) << i;
    EXPECT_EQ(r.blocks[i].entryListIndex, expect[i].list) << i;
    EXPECT_EQ(r.blocks[i].blockCondition, expect[i].condition) << i;
    if (expect[i].repeat >= 0) {
      EXPECT_EQ(r.blocks[i].numbered, expect[i].numbered) << i;
    }
  }
  // "##^" of three characters: its "^" became a blank, so a plain block.
  EXPECT_EQ(r.blocks[4].blockText, "ee");
}

TEST(TemplateReader, EndRecordMayBeTheLastRecord) {
  // The record skipped after the end record may lie past the end of the file.
  Read r = readAll(templateFrom({"text", "##!"}));
  EXPECT_EQ(r.error, 0);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].repeatCount, -1);
  // So may the one after a repeated block whose list count is negative.
  r = readAll(templateFrom({"text", "##%"}), -1);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.blocks.back().repeatCount, -1);
}

TEST(TemplateReader, TemplateThatRunsPastItsEndIsError62) {
  EXPECT_EQ(readAll("").error, kErrPastEnd);
  EXPECT_EQ(readAll(templateFrom({"text", "##", "skipped"})).error, kErrPastEnd);
  EXPECT_EQ(readAll(templateFrom({"text"}) + " 10abc").error, kErrPastEnd);  // cut off
  EXPECT_EQ(readAll(templateFrom({"text"}) + " 1").error, kErrPastEnd);      // length cut off
  // A length field without digits gives an empty record (a break); there is
  // no resynchronisation.
  Read r = readAll("xyz" + templateFrom({"aa", "##", "", "##!", ""}));
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.blocks[0].blockText, " #@! aa");
}

// A file on the disk is read through its buffer, a record that lies whole
// in it at once: the blocks are those read from memory, records that run
// across the buffer's end and a template cut off included.
TEST(TemplateReader, AFileGivesTheBlocksItsBytesGive) {
  std::vector<std::string> records;
  std::uint32_t seed = 11;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  while (records.size() < 1500) {
    const std::uint32_t r = next() % 20;
    if (r == 0) {
      records.insert(records.end(), {"##IF01=Y", "skipped"});
    } else {
      std::string text(next() % 1000, 'a');
      for (char& ch : text) ch = static_cast<char>("ab @#01^"[next() % 8]);
      records.push_back(r == 1 ? "" : text);
    }
  }
  records.insert(records.end(), {"##", "skipped", "##!"});
  const std::string whole = templateFrom(records);
  test::ScratchDir dir;
  platform::FileSystem files(dir.path());
  for (const std::string& bytes : {whole, whole.substr(0, whole.size() - 5),
                                   whole.substr(0, 65536 + 7), whole.substr(0, 65536 * 3 + 1)}) {
    dir.write("T.ZEP", bytes);
    auto file = files.openRead("T.ZEP");
    const Read fromFile = readAllFrom(*file);
    const Read fromMemory = readAll(bytes);
    EXPECT_EQ(fromFile.error, fromMemory.error);
    ASSERT_EQ(fromFile.blocks.size(), fromMemory.blocks.size());
    for (std::size_t i = 0; i < fromFile.blocks.size(); ++i) {
      const BlockState& a = fromFile.blocks[i];
      const BlockState& b = fromMemory.blocks[i];
      ASSERT_EQ(a.blockText, b.blockText) << "block " << i;
      EXPECT_EQ(a.blockCondition, b.blockCondition);
      EXPECT_EQ(a.controlRecord, b.controlRecord);
      EXPECT_EQ(a.recordStarts, b.recordStarts);
      EXPECT_EQ(referenceRecordsOf(a), referenceRecordsOf(b));
      EXPECT_EQ(a.repeatCount, b.repeatCount);
    }
  }
  EXPECT_GT(whole.size(), 65536u * 4);
}

}  // namespace
}  // namespace willasm
