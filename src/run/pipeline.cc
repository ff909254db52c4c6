/*
 * Takes a case from its two settings files to a closed output. Reading WillData.ZEP picks the
 * destination, and the page composer and then the assembler are built on it, so no later step can
 * work before that read. The case, the plan and the destination are the state the steps share:
 * planning fills the plan, which the title and the composer use. An answer of Return passes up
 * through every step as a value, while failures travel as exceptions and are sorted out in run or
 * by failureOfSteps.
 */
#include "run/pipeline.h"

#include <array>
#include <new>

#include "casedata/derived.h"
#include "output/destination_choice.h"
#include "platform/error.h"

namespace willasm {

// The handlers run from specific to general, because bad_alloc is itself a std::exception and
// would otherwise end as an internal error. Something thrown that is not a std::exception passes
// through.
std::optional<RunError> failureOfSteps(const std::function<void()>& steps) {
  try {
    steps();
  } catch (const RunError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return outOfMemoryError();
  } catch (const std::exception& e) {
    // Not a failure the run knows: still one that ends it.
    return internalError(e);
  }
  return std::nullopt;
}

int16 progressWeight(const std::vector<int16>& documents, const CaseData& caseData) {
  int16 total = 0;
  for (int16 d : documents) {
    // A will with entry counts 3 and 2 weighs 45, and with one other document the total is 55. The
    // sum is made in int, so only add16 has to watch the 16-bit limit.
    int weight = d == kWill ? 40 + caseData.entryCounts[0] + caseData.entryCounts[1] : 10;
    total = add16(total, weight, "the progress count");
  }
  return total;
}

Pipeline::Pipeline(const PipelineServices& services) : services_(services) {}

void Pipeline::readCaseDataFile(std::optional<int16> target) {
  willasm::readCaseDataFile(services_.files.readAll("WillData.ZEP"), case_);
  // The override has to stand between the read, which fills the case, and the choice of
  // destination, which goes by it.
  if (target) case_.outputTarget = *target;
  destination_ = chooseDestination(case_.outputTarget, case_, screenDocument_, services_.streams,
                                   services_.sheets);
  // Composer and assembler stay null here; refuseUnknownSettings raises before assemble could
  // reach them.
  if (!destination_) return;
  composer_ = std::make_unique<PageComposer>(case_, plan_, *destination_);
  composer_->setObserver(pageObserver_);
  assembler_ = std::make_unique<Assembler>(case_, *composer_, services_.hooks, services_.files,
                                           services_.clock);
}

void Pipeline::readDocParamFile() {
  willasm::readDocParamFile(services_.files.readAll("DOCPAR.ZEP"), case_);
  // A target that chooses no destination is refused once the case is read;
  // until then its margins stand as given.
  if (destination_)
    destination_->placeMargins(case_);
  else
    placeGivenMargins(case_);
}

Answer Pipeline::run(RunStepHooks& hooks, std::optional<int16> target) {
  try {
    if (readCase(hooks, target) == Answer::Return) return Answer::Return;
    refuseUnknownSettings();
    if (interrupted()) return Answer::Return;
    return assemble(hooks);
  } catch (const RunError& e) {
    // A bare throw passes on the original exception, so an unrecovered bad_alloc is still a
    // bad_alloc to the caller.
    if (!recoverFromOutOfSpace(e)) throw;
  } catch (const std::bad_alloc&) {
    if (!recoverFromOutOfSpace(outOfMemoryError())) throw;
  }
  return Answer::Continue;
}

Answer Pipeline::readCase(RunStepHooks& hooks, std::optional<int16> target) {
  if (interrupted()) return Answer::Return;
  readCaseDataFile(target);
  if (interrupted()) return Answer::Return;
  readDocParamFile();
  hooks.settingsRead(case_);
  if (interrupted()) return Answer::Return;
  deriveCaseValues(case_);
  return Answer::Continue;
}

Answer Pipeline::assemble(RunStepHooks& hooks) {
  // Set before open, so that running out of space while opening already counts as recoverable.
  assembling_ = true;
  if (destination_->open() == Answer::Return) return Answer::Return;
  if (interrupted()) return Answer::Return;
  if (destination_->beforeFirstPage() == Answer::Return) return Answer::Return;
  // Must precede markTitle, whose page head depends on the draft mode set here.
  std::vector<int16> documents = planDocuments();
  int16 weight = progressWeight(documents, case_);
  hooks.documentsPlanned(documents, weight);
  // A will alone with entry counts -30 and -10 weighs 0, so the hook is not asked and the list
  // becomes empty.
  documents = weight < 1 ? std::vector<int16>{} : hooks.documentsToAssemble(std::move(documents));
  if (documents.empty()) {
    hooks.nothingToAssemble();
    destination_->nothingAssembled();
    return Answer::Continue;
  }
  markTitle();
  if (assembleMarked(hooks, documents) == Answer::Return) return Answer::Return;
  if (interrupted()) return Answer::Return;
  destination_->close();
  return Answer::Continue;
}

Answer Pipeline::assembleMarked(RunStepHooks& hooks, const std::vector<int16>& documents) {
  // The flags drop duplicates and impose number order: 3, 1, 3 is assembled as 1, 3. Each number
  // must lie below kDocumentCount, as it is used as an index unchecked.
  std::array<bool, kDocumentCount> marked{};
  for (int16 d : documents) marked[static_cast<std::size_t>(d)] = true;
  for (int16 d = 0; d < kDocumentCount; ++d) {
    if (interrupted()) return Answer::Return;
    if (!marked[static_cast<std::size_t>(d)]) continue;
    std::string name;
    // Fetched before the start is announced: a template that fails to open raises with
    // documentStarting not yet called.
    std::unique_ptr<platform::ReadableFile> file = hooks.templateOf(d, name);
    hooks.documentStarting(d);
    if (assembleDocument(d, std::move(file), name) == Answer::Return) return Answer::Return;
  }
  return Answer::Continue;
}

bool Pipeline::recoverFromOutOfSpace(const RunError& e) {
  // Testing assembling_ first also guards the pointer, since it is set only once a destination is
  // known to exist.
  return assembling_ && isOutOfSpace(e.number()) && destination_->recoverFromOutOfSpace();
}

void Pipeline::refuseUnknownSettings() const {
  if (!destination_)
    raiseError(kErrIllegalCall, "WillData.ZEP",
               "unknown output target " + std::to_string(case_.outputTarget));
  destination_->refuseUnknownChoice(case_.documentChoice);
}

std::vector<int16> Pipeline::planDocuments() {
  DocumentChoice choice = destination_->documentsFor(case_.documentChoice);
  plan_.draftMode = choice.draft;
  std::vector<int16> documents;
  for (int16 marked : choice.marked) {
    int16 d = -1;
    switch (marked) {
      case 0: d = kInstr; break;
      case 1: d = kWill; break;
      // Marks 2 and 3 depend on the affidavit form: with form 2 they give kAff2 and kAff0, with
      // form 0 neither gives a document. Mark 4 gives kAff0 whatever the form.
      case 2: d = case_.affForm == 1 ? kAff1 : case_.affForm == 2 ? kAff2 : -1; break;
      case 3: d = case_.affForm == 1 || case_.affForm == 2 ? kAff0 : -1; break;
      case 4: d = kAff0; break;
      default: break;
    }
    if (d < 0) continue;
    documents.push_back(d);
    // Ends as the document of the last mark that yields one; skipped marks leave it alone.
    plan_.lastDocument = d;
  }
  return documents;
}

void Pipeline::markTitle() {
  destination_->markTitle(willPageHead(case_, plan_.draftMode), services_.clock.now());
}

std::string Pipeline::documentEntry(int16 d) const {
  switch (d) {
    case kInstr: return "Instructions";
    case kWill: return willPageHead(case_, plan_.draftMode);
    case kAff0: return "Certificate";
    default: return "Affidavit";
  }
}

Answer Pipeline::assembleDocument(int16 d, std::unique_ptr<platform::ReadableFile> file,
                                  const std::string& name) {
  plan_.currentDocument = d;
  destination_->markDocument(documentEntry(d));
  if (!file) return assembler_->assembleDocument(d);
  return assembler_->assembleDocument(d, std::move(file), name);
}

void Pipeline::abandonOutput() {
  // A failure can come before any destination is chosen, for instance while WillData.ZEP is read.
  if (destination_) destination_->abandon();
}

}  // namespace willasm
