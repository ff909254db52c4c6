// zeptool lsp: a language server for template sources. It checks each
// buffer the editor holds as pack and check would the file, and answers
// hover, completion and quick-fix requests for it.
#pragma once

#include <ostream>
#include <string>

#include "zeptool/lsp_framing.h"

namespace willasm::zeptool {

struct LanguageServerOptions {
  // The case folder whose answers hover and completion show; the client
  // may name another (initializationOptions or settings, "caseDir").
  std::string caseDir;
};

// Serves one client until it says exit or the input ends. out receives the
// framed replies; log one line for each message that could not be taken.
// Returns 0 after shutdown and exit, 1 when the client ends otherwise.
int serveLanguageClient(MessageReader& in, std::ostream& out, std::ostream& log,
                        const LanguageServerOptions& options);

}  // namespace willasm::zeptool
