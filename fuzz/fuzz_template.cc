// A template on arbitrary bytes, through the whole engine and page
// composition, to all three targets (the screen document, a printer stream
// and a Will.TXT in memory). The first kHeader bytes choose the layout and
// the document; the rest is the template file. The case behind it has both
// entry lists filled and answers that hold template codes and references,
// some of which refer to each other without end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "casedata/case_data.h"
#include "casedata/derived.h"
#include "engine/assembler.h"
#include "output/destination.h"
#include "output/destination_choice.h"
#include "output/output_streams.h"
#include "output/page_composer.h"
#include "platform/error.h"
#include "platform/files/files.h"
#include "platform/process/clock.h"

namespace {

using namespace willasm;

constexpr std::size_t kHeader = 4;

class NoPrompts : public SheetPrompter {
 public:
  Answer sheetPrompt(PageEndKind) override { return Answer::Continue; }
};

class NoHooks : public AssemblyHooks {
 public:
  void advanceProgress() override {}
  Answer checkInterrupt() override { return Answer::Continue; }
};

CaseData baseCase() {
  CaseData c;
  c.answers[1] = "Jane Quincy Testator";
  c.answers[3] = "Ohio";
  c.answers[5] = "Y";
  c.answers[7] = "Y";
  c.answers[8] = "Anna AND Ben";
  c.answers[9] = "*BLANK*";
  c.answers[11] = "2";
  c.answers[12] = "N";
  c.answers[40] = "a %%IF05=Yword%%END-IF and #@!break";
  c.answers[41] = "centred #Cline";
  c.answers[42] = "     indented . period";
  c.answers[43] = "@#01 and @#05";   // refers on, ends
  c.answers[44] = "loop @#45";       // 44 and 45 refer to each other
  c.answers[45] = "back @#44";
  c.answers[46] = "@#46@#46";        // doubles on every pass
  c.answers[47] = "@";               // "@" then "#" from the text after it
  for (int list = 0; list < 2; ++list) {
    for (int e = 1; e <= kEntryCapacity; ++e) {
      for (int f = 0; f < kEntryFields; ++f)
        c.entryLists[list][e][f] = (e % 3 == 0 && f == 1) ? "" : "e" + std::to_string(e) + "f" + std::to_string(f);
    }
  }
  return c;
}

bool expectedError(int n) {
  return n == kErrPastEnd || n == kErrSubscript || n == kErrTextSpace || n == kErrOverflow;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return -1;
  static const CaseData base = baseCase();
  // Header: text width 5..100; lines per page -8..91 (small and negative
  // values included: they end a page on every line); left margin -2..9;
  // document 0..4, draft flag, single sheets, and the two list counts.
  const int width = 5 + data[0] % 96;
  const int lines = static_cast<int>(data[1] % 100) - 8;
  const int margin = static_cast<int>(data[2] % 12) - 2;
  const int16 document = static_cast<int16>(data[3] % 5);
  const bool draft = data[3] & 0x08;
  const bool single = data[3] & 0x10;
  static const int16 kCounts[] = {0, 1, 3, 32, -1, 2, 32, 0};
  const int16 count0 = kCounts[(data[3] >> 5) & 7];
  const int16 count1 = kCounts[((data[3] >> 5) + 3) & 7];

  std::string_view bytes(reinterpret_cast<const char*>(data) + kHeader, size - kHeader);
  const std::string name(kTemplateFiles[static_cast<std::size_t>(document)]);
  // The files are never opened (the template comes from memory and the
  // output goes into memory), so the folder need not exist; the file
  // system only keeps its name.
  platform::FileSystem files("/nonexistent/willasm-fuzz");

  for (int16 target = 0; target <= 2; ++target) {
    CaseData c = base;
    c.outputTarget = target;
    c.linesPerPage = static_cast<int16>(lines);
    c.leftMargin = target == 2 ? 0 : static_cast<int16>(margin);
    c.textWidth = static_cast<int16>(width);
    c.singleSheet = single;
    c.entryCounts = {count0, count1};
    deriveCaseValues(c);
    DocumentPlan plan;
    plan.currentDocument = document;
    plan.lastDocument = document;
    plan.draftMode = draft && document == kWill;
    ScreenDocument screen;
    NoPrompts prompts;
    NoHooks hooks;
    platform::FixedClock clock(platform::DateTime{2024, 6, 15, 14, 30, 5});
    CapturedStreams output;
    std::unique_ptr<Destination> destination =
        chooseDestination(target, c, screen, output, prompts);
    (void)destination->open();  // in memory: nothing is asked
    PageComposer composer(c, plan, *destination);
    Assembler assembler(c, composer, hooks, files, clock);
    try {
      (void)assembler.assembleDocument(
          document, std::make_unique<platform::MemoryReadableFile>(std::string(bytes)), name);
      if (screen.screenLineCount > kScreenLineCapacity) std::abort();
      if (assembler.articleNumber() > 99) std::abort();
    } catch (const RunError& e) {
      if (!expectedError(e.number())) std::abort();
    }
  }
  return 0;
}
