// The screen as destination: the lines are kept in the screen document and
// shown in the viewer after the assembly. Pages end with a rule of 80
// underscores; running out of space ends the assembly with a notice, and
// the viewer shows what was assembled.
#pragma once

#include "output/destination.h"

namespace willasm {

class ScreenDestination : public Destination {
 public:
  ScreenDestination(const CaseData& caseData, ScreenDocument& document)
      : case_(caseData), document_(document) {}

  // Only one document is shown: a choice above 4 names none.
  void refuseUnknownChoice(int16 documentChoice) const override;
  // The one document chosen.
  DocumentChoice documentsFor(int16 documentChoice) const override;
  // The document holds one document's lines.
  void startDocument() override {
    document_.screenLineCount = 0;
    document_.lines.resize(1);
  }
  void bodyLine(std::string_view text, bool) override { document_.store(text); }
  void plainLine(std::string_view text) override { document_.store(text); }
  bool recoverFromOutOfSpace() override;
  void present(platform::Screen& screen, platform::Keyboard& keyboard) override;
  const ScreenDocument* shownDocument() const override { return &document_; }

 protected:
  Answer pageEnded(PageEndKind kind) override;

 private:
  const CaseData& case_;
  ScreenDocument& document_;
};

}  // namespace willasm
