/*
 * Works out, for one source line and one byte in it, what to show on hover and what may be typed
 * there. hoverAt tries an answer reference, then an in-line code, and takes the line as a control
 * record last, so a reference inside a "##" line gets its own text. completionsAt goes through the
 * marks in the same order, but looks only at the text before the cursor. Neither keeps state
 * between calls: values come from the CaseInView passed in, and without a readable case the texts
 * still explain the code.
 */
#include "zeptool/lsp_assist.h"

#include <cstdio>

#include "engine/inline_codes.h"
#include "engine/template_reader.h"
#include "zeptool/answer_words.h"
#include "zeptool/checker.h"
#include "zeptool/source_format.h"

namespace willasm::zeptool {

namespace {

constexpr std::string_view kControlMark = "##";

// The record text a line writes (escapes read), or the line as it stands
// where it does not pack.
std::string recordTextOf(std::string_view line) {
  try {
    // The first three bytes of what pack returns are left out of the text. The size test comes
    // first because substr(3) on a shorter string throws std::out_of_range, which the catch below
    // does not take.
    std::string packed = pack(line);
    return packed.size() >= 3 ? packed.substr(3) : std::string(line);
  } catch (const SourceError&) {
    return std::string(line);
  }
}

// Empty when no case folder is named, the reason when the case could not be read, otherwise the
// answer's value. The blank line in front is part of the result, so callers can append it
// unconditionally.
std::string valueLine(const CaseInView& c, int n) {
  if (c.dir.empty()) return "";
  if (!c.data) return "\n\ncase " + c.dir + ": " + c.why;
  return "\n\nin the case " + c.dir + ": " + answerValueInCase(*c.data, n);
}

std::string twoDigits(int n) {
  char d[8];
  std::snprintf(d, sizeof d, "%02d", n);
  return d;
}

}  // namespace

std::optional<Hover> hoverAt(std::string_view line, std::size_t at, const CaseInView& c) {
  for (std::size_t p = line.find(kReferenceMark); p != std::string_view::npos;
       p = line.find(kReferenceMark, p + 1)) {
    // The end is cut to the line, so a reference still being typed at the line's end keeps a valid
    // span. It is exclusive: the byte just after the last digit is no longer on the reference.
    std::size_t end = std::min(line.size(), p + kReferenceMark.size() + kReferenceDigits);
    if (at < p || at >= end) continue;
    int n = referenceAnswer(line.substr(p + kReferenceMark.size(), kReferenceDigits));
    return Hover{p, end, answerInWords(n) + valueLine(c, n)};
  }
  for (InlineCode code = findInlineCode(line); code.found(); code = findInlineCode(line, code.end())) {
    // The code ends at its first blank, and the hovered span shrinks with it. Without a blank,
    // find gives npos and substr keeps the whole code.
    std::string_view cut = code.code.substr(0, code.code.find(' '));
    std::size_t end = code.at + kInlineCodeMark.size() + cut.size();
    if (at < code.at || at >= end) continue;
    std::string text = inlineCodeInWords(cut);
    // END-IF names no answer, so the answer's words and value are added only for the conditions.
    if (cut != kEndIfCode) {
      int n = conditionAnswer(cut);
      text += "\n\n" + answerInWords(n) + valueLine(c, n);
    }
    return Hover{code.at, end, text};
  }
  if (line.substr(0, kControlMark.size()) == kControlMark) {
    std::string control = recordTextOf(line);
    // Done before both readings of control below, so that the words and the condition come from
    // the same text.
    applySoftLineEnd(control);
    std::string text = "control record: " + controlRecordInWords(control) +
                       "; the line after it is skipped";
    std::string cond = blockConditionOf(control);
    // A control record without a condition has no answer to explain and keeps the first part of
    // the text alone.
    if (isConditionCode(cond)) {
      int n = conditionAnswer(cond);
      text += "\n\n" + answerInWords(n) + valueLine(c, n);
    }
    return Hover{0, line.size(), text};
  }
  return std::nullopt;
}

namespace {

// After "@#": every answer number, with its value in the case.
std::vector<Completion> answerNumbers(const CaseInView& c) {
  std::vector<Completion> items;
  for (int n = 0; n < kAnswerCount; ++n) {
    Completion item;
    item.label = twoDigits(n);
    // There is nothing to fill in, so insert and snippet are equal; the server takes that as the
    // sign to send plain text.
    item.insert = item.snippet = item.label;
    item.documentation = answerInWords(n);
    if (c.data) item.detail = answerValueInCase(*c.data, n);
    items.push_back(item);
  }
  return items;
}

// After "%%": END-IF and the in-line conditions.
std::vector<Completion> inlineCodes() {
  std::vector<Completion> items;
  items.push_back({std::string(kEndIfCode), std::string(kEndIfCode), std::string(kEndIfCode),
                   "end the in-line conditions before it", inlineCodeInWords(kEndIfCode)});
  for (std::string_view value : {"Y", "N", "~"}) {
    std::string v(value);
    // The label holds "nn", which is no answer number, so a client without snippets gets just "IF"
    // and the user types the rest.
    items.push_back({"IFnn=" + v, "IF", "IF${1:nn}=" + v,
                     v == "~" ? "the words after it only if answer nn is given"
                              : "the words after it only if answer nn is \"" + v + "\"",
                     "an in-line condition: six characters, no blanks; end what it "
                     "governs with %%END-IF"});
  }
  return items;
}

// After "##" at the start of a line: the forms of a control record.
std::vector<Completion> controlRecordForms() {
  struct Form {
    const char* label;
    const char* insert;
    const char* snippet;
    const char* detail;
  };
  // "##^" alone is a plain block: the list-1 form needs a blank after it,
  // written \s at the end of a line.
  static constexpr Form kForms[] = {
      {"##", "", "", "a plain block, always output"},
      {"###", "#", "#", "a numbered block: the next article"},
      {"##%", "%", "%", "a block repeated over the entries of list 0"},
      {"##^\\s", "^\\s", "^\\s", "a block repeated over the entries of list 1"},
      {"##!", "!", "!", "the end record: the template ends here"},
      {"## IFnn=v", " IF", " IF${1:nn}=${2:Y}", "a plain block output if answer nn is v"},
      {"###IFnn=v", "#IF", "#IF${1:nn}=${2:Y}", "a numbered block output if answer nn is v"},
      {"##%IFnn=v", "%IF", "%IF${1:nn}=${2:Y}",
       "a block repeated over list 0, for the entries whose answer nn is v"},
      {"##^IFnn=v", "^IF", "^IF${1:nn}=${2:Y}",
       "a block repeated over list 1, for the entries whose answer nn is v"},
  };
  // Each replaces the whole "##" typed: a client that takes an empty
  // text for none would write the plain block's label after it ("####",
  // a numbered block).
  std::vector<Completion> items;
  for (const Form& f : kForms)
    items.push_back({f.label, std::string(kControlMark) + f.insert,
                     std::string(kControlMark) + f.snippet, f.detail,
                     "v: the value the whole answer must equal, or ~ for given; the line "
                     "after a control record is skipped: leave it empty (\\|)"});
  return items;
}

}  // namespace

Completions completionsAt(std::string_view line, std::size_t at, const CaseInView& c) {
  Completions out;
  std::string_view before = line.substr(0, std::min(at, line.size()));
  // True if mark stands right before the last `typed` bytes. For "ab@#1" and typed 1 it compares
  // the two bytes at 5 - 1 - 2 = 2, which are "@#". The size test must come first, as the unsigned
  // subtraction would wrap on a short text.
  auto endsWithMark = [&](std::string_view mark, std::size_t typed) {
    return before.size() >= mark.size() + typed &&
           before.substr(before.size() - typed - mark.size(), mark.size()) == mark;
  };
  // "@#" and the digits typed so far.
  for (std::size_t typed = 0; typed < kReferenceDigits; ++typed) {
    if (!endsWithMark(kReferenceMark, typed)) continue;
    // The text to replace starts after the mark: "@#" stays and only what was typed behind it
    // gives way to the chosen number.
    out.from = before.size() - typed;
    out.items = answerNumbers(c);
    return out;
  }
  // Unlike the reference loop this one includes the full length, so a complete code can still be
  // exchanged for another.
  for (std::size_t typed = 0; typed <= kInlineCodeLength && typed <= before.size(); ++typed) {
    if (!endsWithMark(kInlineCodeMark, typed)) continue;
    out.from = before.size() - typed;
    out.items = inlineCodes();
    return out;
  }
  // Offered for "##" alone or with one character after it. The forms carry the "##" themselves,
  // hence from 0, where the two cases above start behind their mark.
  if (before.size() >= kControlMark.size() && before.size() <= kControlMark.size() + 1 &&
      before.substr(0, kControlMark.size()) == kControlMark) {
    out.from = 0;
    out.items = controlRecordForms();
  }
  return out;
}

}  // namespace willasm::zeptool
