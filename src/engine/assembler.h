// Assembly of one document: its template read block by block, each block
// repetition prepared (article number, answer references) and, when its
// block condition holds, handed to the text flow (engine/text_flow.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "engine/page_sink.h"
#include "engine/template_reader.h"
#include "engine/text_flow.h"
#include "platform/process/clock.h"
#include "platform/files/files.h"

namespace willasm {

class Assembler {
 public:
  Assembler(CaseData& caseData, PageSink& sink, AssemblyHooks& hooks,
            const platform::FileSystem& files, platform::Clock& clock)
      : case_(caseData), sink_(sink), hooks_(hooks), files_(files), clock_(clock) {}

  // Assembles document d (0..4) from its template to its last page. Return
  // when the user answered R on the way: the document stops there.
  Answer assembleDocument(int16 d);
  // The same from a template already opened (for tools that read a template
  // from elsewhere); name is the file's name in error messages.
  Answer assembleDocument(int16 d, std::unique_ptr<platform::ReadableFile> file,
                          const std::string& name);

  // The steps below are public so that they can be driven alone.

  // Starts a document: article count and current line reset.
  void startDocument();
  // One repetition of block b: prepareBlockText, then the text flow.
  Answer layOutBlock(const BlockState& b);
  // The text of one repetition of b: article prefix and answers in place.
  // Valid until the next call and while b is; a text that needs neither is
  // b's own.
  std::string_view prepareBlockText(const BlockState& b);

  int16 articleNumber() const { return articleNumber_; }

 private:
  std::string dateTimeLine();
  // Where a word too long for the flow came from, in words.
  std::string tooLongWordCause(const WordTooLong& e, const BlockState& b) const;

  CaseData& case_;
  PageSink& sink_;
  AssemblyHooks& hooks_;
  const platform::FileSystem& files_;
  platform::Clock& clock_;

  std::string name_;  // of the template being assembled
  int16 articleNumber_ = 0;
  std::string prefixed_;  // article prefix and block text
  std::string prepared_;  // answers in place
  TextFlow flow_{case_, sink_, hooks_};
};

}  // namespace willasm
