/*
 * Turns the bytes of the two case files into a CaseData. Both readers work through Items, which
 * takes one item after another from a forward-only position and tells an optional observer of
 * each, so the order of the calls is the file format, and values that are not kept are still read
 * to reach the next one. Entries wait in entryLists until loadEntry copies one into the answer
 * table.
 */
#include "casedata/case_data.h"

#include "casedata/answer_slots.h"
#include "casedata/case_file_reader.h"
#include "platform/error.h"

namespace willasm {

// The reference points into the table, so a later loadEntry can change the text behind it; outside
// 0 to 80 it is one static empty text.
const std::string& CaseData::answer(int n) const {
  static const std::string kEmpty;
  if (n < 0 || n >= kAnswerCount) return kEmpty;
  return answers[n];
}

// The match is exact: a text of spaces counts as filled.
bool isBlankAnswer(std::string_view text) {
  return text.empty() || text == kBlankMarker;
}

// List 0 lands on answers 14 to 21 and list 1 on 32 to 39, replacing what was there. The caller
// must pass list 0 or 1 and an entry from 1 to 32.
void loadEntry(CaseData& c, int list, int entry) {
  const Entry& e = c.entryLists[list][entry];
  for (int f = 0; f < kEntryFields; ++f) {
    c.answers[slot::entrySlot(list, f)] = e[f];
    c.answerLines[slot::entrySlot(list, f)] = c.entryLines[list][entry][f];
  }
}

namespace {

// The reader, and the observer told of each item; field names are made
// only when one is there.
class Items {
 public:
  Items(std::string_view bytes, std::string name, CaseItemObserver* observer)
      : r_(bytes, std::move(name)), observer_(observer) {}

  template <class Name>
  std::string line(Name name, int answer, long& at) {
    note(name, CaseItemKind::Line, answer);
    // Taken before the read, which consumes the line end and so moves the line number on.
    at = r_.line();
    std::string v = r_.readLineItem();
    read();
    return v;
  }
  template <class Name>
  int16 number(Name name) {
    note(name, CaseItemKind::Number, -1);
    long line = r_.line();
    int16 v;
    try {
      v = r_.readNumberItem();
    } catch (const RunError& e) {
      if (e.number() != kErrOverflow) throw;
      // Named where it stands: the file, its line and what the number is.
      raiseError(kErrOverflow, e.subject() + ", line " + std::to_string(line) + ", " + name(),
                 e.cause());
    }
    read();
    return v;
  }
  template <class Name>
  std::string text(Name name) {
    note(name, CaseItemKind::Text, -1);
    std::string v = r_.readTextItem();
    read();
    return v;
  }

 private:
  template <class Name>
  void note(Name name, CaseItemKind kind, int answer) {
    // Comes before the read, so when that throws, the observer knows which item failed but gets no
    // itemText for it.
    if (observer_) observer_->item(name(), kind, answer, r_.line());
  }
  void read() {
    if (observer_) observer_->itemText(r_.lastItem());
  }

  CaseFileReader r_;
  CaseItemObserver* observer_;
};

auto named(const char* name) {
  return [name] { return std::string(name); };
}

}  // namespace

void readCaseDataFile(std::string_view bytes, CaseData& c) { readCaseDataFile(bytes, c, nullptr); }
void readDocParamFile(std::string_view bytes, CaseData& c) { readDocParamFile(bytes, c, nullptr); }

void readCaseDataFile(std::string_view bytes, CaseData& c, CaseItemObserver* observer) {
  Items r(bytes, "WillData.ZEP", observer);
  for (int pos = 1; pos <= kAnswerLineCount; ++pos)
    c.answers[pos] = r.line([pos] { return "answer " + std::to_string(pos); }, pos, c.answerLines[pos]);
  for (int i = 0; i < 5; ++i) r.number(named("unused number"));
  c.entryCounts[0] = r.number(named("entry count of list 0"));
  c.entryCounts[1] = r.number(named("entry count of list 1"));
  for (int list = 0; list < 2; ++list) {
    // A list holds 32 entries; a larger count would drop entries of the
    // user's case, so the file is refused instead.
    if (c.entryCounts[list] > kEntryCapacity)
      raiseError(kErrSubscript, "WillData.ZEP",
                 "entry list " + std::to_string(list) + " holds " +
                     std::to_string(c.entryCounts[list]) +
                     " entries; at most 32 are allowed");
  }
  // All of list 0 comes before list 1. A count of 0 or below reads no lines; counts of 2 and 1
  // read 24.
  for (int list = 0; list < 2; ++list)
    for (int e = 1; e <= c.entryCounts[list]; ++e)
      for (int f = 0; f < kEntryFields; ++f)
        c.entryLists[list][e][f] = r.line(
            [=] {
              return "field " + std::to_string(f) + " of entry " + std::to_string(e) +
                     " of list " + std::to_string(list);
            },
            slot::entrySlot(list, f), c.entryLines[list][e][f]);
  c.affForm = r.number(named("affidavit form"));
  for (int i = 0; i < 5; ++i) r.number(named("unused number"));
  r.text(named("case name"));
  c.outputTarget = r.number(named("output target"));
  c.documentChoice = r.number(named("document choice"));
  r.number(named("unused number"));
  c.colourScreen = r.number(named("colour flag"));
}

void readDocParamFile(std::string_view bytes, CaseData& c, CaseItemObserver* observer) {
  Items r(bytes, "DOCPAR.ZEP", observer);
  static const char* const kNames[kDocParamCount + 1] = {
      "", "lines per page", "left margin", "right margin", "printer port", "single-sheet flag"};
  for (int pos = 1; pos <= kDocParamCount; ++pos) c.docParams[pos] = r.number(named(kNames[pos]));
  c.linesPerPage = c.docParams[1];
  c.printerPort = c.docParams[4];
  c.singleSheet = c.docParams[5];
}

void setMargins(CaseData& c, int16 left, int16 right) {
  c.leftMargin = left;
  c.rightMargin = right;
  // Subtracted in a wider type, so 32767 less -1 reaches the range check as 32768. Margins 70 and
  // 72 give 2, which becomes 5 while the margins stay as given.
  c.textWidth = checked16(static_cast<long long>(right) - left,
                           "DOCPAR.ZEP: the text width, right margin less left margin");
  if (c.textWidth < 5) c.textWidth = 5;
}

}  // namespace willasm
