#include "zeptool/checker.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "casedata/answer_slots.h"
#include "casedata/case_data.h"
#include "engine/inline_codes.h"
#include "engine/numbers.h"
#include "engine/ordinals.h"
#include "engine/substitution.h"
#include "engine/words.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/files/files.h"
#include "zeptool/source_format.h"
#include "zeptool/utf8_text.h"

namespace willasm::zeptool {

namespace {

// Zero counts as existing. The messages below write the range out as 0 to 80, so they depend on
// kAnswerCount as well.
bool answerExists(int n) { return n >= 0 && n < kAnswerCount; }

// Plain range tests, because the characters are PC bytes: std::isdigit and std::isalpha are
// undefined for the negative values a signed char gives from 0x80 up.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isTwoDigits(std::string_view s) { return s.size() == 2 && isDigit(s[0]) && isDigit(s[1]); }

// s.substr(from, n), empty where s ends before from.
std::string_view part(std::string_view s, std::size_t from, std::size_t n = std::string_view::npos) {
  // substr throws when from is past the end, and codes cut short by the end of a block do get
  // here.
  return from < s.size() ? s.substr(from, n) : std::string_view();
}

// A repeated block counts as one numbered block in checkArticleCount, since the template alone
// does not tell how many entries its list will have.
bool isKindNumbered(BlockKind k) {
  return k == BlockKind::Numbered || k == BlockKind::RepeatList0 || k == BlockKind::RepeatList1;
}

bool isBlankText(std::string_view text) {
  for (std::size_t p = 0; p < text.size();) {
    // A break marker is skipped whole, so text made of nothing but blanks and markers is blank,
    // and so is empty text.
    if (text.compare(p, kBreakMarker.size(), kBreakMarker) == 0) p += kBreakMarker.size();
    else if (text[p] == ' ') ++p;
    else return false;
  }
  return true;
}

// "answer 7 against "y"": a lower-case yes or no, which no yes/no answer is.
std::optional<std::string> lowerCaseYesNo(std::string_view value, const std::string& written,
                                          const std::string& meant) {
  // Other lower-case values pass, because an answer that is not a yes or no may well hold them.
  if (value != "y" && value != "n") return std::nullopt;
  return quoted(written) + " compares the answer with a lower-case " + quoted(value) +
         ": answers are compared letter for letter, and the yes/no answers are \"Y\" and "
         "\"N\"; write " + meant;
}

// Collects the findings of one template, each with its record and block.
class Findings {
 public:
  void add(long record, int block, std::string message) {
    addInRecord(record, block, 0, Finding::kWholeRecord, std::move(message));
  }
  // A finding about bytes of a record's text, with the fix that replaces them.
  void addInRecord(long record, int block, std::size_t at, std::size_t length, std::string message,
                   std::optional<std::string> fix = std::nullopt) {
    Finding f;
    f.record = record;
    f.block = block;
    f.message = std::move(message);
    f.at = at;
    f.length = length;
    f.fix = std::move(fix);
    list_.push_back(std::move(f));
  }
  // The same for length bytes of a block's text from at. Bytes that run on
  // into the next record are cut at the record's end, and then no fix is
  // offered: it would have to mend two records.
  void addInText(const ScannedBlock& b, std::size_t at, std::size_t length, std::string message,
                 std::optional<std::string> fix = std::nullopt) {
    std::size_t last = at + (length > 0 ? length - 1 : 0);
    if (length > 0 && b.recordAt(last) != b.recordAt(at)) {
      length = Finding::kWholeRecord;
      fix.reset();
    }
    addInRecord(b.recordAt(at), b.number, b.offsetInRecord(at), length, std::move(message),
                std::move(fix));
  }
  // The fix of the finding added last is a record to put in front of its
  // record, not a replacement of its bytes.
  void markFixAsRecordBefore() { list_.back().fixIsRecordBefore = true; }
  std::vector<Finding> take() { return std::move(list_); }

 private:
  std::vector<Finding> list_;
};

// --- in-line codes ----------------------------------------------------------

// A code that is neither END-IF nor begins with "IF" in any letter case,
// and was probably meant as END-IF.
bool looksLikeEndIf(std::string_view code) {
  // Three signs, tried on the upper-cased code: a leading E ("ENDIF "), END anywhere ("/END-I"),
  // or IF after the first two characters ("XXIF=Y"). END-IF itself would pass too, so callers deal
  // with endIf() before they ask.
  std::string letters = upperAscii(code);
  if (letters.empty() || isConditionCode(letters)) return false;
  return letters[0] == 'E' || letters.find("END") != std::string::npos ||
         letters.find(kConditionPrefix, kConditionPrefix.size()) != std::string::npos;
}

// Answers no case file line and no derived value fills.
bool alwaysEmpty(int n) { return !slot::isFilled(n); }

// A condition code in words: "if answer 12 is "Y"".
std::string describeCondition(std::string_view code) {
  // The number is what the engine reads from the two positions, digits or not, so it can lie
  // outside the answers and is checked before it is put into words.
  int n = conditionAnswer(code);
  std::string answer = "answer " + std::to_string(n);
  if (!answerExists(n)) answer += " (none: reads as empty)";
  std::string_view value = conditionValue(code);
  if (value.empty()) return "if " + answer + " is empty";
  if (value == kGivenValue) return "if " + answer + " is given";
  return "if " + answer + " is " + quoted(value);
}

// A condition in words, with what it always does when its answer is
// always empty.
std::string testInWords(std::string_view code) {
  std::string words = describeCondition(code);
  int n = conditionAnswer(code);
  if (!alwaysEmpty(n)) return words;
  // An answer that is always empty meets just the test for empty; a test for "given" or for a
  // letter fails on it.
  bool holds = conditionValue(code).empty();
  return words + ", which " + (holds ? "always holds" : "never holds") + ": answer " +
         std::to_string(n) + " is always empty";
}

// What is wrong with an in-line code: the message, how many bytes from
// its "%%" it is about, and the sure fix for them.
struct CodeSlip {
  CodeSlip(std::string m, std::size_t n, std::optional<std::string> f = std::nullopt)
      : message(std::move(m)), length(n), fix(std::move(f)) {}
  std::string message;
  std::size_t length;
  std::optional<std::string> fix;
};

// A code that is no test by the engine's reading: a test in lower case, a
// mistyped END-IF, six characters that are neither.
std::optional<CodeSlip> notATestProblem(std::string_view code, std::string_view cut,
                                        const std::string& written, std::size_t blank) {
  if (beginsLikeConditionCode(cut)) {
    std::string meant = "%%IF" + std::string(cut.substr(2));
    return CodeSlip{quoted(written) + " is read as a test whatever its first two letters are (" +
                        testInWords(code) + "), but a test is written in capitals: " + meant,
                    written.size(), meant};
  }
  if (looksLikeEndIf(cut)) {
    std::size_t n = 0;
    while (n < cut.size() && (isLetter(cut[n]) || cut[n] == '-' || cut[n] == '_')) ++n;
    std::string shown = std::string(kInlineCodeMark) + std::string(cut.substr(0, n));
    return CodeSlip{quoted(shown) + " is not %%END-IF: every other code is read as a test, here " +
                        testInWords(code) +
                        "; when it fails, the words after it are dropped up to the next "
                        "%%END-IF or the end of the block; write %%END-IF",
                    shown.size(), std::string(kInlineCodeMark) + std::string(kEndIfCode)};
  }
  if (blank == std::string_view::npos && code.size() == kInlineCodeLength)
    return CodeSlip{quoted(written) + " is neither %%END-IF nor a test: it is read as a test, " +
                        testInWords(code) + "; write a test as %%IFnn=v or end one with %%END-IF",
                    written.size()};
  return std::nullopt;
}

// A test with one digit where the answer number's two stand.
std::optional<CodeSlip> oneDigitProblem(std::string_view code, std::size_t blank) {
  std::string_view digits = part(code, 2, 2);
  int n = conditionAnswer(code);
  if (isConditionCode(code) && code.size() >= 5 && isDigit(digits[0]) &&
      !isDigit(digits[1]) && (blank == std::string_view::npos || blank >= 4)) {
    std::string shown = std::string(kInlineCodeMark) + std::string(code.substr(0, 5));
    std::string said = quoted(shown) + " tests answer " + std::to_string(n) +
                       " against the character after it";
    // One digit, a mark and a value ("IF7=Y") mean answer 7; a letter after
    // the digit ("IF1E=Y": a mistyped 13?) or a blank says nothing as plain.
    char mark = digits[1], value = code[4];
    if (isLetter(mark) || mark == ' ' || mark == kGivenValue[0] || value == ' ')
      return CodeSlip{said + "; write the answer number as two digits", shown.size()};
    std::string meant = "%%IF0" + std::string(code.substr(2, 3));
    return CodeSlip{said + "; write two digits: " + meant, shown.size(), meant};
  }
  return std::nullopt;
}

// What the engine does with an in-line code that is no sound test; nothing
// for a sound one and for END-IF.
std::optional<CodeSlip> inlineCodeProblem(std::string_view text, const InlineCode& c) {
  std::string_view code = c.code;
  if (c.endIf()) return std::nullopt;
  std::size_t blank = code.find(' ');
  std::string_view cut = code.substr(0, blank);
  std::string written = std::string(kInlineCodeMark) + std::string(cut);

  std::optional<CodeSlip> slip;
  if (!isConditionCode(code)) slip = notATestProblem(code, cut, written, blank);
  if (!slip) slip = oneDigitProblem(code, blank);
  if (slip) return slip;
  std::string_view digits = part(code, 2, 2);
  int n = conditionAnswer(code);
  if (blank != std::string_view::npos)
    return CodeSlip{"in-line code " + quoted(text.substr(c.at, 8)) +
                        " holds a blank: words are cut at blanks, so the code ends there and is "
                        "read as " + quoted(cut) + " (" + testInWords(cut) +
                        "); write it without blanks: %%IFnn=v with a separator such as \"=\" in "
                        "position 5, or %%END-IF",
                    std::min<std::size_t>(8, text.size() - c.at)};
  if (code.size() < kInlineCodeLength)
    return CodeSlip{"in-line code " + quoted(written) +
                        " is cut short by the end of the block text and is read as " + quoted(cut) +
                        " (" + testInWords(cut) + "); write all six characters: %%IFnn=v or %%END-IF",
                    written.size()};
  if (!isConditionCode(code)) return std::nullopt;
  if (!answerExists(n))
    return CodeSlip{"in-line condition " + quoted(written) + " tests answer " + std::to_string(n) +
                        "; " + answersRange() + ", so it reads as empty",
                    written.size()};
  if (!isTwoDigits(digits))
    return CodeSlip{quoted(written) + " names no answer in positions 3 and 4 and is read as a test "
                        "of answer " + std::to_string(n) +
                        "; write the answer number as two digits: %%IFnn" +
                        std::string(code.substr(4)),
                    written.size()};
  std::string meant = "%%IF" + std::string(digits) + std::string(1, code[4]) +
                      std::string(1, upperAscii(code[5]));
  if (std::optional<std::string> problem = lowerCaseYesNo(conditionValue(code), written, meant))
    return CodeSlip{*problem, written.size(), meant};
  return std::nullopt;
}

void checkInlineCodes(const ScannedBlock& b, Findings& out) {
  const std::string& t = b.text;
  bool conditionBefore = false;           // since the last END-IF
  std::vector<InlineCode> open;           // conditions no END-IF has ended yet
  forEachInlineCode(t, [&](const InlineCode& c) {
    if (std::optional<CodeSlip> problem = inlineCodeProblem(t, c))
      out.addInText(b, c.at, problem->length, problem->message, problem->fix);
    if (c.endIf()) {
      if (!conditionBefore)
        out.addInText(b, c.at, c.end() - c.at,
                "\"%%END-IF\" with no in-line condition before it in its block: it changes "
                "nothing; remove it, or put the condition it was to end in front of it");
      conditionBefore = false;
      open.clear();
      return;
    }
    conditionBefore = true;
    if (!looksLikeEndIf(c.code)) open.push_back(c);
  });
  for (const InlineCode& c : open) {
    // Nothing after it to drop.
    if (isBlankText(std::string_view(t).substr(c.end()))) continue;
    std::string_view code = c.code.substr(0, c.code.find(' '));
    out.addInText(b, c.at, kInlineCodeMark.size() + code.size(),
            "in-line condition " + quoted(std::string(kInlineCodeMark) + std::string(code)) +
                " has no %%END-IF after it in its block: when it fails, every word to the end "
                "of the block is dropped, forced line ends included; end what it governs with "
                "%%END-IF");
  }
}

// --- answer references ------------------------------------------------------

// A guess at the two digits meant: letters O and l read as 0 and 1.
std::string meantDigits(std::string_view d) {
  std::string guess(d);
  for (char& ch : guess) {
    if (ch == 'O' || ch == 'o') ch = '0';
    if (ch == 'l' || ch == 'I') ch = '1';
  }
  if (isTwoDigits(guess)) return guess;
  // One digit and a mark ("@#5,"); after one digit a letter ("@#1E": a
  // mistyped 13?) says nothing as plain.
  if (d.size() == 2 && isDigit(d[0]) && !isLetter(d[1]))
    return "0" + std::string(1, d[0]) + std::string(d.substr(1));
  return "nn";
}

void checkReferences(const ScannedBlock& b, Findings& out) {
  const std::string& t = b.text;
  for (std::size_t p = t.find(kReferenceMark); p != std::string::npos;
       p = t.find(kReferenceMark, p + 4)) {
    std::string_view ref = std::string_view(t).substr(p, 4);
    if (ref.size() < 4) {
      out.addInText(b, p, ref.size(),
              "answer reference " + quoted(ref) + " is cut short by the end of the block text "
              "and inserts answer " + std::to_string(referenceAnswer(ref.substr(2))) +
              "; write two digits: @#nn");
      continue;
    }
    std::string_view digits = ref.substr(2);
    int n = referenceAnswer(digits);
    if (!answerExists(n)) {
      out.addInText(b, p, ref.size(),
              "answer reference " + quoted(ref) + " names answer " + std::to_string(n) +
                  "; " + answersRange() + ", so it inserts nothing");
      continue;
    }
    // A blank before one digit reads the same as a leading zero.
    if (isTwoDigits(digits) || (digits[0] == ' ' && isDigit(digits[1]))) continue;
    std::string meant = meantDigits(digits);
    std::string after = meant.size() == 3 ? meant.substr(2) : "";
    std::string written = std::string(kReferenceMark) + meant.substr(0, 2) + after;
    std::optional<std::string> fix;
    if (meant != "nn") fix = written;
    out.addInText(b, p, ref.size(),
                  "answer reference " + quoted(ref) + " inserts answer " + std::to_string(n) +
                      (n == 0 ? " (always empty)" : "") +
                      " in place of all four characters; write two digits: " + written,
                  fix);
  }
}

// --- control records ----------------------------------------------------------


// A test a control record evidently means, written loosely from column 4
// on: "IF", blanks, an answer number of one or two digits, blanks or one
// mark as the separator, and one value character with a blank or the end
// of the record after it ("IF 13 ~", "IF7=Y", "IF13  Y"). None where the
// characters say nothing that plainly ("IF1E ~": is "1E" a mistyped 13?).
struct MeantTest {
  int answer = 0;
  char separator = ' ';
  char value = ' ';
  std::size_t span = 0;  // the characters it was written in, from column 4

  // The six characters that test it: "IF13=Y".
  std::string code() const {
    return std::string(kConditionPrefix) + (answer < 10 ? "0" : "") + std::to_string(answer) +
           separator + value;
  }
};

std::optional<MeantTest> meantTest(std::string_view written) {
  if (written.substr(0, kConditionPrefix.size()) != kConditionPrefix) return std::nullopt;
  std::size_t p = kConditionPrefix.size();
  while (p < written.size() && written[p] == ' ') ++p;
  std::size_t digits = p;
  while (p < written.size() && isDigit(written[p])) ++p;
  if (p == digits || p - digits > 2) return std::nullopt;
  MeantTest m;
  m.answer = std::stoi(std::string(written.substr(digits, p - digits)));
  if (!answerExists(m.answer)) return std::nullopt;
  if (p < written.size() && written[p] == ' ') {
    while (p < written.size() && written[p] == ' ') ++p;
  } else if (p < written.size() && !isLetter(written[p]) && written[p] != kGivenValue[0]) {
    m.separator = written[p++];
  } else {
    return std::nullopt;
  }
  if (p >= written.size() || written[p] == ' ') return std::nullopt;
  m.value = written[p++];
  if (p < written.size() && written[p] != ' ') return std::nullopt;
  m.span = p;
  // Only what the engine reads as that test.
  std::string code = m.code();
  if (conditionAnswer(code) != m.answer || conditionValue(code) != std::string_view(&m.value, 1))
    return std::nullopt;
  return m;
}

// A block condition with no value in column 9, which holds as it says.
void addTooShort(const ScannedBlock& b, const std::string& cond, const std::string& holds,
                 Findings& out) {
  // The number written may run on past column 7.
  std::string nn = cond.size() >= 5 && isDigit(cond[4]) ? "nn" : cond.substr(2, 2);
  out.addInRecord(b.controlRecordNumber, b.number, kBlockConditionStart, cond.size(),
          "block condition " + quoted(cond) + " is too short: with no value in column 9 it " +
              holds + "; write the value in column 9: IF" + nn + "=Y, or IF" + nn +
              "=~ for \"given\"");
}

// True when it found something.
bool checkBlockCondition(const ScannedBlock& b, Findings& out) {
  std::string cond = blockConditionOf(b.control);
  if (!isConditionCode(cond)) return false;
  long at = b.controlRecordNumber;
  std::string_view digits = std::string_view(cond).substr(2, 2);
  int n = conditionAnswer(cond);
  std::string value = cond.size() >= 6 ? cond.substr(5, 1) : "";
  std::string shownValue = value.empty() ? "nothing" : quoted(value);
  std::optional<MeantTest> meant = meantTest(part(b.control, kBlockConditionStart));
  if (meant && meant->code() == cond) meant.reset();
  // The finding, with the test as meant in place of what was written where
  // that is known.
  auto add = [&](const std::string& message, const std::string& fixed, const std::string& hint) {
    if (meant)
      out.addInRecord(at, b.number, kBlockConditionStart, meant->span,
                      message + fixed + meant->code(), meant->code());
    else
      out.addInRecord(at, b.number, kBlockConditionStart, cond.size(), message + hint);
    return true;
  };
  if (digits.size() == 2 && isDigit(digits[0]) && !isDigit(digits[1]) && digits[1] != ' ')
    return add("block condition " + quoted(cond) + " tests answer " + std::to_string(n) +
                   " against column 9, which holds " + shownValue,
               "; write two digits: ",
               "; write the answer number as two digits in columns 6 and 7");
  if (digits.size() == 2 && !answerExists(n)) {
    out.addInRecord(at, b.number, kBlockConditionStart, cond.size(),
                    "block condition " + quoted(cond) + " tests answer " + std::to_string(n) +
                        "; " + answersRange() + ", so it reads as empty");
    return true;
  }
  if (digits.size() == 2 && !isTwoDigits(digits) && !(digits[0] == ' ' && isDigit(digits[1]))) {
    out.addInRecord(at, b.number, kBlockConditionStart, cond.size(),
            "block condition " + quoted(cond) + " names no answer in columns 6 and 7 and tests "
            "answer " + std::to_string(n) + "; write the answer number as two digits: IFnn=v");
    return true;
  }
  if (value.empty() || value == " ") {
    std::string holds = "holds only when answer " + std::to_string(n) + " is " +
                        (value.empty() ? "empty" : "a single blank");
    if (meant)
      return add("block condition " + quoted(cond) + " " + holds + ": its answer number is " +
                     "columns 6 and 7 and its value column 9; to test " +
                     describeCondition(meant->code()),
                 ", write ", "");
    addTooShort(b, cond, holds, out);
    return true;
  }
  std::string upper = cond.substr(0, 5) + std::string(1, upperAscii(value[0]));
  if (auto problem = lowerCaseYesNo(value, cond, upper)) {
    out.addInRecord(at, b.number, kBlockConditionStart, upper.size(), "block condition " + *problem,
                    upper);
    return true;
  }
  return false;
}

// "if" and a digit close to column 4 was meant as a test. True when it
// found something.
bool checkMisplacedCondition(const ScannedBlock& b, Findings& out) {
  const std::string& c = b.control;
  if (isConditionCode(blockConditionOf(c))) return false;
  for (std::size_t i : {std::size_t{3}, std::size_t{2}, std::size_t{4}}) {
    if (i + 2 > c.size() || !beginsLikeConditionCode(std::string_view(c).substr(i))) continue;
    std::string_view after = std::string_view(c).substr(i + 2, 2);
    if (after.empty() || !(isDigit(after[0]) || (after.size() > 1 && isDigit(after[1]))))
      continue;
    std::string message = "control record " + quoted(c) + " is no test: a block condition is "
                          "\"IF\" in capitals in columns 4 and 5, so the block is always output";
    std::optional<MeantTest> meant =
        meantTest(std::string(kConditionPrefix) + c.substr(i + 2));
    if (!meant) {
      out.add(b.controlRecordNumber, b.number,
              message + "; write the test as IFnn=v in columns 4 to 9");
      return true;
    }
    // What stands before the test, then the test, in place of columns 3 on
    // up to the end of the test as written.
    std::string kind = i == 2 ? " " : c.substr(2, 1);
    std::string fixed = kind + meant->code();
    out.addInRecord(b.controlRecordNumber, b.number, 2, i - 2 + meant->span,
                    message + "; write ##" + fixed, fixed);
    return true;
  }
  return false;
}

// Words on a control record, which outputs nothing: past its block
// condition, or where a test would stand.
void checkControlRecordText(const ScannedBlock& b, Findings& out) {
  const std::string& c = b.control;
  bool test = isConditionCode(blockConditionOf(c));
  std::size_t from = test ? kBlockConditionEnd : kBlockConditionStart;
  // A plain block takes any character in column 3 for its kind: a letter
  // or digit there is where the words begin ("##Nunez clause").
  if (!test && b.kind == BlockKind::Plain && c.size() > 2 && (isLetter(c[2]) || isDigit(c[2])))
    from = 2;
  std::size_t first = c.find_first_not_of(' ', from);
  if (first == std::string::npos) return;
  std::size_t last = c.find_last_not_of(' ');
  std::string words = c.substr(first, last + 1 - first);
  out.addInRecord(b.controlRecordNumber, b.number, first, words.size(),
          quoted(words) + " on the control record is never output: a control record only ends "
          "its block, " +
              (test ? std::string("and what follows its block condition (columns 4 to 9) is "
                                  "ignored")
                    : std::string("and its columns 4 on hold no test (\"IF\" in columns 4 and "
                                  "5)")) +
              "; put words meant for the document in a record before it");
}

void checkShortListOneRecord(const ScannedBlock& b, Findings& out) {
  if (b.rawControl.size() == 3 && b.rawControl[2] == '^')
    out.addInRecord(b.controlRecordNumber, b.number, 0, Finding::kWholeRecord,
                    "control record \"##^\" is a plain block: its \"^\" is a soft line end; a "
                    "block repeated over entry list 1 needs a longer control record (a block "
                    "condition, or a blank after the \"^\": ##^\\s)",
                    "##^ ");
}

// Text records that were probably meant as control records.
void checkControlLookalikes(const ScannedBlock& b, Findings& out) {
  for (const auto& [record, s] : b.records) {
    std::size_t first = s.find_first_not_of(' ');
    bool indented = first != std::string::npos && first > 0 && s.compare(first, 2, "##") == 0;
    bool oneHash = s.size() >= 2 && s[0] == '#' && s[1] != '#' && s[1] != '@' && s[1] != 'C' &&
                   (std::string_view("%^!").find(s[1]) != std::string_view::npos ||
                    (s.size() >= 3 && std::string_view("#%^!").find(s[2]) != std::string_view::npos));
    if (!indented && !oneHash) continue;
    std::size_t rest = s.find_first_not_of("# ");
    std::string meant = "##" + (rest == std::string::npos ? std::string() : s.substr(rest));
    out.addInRecord(record, b.number, 0, Finding::kWholeRecord,
                    quoted(s) + " is text, not a control record: only a record that begins with "
                    "\"##\" in columns 1 and 2 ends a block, so these characters are output as "
                    "words; write " + meant,
                    meant);
  }
}

// A letter or digit, in ASCII or among the PC's accented letters.
bool isWordCharacter(char ch) {
  // Where char is signed, bytes from 0x80 up are negative and would fail both range tests without
  // the cast.
  unsigned char c = static_cast<unsigned char>(ch);
  return isDigit(ch) || isLetter(ch) || (c >= 0x80 && c <= 0x9A) || (c >= 0xA0 && c <= 0xA5);
}

// A record's text ends in an in-line code (text glued to it is meant).
bool endsInInlineCode(std::string_view s) {
  // True when no more than a full code follows the last mark, so a code cut short at the end of
  // the record counts too, while "%%END-IF" with more words after it does not.
  std::size_t mark = s.rfind(kInlineCodeMark);
  return mark != std::string_view::npos && s.size() - mark <= kInlineCodeMark.size() + kInlineCodeLength;
}

// A record's text begins with an answer reference ("@#" and two digits):
// the answer's words stand where the record begins.
bool beginsWithReference(std::string_view s) {
  return s.substr(0, kReferenceMark.size()) == kReferenceMark &&
         isTwoDigits(s.substr(kReferenceMark.size(), kReferenceDigits));
}

// Records are joined with nothing between them: a record that ends in a
// letter or digit runs into a next one that begins with one, or with an
// answer reference.
void checkGluedRecords(const ScannedBlock& b, Findings& out) {
  for (std::size_t i = 0; i + 1 < b.records.size(); ++i) {
    const std::string& a = b.records[i].second;
    const std::string& next = b.records[i + 1].second;
    // Records shorter than two bytes are line ends.
    if (a.size() < 2 || next.size() < 2) continue;
    if (!isWordCharacter(a.back()) ||
        !(isWordCharacter(next.front()) || beginsWithReference(next)) || endsInInlineCode(a))
      continue;
    std::size_t from = a.find_last_of(' ');
    from = from == std::string::npos ? 0 : from + 1;
    std::size_t to = next.find(' ');
    std::string glued = a.substr(from) + next.substr(0, to);
    out.addInRecord(b.records[i].first, b.number, a.size(), 0,
                    "this record and the next are joined with nothing between them, so the words "
                    "run together as " + quoted(glued) + "; end the line with ^ if a blank is meant",
                    "^");
  }
}

// Text typed in UTF-8 that will print as PC characters.
void checkUtf8Text(const ScannedBlock& b, const RecordByteByByte& byteByByte, Findings& out) {
  for (const auto& [record, s] : b.records) {
    long r = record;
    std::string what =
        byteByByte ? utf8TextWarning(s, [&](std::size_t at) { return byteByByte(r, at); })
                   : utf8TextWarning(s);
    if (!what.empty())
      out.add(record, b.number,
              what + "; in a source, type the character itself: pack writes its PC byte");
  }
}

void checkArticleCount(const ScannedBlock& b, int& numberedBlocks, Findings& out) {
  if (isKindNumbered(b.kind) && ++numberedBlocks == kMaxArticles + 1)
    out.add(b.controlRecordNumber, b.number,
            "more than " + std::to_string(kMaxArticles) +
                " numbered blocks: a document holds at most " + std::to_string(kMaxArticles) +
                " articles, and the " + std::to_string(kMaxArticles + 1) +
                "th ends the run with error " + std::to_string(kErrSubscript) +
                "; split the document or make blocks plain");
}

// Text in the record after a control record was meant to begin the next
// block: an empty record in front of it, skipped instead, does that. After
// the end record nothing is output, so no fix says what was meant there,
// nor for a control record written twice.
void checkSkippedRecord(const ScannedBlock& b, Findings& out) {
  std::string skipped = b.skipped.text;
  applySoftLineEnd(skipped);
  if (skipped.size() < 2 || skipped == kNothingRecord || skipped.find_first_not_of(' ') == std::string::npos)
    return;
  std::string message = "the record after a control record is skipped and never output, but it "
                        "holds " + quoted(skipped);
  if (b.kind == BlockKind::End) {
    out.add(b.controlRecordNumber + 1, b.number,
            message + "; nothing after the end record is output: move the text into a block "
                      "before it, and leave that record empty (\\|)");
    return;
  }
  // A second control record would end an empty block of its own there:
  // which of the two was meant is not plain. An end record is.
  if (isControlRecord(skipped) && blockKindOf(skipped) != BlockKind::End) {
    out.add(b.controlRecordNumber + 1, b.number,
            message + ": two control records in a row; remove the one not meant, and leave the "
                      "record after a control record empty (\\|)");
    return;
  }
  out.addInRecord(b.controlRecordNumber + 1, b.number, 0, Finding::kWholeRecord,
                  message + "; put an empty record (\\|) in front of it, to be skipped instead, "
                            "so that " +
                      (isControlRecord(skipped) ? "it ends the template"
                                                : "the text begins the next block"),
                  "");
  out.markFixAsRecordBefore();
}

void checkTextBeforeEnd(const ScannedBlock& b, Findings& out) {
  if (!isBlankText(b.text))
    out.add(b.recordAt(0), b.number,
            "text before the end record is never output: " + quoted(b.text) +
                "; end its block with a control record (##) before the end record");
}

void checkEnd(const WalkEnd& end, Findings& out) {
  if (end.kind == WalkEnd::TooLong)
    out.add(end.record, end.block,
            "the block holds more than " + blockTextBound() + " of text here: " +
                willasmStops(kErrTextSpace) + "; split it with control records (##)");
  if (end.trailing > 0)
    out.add(end.trailing, end.block,
            "the file goes on after the end record: willasm stops reading at the end record, so "
            "what follows it is never output; move it before ##! or remove it");
  if (end.kind == WalkEnd::NoEndRecord)
    out.add(end.record, end.block,
            "no end record (\"##!\"): the file ends where this record would begin, and " +
                willasmStops(kErrPastEnd) + "; end the template with ##! and an empty record");
  else if (end.kind == WalkEnd::CutOff)
    out.add(end.record, end.block,
            (end.raw.lengthField.size() < 3
                 ? std::string("the file ends inside this record's length field, before any end "
                               "record")
                 : "record cut off by the end of the file: its length field " +
                       quoted(end.raw.lengthField) + " asks for " +
                       std::to_string(readLengthField(end.raw.lengthField)) + " bytes, " +
                       std::to_string(end.raw.text.size()) + " are there; no end record follows") +
                "; " + willasmStops(kErrPastEnd) +
                " here: pack the template again from a source that ends with ##! and an empty "
                "record");
}

}  // namespace

long ScannedBlock::recordAt(std::size_t offset) const {
  long record = firstRecord;
  // Pieces stand in the order read, so their offsets never fall and the loop can stop at the first
  // one past offset. With pieces at 0, 40 and 95 for records 1, 2 and 3, offset 50 gives record 2.
  // Where two share an offset the later wins, since the earlier added no text. Without pieces the
  // block's first record is the answer.
  for (const auto& [start, r] : pieces) {
    if (start > offset) break;
    record = r;
  }
  return record;
}

std::size_t ScannedBlock::offsetInRecord(std::size_t offset) const {
  std::size_t from = 0;
  for (const auto& [start, r] : pieces) {
    if (start > offset) break;
    from = start;
  }
  return offset - from;
}

void forEachInlineCode(std::string_view text,
                       const std::function<void(const InlineCode&)>& onCode) {
  for (std::size_t start = 0; start < text.size();) {
    // The word as the engine cuts it, without the blank it reads after the
    // text: a code at the end is cut short there.
    std::size_t end = std::min(wordEndIn(text, start), text.size());
    std::string_view word = text.substr(start, end - start);
    // A word can hold several codes, so the search resumes behind each one found.
    for (InlineCode c = findInlineCode(word); c.found(); c = findInlineCode(word, c.end())) {
      InlineCode inText = c;
      // c counts from the start of the word and must stay so for the next search; the copy counts
      // from the start of the text, which recordAt and the callers' substr need.
      inText.at += start;
      onCode(inText);
    }
    start = end;
  }
}

namespace {

// Fills a ScannedBlock from what the engine's readBlock tells of each record.
class BlockGatherer : public BlockRecordWatcher {
 public:
  explicit BlockGatherer(ScannedBlock& b) : b_(b) {}
  void textRecord(long number, const RawRecord& r, std::size_t at) override {
    // "@@" adds nothing to the text; its neighbours meet as if it were not
    // there (and a block of them costs no memory).
    if (r.text == kNothingRecord) return;
    b_.pieces.emplace_back(at, number);
    b_.records.emplace_back(number, r.text);
  }
  void controlRecord(long number, const RawRecord& r) override {
    b_.controlRecordNumber = number;
    b_.rawControl = r.text;
    b_.control = r.text;
    applySoftLineEnd(b_.control);
    b_.kind = blockKindOf(b_.control);
    // Tells walkTemplate, when reading then fails, that the block's text and control record were
    // complete.
    sawControl = true;
  }
  void skippedRecord(long, const RawRecord& r) override { b_.skipped = r; }
  bool sawControl = false;

 private:
  ScannedBlock& b_;
};

}  // namespace

WalkEnd walkTemplate(std::string_view bytes,
                     const std::function<void(const ScannedBlock&)>& onBlock) {
  platform::MemoryReadableFile file{std::string(bytes)};
  TemplateReader reader(file, "");
  const CaseData noCase;  // what a block repeats over is not looked at here
  ScannedBlock b;
  b.number = 1;
  b.firstRecord = 1;
  for (;;) {
    BlockState state;
    // Made anew for each block, so that sawControl speaks of this block alone.
    BlockGatherer gatherer(b);
    try {
      reader.readBlock(state, noCase, &gatherer);
    } catch (const RunError& e) {
      // Running out of file and too much text are results of the walk; any other error is passed
      // on to the caller.
      if (e.number() != kErrPastEnd && e.number() != kErrTextSpace) throw;
      RawRecord r = reader.lastRecord();
      b.text = std::move(state.blockText);
      // An empty length field means the file stopped exactly between two records; a partly read
      // one means it was cut inside a record.
      WalkEnd end{r.lengthField.empty() ? WalkEnd::NoEndRecord : WalkEnd::CutOff,
                  reader.recordNumber(), b.number, r};
      if (e.number() == kErrTextSpace) {
        end.kind = WalkEnd::TooLong;
      } else if (gatherer.sawControl) {
        // Cut off in the record after the control record: the block is whole.
        b.skipped = r;
        onBlock(b);
      }
      return end;
    }
    b.text = std::move(state.blockText);
    onBlock(b);
    if (b.kind == BlockKind::End) {
      WalkEnd end{WalkEnd::EndRecord, b.controlRecordNumber, b.number, {}};
      // Reads one record further to see whether the file goes on: even part of a length field
      // counts. recordNumber() must be asked after that read, as it then names the first record
      // behind the end. If the skipped record was itself incomplete, nothing can follow.
      if (b.skipped.complete && !reader.readRawRecord().lengthField.empty())
        end.trailing = reader.recordNumber();
      return end;
    }
    ++b.number;
    // The last record read is the skipped one: with text in records 1 to 3, the control record 4
    // and the skipped record 5, the next block begins at 6.
    b.firstRecord = reader.recordNumber() + 1;
    // These grow with each block and have to be emptied; the control fields are overwritten by the
    // next control record.
    b.text.clear();
    b.pieces.clear();
    b.records.clear();
  }
}

std::vector<Finding> checkTemplate(std::string_view bytes, const RecordByteByByte& byteByByte) {
  Findings out;
  int numberedBlocks = 0;
  WalkEnd end = walkTemplate(bytes, [&](const ScannedBlock& b) {
    checkControlLookalikes(b, out);
    checkGluedRecords(b, out);
    checkUtf8Text(b, byteByByte, out);
    if (b.kind == BlockKind::End) {
      checkTextBeforeEnd(b, out);
      checkControlRecordText(b, out);
    } else {
      checkReferences(b, out);
      checkInlineCodes(b, out);
      // One finding for a control record: what its condition does, else
      // the words on it.
      if (!checkBlockCondition(b, out) && !checkMisplacedCondition(b, out))
        checkControlRecordText(b, out);
      checkShortListOneRecord(b, out);
      checkArticleCount(b, numberedBlocks, out);
    }
    checkSkippedRecord(b, out);
  });
  checkEnd(end, out);
  std::vector<Finding> findings = out.take();
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.record < b.record; });
  return findings;
}

std::vector<Finding> checkTemplate(const TemplateInput& in) {
  if (!in.fromSource) return checkTemplate(in.bytes);
  return checkTemplate(in.bytes, [&in](long record, std::size_t offset) {
    return in.writtenByteByByte(record, offset);
  });
}

std::string controlRecordInWords(std::string_view control) {
  std::string words;
  switch (blockKindOf(control)) {
    case BlockKind::End:
      return "the end record: the template ends here";
    case BlockKind::RepeatList0:
    case BlockKind::RepeatList1: {
      int list = blockKindOf(control) == BlockKind::RepeatList0 ? 0 : 1;
      words = "a block repeated once per entry of list " + std::to_string(list) + " (answers " +
              std::to_string(slot::entrySlot(list, 0)) + " to " +
              std::to_string(slot::entrySlot(list, kEntryFields - 1)) + "), an article each";
      break;
    }
    case BlockKind::Numbered:
      words = "a numbered block (the next article)";
      break;
    case BlockKind::Plain:
      words = "a plain block";
      break;
  }
  std::string cond = blockConditionOf(control);
  if (isConditionCode(cond)) return words + ", output " + testInWords(cond);
  if (cond.find_first_not_of(' ') != std::string::npos)
    return words + ", always output: columns 4 to 9 " + quoted(cond) + " are no test";
  return words + ", always output";
}

std::string inlineCodeInWords(std::string_view code) {
  if (code == kEndIfCode)
    return "the end of the in-line conditions before it in its block: the words after it are "
           "output again";
  return "an in-line condition: the words after it, up to %%END-IF or the end of the block, are "
         "output only " + testInWords(code);
}

std::string markCodes(std::string_view t) {
  std::string out;
  // Ordinary text is not copied byte by byte: it waits from literal on until a mark or the end
  // flushes it through escapeBytes. "Pay @#12 now" comes out as "Pay {answer 12} now".
  std::size_t literal = 0;  // start of the text not yet copied
  auto flush = [&](std::size_t upTo) {
    out += escapeBytes(t.substr(literal, upTo - literal));
  };
  for (std::size_t p = 0; p < t.size();) {
    std::string mark;
    std::size_t len = 0;
    std::string_view here = t.substr(p);
    if (here.compare(0, kReferenceMark.size(), kReferenceMark) == 0) {
      len = std::min<std::size_t>(kReferenceMark.size() + kReferenceDigits, here.size());
      int n = referenceAnswer(here.substr(kReferenceMark.size()));
      mark = "{answer " + std::to_string(n) + (answerExists(n) ? "}" : ": none}");
    } else if (InlineCode c = findInlineCode(here.substr(0, kInlineCodeMark.size() + kInlineCodeLength));
               c.found() && c.at == 0) {
      // Stops at a blank as the engine does, so the blank and what follows stay ordinary text and
      // are not swallowed by the mark.
      std::string_view code = c.code.substr(0, c.code.find(' '));
      len = kInlineCodeMark.size() + code.size();
      mark = code == kEndIfCode ? "{end if}" : "{" + describeCondition(code) + "}";
    } else if (here.compare(0, kForcedBreak.size(), kForcedBreak) == 0) {
      len = kForcedBreak.size();
      mark = "{line end}";
    } else if (here.compare(0, kCentreMark.size(), kCentreMark) == 0) {
      len = kCentreMark.size();
      mark = "{centred line:}";
    } else if (here.compare(0, kIndentation.size(), kIndentation) == 0 && (p == 0 || t[p - 1] == ' ')) {
      len = kIndentation.size();
      mark = "{indent}";
    }
    // No mark begins here, so the byte stays in the waiting text.
    if (len == 0) {
      ++p;
      continue;
    }
    flush(p);
    out += mark;
    p += len;
    literal = p;
  }
  // Copies what follows the last mark; without it the end of the text would be lost.
  flush(t.size());
  return out;
}

void explainTemplate(std::string_view bytes, std::ostream& out,
                     const std::function<long(long)>& lineOf) {
  WalkEnd end = walkTemplate(bytes, [&](const ScannedBlock& b) {
    out << "block " << b.number;
    if (lineOf)
      out << " (lines " << lineOf(b.firstRecord) << " to " << lineOf(b.controlRecordNumber + 1)
          << "): ";
    else
      out << " (records " << b.firstRecord << " to " << b.controlRecordNumber + 1 << "): ";
    switch (b.kind) {
      case BlockKind::End:
        out << "end record: the template ends here";
        if (!isBlankText(b.text)) out << "; the text before it is never output";
        out << "\n";
        return;
      case BlockKind::RepeatList0:
      case BlockKind::RepeatList1: {
        int list = b.kind == BlockKind::RepeatList0 ? 0 : 1;
        out << "repeated once per entry of list " << list << " (answers "
            << slot::entrySlot(list, 0) << " to " << slot::entrySlot(list, kEntryFields - 1)
            << "), an article each";
        break;
      }
      case BlockKind::Numbered:
        out << "numbered: output once as the next article";
        break;
      case BlockKind::Plain:
        out << "plain: output once";
        break;
    }
    std::string cond = blockConditionOf(b.control);
    if (isConditionCode(cond)) out << ", " << describeCondition(cond);
    else if (cond.find_first_not_of(' ') != std::string::npos)
      out << "; columns 4 to 9 " << quoted(cond) << " are no test";
    out << "\n  text: " << markCodes(b.text) << "\n";
  });
  if (end.kind != WalkEnd::EndRecord)
    out << (lineOf ? "line " + std::to_string(lineOf(end.record))
                   : "record " + std::to_string(end.record))
        << (end.kind == WalkEnd::TooLong
                ? ": a block of more than " + blockTextBound() + " of text, which willasm stops on\n"
                : ": the file ends without an end record\n");
}

std::string willasmStops(int errorNumber) {
  return "willasm stops with error " + std::to_string(errorNumber);
}

std::string answersRange() { return "answers are 0 to " + std::to_string(kAnswerCount - 1); }

std::string blockTextBound() { return std::to_string(kMaxPreparedText >> 20) + " MiB"; }

}  // namespace willasm::zeptool
