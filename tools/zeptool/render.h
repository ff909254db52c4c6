// zeptool render: a preview that is the run. One template's document is
// rendered as its part of the case's run (the documents before it are
// assembled first, silently, so that the answers carried from them are as
// in the run), or the whole run of a case folder; by willasm's own
// pipeline, into memory, with an optional trace of what each block
// repetition and in-line condition of the template decided.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "platform/process/clock.h"
#include "zeptool/case_run.h"
#include "zeptool/template_input.h"

namespace willasm::zeptool {

struct RenderRequest {
  std::string caseDir = ".";
  // Not empty: the templates of a whole run are those of this folder, not
  // of the case folder.
  std::string templatesDir;
  // None: Will.TXT for a template, the case's own target for a whole run.
  std::optional<OutputTarget> target;
  // Not empty: the printer stream rendered through the PDF port into this
  // file (the target is the printer then).
  std::string pdfFile;
  // Not empty: the output written to this file instead of standard output.
  std::string outFile;
  // Standard output is a terminal: the output's bytes are shown there as
  // willasm's screen shows them (an escape sequence of the case data does
  // nothing); into a file or a pipe they go as they are.
  bool outOnTerminal = false;
  int16 document = kWill;
  bool trace = false;
  // None: the clock's date and time.
  std::optional<FixedNow> now;
};

// The templates in the folder of the template named path for the documents
// before document (a file of the same kind, source or packed, first); a
// document with none there is left out. nullopt after one line on err when
// one cannot be read or packed.
std::optional<TemplateSet> earlierTemplates(const std::string& path, int16 document,
                                            std::ostream& err);

// Renders in's document (request.document) as its part of the run, the
// documents before it from earlier, to out, and the trace to err. Returns
// 0, or for a failure of the case or a template the error number, after
// one line naming the file and cause on err, as willasm reports it.
int renderTemplate(const TemplateInput& in, TemplateSet earlier, const RenderRequest& request,
                   std::ostream& out, std::ostream& err, platform::Clock& clock);

// The whole run of the case folder with its templates: the same bytes as
// willasm's Will.TXT, printer stream or screen document.
int renderRun(const RenderRequest& request, std::ostream& out, std::ostream& err,
              platform::Clock& clock);

}  // namespace willasm::zeptool
