/*
 * Turns one template into one finished document: blocks are read in turn, repeated once or once
 * per list entry, and each repetition whose condition holds becomes text that the flow lays out
 * towards the page sink. The case data is shared by these steps, so an entry is loaded into it
 * before its condition is tested and its references are expanded. The article count runs through
 * the whole document and is reset only at its start. Return from a step stops the document there,
 * without its closing lines.
 */
#include "engine/assembler.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "casedata/derived.h"
#include "engine/conditions.h"
#include "engine/inline_codes.h"
#include "engine/mark_search.h"
#include "engine/numbers.h"
#include "engine/ordinals.h"
#include "engine/substitution.h"
#include "engine/words.h"

namespace willasm {

void Assembler::startDocument() {
  articleNumber_ = 0;
  flow_.reset();
}

Answer Assembler::assembleDocument(int16 d) {
  std::string name(kTemplateFiles[d]);
  return assembleDocument(d, files_.openRead(name), name);
}

Answer Assembler::assembleDocument(int16 d, std::unique_ptr<platform::ReadableFile> file,
                                   const std::string& name) {
  startDocument();
  sink_.startDocument();
  name_ = name;
  TemplateReader reader(*file, name);
  if (d == kWill) sink_.writePageHead();

  BlockState block;
  // The end block sets repeatCount to -1, so its own text is not laid out and the loop stops. An
  // empty list gives 0: that block is skipped and reading goes on.
  while (block.repeatCount >= 0) {
    if (reader.readBlock(block, case_, hooks_) == Answer::Return) return Answer::Return;
    for (block.entryNumber = 1; block.entryNumber <= block.repeatCount; ++block.entryNumber) {
      hooks_.advanceProgress();
      if (block.entryListIndex == 0 || block.entryListIndex == 1) {
        loadEntry(case_, block.entryListIndex, block.entryNumber);
        deriveEntryCodes(case_, block.entryListIndex);
      }
      if (hooks_.checkInterrupt() == Answer::Return) return Answer::Return;
      bool held = blockConditionHolds(block.blockCondition, case_);
      // Reported before the layout, while articleNumber_ still counts the earlier articles, hence
      // the + 1: after two articles the hook gets 3. A repetition that does not hold uses up no
      // number.
      hooks_.blockRepetition(block, held,
                             held && block.numbered ? static_cast<int16>(articleNumber_ + 1) : int16{0});
      if (held && layOutBlock(block) == Answer::Return) return Answer::Return;
    }
  }
  // The reader refers to this file, so nothing may be read through it from here on.
  file.reset();

  // Has to come before endDocument, which ends the last page.
  if (d == kInstr || d == kAff0) sink_.writePlainLine(centreText(dateTimeLine(), case_.textWidth));
  return sink_.endDocument(d);
}

std::string Assembler::dateTimeLine() {
  platform::DateTime t = clock_.now();
  char buf[64];
  std::snprintf(buf, sizeof buf, "Date: %02d-%02d-%04d  Time: %02d:%02d:%02d",
                t.month % 100, t.day % 100, t.year % 10000, t.hour % 100, t.minute % 100,
                t.second % 100);
  return buf;
}

// Each call on a numbered block takes a new article number, so call it once per repetition that is
// output. The third article begins with five blanks and "THIRD: ".
std::string_view Assembler::prepareBlockText(const BlockState& b) {
  std::string_view text = b.blockText;
  if (b.numbered) {
    articleNumber_ = add16(articleNumber_, 1, "the article number");
    prefixed_ = kIndentation;
    prefixed_ += ordinalWord(articleNumber_);
    prefixed_ += ": ";
    prefixed_ += b.blockText;
    // The prefix holds no "@#" and ends in a blank, so expanding the whole
    // text leaves it as it is.
    text = prefixed_;
  }
  if (findMark(text, kReferenceMark) == std::string_view::npos) return text;
  // text may lie in prefixed_, and expandReferences empties its output before it reads, so the
  // result needs a buffer of its own.
  expandReferences(text, case_, prepared_);
  return prepared_;
}

Answer Assembler::layOutBlock(const BlockState& b) {
  try {
    return flow_.layOut(prepareBlockText(b));
  } catch (const WordTooLong& e) {
    raiseError(kErrOverflow, name_, tooLongWordCause(e, b));
  }
}

namespace {

// The longest run without a blank in text.
std::string_view longestRunIn(std::string_view text) {
  std::string_view longest;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t blank = text.find(' ', from);
    if (blank == std::string_view::npos) blank = text.size();
    // Only a longer run replaces the one held, so the first of equal runs stays: "AB CDEF GHIJ"
    // gives "CDEF".
    if (blank - from > longest.size()) longest = text.substr(from, blank - from);
    from = blank + 1;
  }
  return longest;
}

// Runs shorter than this are not taken as the answer a word came from.
constexpr std::size_t kTellingRun = 1000;

}  // namespace

// The answer the word came from is the one whose longest run without a
// blank is longest and lies in the word; the record is the one of the
// block that holds the answer's reference. A word of the template's own
// text is named by its block.
std::string Assembler::tooLongWordCause(const WordTooLong& e, const BlockState& b) const {
  const std::string& word = e.word();
  int answer = -1;
  // One less than the limit, because a run must be longer than found to count: a run of exactly
  // 1000 still does.
  std::size_t found = kTellingRun - 1;
  for (int a = 0; a < kAnswerCount; ++a) {
    std::string_view run = longestRunIn(case_.answers[static_cast<std::size_t>(a)]);
    if (run.size() <= found) continue;
    if (std::search(word.begin(), word.end(),
                    std::boyer_moore_searcher(run.begin(), run.end())) == word.end())
      continue;
    answer = a;
    found = run.size();
  }
  std::string length = "a word of " + std::to_string(e.count()) +
                       " characters, more than the " + std::to_string(kMaxWordLength) +
                       " a word may have (the length of a word out of range)";
  if (answer < 0) return "the block that ends at record " + std::to_string(b.controlRecord) + ": " + length;
  char reference[8];
  std::snprintf(reference, sizeof reference, "%02d", answer);
  std::size_t at = b.blockText.find(std::string(kReferenceMark) + reference);
  // Stays the control record when the block text has no such reference, as when another answer
  // brought this one in.
  long record = b.controlRecord;
  // The offsets ascend, so the last one not past the reference wins: with records at 0, 80 and
  // 200, a reference at 130 belongs to the one at 80.
  for (const auto& [offset, number] : referenceRecordsOf(b))
    if (at != std::string::npos && offset <= at) record = number;
  long line = case_.answerLines[static_cast<std::size_t>(answer)];
  std::string from = "answer " + std::to_string(answer) +
                     (line > 0 ? " (WillData.ZEP, line " + std::to_string(line) + ")"
                               : " (derived from the case)");
  return "record " + std::to_string(record) + ": " + length + ", from " + from +
         (at != std::string::npos ? " inserted there" : " in this block");
}

}  // namespace willasm
