// Reading a template the way willasm reads it, block by block, to find
// what will not do what its author meant, and to explain each block.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/inline_codes.h"
#include "engine/template_reader.h"
#include "zeptool/template_input.h"

namespace willasm::zeptool {

// One block as the reader gathers it.
struct ScannedBlock {
  int number = 0;            // 1-based
  long firstRecord = 0;      // record numbers are 1-based
  long controlRecordNumber = 0;
  std::string text;          // the block text
  std::string control;       // the control record, soft line end applied
  std::string rawControl;    // the control record as it stands
  BlockKind kind = BlockKind::Plain;
  RawRecord skipped;         // the record after the control record
  // Where each record's contribution to text begins: (offset, record).
  std::vector<std::pair<std::size_t, long>> pieces;
  // The records before the control record as they stand, but for those
  // that add nothing ("@@"): (record, text).
  std::vector<std::pair<long, std::string>> records;

  // The record a position of text came from, and where in that record's
  // text the position stands.
  long recordAt(std::size_t offset) const;
  std::size_t offsetInRecord(std::size_t offset) const;
};

// How a walk through a template ended.
struct WalkEnd {
  // TooLong: a block of more than 1 MiB of text, which willasm stops on.
  enum Kind { EndRecord, NoEndRecord, CutOff, TooLong } kind = EndRecord;
  long record = 0;  // the record that ended it
  int block = 0;    // the block it lies in
  RawRecord raw;    // that record, as far as it was there
  // EndRecord: the first record after the end record and the record it
  // skips, 0 when the file ends there.
  long trailing = 0;
};

// Calls onBlock for every block up to and including the end record, as the
// engine's readBlock gathers it.
WalkEnd walkTemplate(std::string_view bytes,
                     const std::function<void(const ScannedBlock&)>& onBlock);

// Calls onCode for every in-line code of a block text, word by word as the
// engine cuts the text (at blanks, five blanks as a word of their own);
// the code's characters stop at the end of its word.
void forEachInlineCode(std::string_view text, const std::function<void(const InlineCode&)>& onCode);

struct Finding {
  static constexpr std::size_t kWholeRecord = std::string::npos;
  long record = 0;
  int block = 0;
  std::string message;
  // The bytes of the record's text the finding is about: length bytes from
  // at (kWholeRecord: all of them, to the end of the record).
  std::size_t at = 0;
  std::size_t length = kWholeRecord;
  // What those bytes are to be replaced by, where the message names one
  // sure fix (an empty text: the bytes go).
  std::optional<std::string> fix;
  // The fix is instead a record of its own, put in front of this one,
  // which stays as it is.
  bool fixIsRecordBefore = false;
};

// Whether a byte of a record's text (record number, offset in its text)
// was written byte by byte, so that UTF-8 there may be a slip; nullptr:
// every byte, as in a template file.
using RecordByteByByte = std::function<bool(long record, std::size_t offset)>;

// Everything in the template that will not work as it looks.
std::vector<Finding> checkTemplate(std::string_view bytes,
                                   const RecordByteByByte& byteByByte = nullptr);
// The same for a template or source as read: the characters a source
// shows are the characters meant.
std::vector<Finding> checkTemplate(const TemplateInput& in);

// What each block does: kind, condition, repetitions, and its text with
// the codes marked in braces. lineOf, when given, names the source line of
// a record, and blocks are shown by lines instead of records.
void explainTemplate(std::string_view bytes, std::ostream& out,
                     const std::function<long(long)>& lineOf = nullptr);

// What a control record (its soft line end applied) makes of the block
// before it, in words: "a numbered block (the next article), output if
// answer 13 is given".
std::string controlRecordInWords(std::string_view control);

// What an in-line code (the characters after "%%", as the engine cuts
// them) does, in words.
std::string inlineCodeInWords(std::string_view code);

// The block text with its codes marked, for explainTemplate.
std::string markCodes(std::string_view text);

// Words of the findings, taken from the run's own numbers: "willasm stops
// with error 62"; "answers are 0 to 80"; the most text a block holds, "1 MiB".
std::string willasmStops(int errorNumber);
std::string answersRange();
std::string blockTextBound();

}  // namespace willasm::zeptool
