// A page sink that records what the engine hands on, and hooks that count.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/page_sink.h"

namespace willasm::test {

struct Line {
  std::string text;
  int length;
  bool hard;
  bool plain;  // written with writePlainLine
  bool operator==(const Line& o) const {
    return text == o.text && length == o.length && hard == o.hard && plain == o.plain;
  }
  // GoogleTest finds this by argument-dependent lookup and uses it to print a Line when a
  // comparison fails.
  friend void PrintTo(const Line& l, std::ostream* os) {
    *os << '"' << l.text << "\" " << l.length << (l.hard ? " hard" : " wrap")
        << (l.plain ? " plain" : "");
  }
};

// Lines and events go into separate lists, so a test can check the order within each but not where
// a page end fell between two lines.
class RecordingSink : public PageSink {
 public:
  void startDocument() override { events.push_back("start"); }
  void writePageHead() override { events.push_back("head"); }
  Answer emitLine(OutputLine& l) override {
    // The line is recorded before the reset below empties it; hardBreak is left as it was.
    lines.push_back({std::string(l.bytes()), l.length, l.hardBreak, false});
    l.text.clear();
    l.sliced = false;
    l.length = 0;
    return Answer::Continue;
  }
  void writePlainLine(std::string_view t) override {
    // No length is passed in, so the byte count stands for it, and the line is always marked hard.
    lines.push_back({std::string(t), static_cast<int>(t.size()), true, true});
  }
  Answer endPage() override {
    events.push_back("page end");
    return Answer::Continue;
  }
  Answer endDocument(int16 d) override {
    events.push_back("end");
    ended = d;
    return Answer::Continue;
  }

  // Texts of the body lines only.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Line& l : lines)
      if (!l.plain) out.push_back(l.text);
    return out;
  }

  std::vector<Line> lines;
  std::vector<std::string> events;
  // Stays -1 until endDocument is called.
  int16 ended = -1;  // the document endDocument was called for last
};

class CountingHooks : public AssemblyHooks {
 public:
  void advanceProgress() override { ++progress; }
  // Always answers Continue, so counting the checks never asks the engine to stop.
  Answer checkInterrupt() override {
    ++checks;
    return Answer::Continue;
  }
  int progress = 0;
  long checks = 0;
};

}  // namespace willasm::test
