// The renderer as the program has it: the paper settings, and the PDF
// module loaded with the first renderer.
#include "platform/printing/pdf_renderer.h"

#include <cstdlib>

#include "platform/ascii.h"
#include "platform/process/package_module.h"

namespace willasm::platform {
namespace {

// The PDF module; with load, loaded now if it is not yet.
const PdfModule* pdfModule(bool load) {
  static PackageModule module(kPdfModuleFile, kPdfModuleEntry, "PDF");
  return static_cast<const PdfModule*>(module.table(load));
}

}  // namespace

Paper paperFromEnvironment() { return paperSetInEnvironment().value_or(Paper::Letter); }

std::optional<Paper> paperSetInEnvironment() {
  const char* set = std::getenv("WILLASM_PAPER");
  if (!set || !*set) return std::nullopt;
  if (equalIgnoringAsciiCase(set, "a4")) return Paper::A4;
  if (equalIgnoringAsciiCase(set, "legal")) return Paper::Legal;
  return Paper::Letter;
}

std::unique_ptr<PdfRenderer> makePdfRenderer(WritableFile& sink, Paper paper) {
  return pdfModule(true)->makeRenderer(sink, paper);
}

void releasePdfFontCaches() {
  if (const PdfModule* m = pdfModule(false)) m->releaseFontCaches();
}

}  // namespace willasm::platform
