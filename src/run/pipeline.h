// One wiring of the pieces of a run: the case data read from a folder, the
// destination that its output target chooses, page composition and the
// engine. willasm's run and zeptool's previews are built through it. A
// pipeline keeps all of its state to itself (no globals), so that many can
// run at once, each on its own thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "casedata/case_data.h"
#include "engine/assembler.h"
#include "engine/documents.h"
#include "engine/page_sink.h"
#include "output/destination.h"
#include "output/output_streams.h"
#include "output/page_composer.h"
#include "output/prompts.h"
#include "output/screen_document.h"
#include "platform/error.h"
#include "platform/files/files.h"
#include "platform/process/clock.h"

namespace willasm {

// What a pipeline reads from, writes to and asks; all outlive it.
struct PipelineServices {
  const platform::FileSystem& files;  // the case files and the templates
  platform::Clock& clock;             // the date and time of the closing lines
  AssemblyHooks& hooks;               // progress, the interrupt key, tracing
  OutputStreams& streams;             // where Will.TXT and the printer stream go
  SheetPrompter& sheets;              // the single-sheet prompt
};

// What differs between the runs that take the pipeline's steps (willasm's
// run and zeptool's case run). Each hook's default lets its step be.
class RunStepHooks {
 public:
  virtual ~RunStepHooks() = default;
  // DOCPAR.ZEP is read: the case's settings are known (the screen's colours).
  virtual void settingsRead(const CaseData& caseData) { (void)caseData; }
  // The documents the case marks, in order, and their weight on the
  // progress bar (progressWeight).
  virtual void documentsPlanned(const std::vector<int16>& marked, int16 weight) {
    (void)marked, (void)weight;
  }
  // Of the documents the case marks, in order, those to assemble; asked
  // only when they weigh something.
  virtual std::vector<int16> documentsToAssemble(std::vector<int16> marked) { return marked; }
  // There is none, or the documents marked weigh nothing: nothing is
  // assembled (the destination's output is left as
  // Destination::nothingAssembled says).
  virtual void nothingToAssemble() {}
  // The template of document d, with its name in error messages; none: the
  // template file of the case folder.
  virtual std::unique_ptr<platform::ReadableFile> templateOf(int16 d, std::string& name) {
    (void)d, (void)name;
    return nullptr;
  }
  // Document d is assembled next.
  virtual void documentStarting(int16 d) { (void)d; }
};

// Takes steps; the failure that ended them, if any, as a run takes it: a
// RunError as it is, running out of memory as error 7, any other exception
// as an internal error.
std::optional<RunError> failureOfSteps(const std::function<void()>& steps);

// The weight of the documents on the progress bar, one step a block: the
// will 40 and one an entry of its lists, any other document 10. Error 6
// where it leaves 16 bits. A run whose documents weigh less than 1 (negative
// entry counts can cancel the will's weight) assembles nothing.
int16 progressWeight(const std::vector<int16>& documents, const CaseData& caseData);

class Pipeline {
 public:
  explicit Pipeline(const PipelineServices& services);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // The run's steps, each after the interrupt check (the services' hooks):
  // the case read, its settings refused where unknown, the output opened,
  // the page before the first, the documents planned, the title marked,
  // each marked document assembled, the output closed. Returns Return when
  // the user answered R on the way: nothing more is done then. An R
  // answered while the output closes is the stream's to act on (it drops a
  // job that is not yet whole): the steps are over then. Running out
  // of space (errors 7 and 14) during the assembly, with a destination that
  // can show what was assembled (the screen), replaces the last line
  // stored with the notice and returns Continue; every other failure is
  // raised. target, when given, takes the place of the case's own output
  // target.
  Answer run(RunStepHooks& hooks, std::optional<int16> target = std::nullopt);
  // The first of them: WillData.ZEP, which chooses the destination;
  // DOCPAR.ZEP, and the margins as the destination places them; the
  // derived answers.
  Answer readCase(RunStepHooks& hooks, std::optional<int16> target = std::nullopt);

  // From the opening of the output on: only then can running out of space
  // be recovered from.
  bool assembling() const { return assembling_; }

  // Told the part of the page of every line handed to the destination
  // (a tool's trace); set before the case is read.
  void observePages(PageObserver* observer) { pageObserver_ = observer; }

  // The destination, once readCaseDataFile chose one.
  bool hasDestination() const { return destination_ != nullptr; }
  Destination& destination() { return *destination_; }
  const Destination& destination() const { return *destination_; }
  // Drops the output unfinished, if there is any (the error trap).
  void abandonOutput();

  CaseData& caseData() { return case_; }
  const CaseData& caseData() const { return case_; }
  DocumentPlan& plan() { return plan_; }
  const DocumentPlan& plan() const { return plan_; }
  const ScreenDocument& screenDocument() const { return screenDocument_; }

 private:
  void readCaseDataFile(std::optional<int16> target);
  void readDocParamFile();
  // Error 5 for an output target that chooses no destination, or a document
  // choice the destination does not know.
  void refuseUnknownSettings() const;
  // From the opening of the output to its close.
  Answer assemble(RunStepHooks& hooks);
  // Assembles the documents marked, in the order of their numbers.
  Answer assembleMarked(RunStepHooks& hooks, const std::vector<int16>& documents);
  // The documents of the run, in order, as the destination reads the
  // document choice; sets the plan's last document and draft mark.
  std::vector<int16> planDocuments();
  // Tells the destination the title of the run (the will's page head) and
  // its date, for a stream that keeps them (a PDF's outline).
  void markTitle();
  // Assembles document d (0..4) from its template in the folder, or from
  // one already opened (name: its name in error messages); the destination
  // is told where it begins.
  Answer assembleDocument(int16 d, std::unique_ptr<platform::ReadableFile> file,
                          const std::string& name);
  bool recoverFromOutOfSpace(const RunError& e);
  bool interrupted() { return services_.hooks.checkInterrupt() == Answer::Return; }
  // The name a document goes by in a PDF's outline.
  std::string documentEntry(int16 d) const;

  PipelineServices services_;
  CaseData case_;
  DocumentPlan plan_;
  ScreenDocument screenDocument_;
  std::unique_ptr<Destination> destination_;
  std::unique_ptr<PageComposer> composer_;
  std::unique_ptr<Assembler> assembler_;
  PageObserver* pageObserver_ = nullptr;
  bool assembling_ = false;
};

}  // namespace willasm
