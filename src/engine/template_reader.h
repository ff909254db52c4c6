// Template files: length-prefixed records (a 3-byte decimal length, then
// that many bytes) gathered into blocks that end at a control record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "casedata/case_data.h"
#include "engine/inline_codes.h"
#include "engine/page_sink.h"
#include "platform/files/files.h"
#include "platform/int16.h"

namespace willasm {

// The break marker an empty or one-character record puts into block text:
// the forced line end with a blank on either side.
inline constexpr std::array<char, kForcedBreak.size() + 2> kBreakMarkerBytes = [] {
  std::array<char, kForcedBreak.size() + 2> bytes{};
  bytes.front() = ' ';
  for (std::size_t i = 0; i < kForcedBreak.size(); ++i) bytes[i + 1] = kForcedBreak[i];
  bytes.back() = ' ';
  return bytes;
}();
constexpr std::string_view kBreakMarker(kBreakMarkerBytes.data(), kBreakMarkerBytes.size());

struct BlockState {
  std::string blockText;
  int16 repeatCount = 0;      // -1 end record; negative ends the template
  int16 entryListIndex = -1;  // -1 none, 0 or 1 for repeated blocks
  std::string blockCondition; // columns 4..9 of the control record
  bool numbered = false;
  int16 entryNumber = 0;
  long controlRecord = 0;     // the record number of its control record
  // Where each record before the control record begins in blockText, in
  // order.
  std::vector<std::uint32_t> recordStarts;
};

// The records of b before its control record that hold an answer reference
// of their own: where each begins in b's blockText, and its number, in
// order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> referenceRecordsOf(const BlockState& b);

// A record as it stands in the file: the bytes of its length field and of
// its text, the soft line end not applied. When the physical end of the
// file cuts the record off, complete is false and the two hold the bytes
// that were there (lengthField is empty when the file ended before it).
struct RawRecord {
  std::string lengthField;
  std::string text;
  bool complete = true;
};

// The kind column 3 of a control record gives, tested in this order.
enum class BlockKind { End, RepeatList0, RepeatList1, Numbered, Plain };

// A control record: a record whose text (soft line end applied) begins
// with "##".
bool isControlRecord(std::string_view record);
BlockKind blockKindOf(std::string_view controlRecord);
// Where a control record's block condition stands: columns 4 to 9, as
// offsets into its text; what follows it is ignored.
constexpr std::size_t kBlockConditionStart = 3;
constexpr std::size_t kBlockConditionEnd = kBlockConditionStart + kInlineCodeLength;
// Columns 4 to 9 of a control record; shorter or empty when it is.
std::string blockConditionOf(std::string_view controlRecord);
// "^" as the last character becomes a blank.
void applySoftLineEnd(std::string& record);
// The record that adds nothing to its block's text.
constexpr std::string_view kNothingRecord = "@@";

// Adds what a record before the control record contributes to the block
// text: the break marker (shorter than 2), nothing ("@@") or its text.
void appendToBlockText(std::string& blockText, std::string_view record);

// Told of each record readBlock reads, as it stands in the file, for tools
// that show where each part of a block's text came from; the run passes
// none.
class BlockRecordWatcher {
 public:
  virtual ~BlockRecordWatcher() = default;
  // A record before the control record; at: where what it adds begins in
  // the block text.
  virtual void textRecord(long number, const RawRecord& r, std::size_t at) = 0;
  virtual void controlRecord(long number, const RawRecord& r) = 0;
  // The record after the control record, which is dropped.
  virtual void skippedRecord(long number, const RawRecord& r) = 0;
};

class TemplateReader {
 public:
  TemplateReader(platform::ReadableFile& file, std::string name)
      : file_(file), name_(std::move(name)) {}

  // The text of the next record, with the soft line end ("^" as last
  // character becomes a blank) applied; it stays valid until the next
  // record is read (one buffer serves every record). A record cut off by the
  // physical end of the file is error 62, unless mayRunPastEnd, when the
  // missing bytes read as zero bytes.
  const std::string& readRecord(bool mayRunPastEnd = false);

  // The next record exactly as it stands; never raises for the end of the
  // file. Counts as a record read, like readRecord.
  RawRecord readRawRecord();

  // Reads the next block into b (its records, control record and the
  // skipped record after it). watcher, when given, is told of every record
  // as it stands.
  void readBlock(BlockState& b, const CaseData& c, BlockRecordWatcher* watcher = nullptr) {
    (void)readBlock(b, c, nullptr, watcher);
  }
  // The same with the interrupt polled before every record; Return as soon
  // as a poll does (the block is then not whole).
  Answer readBlock(BlockState& b, const CaseData& c, AssemblyHooks& hooks) {
    return readBlock(b, c, &hooks, nullptr);
  }

  // The record readRecord read last, as it stands in the file (a record cut
  // off: as far as it was there).
  RawRecord lastRecord() const;

  long recordNumber() const { return records_; }

 private:
  // The bytes of a length field as read.
  struct LengthField {
    char bytes[3];
    std::size_t size = 0;
    std::string_view view() const { return std::string_view(bytes, size); }
  };
  // Reads the next record's length field and text into the two; false when
  // the end of the file cuts it off.
  bool readInto(LengthField& field, std::string& text);
  // readRecord onto the end of text: the record's bytes appended (soft line
  // end applied) and returned as they stand there, or, for a control
  // record, kept as readRecord keeps it and not appended. lastRecord then
  // holds only a control record's or a cut off one's bytes.
  std::string_view readRecordOnto(std::string& text);
  // Error 62 for the record just read, cut off by the end of the file.
  [[noreturn]] void raisePastEnd() const;
  Answer readBlock(BlockState& b, const CaseData& c, AssemblyHooks* hooks,
                   BlockRecordWatcher* watcher);

  platform::ReadableFile& file_;
  std::string name_;
  long records_ = 0;
  std::string record_;
  // What lastRecord needs of the last record readRecord read.
  LengthField lastField_;
  std::size_t lastSize_ = 0;  // its bytes that were there
  bool lastComplete_ = true;
  bool lastSoftEnd_ = false;
};

}  // namespace willasm
