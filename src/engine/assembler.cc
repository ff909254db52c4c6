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
  line_ = OutputLine{};
}

void Assembler::assembleDocument(int16 d) {
  std::string name(kTemplateFiles[d]);
  assembleDocument(d, files_.openRead(name), name);
}

void Assembler::assembleDocument(int16 d, std::unique_ptr<platform::ReadableFile> file,
                                 const std::string& name) {
  startDocument();
  sink_.startDocument();
  TemplateReader reader(*file, name);
  if (d == kWill) sink_.writePageHead();

  BlockState block;
  while (block.repeatCount >= 0) {
    reader.readBlock(block, case_, &hooks_);
    for (block.entryNumber = 1; block.entryNumber <= block.repeatCount; ++block.entryNumber) {
      hooks_.advanceProgress();
      if (block.entryListIndex == 0 || block.entryListIndex == 1) {
        loadEntry(case_, block.entryListIndex, block.entryNumber);
        deriveEntryCodes(case_, block.entryListIndex);
      }
      hooks_.checkInterrupt();
      bool held = blockConditionHolds(block.blockCondition, case_);
      hooks_.blockRepetition(block, held,
                             held && block.numbered ? static_cast<int16>(articleNumber_ + 1) : int16{0});
      if (held) layOutBlock(block);
    }
  }
  file.reset();

  if (d == kInstr || d == kAff0) sink_.writePlainLine(centreText(dateTimeLine(), case_.textWidth));
  if (case_.targetIs(OutputTarget::TextFile)) sink_.writePlainLine(std::string(36, '*'));
  if (d == plan_.lastDocument)
    sink_.setPageEndKind(PageEndKind::RunEnded);
  else if (d == kWill)
    sink_.setPageEndKind(PageEndKind::WillEnded);
  sink_.endPage();
}

std::string Assembler::dateTimeLine() {
  platform::DateTime t = clock_.now();
  char buf[64];
  std::snprintf(buf, sizeof buf, "Date: %02d-%02d-%04d  Time: %02d:%02d:%02d",
                t.month % 100, t.day % 100, t.year % 10000, t.hour % 100, t.minute % 100,
                t.second % 100);
  return buf;
}

std::string Assembler::prepareBlockText(const BlockState& b) {
  if (!b.numbered) return expandReferences(b.blockText, case_);
  articleNumber_ = add16(articleNumber_, 1);
  std::string prefixed = "     " + ordinalWord(articleNumber_) + ": ";
  prefixed += b.blockText;
  // The prefix holds no "@#" and ends in a blank, so expanding the whole
  // text leaves it as it is.
  return expandReferences(prefixed, case_);
}

void Assembler::emit(bool hard) {
  hooks_.checkInterrupt();
  line_.hardBreak = hard;
  sink_.emitLine(line_);
  line_.text.clear();
  line_.length = 0;
}

void Assembler::layOutBlock(const BlockState& b) {
  std::string work = prepareBlockText(b);
  keepText_ = true;
  std::size_t centre = work.find("#C");
  if (centre != std::string::npos) {
    line_.text = centreText(std::string_view(work).substr(centre + 2), case_.textWidth);
    emit(true);
    return;
  }
  emit(true);  // every block starts with an empty line
  work.push_back(' ');
  std::string_view rest(work);
  while (!rest.empty()) {
    std::size_t len;
    if (rest.size() >= 5 && rest.compare(0, 5, "     ") == 0) {
      len = 5;
    } else {
      std::size_t blank = rest.find(' ');
      len = blank == std::string_view::npos ? rest.size() : blank + 1;
    }
    hooks_.checkInterrupt();
    filterWord(rest.substr(0, len));
    rest.remove_prefix(len);
  }
  emit(true);
}

void Assembler::filterWord(std::string_view w) {
  for (;;) {
    InlineCode c = findInlineCode(w);
    if (!c.found()) {
      if (keepText_ && !w.empty()) addWord(w);
      return;
    }
    std::string_view rest = w.substr(c.end());
    if (c.at > 0 && keepText_) addWord(w.substr(0, c.at));
    if (c.endIf()) {
      keepText_ = true;
    } else {
      bool held = conditionHolds(c.code, case_);
      hooks_.inlineCondition(c.code, held);
      if (!held) keepText_ = false;
    }
    if (rest.empty()) return;
    w = rest;
  }
}

void Assembler::addWord(std::string_view w) {
  if (w.find("#@!") != std::string_view::npos) {
    emit(true);
    return;
  }
  int16 n = checked16(static_cast<long long>(w.size()));
  if (w == ". ") {
    w = ".";
  } else if (line_.length + n > case_.textWidth) {
    emit(false);
  }
  if (line_.text.empty() && w.compare(0, 3, "   ") != 0) {
    std::size_t first = w.find_first_not_of(' ');
    w.remove_prefix(first == std::string_view::npos ? w.size() : first);
  }
  line_.text.append(w);
  line_.length = add16(line_.length, n);
}

}  // namespace willasm
