// One wiring of the pieces of a run: the case data read from a folder, the
// destination that its output target chooses, page composition and the
// engine. willasm's run and zeptool's previews are built through it. A
// pipeline keeps all of its state to itself (no globals), so that many can
// run at once, each on its own thread.
#pragma once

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

class Pipeline {
 public:
  explicit Pipeline(const PipelineServices& services);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // The case, step by step (the run acts on the interrupt key between the
  // steps). WillData.ZEP first, which chooses the destination; target, when
  // given, takes the place of the case's own output target.
  void readCaseDataFile(std::optional<int16> target = std::nullopt);
  // DOCPAR.ZEP, and the margins as the destination places them.
  void readDocParamFile();
  // The derived answers.
  void deriveCaseValues();
  // The three steps.
  void readCase(std::optional<int16> target = std::nullopt);
  // Error 5 for an output target that chooses no destination, or a document
  // choice the destination does not know.
  void refuseUnknownSettings() const;

  // The documents of the run, in order, as the destination reads the
  // document choice; sets the plan's last document and draft mark.
  std::vector<int16> planDocuments();
  // Tells the destination the title of the run (the will's page head) and
  // its date, for a stream that keeps them (a PDF's outline).
  void markTitle();
  // Assembles document d (0..4) from its template in the folder, or from
  // one already opened (name: its name in error messages); the destination
  // is told where it begins.
  Answer assembleDocument(int16 d);
  Answer assembleDocument(int16 d, std::unique_ptr<platform::ReadableFile> file,
                          const std::string& name);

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
};

}  // namespace willasm
