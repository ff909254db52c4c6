#include "casedata/derived.h"

namespace willasm {

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return out;
}

namespace {

std::string yesNo(bool b) { return std::string(b ? kYes : kNo); }

// Case code from the choice (answer 11), its sub-answer and answer 25.
std::string caseCode(const CaseData& c) {
  const std::string& choice = c.answers[11];
  bool filled = !isBlankAnswer(c.answers[25]);
  if (choice == "1") {
    if (c.answers[23] == "1") return filled ? "1" : "2";
    return filled ? "3" : "4";
  }
  if (choice == "2") {
    if (c.answers[24] == "1") return filled ? "5" : "6";
    return filled ? "7" : "8";
  }
  if (choice == "3") return "X";
  return "8";
}

}  // namespace

void deriveCaseValues(CaseData& c) {
  auto& a = c.answers;
  a[74] = yesNo(c.targetIs(OutputTarget::TextFile));
  std::string prefix = upperAscii(std::string_view(a[3]).substr(0, 5));
  a[66] = prefix == "CALIF" ? "C" : prefix == "TEXAS" ? "T" : "O";
  a[71] = yesNo(!(prefix == "CALIF" || prefix == "TEXAS"));
  a[72] = yesNo(prefix == "NEW H");
  a[60] = yesNo(a[7] == kYes || a[10] == kYes);
  a[61] = yesNo(a[7] == kYes && a[10] == kYes);
  bool plural = a[61] == kYes ||
                upperAscii(a[8]).find(" AND ") != std::string::npos ||
                upperAscii(a[12]).find(" AND ") != std::string::npos;
  a[67] = plural ? "each of the following persons" : "the following person";
  a[68] = plural ? "these persons" : "this person";
  a[69] = plural ? "These bequests are" : "This bequest is";
  a[63] = caseCode(c);
  a[70] = yesNo((a[31] == kYes || a[52] == kYes) && c.entryCounts[1] > 0);
}

void deriveEntryCodes(CaseData& c, int list) {
  auto& a = c.answers;
  if (list == 0) {
    const std::string& kind = a[19];
    bool filled = !isBlankAnswer(a[18]);
    if (kind == "1" || kind == "2") {
      const std::string& tested = kind == "1" ? a[16] : a[17];
      int base = kind == "1" ? 1 : 5;  // codes 1..4 or 5..8
      if (tested == "1")
        a[62] = std::to_string(base + (filled ? 0 : 1));
      else if (tested == "2")
        a[62] = std::to_string(base + (filled ? 2 : 3));
    } else if (kind == "3") {
      a[62] = "X";
    } else if (kind == "4") {
      a[62] = "9";
    }
    return;
  }
  const std::string& kind = a[33];
  if (kind == "1") {
    a[73] = isBlankAnswer(a[38]) ? "" : "2";
  } else if (kind == "2") {
    a[73] = isBlankAnswer(a[35]) ? "" : "1";
    a[65] = std::string(kYes);
  }
}

}  // namespace willasm
