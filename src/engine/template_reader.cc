#include "engine/template_reader.h"

#include "engine/numbers.h"
#include "engine/substitution.h"

#include "platform/error.h"

namespace willasm {

bool isControlRecord(std::string_view record) {
  return record.size() >= 2 && record[0] == '#' && record[1] == '#';
}

BlockKind blockKindOf(std::string_view controlRecord) {
  switch (controlRecord.size() > 2 ? controlRecord[2] : '\0') {
    case '!': return BlockKind::End;
    case '%': return BlockKind::RepeatList0;
    case '^': return BlockKind::RepeatList1;
    case '#': return BlockKind::Numbered;
    default: return BlockKind::Plain;
  }
}

std::string blockConditionOf(std::string_view controlRecord) {
  return controlRecord.size() > kBlockConditionStart
             ? std::string(controlRecord.substr(kBlockConditionStart, kInlineCodeLength))
             : std::string();
}

void applySoftLineEnd(std::string& record) {
  if (!record.empty() && record.back() == '^') record.back() = ' ';
}

void appendToBlockText(std::string& blockText, std::string_view record) {
  if (record.size() < 2)
    blockText += kBreakMarker;
  else if (record != kNothingRecord)
    blockText += record;
}

bool TemplateReader::readInto(LengthField& field, std::string& text) {
  ++records_;
  field.size = file_.read(field.bytes, sizeof field.bytes);
  if (field.size < sizeof field.bytes) {
    text.clear();
    return false;
  }
  text.resize(static_cast<std::size_t>(readLengthField(field.view())));
  std::size_t got = text.empty() ? 0 : file_.read(text.data(), text.size());
  if (got < text.size()) {
    text.resize(got);
    return false;
  }
  return true;
}

RawRecord TemplateReader::readRawRecord() {
  RawRecord r;
  LengthField field;
  r.complete = readInto(field, r.text);
  r.lengthField.assign(field.view());
  return r;
}

const std::string& TemplateReader::readRecord(bool mayRunPastEnd) {
  LengthField& field = lastField_;
  lastComplete_ = readInto(field, record_);
  lastSize_ = record_.size();
  lastSoftEnd_ = false;
  if (!lastComplete_) {
    if (!mayRunPastEnd)
      raiseError(kErrPastEnd, name_,
                 "input past end of file in record " + std::to_string(records_) +
                     " (no end record)");
    // Past the end the missing bytes are zero bytes; a length field read
    // there gives an empty record.
    if (field.size < sizeof field.bytes) record_.clear();
    else record_.resize(static_cast<std::size_t>(readLengthField(field.view())), '\0');
  }
  lastSoftEnd_ = !record_.empty() && record_.back() == '^';
  applySoftLineEnd(record_);
  return record_;
}

RawRecord TemplateReader::lastRecord() const {
  RawRecord r;
  r.lengthField.assign(lastField_.view());
  r.text = record_.substr(0, lastSize_);
  if (lastSoftEnd_) r.text.back() = '^';
  r.complete = lastComplete_;
  return r;
}

Answer TemplateReader::readBlock(BlockState& b, const CaseData& c, AssemblyHooks* hooks,
                                 BlockRecordWatcher* watcher) {
  b.blockText.clear();
  b.referenceRecords.clear();
  b.repeatCount = 1;
  b.entryListIndex = -1;
  std::string_view record;
  for (;;) {
    if (hooks && hooks->checkInterrupt() == Answer::Return) return Answer::Return;
    record = readRecord();
    if (isControlRecord(record)) break;
    if (watcher) watcher->textRecord(records_, lastRecord(), b.blockText.size());
    if (record.find(kReferenceMark) != std::string_view::npos)
      b.referenceRecords.emplace_back(static_cast<std::uint32_t>(b.blockText.size()),
                                      static_cast<std::uint32_t>(records_));
    appendToBlockText(b.blockText, record);
    // The text space of expansion bounds a block too, whatever the template.
    if (b.blockText.size() > kMaxPreparedText)
      raiseError(kErrTextSpace, name_, "a block of more than 1 MiB of text");
  }
  b.controlRecord = records_;
  if (watcher) watcher->controlRecord(records_, lastRecord());
  b.blockCondition = blockConditionOf(record);
  switch (blockKindOf(record)) {
    case BlockKind::End:
      b.repeatCount = -1;
      break;
    case BlockKind::RepeatList0:
      b.entryListIndex = 0;
      b.repeatCount = c.entryCounts[0];
      b.numbered = true;
      break;
    case BlockKind::RepeatList1:
      b.entryListIndex = 1;
      b.repeatCount = c.entryCounts[1];
      b.numbered = true;
      break;
    case BlockKind::Numbered:
      b.numbered = true;
      break;
    case BlockKind::Plain:
      b.numbered = false;
  }
  // The record after a control record is always dropped. After the record
  // that ends the template it may lie past the end of the file.
  readRecord(b.repeatCount < 0);
  if (watcher) watcher->skippedRecord(records_, lastRecord());
  return Answer::Continue;
}

}  // namespace willasm
