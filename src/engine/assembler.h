// Assembly of one document: its template read block by block, each block
// repetition prepared (article number, answer references), filtered by its
// conditions and flowed into lines for page composition.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "engine/page_sink.h"
#include "engine/template_reader.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace willasm {

class Assembler {
 public:
  Assembler(CaseData& caseData, const DocumentPlan& plan, PageSink& sink,
            AssemblyHooks& hooks, const platform::FileSystem& files,
            platform::Clock& clock)
      : case_(caseData), plan_(plan), sink_(sink), hooks_(hooks), files_(files), clock_(clock) {}

  // Assembles document d (0..4) from its template to its last page.
  void assembleDocument(int16 d);
  // The same from a template already opened (for tools that read a template
  // from elsewhere); name is the file's name in error messages.
  void assembleDocument(int16 d, std::unique_ptr<platform::ReadableFile> file,
                        const std::string& name);

  // The steps below are public so that they can be driven alone.

  // Starts a document: article count and current line reset.
  void startDocument();
  // One repetition of block b: prepareBlockText, then lines.
  void layOutBlock(const BlockState& b);
  // The text of one repetition of b: article prefix and answers in place.
  std::string prepareBlockText(const BlockState& b);

  int16 articleNumber() const { return articleNumber_; }

 private:
  void filterWord(std::string_view w);
  void addWord(std::string_view w);
  void emit(bool hard);
  std::string dateTimeLine();

  CaseData& case_;
  const DocumentPlan& plan_;
  PageSink& sink_;
  AssemblyHooks& hooks_;
  const platform::FileSystem& files_;
  platform::Clock& clock_;

  int16 articleNumber_ = 0;
  OutputLine line_;
  bool keepText_ = true;
};

}  // namespace willasm
