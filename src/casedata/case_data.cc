#include "casedata/case_data.h"

#include "casedata/answer_slots.h"
#include "casedata/case_file_reader.h"
#include "platform/error.h"

namespace willasm {

const std::string& CaseData::answer(int n) const {
  static const std::string kEmpty;
  if (n < 0 || n >= kAnswerCount) return kEmpty;
  return answers[n];
}

bool isBlankAnswer(std::string_view text) {
  return text.empty() || text == kBlankMarker;
}

void loadEntry(CaseData& c, int list, int entry) {
  const Entry& e = c.entryLists[list][entry];
  for (int f = 0; f < kEntryFields; ++f) c.answers[slot::entrySlot(list, f)] = e[f];
}

void readCaseDataFile(std::string_view bytes, CaseData& c) {
  CaseFileReader r(bytes, "WillData.ZEP");
  for (int pos = 1; pos <= kAnswerLineCount; ++pos) c.answers[pos] = r.readLineItem();
  for (int i = 0; i < 5; ++i) r.readNumberItem();
  c.entryCounts[0] = r.readNumberItem();
  c.entryCounts[1] = r.readNumberItem();
  for (int list = 0; list < 2; ++list) {
    // A list holds 32 entries; a larger count would drop entries of the
    // user's case, so the file is refused instead.
    if (c.entryCounts[list] > kEntryCapacity)
      raiseError(kErrSubscript, "WillData.ZEP",
                 "entry list " + std::to_string(list) + " holds " +
                     std::to_string(c.entryCounts[list]) +
                     " entries; at most 32 are allowed");
  }
  for (int list = 0; list < 2; ++list)
    for (int e = 1; e <= c.entryCounts[list]; ++e)
      for (int f = 0; f < kEntryFields; ++f)
        c.entryLists[list][e][f] = r.readLineItem();
  c.affForm = r.readNumberItem();
  for (int i = 0; i < 5; ++i) r.readNumberItem();
  r.readTextItem();
  c.outputTarget = r.readNumberItem();
  c.documentChoice = r.readNumberItem();
  r.readNumberItem();
  c.colourScreen = r.readNumberItem();
}

void readDocParamFile(std::string_view bytes, CaseData& c) {
  CaseFileReader r(bytes, "DOCPAR.ZEP");
  for (int pos = 1; pos <= kDocParamCount; ++pos) c.docParams[pos] = r.readNumberItem();
  c.linesPerPage = c.docParams[1];
  c.printerPort = c.docParams[4];
  c.singleSheet = c.docParams[5];
}

void setMargins(CaseData& c, int16 left, int16 right) {
  c.leftMargin = left;
  c.rightMargin = right;
  c.textWidth = checked16(static_cast<long long>(right) - left);
  if (c.textWidth < 5) c.textWidth = 5;
}

}  // namespace willasm
