// Text flow: the prepared text of one block repetition laid out as body
// lines. The text is cut into words (a run of characters up to and
// including the next blank, or five blanks), each word passes the in-line
// conditions, and the kept pieces fill lines up to the text width. The
// layout marks of inline_codes.h take effect here: the forced line end
// ("#@!" in a word), the centred line ("#C"), the indentation (a word of
// five blanks) and the bare period (". " as a word).
//
// The width test counts every piece with its own length, leading blanks
// that are dropped at the start of a line included, so a line's count can
// exceed its text; a word longer than the width goes alone onto a line.
//
// Most words are plain: no in-line code or forced line end in them, not a
// word of blanks, not the bare period. For those the rules above come down
// to "fill the line up to its last blank that fits", which one scan does a
// line at a time; every other word takes the rules piece by piece. While
// text is dropped, the scan goes straight to the next in-line code. The
// tests hold the lines against a flow that takes every word on its own
// (tests/engine/word_by_word_flow.h).
#pragma once

#include <string>
#include <string_view>

#include "casedata/case_data.h"
#include "engine/page_sink.h"
#include "platform/error.h"

namespace willasm {

// A word longer than kMaxWordLength (error 6), with its bytes, for the
// message that says where it came from.
class WordTooLong : public RunError {
 public:
  // count: the word's length as the flow counts it, its blank included.
  WordTooLong(std::string_view word, std::size_t count)
      : RunError(kErrOverflow, "", "the length of a word out of range: " + std::to_string(count)),
        word_(word), count_(count) {}
  const std::string& word() const { return word_; }
  std::size_t count() const { return count_; }

 private:
  std::string word_;
  std::size_t count_;
};

class TextFlow {
 public:
  TextFlow(const CaseData& caseData, PageSink& sink, AssemblyHooks& hooks)
      : case_(caseData), sink_(sink), hooks_(hooks) {}

  // Lays out one prepared text: when it holds "#C", the text after it as
  // one centred line; otherwise an empty line, the text's words in lines,
  // and its last line (also when empty). The in-line conditions start with
  // text kept. The interrupt is polled once per line. Return when the user
  // answered R there or at a page end: no line is handed on after that.
  // A failure raised by the sink leaves the line to reset().
  Answer layOut(std::string_view text);

  // Drops the line being built (a new document).
  void reset();

 private:
  void flowWords();
  // From a word start, takes plain words onto lines; returns the start of
  // the first word it leaves (or end_).
  std::size_t takePlainWords(std::size_t pos);
  // The first place in [from, to) where the words stop being plain, or to;
  // from is a word start, to inside the text.
  std::size_t endOfPlainWords(std::size_t from, std::size_t to) const;
  // The first place at or after i that holds a blank, "%" or "#", or the
  // text's size.
  std::size_t nextStop(std::size_t i) const;
  // While text is dropped: the start of the word that holds the next
  // in-line code, or end_.
  std::size_t nextCodeWord(std::size_t pos) const;
  // The end of the word that starts at from.
  std::size_t wordEnd(std::size_t from) const;
  // w lies in text_ (inText) or in a copy.
  void filterWord(std::string_view w, bool inText);
  void addWord(std::string_view w, bool inText);

  char at(std::size_t i) const;
  bool lineEmpty() const;
  void appendRange(std::size_t from, std::size_t to);
  // appendRange of a piece that does not continue the line's slice.
  void appendCopied(std::size_t from, std::size_t to);
  void appendBytes(std::string_view bytes);
  void copyRange(std::string& out, std::size_t from, std::size_t to) const;
  void emit(bool hard);

  const CaseData& case_;
  PageSink& sink_;
  AssemblyHooks& hooks_;

  // The text being laid out, read with one blank after it: end_ is
  // text_.size() + 1.
  std::string_view text_;
  std::size_t end_ = 0;
  bool keepText_ = true;
  bool returned_ = false;  // the user answered R: nothing more is emitted

  // The line: the slice [sliceBegin_, sliceEnd_) of the text until a piece
  // breaks the run (buffered_), then line_.text.
  OutputLine line_;
  std::size_t sliceBegin_ = 0;
  std::size_t sliceEnd_ = 0;
  bool buffered_ = false;
  std::string tail_;  // the last word with the blank after the text
  // The part of the text the line's words came from, for lineWords.
  std::size_t wordsFrom_ = 0;
  std::size_t wordsTo_ = 0;
  void noteWords(std::size_t from, std::size_t to);
};

}  // namespace willasm
