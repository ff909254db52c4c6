// zeptool render: one template laid out against a case by willasm's own
// engine and page composition, into memory, with an optional trace of
// what each block repetition and in-line condition decided.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "casedata/case_data.h"
#include "engine/documents.h"
#include "platform/process/clock.h"
#include "zeptool/template_input.h"

namespace willasm::zeptool {

struct RenderRequest {
  std::string caseDir = ".";
  OutputTarget target = OutputTarget::TextFile;
  int16 document = kWill;
  bool trace = false;
};

// The document a template's file name gives ("will.zsrc" is the will),
// or a document name itself; nullopt for any other name.
std::optional<int16> documentNamed(const std::string& fileOrName);

// Renders the template to out and the trace to err. Returns 0, or for a
// failure of the case or the template the error number, after one line
// naming the file and cause on err, as willasm reports it.
int renderTemplate(const TemplateInput& in, const RenderRequest& request, std::ostream& out,
                   std::ostream& err, platform::Clock& clock);

}  // namespace willasm::zeptool
