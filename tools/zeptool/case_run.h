// One case run as willasm makes it, into memory: the case folder's
// WillData.ZEP and DOCPAR.ZEP, the documents the case selects assembled with
// a given set of templates, on the case's own target or another, at a fixed
// date and time. Nothing is asked and nothing is written: the result is the
// bytes of Will.TXT, the printer stream or the screen document, or the
// error that ended the run. Runs share nothing, so many can go at once.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "engine/page_sink.h"
#include "output/output_streams.h"
#include "platform/process/clock.h"
#include "zeptool/output_diff.h"
#include "zeptool/template_input.h"

namespace willasm::zeptool {

// The document a template's file name gives ("will.zsrc" is the will),
// or a document name itself; nullopt for any other name.
std::optional<int16> documentNamed(const std::string& fileOrName);

// The document a file found in a folder is the template of: a name that
// documentNamed knows, ending in .ZEP or .zsrc (in any letter case), so that
// the Will.TXT a run leaves there or an editor's WILL.zsrc~ is no template.
std::optional<int16> templateFileOf(const std::string& fileName);

// The templates of a run, one per document at most, each named by its file
// name (documentNamed: "WILL.zsrc" or "will.zep" is the will).
struct TemplateSet {
  std::array<std::optional<TemplateInput>, kDocumentCount> documents;
};

// Reads every file of dir that templateFileOf names a template. Returns nullopt,
// after one line on err, when the folder cannot be listed, a template
// cannot be read or a source not packed, two files name one document, or
// something that is not a file (a named pipe, a device) is named as one.
// load reads one file (its path) into a template, saying on err what fails.
std::optional<TemplateSet> loadTemplateSet(
    const std::string& dir, std::ostream& err,
    const std::function<std::optional<TemplateInput>(const std::string&)>& load);

// The date and time the run's closing lines show.
struct FixedNow {
  platform::DateTime at{2000, 1, 1, 0, 0, 0};
};

// Reads "MM-DD-YYYY HH:MM:SS"; nullopt for anything else.
std::optional<FixedNow> parseNow(const std::string& text);

// Told, beside the engine's hooks, which document is being assembled.
class CaseTrace : public AssemblyHooks {
 public:
  void advanceProgress() override {}
  Answer checkInterrupt() override { return Answer::Continue; }
  // The case of the run, before it is read (its answers as the run goes).
  virtual void caseOfRun(const CaseData& c) { (void)c; }
  virtual void documentStarted(int16 document) { (void)document; }
};

struct CaseRunRequest {
  std::string caseDir;
  std::optional<OutputTarget> target;  // none: the case's own
  FixedNow now;
  CaseTrace* trace = nullptr;          // told of every block repetition and in-line condition
  bool lineSources = false;            // fill CaseRun::lineSources
  // Only this document's part of the run: the documents the case selects
  // before it, those with a template in the set, are assembled first
  // (their output is not kept), then this one, with a template of the set;
  // the run ends after it.
  std::optional<int16> document;
  // Where the Will.TXT or printer stream goes instead of into output (a
  // PDF port).
  OutputStreams* streams = nullptr;
};

struct CaseRun {
  // The target the run wrote to; none when it failed before the case was read.
  std::optional<OutputTarget> target;
  // Will.TXT, the printer stream, or the screen document's lines, each
  // followed by "\n". What was written before a failure is dropped.
  std::string output;
  bool failed = false;
  int errorNumber = 0;
  std::string errorMessage;  // the line willasm writes on standard error
  // For an error in a template source: where it stands ("WILL.zsrc:40",
  // "the block of WILL.zsrc:59"); empty when not known.
  std::string errorPlace;
  // With lineSources: for each line of outputLines(output), where it came
  // from: "FILE:LINE" places of the templates ("WILL.zsrc:12-14"), or what
  // outside the templates made it ("page head", "page foot", "closing
  // date", "document end").
  std::vector<std::string> lineSources;
  // With lineSources: every repetition of a block that has a block
  // condition, where it stands in the output and what its condition found.
  std::vector<BlockDecision> blockDecisions;
};

CaseRun runCase(const TemplateSet& templates, const CaseRunRequest& request);

// The lines of an output: split after each LF; the CR LF or LF is not part
// of the line. A last line without a line end counts.
std::vector<std::string_view> outputLines(std::string_view output);

}  // namespace willasm::zeptool
