#include "zeptool/case_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "casedata/derived.h"
#include "engine/assembler.h"
#include "engine/conditions.h"
#include "engine/inline_codes.h"
#include "engine/ordinals.h"
#include "engine/substitution.h"
#include "output/output_streams.h"
#include "output/page_composer.h"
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

// Where the output lines come from: a body line from records of a
// template (and, in a repeated block, from the block's repetition), any
// other line from the page or the run itself, as a label. Positions count
// bytes of the channel's output, or lines of the screen document. Each mark
// says from which position on the output has which origin.
struct Origin {
  const TemplateInput* in = nullptr;  // none: label
  std::set<long> numbers;             // source lines, or records of a template file
  std::string label;                  // outside the templates, or the repetition
};

// "FILE:12-14,16" for source lines (or "FILE: record 12-14,16").
std::string placesText(const TemplateInput& in, const std::set<long>& numbers) {
  std::string out = in.fromSource ? in.name + ":" : in.name + ": record ";
  bool first = true;
  for (auto it = numbers.begin(); it != numbers.end();) {
    long from = *it, to = *it;
    for (++it; it != numbers.end() && *it == to + 1; ++it) to = *it;
    out += (first ? "" : ",") + std::to_string(from);
    if (to > from) out += "-" + std::to_string(to);
    first = false;
  }
  return out;
}

class Origins {
 public:
  int label(const std::string& text) { return add(Origin{nullptr, {}, text}); }
  int add(Origin o) {
    std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(o.in)) + "|" + o.label;
    for (long n : o.numbers) key += "," + std::to_string(n);
    auto [it, added] = ids_.emplace(key, static_cast<int>(origins_.size()));
    if (added) origins_.push_back(std::move(o));
    return it->second;
  }
  // The output kept starts here: positions count from it again, and what
  // was marked before is not part of it.
  void startPart() { marks_.clear(); }
  void mark(std::size_t at, int origin) {
    if (!marks_.empty() && marks_.back().at == at) marks_.pop_back();
    marks_.push_back({at, origin});
  }
  // The origins of the output in [from, to) as one text: the places of one
  // template (and repetition) together, labels as they are, in order met.
  std::string between(std::size_t from, std::size_t to) const {
    std::vector<Origin> met;
    auto first = std::upper_bound(marks_.begin(), marks_.end(), from,
                                  [](std::size_t at, const Mark& m) { return at < m.at; });
    if (first != marks_.begin()) --first;
    for (auto m = first; m != marks_.end() && m->at < to; ++m) {
      auto next = m + 1;
      if ((next != marks_.end() && next->at <= from) || m->origin < 0) continue;
      const Origin& o = origins_[static_cast<std::size_t>(m->origin)];
      auto same = std::find_if(met.begin(), met.end(), [&](const Origin& x) {
        return x.in == o.in && x.label == o.label;
      });
      if (same == met.end()) met.push_back(o);
      else same->numbers.insert(o.numbers.begin(), o.numbers.end());
    }
    std::string out;
    for (const Origin& o : met) {
      std::string text = o.in ? placesText(*o.in, o.numbers) + o.label : o.label;
      out += (out.empty() ? "" : "; ") + text;
    }
    return out;
  }

 private:
  struct Mark {
    std::size_t at;
    int origin;  // -1: none
  };
  std::map<std::string, int> ids_;
  std::vector<Origin> origins_;
  std::vector<Mark> marks_;
};

// The origins of the lines outside the templates.
constexpr std::array<const char*, 4> kOutsideLabels = {"page head", "page foot", "closing date",
                                                       "document end"};

// Marks, whenever page composition turns to another part of the page,
// where the output stands: a body line has the origin the text flow gave
// it last; the page head, the page end (filler lines, foot, form feed,
// rule) and the lines after a document have their own.
class PageMarks : public PageObserver {
 public:
  PageMarks(Origins& origins, std::function<std::size_t()> position)
      : origins_(origins),
        position_(std::move(position)),
        pageHead_(origins.label(kOutsideLabels[0])),
        pageFoot_(origins.label(kOutsideLabels[1])),
        closingDate_(origins.label(kOutsideLabels[2])),
        documentEnd_(origins.label(kOutsideLabels[3])) {}

  void setBodyOrigin(int origin) { body_ = origin; }
  // The labels of the lines outside the templates.
  static std::set<std::string> labels() {
    return {kOutsideLabels.begin(), kOutsideLabels.end()};
  }

  void pagePart(PagePart part) override {
    int origin = body_;
    switch (part) {
      case PagePart::Body: break;
      case PagePart::PageHead: origin = pageHead_; break;
      case PagePart::PageFoot: origin = pageFoot_; break;
      case PagePart::ClosingLine: origin = closingDate_; break;
      case PagePart::Separator: origin = documentEnd_; break;
    }
    origins_.mark(position_(), origin);
  }

 private:
  Origins& origins_;
  std::function<std::size_t()> position_;
  int pageHead_, pageFoot_, closingDate_, documentEnd_;
  int body_ = -1;
};

// The places of a template's records: for each block (by its control
// record) where each record's part of the block text begins, and the
// control record as it stands.
struct BlockRecords {
  std::vector<std::pair<std::size_t, long>> pieces;
  std::string control;
};
using BlockPieces = std::map<long, BlockRecords>;

BlockPieces piecesOf(const TemplateInput& in) {
  BlockPieces pieces;
  walkTemplate(in.bytes, [&](const ScannedBlock& b) {
    pieces[b.controlRecordNumber] = {b.pieces, b.rawControl};
  });
  return pieces;
}

// What a block condition found: "answer 13 is "Ruth Alder", not "X"".
std::string conditionFinding(std::string_view code, bool held, const CaseData& c) {
  const int n = conditionAnswer(code);
  const std::string& a = c.answer(n);
  std::string_view v = conditionValue(code);
  std::string text = "answer " + std::to_string(n) + " is " + (a.empty() ? std::string("empty") : zeptool::quoted(a));
  if (!held && v != kGivenValue) text += ", not " + (v.empty() ? std::string("empty") : zeptool::quoted(v));
  return text;
}

// The engine's hooks during a run whose line sources are wanted: each
// block repetition's prepared text is mapped back to the records that gave
// it, and every body line gets the places of its words as its origin.
// Everything is passed on to the caller's trace.
class LineTracer : public CaseTrace {
 public:
  LineTracer(const TemplateSet& templates, CaseTrace* next, Origins& origins)
      : templates_(templates), next_(next), origins_(origins) {}
  // The case whose answers the prepared texts hold.
  void setCase(const CaseData& c) { case_ = &c; }

  void setMarks(PageMarks* marks) { marks_ = marks; }
  // Where the output stands, in the positions the page marks count.
  void setPosition(std::function<std::size_t()> position) { position_ = std::move(position); }

  // A conditional block's repetition: the output positions it spans.
  struct Decision {
    std::size_t from = 0, to = 0;
    bool held = false;
    std::string text;
  };
  // The output kept starts here.
  void startPart() { decisions_.clear(); }
  // The output so far is complete: the last repetition ends here.
  void endRepetition() {
    if (open_ && position_) decisions_.back().to = position_();
    open_ = false;
  }
  const std::vector<Decision>& decisions() const { return decisions_; }

  void advanceProgress() override {
    if (next_) next_->advanceProgress();
  }
  Answer checkInterrupt() override {
    return next_ ? next_->checkInterrupt() : Answer::Continue;
  }
  void documentStarted(int16 document) override {
    endRepetition();
    const std::optional<TemplateInput>& in = templates_.documents[static_cast<std::size_t>(document)];
    in_ = in ? &*in : nullptr;
    if (in_) {
      auto found = pieces_.find(document);
      if (found == pieces_.end()) found = pieces_.emplace(document, piecesOf(*in_)).first;
      blocks_ = &found->second;
    }
    if (next_) next_->documentStarted(document);
  }
  void blockRepetition(const BlockState& b, bool held, int16 article) override {
    endRepetition();
    if (in_ && position_ && isConditionCode(b.blockCondition)) {
      Decision d;
      d.from = d.to = position_();
      d.held = held;
      auto found = blocks_ ? blocks_->find(b.controlRecord) : BlockPieces::iterator();
      d.text = in_->place(b.controlRecord) + " " +
               (blocks_ && found != blocks_->end() ? escapeBytes(found->second.control) + ": "
                                                   : std::string()) +
               conditionFinding(b.blockCondition, held, *case_);
      if (b.entryListIndex == 0 || b.entryListIndex == 1)
        d.text += " (entry " + std::to_string(b.entryNumber) + ")";
      decisions_.push_back(std::move(d));
      open_ = true;
    }
    if (held) mapText(b, article);
    if (next_) next_->blockRepetition(b, held, article);
  }
  void inlineCondition(std::string_view code, bool held) override {
    if (next_) next_->inlineCondition(code, held);
  }
  void lineWords(std::size_t from, std::size_t to) override {
    if (marks_ && in_) marks_->setBodyOrigin(origins_.add(originOf(from, to)));
    if (next_) next_->lineWords(from, to);
  }

 private:
  // Where each record's part of the prepared text begins: the article
  // prefix (the control record's), then the records' parts with their
  // answers in place. When the answers cannot be placed record by record
  // (a reference cut by a record end) the whole text is the control
  // record's.
  void mapText(const BlockState& b, int16 article) {
    control_ = b.controlRecord;
    repeated_ = b.entryListIndex == 0 || b.entryListIndex == 1;
    entry_ = b.entryNumber;
    starts_.clear();
    std::size_t prefix = 0;
    if (b.numbered && article >= 1 && article <= kMaxArticles)
      prefix = kIndentation.size() + ordinalWord(article).size() + 2;
    starts_.emplace_back(0, control_);
    auto found = blocks_ ? blocks_->find(b.controlRecord) : BlockPieces::iterator();
    if (!blocks_ || found == blocks_->end()) return;
    const auto& pieces = found->second.pieces;
    std::string_view text = b.blockText;
    if (text.find(kReferenceMark) == std::string_view::npos) {
      for (const auto& [at, record] : pieces) starts_.emplace_back(prefix + at, record);
      return;
    }
    try {
      std::string whole = expandReferences(text, *case_), joined;
      std::vector<std::pair<std::size_t, long>> mapped;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::size_t end = i + 1 < pieces.size() ? pieces[i + 1].first : text.size();
        mapped.emplace_back(prefix + joined.size(), pieces[i].second);
        joined += expandReferences(text.substr(pieces[i].first, end - pieces[i].first), *case_);
      }
      if (joined == whole) starts_.insert(starts_.end(), mapped.begin(), mapped.end());
    } catch (const RunError&) {
      // The engine raises the same for the block itself.
    }
  }

  Origin originOf(std::size_t from, std::size_t to) const {
    std::set<long> records;
    for (std::size_t i = 0; i < starts_.size(); ++i) {
      std::size_t begin = starts_[i].first;
      std::size_t end = i + 1 < starts_.size() ? starts_[i + 1].first : std::string::npos;
      if (begin == end) continue;
      if (begin < to && from < end) records.insert(starts_[i].second);
    }
    if (records.empty()) records.insert(control_);
    Origin o;
    o.in = in_;
    for (long r : records) o.numbers.insert(in_->fromSource ? in_->lineOf(r) : r);
    if (repeated_)
      o.label = " (repeated by " + in_->place(control_) + ", entry " + std::to_string(entry_) + ")";
    return o;
  }

  const TemplateSet& templates_;
  const CaseData* case_ = nullptr;
  CaseTrace* next_;
  Origins& origins_;
  PageMarks* marks_ = nullptr;
  const TemplateInput* in_ = nullptr;
  std::map<int16, BlockPieces> pieces_;
  const BlockPieces* blocks_ = nullptr;
  long control_ = 0;
  bool repeated_ = false;
  int entry_ = 0;
  std::vector<std::pair<std::size_t, long>> starts_;  // (prepared text offset, record)
  std::function<std::size_t()> position_;
  std::vector<Decision> decisions_;
  bool open_ = false;  // the last decision's repetition is being laid out
};

// Hooks for a run that nobody traces.
class Untraced : public CaseTrace {};

// In front of the run's other hooks: which template is being assembled
// and which of its blocks laid out, so that an error met there can name
// its source line.
class Whereabouts : public CaseTrace {
 public:
  Whereabouts(const TemplateSet& templates, CaseTrace& next) : templates_(templates), next_(next) {}

  void advanceProgress() override { next_.advanceProgress(); }
  Answer checkInterrupt() override { return next_.checkInterrupt(); }
  void caseOfRun(const CaseData& c) override { next_.caseOfRun(c); }
  void documentStarted(int16 document) override {
    const auto& in = templates_.documents[static_cast<std::size_t>(document)];
    in_ = in ? &*in : nullptr;
    block_ = 0;
    next_.documentStarted(document);
  }
  void blockRepetition(const BlockState& b, bool held, int16 article) override {
    block_ = held ? b.controlRecord : 0;
    next_.blockRepetition(b, held, article);
  }
  void inlineCondition(std::string_view code, bool held) override {
    next_.inlineCondition(code, held);
  }
  void lineWords(std::size_t from, std::size_t to) override { next_.lineWords(from, to); }

  // Where in a template source e stands: the line of the record a
  // reading error names ("record 12"), or the block an error of its
  // layout came from; empty when not known.
  std::string placeOf(const RunError& e) const {
    if (!in_ || !in_->fromSource) return "";
    if (!e.subject().empty()) {
      static constexpr std::string_view kRecord = "record ";
      const std::string& cause = e.cause();
      std::size_t at = cause.find(kRecord);
      if (at == std::string::npos) return "";
      at += kRecord.size();
      std::size_t end = cause.find_first_not_of("0123456789", at);
      if (end == at || end - at > 9) return "";
      return in_->place(std::stol(cause.substr(at, end - at)));
    }
    return block_ ? "the block of " + in_->place(block_) : "";
  }

 private:
  const TemplateSet& templates_;
  CaseTrace& next_;
  const TemplateInput* in_ = nullptr;
  long block_ = 0;  // the control record of the block being laid out
};

// The documents of a part of the run that ends with document: those of
// the run before it that have a template, then it.
std::vector<int16> partOfRun(const std::vector<int16>& ofRun, int16 document,
                             const TemplateSet& templates) {
  std::vector<int16> part;
  for (int16 d : ofRun)
    if (d < document && templates.documents[static_cast<std::size_t>(d)]) part.push_back(d);
  part.push_back(document);
  return part;
}

// The lines of the screen document as the run writes them where no viewer
// can be drawn: the counted lines, then the out-of-space notice just after
// them, if any.
std::string screenOutput(const ScreenDocument& screen) {
  std::string out;
  for (int n = 1; n <= screen.screenLineCount; ++n) {
    out += screen.line(n);
    out += '\n';
  }
  const std::string& notice = screen.line(screen.screenLineCount + 1);
  if (!notice.empty()) out += notice + "\n";
  return out;
}

// The decisions with their positions as lines of the output: the first
// line at or after each position.
std::vector<BlockDecision> blockDecisions(const std::vector<LineTracer::Decision>& decisions,
                                          const std::vector<std::string_view>& lines,
                                          const CaseRun& r, bool toScreen,
                                          const std::set<std::string>& labels) {
  auto lineAt = [&](std::size_t position) -> std::size_t {
    if (toScreen) return std::min(position, lines.size());
    auto after = std::lower_bound(lines.begin(), lines.end(), position,
                                  [&](std::string_view line, std::size_t at) {
                                    return static_cast<std::size_t>(line.data() - r.output.data()) < at;
                                  });
    return static_cast<std::size_t>(after - lines.begin());
  };
  // The lines around a block's place that are no block's text: a page
  // end, and the blank lines between paragraphs (which the block on either
  // side may give).
  auto between = [&](std::size_t line) {
    return labels.count(r.lineSources[line]) > 0 ||
           lines[line].find_first_not_of(' ') == std::string_view::npos;
  };
  std::vector<BlockDecision> out;
  for (const LineTracer::Decision& d : decisions) {
    BlockDecision b;
    b.held = d.held;
    b.text = d.text;
    b.firstLine = lineAt(d.from);
    b.endLine = std::max(b.firstLine, lineAt(d.to));
    while (b.firstLine < b.endLine && between(b.firstLine)) ++b.firstLine;
    while (b.endLine > b.firstLine && between(b.endLine - 1)) --b.endLine;
    b.earliest = b.firstLine;
    while (b.earliest > 0 && between(b.earliest - 1)) --b.earliest;
    b.latest = b.endLine;
    while (b.latest < lines.size() && between(b.latest)) ++b.latest;
    out.push_back(std::move(b));
  }
  return out;
}

void failWith(CaseRun& r, const RunError& e) {
  r.failed = true;
  r.errorNumber = e.number();
  r.errorMessage = e.message();
  r.output.clear();
  r.lineSources.clear();
}

// What a case run does beside the pipeline's steps: the templates come
// from the set, a part of the run ends with its document, and the byte
// where the document asked for begins is noted (partFrom).
class CaseRunSteps : public RunStepHooks {
 public:
  CaseRunSteps(const TemplateSet& templates, const CaseRunRequest& request, Pipeline& pipeline,
               CaseTrace& trace, LineTracer* tracer, Origins& origins,
               const CapturedStreams& captured)
      : templates_(templates), request_(request), pipeline_(pipeline), trace_(trace),
        tracer_(tracer), origins_(origins), captured_(captured) {}

  std::vector<int16> documentsToAssemble(std::vector<int16> marked) override {
    if (!request_.document) return marked;
    DocumentPlan& plan = pipeline_.plan();
    plan.lastDocument = std::max(plan.lastDocument, *request_.document);
    return partOfRun(marked, *request_.document, templates_);
  }

  std::unique_ptr<platform::ReadableFile> templateOf(int16 d, std::string& name) override {
    const std::optional<TemplateInput>& in = templates_.documents[static_cast<std::size_t>(d)];
    name = kTemplateFiles[d];
    if (!in) raiseError(kErrFileNotFound, name, "file not found");
    // A part of the run names its templates by their files.
    if (request_.document) name = in->name;
    return std::make_unique<platform::MemoryReadableFile>(in->bytes);
  }

  void documentStarting(int16 d) override {
    if (d == request_.document) {
      partFrom = captured_.bytes().size();
      origins_.startPart();
      if (tracer_) tracer_->startPart();
    }
    trace_.documentStarted(d);
  }

  // Where the output kept begins: in the stream, the byte where the
  // document asked for starts (the screen holds one document's lines).
  std::size_t partFrom = 0;

 private:
  const TemplateSet& templates_;
  const CaseRunRequest& request_;
  Pipeline& pipeline_;
  CaseTrace& trace_;
  LineTracer* tracer_;
  Origins& origins_;
  const CapturedStreams& captured_;
};

// Sets the line tracer to mark where each line of the output kept comes
// from; returns the marks of the page's own lines.
std::unique_ptr<PageMarks> traceLinesOf(LineTracer& tracer, Pipeline& pipeline, Origins& origins,
                                        const CapturedStreams& captured,
                                        const CaseRunSteps& steps) {
  tracer.setCase(pipeline.caseData());
  const Pipeline& p = pipeline;
  // Positions within the output kept.
  auto position = [&p, &captured, &steps]() -> std::size_t {
    const ScreenDocument* shown = p.destination().shownDocument();
    return shown ? static_cast<std::size_t>(std::max<int>(0, shown->screenLineCount))
                 : captured.bytes().size() - steps.partFrom;
  };
  auto marks = std::make_unique<PageMarks>(origins, position);
  tracer.setMarks(marks.get());
  tracer.setPosition(position);
  pipeline.observePages(marks.get());
  return marks;
}

// Takes the pipeline's steps; the failure that ended them, if any.
std::optional<RunError> takeSteps(Pipeline& pipeline, CaseRunSteps& steps,
                                  const CaseRunRequest& request) {
  return failureOfSteps([&] {
    (void)pipeline.run(steps, request.target
                                  ? std::optional<int16>(static_cast<int16>(*request.target))
                                  : std::nullopt);
  });
}

// Where each line of r.output came from, and where each block decision
// stands among them.
void traceOutput(CaseRun& r, const Origins& origins, LineTracer& tracer, bool toScreen) {
  std::vector<std::string_view> lines = outputLines(r.output);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t begin = static_cast<std::size_t>(lines[i].data() - r.output.data());
    std::size_t end = i + 1 < lines.size()
                          ? static_cast<std::size_t>(lines[i + 1].data() - r.output.data())
                          : r.output.size();
    if (toScreen) {
      begin = i;
      end = i + 1;
    }
    r.lineSources.push_back(origins.between(begin, end));
  }
  tracer.endRepetition();
  r.blockDecisions = blockDecisions(tracer.decisions(), lines, r, toScreen, PageMarks::labels());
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

std::optional<int16> templateFileOf(const std::string& fileName) {
  std::size_t dot = fileName.find('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string extension = upperAscii(fileName.substr(dot));
  if (extension != ".ZEP" && extension != ".ZSRC") return std::nullopt;
  return documentNamed(fileName);
}

std::optional<TemplateSet> loadTemplateSet(
    const std::string& dir, std::ostream& err,
    const std::function<std::optional<TemplateInput>(const std::string&)>& load) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    err << "zeptool: " << dir << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (!templateFileOf(name) || it->is_directory(kind)) continue;
    // A named pipe, a device or a link to nowhere named as a template is
    // refused rather than passed over: the cases would run without it.
    if (!it->is_regular_file(kind)) {
      err << "zeptool: " << (fs::path(dir) / name).string() << ": "
          << (it->exists(kind) ? "not a regular file" : "a link to nothing") << "\n";
      return std::nullopt;
    }
    names.push_back(name);
  }
  if (ec) {
    err << "zeptool: " << dir << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());
  TemplateSet set;
  std::array<std::string, kDocumentCount> from;
  for (const std::string& name : names) {
    std::size_t d = static_cast<std::size_t>(*templateFileOf(name));
    if (!from[d].empty()) {
      err << "zeptool: " << dir << ": " << from[d] << " and " << name
          << " are both templates of " << kTemplateFiles[d] << "; keep one\n";
      return std::nullopt;
    }
    from[d] = name;
    std::optional<TemplateInput> in = load((fs::path(dir) / name).string());
    if (!in) return std::nullopt;
    set.documents[d] = std::move(*in);
  }
  return set;
}

std::optional<FixedNow> parseNow(const std::string& text) {
  FixedNow now;
  platform::DateTime& t = now.at;
  char tail = 0;
  if (text.size() != 19 ||
      std::sscanf(text.c_str(), "%2d-%2d-%4d %2d:%2d:%2d%c", &t.month, &t.day, &t.year, &t.hour,
                  &t.minute, &t.second, &tail) != 6)
    return std::nullopt;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59)
    return std::nullopt;
  // A day the month has: 02-31-2024 is no date.
  const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.day > kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0)) return std::nullopt;
  return now;
}

CaseRun runCase(const TemplateSet& templates, const CaseRunRequest& request) {
  CaseRun r;
  platform::FileSystem files(request.caseDir);
  platform::FixedClock clock(request.now.at);
  CapturedStreams captured;
  NoSheetPrompts sheets;
  Untraced untraced;
  Origins origins;
  // The hooks: the caller's trace, or the line tracer in front of it.
  CaseTrace* trace = request.trace ? request.trace : &untraced;
  std::unique_ptr<LineTracer> tracer;
  if (request.lineSources) {
    tracer = std::make_unique<LineTracer>(templates, request.trace, origins);
    trace = tracer.get();
  }
  Whereabouts whereabouts(templates, *trace);
  trace = &whereabouts;
  OutputStreams& streams = request.streams ? *request.streams : captured;
  auto pipeline =
      std::make_unique<Pipeline>(PipelineServices{files, clock, *trace, streams, sheets});
  trace->caseOfRun(pipeline->caseData());
  CaseRunSteps steps(templates, request, *pipeline, *trace, tracer.get(), origins, captured);
  std::unique_ptr<PageMarks> marks;
  if (tracer) marks = traceLinesOf(*tracer, *pipeline, origins, captured, steps);

  std::optional<RunError> failure = takeSteps(*pipeline, steps, request);
  if (pipeline->assembling())
    r.target = static_cast<OutputTarget>(pipeline->caseData().outputTarget);
  if (failure) {
    failWith(r, *failure);
    if (pipeline->assembling()) r.errorPlace = whereabouts.placeOf(*failure);
    return r;
  }
  // Lines the viewer would show, or the stream's bytes.
  const ScreenDocument* shown =
      pipeline->hasDestination() ? pipeline->destination().shownDocument() : nullptr;
  r.output = shown ? screenOutput(*shown) : captured.bytes().substr(steps.partFrom);
  if (tracer) traceOutput(r, origins, *tracer, shown != nullptr);
  return r;
}

std::vector<std::string_view> outputLines(std::string_view output) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t lf = output.find('\n', at);
    std::size_t next = lf == std::string_view::npos ? output.size() : lf + 1;
    std::size_t end = lf == std::string_view::npos ? output.size() : lf;
    if (end > at && lf != std::string_view::npos && output[end - 1] == '\r') --end;
    lines.push_back(output.substr(at, end - at));
    at = next;
  }
  return lines;
}

}  // namespace willasm::zeptool
