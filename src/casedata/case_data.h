// The case: the answer table, the two entry lists and the run settings,
// filled once per run from WillData.ZEP and DOCPAR.ZEP.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "casedata/answer_slots.h"
#include "platform/int16.h"

namespace willasm {

enum class OutputTarget : int16 { Screen = 0, Printer = 1, TextFile = 2 };

constexpr int kAnswerCount = 81;       // positions 0..80
constexpr int kAnswerLineCount = slot::kLastAnswerLine;  // answers 1..53 come from the file
constexpr int kDocParamCount = 5;
constexpr int kEntryCapacity = 32;     // entries 1..32 per list
constexpr int kEntryFields = 8;

constexpr std::string_view kYes = "Y";
constexpr std::string_view kNo = "N";
constexpr std::string_view kBlankMarker = "*BLANK*";
constexpr std::string_view kInitialsLine =
    "  Initials: ______ ______ ______ ______  Date: ______";

using Entry = std::array<std::string, kEntryFields>;

struct CaseData {
  std::array<std::string, kAnswerCount> answers;
  // entryLists[list][entry], entries 1..32; entry 0 is never used.
  std::array<std::array<Entry, kEntryCapacity + 1>, 2> entryLists;
  std::array<int16, 2> entryCounts{0, 0};
  // The line of WillData.ZEP each answer was read from (0: none, a derived
  // answer); an entry slot holds the line of the field last loaded into it.
  std::array<long, kAnswerCount> answerLines{};
  std::array<std::array<std::array<long, kEntryFields>, kEntryCapacity + 1>, 2> entryLines{};
  std::array<int16, kDocParamCount + 1> docParams{};

  // Run settings. outputTarget keeps the raw number: values outside 0..2
  // are refused by the run, not here.
  int16 outputTarget = 0;
  int16 documentChoice = 0;
  int16 affForm = 0;
  int16 colourScreen = 0;

  // Layout settings derived from docParams; the margins and the text width
  // as the destination places them.
  int16 linesPerPage = 0;
  int16 leftMargin = 0;
  int16 rightMargin = 0;
  int16 textWidth = 5;
  int16 printerPort = 0;
  int16 singleSheet = 0;

  bool targetIs(OutputTarget t) const { return outputTarget == static_cast<int16>(t); }

  // The answer a two-character template number names, or the empty text
  // for numbers outside 0..80.
  const std::string& answer(int n) const;
};

// True for the empty text and for the exact blank marker "*BLANK*".
bool isBlankAnswer(std::string_view text);

// Copies fields 0..7 of entry `entry` of list `list` into the list's entry
// slot (slot::entrySlot).
void loadEntry(CaseData& c, int list, int entry);

// Told of every item the two readers below read, for tools that check case
// files; the run passes none.
enum class CaseItemKind { Line, Number, Text };
class CaseItemObserver {
 public:
  virtual ~CaseItemObserver() = default;
  // The next item: what it is ("answer 12", "lines per page"), its kind,
  // the answer it fills (an entry field: the answer it is loaded into; -1
  // for none), the line it begins on.
  virtual void item(const std::string& field, CaseItemKind kind, int answer, long line) = 0;
  // That item as it stands in the file (a number: its characters up to its
  // separator), once read.
  virtual void itemText(std::string_view text) = 0;
};

// Reads WillData.ZEP contents into c. Raises 62 when an item is missing,
// 6 for a number outside -32768..32767 and 9 for a list count above 32.
void readCaseDataFile(std::string_view bytes, CaseData& c);
void readCaseDataFile(std::string_view bytes, CaseData& c, CaseItemObserver* observer);
// Reads DOCPAR.ZEP contents: docParams, and from them linesPerPage,
// printerPort and singleSheet. The margins are the destination's to place
// (setMargins).
void readDocParamFile(std::string_view bytes, CaseData& c);
void readDocParamFile(std::string_view bytes, CaseData& c, CaseItemObserver* observer);
// Sets the margins and the text width between them (5 at least); 6 when
// the width is outside -32768..32767.
void setMargins(CaseData& c, int16 left, int16 right);

}  // namespace willasm
