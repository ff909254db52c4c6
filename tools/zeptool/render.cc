/*
 * Runs a case through a set of templates and delivers the output as text, printer data or a PDF.
 * One entry renders a single template after the documents before it, the other a whole run; both
 * end in render, which calls runCase and turns its outcome into an exit status. Documents before
 * the wanted one still run. For a PDF, a flag local to render keeps them out: PartTrace sets it as
 * each document starts, and GatedStream reads it at each write. The trace goes to the error
 * stream, apart from the output.
 */
#include "zeptool/render.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "engine/inline_codes.h"
#include "engine/ordinals.h"
#include "output/output_streams.h"
#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/files/files.h"
#include "platform/printing/pdf_port.h"
#include "platform/printing/printer_stream.h"
#include "platform/terminal/terminal_text.h"
#include "zeptool/checker.h"
#include "zeptool/exit_status.h"
#include "zeptool/source_format.h"
#include "zeptool/tool_files.h"

namespace willasm::zeptool {

namespace {

// The in-line conditions of one block, in the order the engine meets them,
// with the record each stands in.
struct BlockCodes {
  int number = 0;
  // Repeated codes stay as separate entries in template order, because Tracer finds each one's
  // record by searching forward from the last match.
  std::vector<std::pair<std::string, long>> conditions;
};

// Keyed by control record number, the key Tracer looks up when a repetition starts. A block
// without in-line conditions gets an entry too, so that the trace can still show its number.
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

// The trace of the template's document: one line per block repetition and
// per in-line condition met.
class Tracer : public CaseTrace {
 public:
  // The template is walked only when tracing is on. The template and the stream are held by
  // reference and must outlive the tracer.
  Tracer(const TemplateInput& in, int16 document, std::ostream& out, bool on)
      : in_(in), document_(document), out_(out), on_(on) {
    if (on_) blocks_ = blockCodes(in.bytes);
  }

  // answerShown follows this pointer unchecked, so the case must be announced before the first
  // condition is reported, and must live as long as the run.
  void caseOfRun(const CaseData& c) override { case_ = &c; }
  // Earlier documents are not traced: their record numbers would be looked up among the blocks of
  // the wrong template.
  void documentStarted(int16 document) override { active_ = on_ && document == document_; }

  void blockRepetition(const BlockState& b, bool held, int16 article) override {
    if (!active_) return;
    auto found = blocks_.find(b.controlRecord);
    current_ = found == blocks_.end() ? nullptr : &found->second;
    currentRecord_ = b.controlRecord;
    // Each repetition meets the block's conditions from the top again.
    next_ = 0;
    out_ << in_.place(b.controlRecord) << ": block " << (current_ ? current_->number : 0) << ", ";
    if (b.entryListIndex == 0 || b.entryListIndex == 1)
      out_ << "repeated over list " << b.entryListIndex << ", entry " << b.entryNumber;
    else
      out_ << (b.numbered ? "numbered" : "plain");
    out_ << ": ";
    if (isConditionCode(b.blockCondition))
      out_ << zeptool::quoted(b.blockCondition) << " with " << answerShown(b.blockCondition) << ": "
           << (held ? "held" : "failed, not output");
    else
      out_ << "no condition";
    if (article > 0) {
      out_ << "; article " << article;
      if (article <= kMaxArticles) out_ << " (" << ordinalWord(article) << ")";
    }
    out_ << "\n";
  }

  void inlineCondition(std::string_view code, bool held) override {
    if (!active_) return;
    std::string where;
    if (current_) {
      // Conditions the engine does not report are passed over. With codes A, B, A in the block,
      // and A reported twice in a row, the first report takes entry 0 and sets next_ to 1; the
      // second skips B, takes entry 2 and sets next_ to 3.
      for (std::size_t i = next_; i < current_->conditions.size(); ++i) {
        if (current_->conditions[i].first != code) continue;
        where = in_.place(current_->conditions[i].second);
        next_ = i + 1;
        break;
      }
    }
    // No entry matched, so the block's control record stands in for the place. next_ has not
    // moved, and the block's own later conditions can still be found.
    if (where.empty()) where = in_.place(currentRecord_) + " (in an inserted answer)";
    out_ << where << ":   in-line " << zeptool::quoted(std::string(kInlineCodeMark) + std::string(code))
         << " with " << answerShown(code) << ": "
         << (held ? "held" : "failed, words dropped up to the next %%END-IF") << "\n";
  }

 private:
  std::string answerShown(std::string_view code) const {
    int n = conditionAnswer(code);
    return "answer " + std::to_string(n) + " " + zeptool::quoted(case_->answer(n));
  }

  const TemplateInput& in_;
  int16 document_;
  const CaseData* case_ = nullptr;
  std::ostream& out_;
  bool on_;
  bool active_ = false;
  std::map<long, BlockCodes> blocks_;
  const BlockCodes* current_ = nullptr;
  long currentRecord_ = 0;
  std::size_t next_ = 0;  // the next of current_'s conditions not yet met
};

// A stream that passes on only what comes while its gate is open: the part
// of the run that is rendered. The close, and the title of a PDF, always go
// through.
class GatedStream : public platform::PrinterStream {
 public:
  // The flag is kept by reference because it changes after the stream is made; it must outlive the
  // stream.
  GatedStream(std::unique_ptr<platform::PrinterStream> inner, const bool& open)
      : inner_(std::move(inner)), open_(open) {}
  void append(std::string_view data) override {
    // What comes while the gate is shut is dropped, not held back for later.
    if (open_) inner_->append(data);
  }
  void flush() override { inner_->flush(); }
  void close() override { inner_->close(); }
  void nextSheet() override {
    if (open_) inner_->nextSheet();
  }
  bool sheetsFedByHand() const override { return inner_->sheetsFedByHand(); }
  void setTitle(const std::string& title, const platform::DateTime& date) override {
    inner_->setTitle(title, date);
  }
  void beginDocument(const std::string& entry) override {
    if (open_) inner_->beginDocument(entry);
  }

 private:
  std::unique_ptr<platform::PrinterStream> inner_;
  const bool& open_;
};

// The output file of a PDF render: a failure to open or write it is the
// output's, not the case's (told apart by the exit status, as for -o of
// any other render). It has no use for the marks of a printer stream.
class OutputFile : public platform::PrinterStream {
 public:
  OutputFile(const std::string& path, bool& failed) : failed_(failed) {
    // Opened in the body rather than the initializer list, so that a failure to open passes
    // through noting as well.
    noting([&] { inner_ = toolFiles().openWrite(path); });
  }
  void append(std::string_view data) override { noting([&] { inner_->append(data); }); }
  void flush() override { noting([&] { inner_->flush(); }); }
  void close() override { noting([&] { inner_->close(); }); }

 private:
  // Sets the flag and lets the same exception go on, so that the run still fails with its own
  // message while render can see that the output was the cause.
  template <typename Step>
  void noting(Step step) {
    try {
      step();
    } catch (...) {
      failed_ = true;
      throw;
    }
  }
  std::unique_ptr<platform::WritableFile> inner_;
  bool& failed_;
};

// The printer stream into a PDF file, through the PDF port of the printer
// ports (on WILLASM_PAPER's paper), written as willasm writes its files.
class PdfStreams : public OutputStreams {
 public:
  PdfStreams(std::string file, const bool& open) : file_(std::move(file)), open_(open) {}
  std::unique_ptr<platform::WritableFile> openTextFile() override {
    // render pairs these streams with the printer target, so a request for a text file is an
    // internal error.
    raiseError(kErrInternal, file_, "a PDF takes the printer stream only");
  }
  std::unique_ptr<platform::PrinterStream> openPrinter(int16) override {
    std::string file = file_;
    bool& failed = outputFailed_;
    // The gate stands in front of the PDF port, so text of earlier documents never reaches it. The
    // factory copies the file name but refers to outputFailed_, so this object must outlive the
    // streams it opens.
    return std::make_unique<GatedStream>(
        platform::openPdfPort(file, platform::paperFromEnvironment(),
                              [file, &failed] { return std::make_unique<OutputFile>(file, failed); }),
        open_);
  }
  // The output file could not be opened or written.
  bool outputFailed() const { return outputFailed_; }

 private:
  std::string file_;
  const bool& open_;
  bool outputFailed_ = false;
};

// Opens the gate when the rendered document starts; tells the trace.
class PartTrace : public CaseTrace {
 public:
  PartTrace(CaseTrace& trace, std::optional<int16> document, bool& open)
      : trace_(trace), document_(document), open_(open) {}
  void caseOfRun(const CaseData& c) override { trace_.caseOfRun(c); }
  void documentStarted(int16 document) override {
    // With document 2 wanted, the starts of 0 and 1 leave the gate shut and the start of 2 opens
    // it. With none wanted, each start leaves it open.
    open_ = !document_ || document == *document_;
    trace_.documentStarted(document);
  }
  void blockRepetition(const BlockState& b, bool held, int16 article) override {
    trace_.blockRepetition(b, held, article);
  }
  void inlineCondition(std::string_view code, bool held) override {
    trace_.inlineCondition(code, held);
  }

 private:
  CaseTrace& trace_;
  std::optional<int16> document_;
  bool& open_;
};

// The run (or its part that ends with request.document), through the case's
// target or the one given, written to out or to the output file.
int render(const TemplateSet& templates, std::optional<int16> document, CaseTrace& trace,
           const RenderRequest& request, std::ostream& out, std::ostream& err,
           platform::Clock& clock) {
  // Shut from the beginning when one document is wanted, so that anything written before the first
  // document starts is dropped too. Declared ahead of part and pdf, which refer to it.
  bool open = !document;
  PartTrace part(trace, document, open);
  PdfStreams pdf(request.pdfFile, open);
  CaseRunRequest run;
  run.caseDir = request.caseDir;
  // A PDF is made from the printer stream, so it overrides any target asked for.
  run.target = request.pdfFile.empty() ? request.target : OutputTarget::Printer;
  run.now = request.now ? *request.now : FixedNow{clock.now()};
  run.trace = &part;
  run.document = document;
  if (!request.pdfFile.empty()) run.streams = &pdf;
  CaseRun result = runCase(templates, run);
  if (result.failed) {
    err << result.errorMessage << "\n";
    // The error number alone does not tell whether the case or the PDF file failed; the flag noted
    // by OutputFile does.
    return pdf.outputFailed() ? kExitUnreadable : exitStatusOf(result.errorNumber);
  }
  if (!request.outFile.empty())
    return writeOutput(request.outFile, result.output, err) ? 0 : kExitUnreadable;
  // Only a terminal gets the converted form; a file or a pipe receives the output as the run gave
  // it.
  if (request.outOnTerminal)
    out << platform::shownOnTerminal(result.output,
                                     platform::GlyphTable(platform::environmentCodeset(), nullptr));
  else
    out << result.output;
  out.flush();
  return 0;
}

}  // namespace

std::optional<TemplateSet> earlierTemplates(const std::string& path, int16 document,
                                            std::ostream& err) {
  namespace fs = std::filesystem;
  fs::path folder = fs::path(path).parent_path();
  // A bare file name has an empty parent path, which cannot be listed; the current folder is
  // meant.
  if (folder.empty()) folder = ".";
  std::string kind = upperAscii(fs::path(path).extension().string());
  std::array<std::string, kDocumentCount> chosen;
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that one entry whose type cannot be read is skipped without ending
    // the listing.
    std::error_code regular;
    if (it->is_regular_file(regular)) names.push_back(it->path().filename().string());
  }
  // Directory order is unspecified; sorting makes the choice between several files for one
  // document repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::optional<int16> d = templateFileOf(name);
    if (!d || *d >= document) continue;
    std::string& taken = chosen[static_cast<std::size_t>(*d)];
    bool sameKind = upperAscii(fs::path(name).extension().string()) == kind;
    // The first name in order wins, unless it is of another kind than path and a later one is of
    // the same kind. For a .zsrc template, a.zsrc replaces a.dat taken before it, and b.zsrc then
    // changes nothing.
    if (taken.empty() || (sameKind && upperAscii(fs::path(taken).extension().string()) != kind))
      taken = name;
  }
  TemplateSet set;
  for (int16 d = 0; d < document; ++d) {
    const std::string& name = chosen[static_cast<std::size_t>(d)];
    // A document without a file is left unset in the set; a file that is there but cannot be
    // loaded fails the whole call.
    if (name.empty()) continue;
    std::optional<TemplateInput> in = loadTemplate((folder / name).string(), false, err);
    if (!in) return std::nullopt;
    set.documents[static_cast<std::size_t>(d)] = std::move(*in);
  }
  return set;
}

int renderTemplate(const TemplateInput& in, TemplateSet earlier, const RenderRequest& request,
                   std::ostream& out, std::ostream& err, platform::Clock& clock) {
  // The template itself fills its own slot, replacing whatever the set held there.
  // request.document is used as an index unchecked, so it must be a valid document number.
  earlier.documents[static_cast<std::size_t>(request.document)] = in;
  Tracer tracer(in, request.document, err, request.trace);
  RenderRequest templateRequest = request;
  // Without a target a single template renders as text, whereas renderRun leaves the choice to the
  // case.
  if (!templateRequest.target) templateRequest.target = OutputTarget::TextFile;
  return render(earlier, request.document, tracer, templateRequest, out, err, clock);
}

int renderRun(const RenderRequest& request, std::ostream& out, std::ostream& err,
              platform::Clock& clock) {
  std::optional<TemplateSet> templates = loadTemplateSet(
      request.templatesDir.empty() ? request.caseDir : request.templatesDir, err,
      [&](const std::string& path) { return loadTemplate(path, false, err); });
  if (!templates) return kExitUnreadable;
  // A whole run is not traced: request.trace is not consulted here.
  CaseTrace untraced;
  return render(*templates, std::nullopt, untraced, request, out, err, clock);
}

}  // namespace willasm::zeptool
