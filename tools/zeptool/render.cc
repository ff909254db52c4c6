#include "zeptool/render.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

#include "casedata/derived.h"
#include "engine/inline_codes.h"
#include "engine/ordinals.h"
#include "output/output_streams.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/files/files.h"
#include "run/pipeline.h"
#include "zeptool/checker.h"
#include "zeptool/source_format.h"

namespace willasm::zeptool {

namespace {

// Nothing is asked: single sheets are not prompted for (the stream is what
// the printer gets).
class NoSheetPrompts : public SheetPrompter {
 public:
  Answer sheetPrompt(PageEndKind) override { return Answer::Continue; }
};

// The in-line conditions of one block, in the order the engine meets them,
// with the record each stands in.
struct BlockCodes {
  int number = 0;
  std::vector<std::pair<std::string, long>> conditions;
};

std::map<long, BlockCodes> blockCodes(std::string_view bytes) {
  std::map<long, BlockCodes> blocks;
  walkTemplate(bytes, [&](const ScannedBlock& b) {
    BlockCodes& codes = blocks[b.controlRecordNumber];
    codes.number = b.number;
    forEachInlineCode(b.text, [&](const InlineCode& c) {
      if (!c.endIf()) codes.conditions.emplace_back(std::string(c.code), b.recordAt(c.at));
    });
  });
  return blocks;
}

// The trace: one line per block repetition and per in-line condition met.
class Tracer : public AssemblyHooks {
 public:
  Tracer(const TemplateInput& in, std::ostream& out, bool on) : in_(in), out_(out), on_(on) {
    if (on_) blocks_ = blockCodes(in.bytes);
  }
  // The case whose answers the trace shows.
  void show(const CaseData& c) { case_ = &c; }

  void advanceProgress() override {}
  Answer checkInterrupt() override { return Answer::Continue; }

  void blockRepetition(const BlockState& b, bool held, int16 article) override {
    if (!on_) return;
    auto found = blocks_.find(b.controlRecord);
    current_ = found == blocks_.end() ? nullptr : &found->second;
    currentRecord_ = b.controlRecord;
    next_ = 0;
    out_ << in_.place(b.controlRecord) << ": block " << (current_ ? current_->number : 0) << ", ";
    if (b.entryListIndex == 0 || b.entryListIndex == 1)
      out_ << "repeated over list " << b.entryListIndex << ", entry " << b.entryNumber;
    else
      out_ << (b.numbered ? "numbered" : "plain");
    out_ << ": ";
    if (isConditionCode(b.blockCondition))
      out_ << quoted(b.blockCondition) << " with " << answerShown(b.blockCondition) << ": "
           << (held ? "held" : "failed, not output");
    else
      out_ << "no condition";
    if (article > 0) {
      out_ << "; article " << article;
      if (article <= 99) out_ << " (" << ordinalWord(article) << ")";
    }
    out_ << "\n";
  }

  void inlineCondition(std::string_view code, bool held) override {
    if (!on_) return;
    std::string where;
    if (current_) {
      for (std::size_t i = next_; i < current_->conditions.size(); ++i) {
        if (current_->conditions[i].first != code) continue;
        where = in_.place(current_->conditions[i].second);
        next_ = i + 1;
        break;
      }
    }
    if (where.empty()) where = in_.place(currentRecord_) + " (in an inserted answer)";
    out_ << where << ":   in-line " << quoted(std::string(kInlineCodeMark) + std::string(code))
         << " with " << answerShown(code) << ": "
         << (held ? "held" : "failed, words dropped up to the next %%END-IF") << "\n";
  }

 private:
  std::string answerShown(std::string_view code) const {
    int n = conditionAnswer(code);
    return "answer " + std::to_string(n) + " " + quoted(case_->answer(n));
  }

  const TemplateInput& in_;
  const CaseData* case_ = nullptr;
  std::ostream& out_;
  bool on_;
  std::map<long, BlockCodes> blocks_;
  const BlockCodes* current_ = nullptr;
  long currentRecord_ = 0;
  std::size_t next_ = 0;  // the next of current_'s conditions not yet met
};

void renderInto(const TemplateInput& in, const RenderRequest& request, std::ostream& out,
                std::ostream& err, platform::Clock& clock) {
  platform::FileSystem files(request.caseDir);
  CapturedStreams captured;
  NoSheetPrompts sheets;
  Tracer tracer(in, err, request.trace);
  Pipeline pipeline({files, clock, tracer, captured, sheets});
  tracer.show(pipeline.caseData());
  // The case as willasm reads it, with the target given instead of the
  // case's own (the margins and answer 74 depend on it).
  pipeline.readCase(static_cast<int16>(request.target));

  // The document alone is the run: it is the last, so it ends the run's
  // last page; a draft is the run's choice and not made here.
  pipeline.plan().lastDocument = request.document;
  // Nothing is asked, so every step goes on.
  (void)pipeline.destination().open();
  (void)pipeline.assembleDocument(request.document,
                            std::make_unique<platform::MemoryReadableFile>(in.bytes), in.name);
  pipeline.destination().close();

  // A stream, or the screen document's lines: the other of the two is empty.
  out << captured.bytes();
  const ScreenDocument& screen = pipeline.screenDocument();
  for (int n = 1; n <= screen.screenLineCount; ++n) out << screen.line(n) << "\n";
  out.flush();
}

int failure(const RunError& e, std::ostream& err) {
  err << e.what() << "\n";
  return exitStatusOf(e.number());
}

}  // namespace

std::optional<int16> documentNamed(const std::string& fileOrName) {
  std::string base = fileOrName.substr(fileOrName.find_last_of('/') + 1);
  base = upperAscii(base.substr(0, base.find('.')));
  for (int16 d = 0; d < kDocumentCount; ++d) {
    std::string_view file = kTemplateFiles[d];
    if (base == file.substr(0, file.find('.'))) return d;
  }
  return std::nullopt;
}

int renderTemplate(const TemplateInput& in, const RenderRequest& request, std::ostream& out,
                   std::ostream& err, platform::Clock& clock) {
  try {
    renderInto(in, request, out, err, clock);
    return 0;
  } catch (const RunError& e) {
    return failure(e, err);
  } catch (const std::bad_alloc&) {
    return failure(RunError(kErrOutOfMemory, "", "out of memory"), err);
  }
}

}  // namespace willasm::zeptool
