#include "engine/template_reader.h"

#include "engine/mark_search.h"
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

// Expects the soft line end already applied: a lone "^" arrives as one blank and so adds a break
// marker.
void appendToBlockText(std::string& blockText, std::string_view record) {
  if (record.size() < 2)
    blockText += kBreakMarker;
  else if (record != kNothingRecord)
    blockText += record;
}

bool TemplateReader::readInto(LengthField& field, std::string& text) {
  ++records_;
  field.size = file_.read(field.bytes, sizeof field.bytes);
  // A cut length field leaves field.size below 3, which tells readRecord that no length is known.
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
    if (!mayRunPastEnd) raisePastEnd();
    // Past the end the missing bytes are zero bytes; a length field read
    // there gives an empty record.
    if (field.size < sizeof field.bytes) record_.clear();
    else record_.resize(static_cast<std::size_t>(readLengthField(field.view())), '\0');
  }
  lastSoftEnd_ = !record_.empty() && record_.back() == '^';
  applySoftLineEnd(record_);
  return record_;
}

void TemplateReader::raisePastEnd() const {
  raiseError(kErrPastEnd, name_,
             "input past end of file in record " + std::to_string(records_) + " (no end record)");
}

std::string_view TemplateReader::readRecordOnto(std::string& text) {
  const std::size_t at = text.size();
  LengthField& field = lastField_;
  ++records_;
  // A record that the file has read ahead whole is taken from there at once.
  const std::string_view ahead = file_.readAhead();
  const std::size_t aheadLength =
      ahead.size() >= sizeof field.bytes
          ? static_cast<std::size_t>(readLengthField(ahead.substr(0, sizeof field.bytes)))
          : 0;
  std::size_t length = 0, got = 0;
  if (ahead.size() >= sizeof field.bytes && ahead.size() - sizeof field.bytes >= aheadLength) {
    length = aheadLength;
    ahead.copy(field.bytes, sizeof field.bytes);
    field.size = sizeof field.bytes;
    text.append(ahead.data() + sizeof field.bytes, length);
    file_.skipAhead(sizeof field.bytes + length);
    got = length;
  } else {
    field.size = file_.read(field.bytes, sizeof field.bytes);
    length = field.size < sizeof field.bytes
                 ? 0
                 : static_cast<std::size_t>(readLengthField(field.view()));
    got = length == 0 ? 0 : file_.readOnto(text, length);
  }
  if (field.size < sizeof field.bytes || got < length) {
    // Cut off: as readRecord has it, which raises the end of the file.
    record_.assign(text, at, got);
    text.resize(at);
    lastComplete_ = false;
    lastSize_ = got;
    lastSoftEnd_ = false;
    raisePastEnd();
  }
  lastComplete_ = true;
  lastSize_ = length;
  std::string_view record(text.data() + at, length);
  if (isControlRecord(record)) {
    // Kept where readRecord keeps a record, and off the text again.
    record_.assign(record);
    text.resize(at);
    lastSoftEnd_ = record_.back() == '^';
    applySoftLineEnd(record_);
    return record_;
  }
  lastSoftEnd_ = length > 0 && text.back() == '^';
  if (lastSoftEnd_) text.back() = ' ';
  return std::string_view(text.data() + at, length);
}

// What a record adds to the block text holds a reference exactly when the
// record does: its text as it is, or a break marker or nothing for a record
// too short to hold one.
std::vector<std::pair<std::uint32_t, std::uint32_t>> referenceRecordsOf(const BlockState& b) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
  const std::size_t count = b.recordStarts.size();
  const std::string_view text = b.blockText;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = b.recordStarts[i];
    const std::size_t to = i + 1 < count ? b.recordStarts[i + 1] : text.size();
    const long number = b.controlRecord - static_cast<long>(count - i);
    if (findMark(text.substr(from, to - from), kReferenceMark) != std::string_view::npos)
      found.emplace_back(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(number));
  }
  return found;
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
  b.recordStarts.clear();
  b.repeatCount = 1;
  b.entryListIndex = -1;
  std::string_view record;
  for (;;) {
    if (hooks && hooks->checkInterrupt() == Answer::Return) return Answer::Return;
    // Without a watcher a record is read straight onto the block text, and
    // taken off again when it turns out to be the control record.
    record = watcher ? readRecord() : readRecordOnto(b.blockText);
    if (isControlRecord(record)) break;
    const std::size_t at = watcher ? b.blockText.size() : b.blockText.size() - record.size();
    if (watcher) watcher->textRecord(records_, lastRecord(), at);
    b.recordStarts.push_back(static_cast<std::uint32_t>(at));
    if (watcher) {
      appendToBlockText(b.blockText, record);
    } else if (record.size() < 2 || record == kNothingRecord) {
      // What such a record adds is not its text: the break marker, or
      // nothing.
      const bool breaks = record.size() < 2;
      b.blockText.resize(at);
      if (breaks) b.blockText += kBreakMarker;
    }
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
