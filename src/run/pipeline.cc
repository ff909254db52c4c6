/*
 * Builds the chain from case data to finished pages and drives it one document at a time. Reading
 * WillData.ZEP chooses the destination and then creates the composer and assembler that work on
 * it; the other steps fill in the same case_. refuseUnknownSettings has to come before
 * planDocuments, markTitle and assembleDocument, which use the destination without checking for
 * it.
 */
#include "run/pipeline.h"

#include "casedata/derived.h"
#include "output/destination_choice.h"
#include "platform/error.h"

namespace willasm {

Pipeline::Pipeline(const PipelineServices& services) : services_(services) {}

void Pipeline::readCaseDataFile(std::optional<int16> target) {
  willasm::readCaseDataFile(services_.files.readAll("WillData.ZEP"), case_);
  // Replaced before the choice below, which reads the target from the case.
  if (target) case_.outputTarget = *target;
  destination_ = chooseDestination(case_.outputTarget, case_, screenDocument_, services_.streams,
                                   services_.sheets);
  // The composer needs a destination to refer to, so nothing further is built;
  // refuseUnknownSettings reports the target later.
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

void Pipeline::deriveCaseValues() { willasm::deriveCaseValues(case_); }

void Pipeline::readCase(std::optional<int16> target) {
  readCaseDataFile(target);
  readDocParamFile();
  deriveCaseValues();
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
      // Marks 0, 1, 2, 3 with affForm 2 give kInstr, kWill, kAff2, kAff0; with affForm 0 only the
      // first two remain. Mark 4 adds kAff0 whatever the form.
      case 2: d = case_.affForm == 1 ? kAff1 : case_.affForm == 2 ? kAff2 : -1; break;
      case 3: d = case_.affForm == 1 || case_.affForm == 2 ? kAff0 : -1; break;
      case 4: d = kAff0; break;
      default: break;
    }
    // A mark without a document must not reach the plan, or lastDocument would name one that is
    // not assembled.
    if (d < 0) continue;
    documents.push_back(d);
    plan_.lastDocument = d;
  }
  return documents;
}

// The page head depends on draftMode, so the documents are planned first.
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

Answer Pipeline::assembleDocument(int16 d) {
  plan_.currentDocument = d;
  destination_->markDocument(documentEntry(d));
  return assembler_->assembleDocument(d);
}

Answer Pipeline::assembleDocument(int16 d, std::unique_ptr<platform::ReadableFile> file,
                                  const std::string& name) {
  plan_.currentDocument = d;
  destination_->markDocument(documentEntry(d));
  return assembler_->assembleDocument(d, std::move(file), name);
}

void Pipeline::abandonOutput() {
  // A failure can come before a destination was chosen; then there is nothing to drop.
  if (destination_) destination_->abandon();
}

}  // namespace willasm
