#include "engine/template_reader.h"

#include "engine/numbers.h"
#include <algorithm>

#include "platform/error.h"

namespace willasm {

std::string TemplateReader::readRecord(bool mayRunPastEnd) {
  ++records_;
  char field[3];
  std::size_t got = file_.read(field, 3);
  std::string text;
  if (got == 3) {
    int n = readLengthField(std::string_view(field, 3));
    text.resize(static_cast<std::size_t>(n));
    got = n ? file_.read(text.data(), text.size()) : 0;
    if (got == text.size()) {
      if (!text.empty() && text.back() == '^') text.back() = ' ';
      return text;
    }
  }
  if (!mayRunPastEnd)
    raiseError(kErrPastEnd, name_,
               "input past end of file in record " + std::to_string(records_) +
                   " (no end record)");
  // Past the end the missing bytes are zero bytes; a length field read there
  // gives an empty record.
  if (got < text.size()) std::fill(text.begin() + static_cast<long>(got), text.end(), '\0');
  else text.clear();
  if (!text.empty() && text.back() == '^') text.back() = ' ';
  return text;
}

void TemplateReader::readBlock(BlockState& b, const CaseData& c, AssemblyHooks* hooks) {
  b.blockText.clear();
  b.repeatCount = 1;
  b.entryListIndex = -1;
  std::string record;
  for (;;) {
    if (hooks) hooks->checkInterrupt();
    record = readRecord();
    if (record.size() >= 2 && record[0] == '#' && record[1] == '#') break;
    if (record.size() < 2)
      b.blockText += kBreakMarker;
    else if (record != "@@")
      b.blockText += record;
  }
  b.blockCondition = record.size() > 3 ? record.substr(3, 6) : std::string();
  char kind = record.size() > 2 ? record[2] : '\0';
  switch (kind) {
    case '!':
      b.repeatCount = -1;
      break;
    case '%':
      b.entryListIndex = 0;
      b.repeatCount = c.entryCounts[0];
      b.numbered = true;
      break;
    case '^':
      b.entryListIndex = 1;
      b.repeatCount = c.entryCounts[1];
      b.numbered = true;
      break;
    case '#':
      b.numbered = true;
      break;
    default:
      b.numbered = false;
  }
  // The record after a control record is always dropped. After the record
  // that ends the template it may lie past the end of the file.
  readRecord(b.repeatCount < 0);
}

}  // namespace willasm
