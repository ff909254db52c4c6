#include "zeptool/case_check.h"

#include <algorithm>

#include "casedata/case_data.h"
#include "casedata/case_file_reader.h"
#include "engine/inline_codes.h"
#include "engine/template_reader.h"
#include "engine/words.h"
#include "output/destination_choice.h"
#include "output/output_streams.h"
#include "output/page_composer.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "zeptool/checker.h"
#include "zeptool/source_format.h"
#include "zeptool/utf8_text.h"

namespace willasm::zeptool {

namespace {

// One item as the reader met it.
struct Item {
  std::string field;
  CaseItemKind kind = CaseItemKind::Line;
  // Stays -1 unless the reader passes an answer number.
  int answer = -1;
  long line = 0;
  std::string text;  // as it stands
  // Set once the text arrives. An item still false was announced but never read, so its empty text
  // must not be taken for an empty value.
  bool read = false;
};

// Holds the items in reading order. Each item() call opens an entry and the itemText() call after
// it completes that entry, so after a failure the last entry shows how far the reader came.
class Recorder : public CaseItemObserver {
 public:
  void item(const std::string& field, CaseItemKind kind, int answer, long line) override {
    items.push_back({field, kind, answer, line, {}, false});
  }
  void itemText(std::string_view text) override {
    // Needs an earlier item() call, since back() on an empty vector is undefined. The text is
    // copied so that it does not depend on the reader's buffer.
    items.back().text = std::string(text);
    items.back().read = true;
  }
  // Gives the first item of that name, or null if the reader never got to it. The pointer goes
  // into the vector, so it holds only while no further item is recorded; look items up after
  // reading has ended.
  const Item* find(std::string_view field) const {
    for (const Item& i : items)
      if (i.field == field) return &i;
    return nullptr;
  }
  std::vector<Item> items;
};

// A number item as the reader reads it.
long numberValue(std::string_view t) { return CaseFileReader::numberValueOf(t); }

// "6O" is read as 6, "" and "x" as 0.
void checkNumberText(const Item& i, std::vector<CaseFinding>& out) {
  if (i.kind != CaseItemKind::Number || !i.read || i.field == "unused number") return;
  std::string_view t = i.text;
  // Index of the first character after an optional minus sign. For "-12" it is 1 and end reaches
  // 3, the full size, so nothing is reported; for "6O" it is 0 and end stops at 1 of 2, so the
  // value read is reported; for "-" both stay 1, which means no digits.
  std::size_t digits = t.size() > 0 && t[0] == '-' ? 1 : 0;
  std::size_t end = digits;
  while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
  if (end > digits && end == t.size()) return;
  std::string value = std::to_string(numberValue(t));
  if (t.empty())
    out.push_back({i.line, i.field + " is empty and is read as 0"});
  else if (end == digits)
    out.push_back({i.line, i.field + " " + quoted(t) + " holds no digits and is read as 0"});
  else
    out.push_back({i.line, i.field + " " + quoted(t) + " is read as " + value +
                               ": the run stops reading a number at its first character that "
                               "is no digit"});
}

void checkUtf8(const Item& i, std::vector<CaseFinding>& out) {
  // Number items are left to checkNumberText, which looks at their characters one by one.
  if (!i.read || i.kind == CaseItemKind::Number) return;
  std::string what = utf8TextWarning(i.text);
  if (!what.empty())
    out.push_back({i.line, i.field + " holds UTF-8 text: " + what +
                               "; save the file in the PC character set"});
}

// An answer with a word longer than a word may be: wherever it is output,
// the run stops there.
void checkWordLength(const Item& i, std::vector<CaseFinding>& out) {
  if (!i.read || i.kind != CaseItemKind::Line || i.answer < 0) return;
  std::size_t longest = longestWordIn(i.text);
  if (longest <= kMaxWordLength) return;
  out.push_back({i.line, i.field + " holds a word of " + std::to_string(longest) +
                             " characters, more than the " + std::to_string(kMaxWordLength) +
                             " a word may have: wherever it is output, " + willasmStops(kErrOverflow) +
                             "; put blanks in it"});
}

// A 0/1 setting the run reads as "more than 0".
void checkFlag(const Item* i, const std::string& off, const std::string& on,
               std::vector<CaseFinding>& out) {
  // A null item means the reader stopped before this field; readFailure reports that.
  if (!i || !i->read) return;
  long v = numberValue(i->text);
  if (v == 0 || v == 1) return;
  // Same test as the run's: 2 is taken as the on setting, -1 as the off setting.
  out.push_back({i->line, i->field + " " + std::to_string(v) + " is neither 0 (" + off +
                              ") nor 1 (" + on + "): the run takes it as " + (v > 0 ? on : off)});
}

std::string targetInWords(long target) {
  switch (target) {
    case 0: return "the screen";
    case 1: return "the printer";
    case 2: return "Will.TXT";
    default: return "no target: " + willasmStops(kErrIllegalCall);
  }
}

// The lines of a case file as the reader cuts them (CR, CR LF or LF; up
// to the first byte 26): whether line n (1-based) holds more than blanks.
std::vector<bool> linesWithText(std::string_view bytes) {
  std::size_t mark = bytes.find('\x1a');
  if (mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  // Begins with one line, and each line break opens another: "a", CR LF, CR LF, "b" gives true,
  // false, true. A break at the very end leaves a last line without text.
  std::vector<bool> lines(1, false);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      // Steps over the LF of a CR LF pair, which would otherwise count as a second line break and
      // shift all later lines by one.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.push_back(false);
    } else if (c != ' ' && c != '\0') {
      // Blanks and NUL bytes do not count as text; a tab does.
      lines.back() = true;
    }
  }
  return lines;
}

// The entry counts do not fit the lines that follow: the file ends before
// the settings, the six numbers after the entries do not stand on one line,
// or text follows the last setting. stopped: the reader stopped on a
// failure of its own (a number out of range) at the last item, so that
// what follows it tells nothing.
void checkEntryCounts(const Recorder& r, std::string_view bytes, bool endedEarly, bool stopped,
                      std::vector<CaseFinding>& out) {
  const Item* count0 = r.find("entry count of list 0");
  const Item* count1 = r.find("entry count of list 1");
  const Item* form = r.find("affidavit form");
  if (!count0 || !count1 || !count1->read) return;
  // Stopped before the entries were read (a list too long).
  if (stopped && !form) return;
  bool fits = !endedEarly;
  std::vector<bool> text = linesWithText(bytes);
  if (fits && form) {
    // The six numbers from the affidavit form on stand on one line; when
    // the reader stopped on that line, those after it are not known.
    int onItsLine = 0;
    for (const Item& i : r.items)
      if (&i >= form && i.line == form->line && i.kind == CaseItemKind::Number) ++onItsLine;
    bool stoppedOnIt = stopped && r.items.back().line == form->line;
    if (onItsLine < 6 && !stoppedOnIt) fits = false;
  }
  if (fits && !stopped) {
    long last = r.items.back().line;
    for (std::size_t l = static_cast<std::size_t>(last) + 1; l < text.size(); ++l)
      if (text[l]) fits = false;
  }
  if (fits) return;
  long n0 = numberValue(count0->text), n1 = numberValue(count1->text);
  long first = count1->line + 1;
  long settings = first + 8 * (std::max(0L, n0) + std::max(0L, n1));
  std::string message = "the entry counts " + std::to_string(n0) + " (list 0) and " +
                        std::to_string(n1) + " (list 1) do not fit the lines that follow: " +
                        std::to_string(8 * (std::max(0L, n0) + std::max(0L, n1))) +
                        " entry lines are read from line " + std::to_string(first) +
                        ", so the settings after them are read out of place from line " +
                        std::to_string(settings) + " on";
  const Item* target = r.find("output target");
  if (target && target->read)
    message += ", and the run takes " + quoted(target->text) + " (line " +
               std::to_string(target->line) + ") as the output target: " +
               targetInWords(numberValue(target->text));
  else
    message += ", and the file ends before the output target: " + willasmStops(kErrPastEnd);
  out.push_back({count0->line, message + "; make each count the number of its entries"});
}

// The failure of the reader itself, which willasm stops on.
void readFailure(const Recorder& r, const RunError& e, std::string_view bytes,
                 std::vector<CaseFinding>& out) {
  const Item* at = r.items.empty() ? nullptr : &r.items.back();
  long line = at ? at->line : 1;
  std::string field = at ? at->field : "the first item";
  if (e.number() == kErrPastEnd) {
    // Named at the file's last line, not at the one after it.
    std::size_t mark = bytes.find('\x1a');
    std::string_view text = bytes.substr(0, mark);
    if (line > 1 && !text.empty() && (text.back() == '\r' || text.back() == '\n')) --line;
    out.push_back({line, "the file ends before " + field + ": " + willasmStops(kErrPastEnd)});
  } else {
    // A number out of range is named by its field; a list too long names
    // its list.
    std::string what = e.number() == kErrOverflow ? field + ": " + e.cause() : e.cause();
    out.push_back({line, what + ": willasm stops with error " + std::to_string(e.number())});
  }
}

std::vector<CaseFinding> sorted(std::vector<CaseFinding> out) {
  // Stable, so findings on the same line stay in the order the checks made them.
  std::stable_sort(out.begin(), out.end(),
                   [](const CaseFinding& a, const CaseFinding& b) { return a.line < b.line; });
  return out;
}

}  // namespace

CaseFile caseFileNamed(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (equalIgnoringAsciiCase(name, kCaseDataName)) return CaseFile::CaseData;
  if (equalIgnoringAsciiCase(name, kDocParamsName)) return CaseFile::DocParams;
  return CaseFile::None;
}

std::set<int> yesNoTestedAnswers(std::string_view templateBytes) {
  std::set<int> answers;
  // Keeps an answer only if its condition compares with "Y" or "N"; the set drops repeats from
  // other blocks.
  auto note = [&](std::string_view code) {
    std::string_view v = conditionValue(code);
    if (v == kYes || v == kNo) answers.insert(conditionAnswer(code));
  };
  walkTemplate(templateBytes, [&](const ScannedBlock& b) {
    std::string cond = blockConditionOf(b.control);
    // A block's control may carry no condition, so its text is tested before note takes it apart.
    if (isConditionCode(cond)) note(cond);
    forEachInlineCode(b.text, [&](const InlineCode& c) {
      if (!c.endIf()) note(c.code);
    });
  });
  return answers;
}

std::vector<CaseFinding> checkCaseDataFile(std::string_view bytes, const std::set<int>& yesNo) {
  std::vector<CaseFinding> out;
  Recorder r;
  CaseData c;
  bool endedEarly = false, stopped = false;
  try {
    readCaseDataFile(bytes, c, &r);
  } catch (const RunError& e) {
    endedEarly = e.number() == kErrPastEnd;
    stopped = !endedEarly;
    readFailure(r, e, bytes, out);
  }
  for (const Item& i : r.items) {
    checkNumberText(i, out);
    checkUtf8(i, out);
    checkWordLength(i, out);
    // An answer line that also fills an entry slot is tested, in the
    // blocks repeated over a list, as its entry's field: only those are
    // checked.
    bool entrySlotLine = i.field.compare(0, 7, "answer ") == 0 &&
                         ((i.answer >= slot::entrySlot(0, 0) &&
                           i.answer <= slot::entrySlot(0, kEntryFields - 1)) ||
                          (i.answer >= slot::entrySlot(1, 0) &&
                           i.answer <= slot::entrySlot(1, kEntryFields - 1)));
    if (i.read && i.kind == CaseItemKind::Line && !entrySlotLine && yesNo.count(i.answer) &&
        !i.text.empty() && i.text != kYes && i.text != kNo)
      out.push_back({i.line, i.field + " is " + quoted(i.text) + ", but the templates test answer " +
                                 std::to_string(i.answer) +
                                 " against \"Y\" or \"N\", letter for letter: only \"Y\" and "
                                 "\"N\" pass such a test"});
  }
  const Item* target = r.find("output target");
  if (target && target->read) {
    long t = numberValue(target->text);
    if (!isKnownOutputTarget(t))
      out.push_back({target->line, "output target " + std::to_string(t) + " is " + targetInWords(t)});
  }
  checkFlag(r.find("colour flag"), "a monochrome screen", "a colour screen", out);
  checkEntryCounts(r, bytes, endedEarly, stopped, out);
  return sorted(std::move(out));
}

std::vector<CaseFinding> checkDocParamFile(std::string_view bytes) {
  std::vector<CaseFinding> out;
  Recorder r;
  CaseData c;
  try {
    readDocParamFile(bytes, c, &r);
  } catch (const RunError& e) {
    readFailure(r, e, bytes, out);
  }
  for (const Item& i : r.items) checkNumberText(i, out);
  const long kLeast = kPageHeadLines + kBottomReserve + 1;
  if (const Item* lines = r.find("lines per page"); lines && lines->read) {
    long n = numberValue(lines->text);
    if (n < kLeast)
      out.push_back({lines->line, "lines per page " + std::to_string(n) + " is less than the " +
                                      std::to_string(kLeast) + " a page needs for its head (" +
                                      std::to_string(kPageHeadLines) + " lines), its foot (" +
                                      std::to_string(kBottomReserve) +
                                      ") and a line of text: the run ends a page after every "
                                      "line or two of text"});
  }
  const Item* left = r.find("left margin");
  const Item* right = r.find("right margin");
  if (left && right && left->read && right->read) {
    long l = numberValue(left->text), rm = numberValue(right->text);
    if (l >= rm)
      out.push_back({left->line, "left margin " + std::to_string(l) +
                                     " is not below the right margin " + std::to_string(rm) +
                                     ": the text is laid out 5 characters wide, about one word a "
                                     "line"});
  }
  if (const Item* port = r.find("printer port"); port && port->read) {
    long p = numberValue(port->text);
    if (!isKnownPort(p))
      out.push_back({port->line, "printer port " + std::to_string(p) +
                                     " is none of 0, 1 and 2 (LPT1 to LPT3): the run prints to "
                                     "LPT1"});
  }
  checkFlag(r.find("single-sheet flag"), "continuous paper", "single sheets", out);
  return sorted(std::move(out));
}

}  // namespace willasm::zeptool
