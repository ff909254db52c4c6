/*
 * Assembles one document by reading its template block by block, repeating each block for its
 * entries and passing the text of those whose condition holds to the flow. An Answer::Return from
 * reading, the interrupt check or the layout leaves at once, without the closing steps.
 */
#include "engine/assembler.h"

#include <cstdio>

#include "casedata/derived.h"
#include "engine/conditions.h"
#include "engine/inline_codes.h"
#include "engine/numbers.h"
#include "engine/ordinals.h"
#include "engine/substitution.h"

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
  TemplateReader reader(*file, name);
  if (d == kWill) sink_.writePageHead();

  BlockState block;
  // A negative count ends the document, and that block is not laid out because the inner loop runs
  // zero times. A count of zero skips the block and reads on.
  while (block.repeatCount >= 0) {
    if (reader.readBlock(block, case_, hooks_) == Answer::Return) return Answer::Return;
    for (block.entryNumber = 1; block.entryNumber <= block.repeatCount; ++block.entryNumber) {
      hooks_.advanceProgress();
      // Loading comes before deriving, and both before the condition, which is evaluated on the
      // updated case. Blocks with another index repeat without changing the slots.
      if (block.entryListIndex == 0 || block.entryListIndex == 1) {
        loadEntry(case_, block.entryListIndex, block.entryNumber);
        deriveEntryCodes(case_, block.entryListIndex);
      }
      if (hooks_.checkInterrupt() == Answer::Return) return Answer::Return;
      bool held = blockConditionHolds(block.blockCondition, case_);
      // The article number is raised only during layout, so the hook gets the number to come: 5
      // after article 4, or 0 for a skipped or unnumbered block.
      hooks_.blockRepetition(block, held,
                             held && block.numbered ? static_cast<int16>(articleNumber_ + 1) : int16{0});
      if (held && layOutBlock(block) == Answer::Return) return Answer::Return;
    }
  }
  // The reader was built on this file, so no block may be read after this.
  file.reset();

  if (d == kInstr || d == kAff0) sink_.writePlainLine(centreText(dateTimeLine(), case_.textWidth));
  return sink_.endDocument(d);
}

std::string Assembler::dateTimeLine() {
  platform::DateTime t = clock_.now();
  char buf[64];
  // The remainders bound each field's width, so the line fits the buffer.
  std::snprintf(buf, sizeof buf, "Date: %02d-%02d-%04d  Time: %02d:%02d:%02d",
                t.month % 100, t.day % 100, t.year % 10000, t.hour % 100, t.minute % 100,
                t.second % 100);
  return buf;
}

// The view returned points into the block, prefixed_ or prepared_, so it must be used before the
// next call or block read.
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
  if (text.find(kReferenceMark) == std::string_view::npos) return text;
  expandReferences(text, case_, prepared_);
  return prepared_;
}

Answer Assembler::layOutBlock(const BlockState& b) { return flow_.layOut(prepareBlockText(b)); }

}  // namespace willasm
