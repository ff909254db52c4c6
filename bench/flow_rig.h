// The text flow on its own: an Assembler whose lines go to a callback
// instead of page composition, with no run around it.
#pragma once

#include <functional>
#include <string_view>

#include "casedata/case_data.h"
#include "engine/assembler.h"
#include "platform/process/clock.h"

namespace willasm::bench {

class FlowRig : private PageSink, private AssemblyHooks {
 public:
  using LineFn = std::function<void(std::string_view)>;
  FlowRig(CaseData c, LineFn onLine) : case_(std::move(c)), onLine_(std::move(onLine)) {}

  Assembler& assembler() { return assembler_; }

 private:
  void startDocument() override {}
  void writePageHead() override {}
  Answer emitLine(OutputLine& line) override {
    onLine_(line.bytes());
    line.text.clear();
    line.sliced = false;
    line.length = 0;
    return Answer::Continue;
  }
  void writePlainLine(std::string_view text) override { onLine_(text); }
  Answer endPage() override { return Answer::Continue; }
  Answer endDocument(int16) override { return Answer::Continue; }
  void advanceProgress() override {}
  Answer checkInterrupt() override { return Answer::Continue; }

  CaseData case_;
  LineFn onLine_;
  platform::FileSystem files_{"."};
  platform::FixedClock clock_{platform::DateTime{2024, 6, 15, 14, 30, 5}};
  Assembler assembler_{case_, *this, *this, files_, clock_};
};

}  // namespace willasm::bench
