// Renders a printer stream into PDF pages as a dot-matrix printer on
// continuous or single-sheet paper would print it: 10 characters per inch,
// 6 lines per inch, in a monospaced font (DejaVu Sans Mono, embedded), each
// sheet's lines placed where a printer's unprintable margin leaves them
// whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/process/clock.h"

namespace willasm::platform {

enum class Paper { Letter, A4, Legal };

struct PaperSize {
  double widthPt;
  double heightPt;
};

constexpr PaperSize paperSize(Paper paper) {
  switch (paper) {
    case Paper::A4: return {595.2756, 841.8898};
    case Paper::Legal: return {612, 1008};
    case Paper::Letter: break;
  }
  return {612, 792};
}

// WILLASM_PAPER: "a4" is A4, "legal" Legal (in any letter case), anything
// else Letter.
Paper paperFromEnvironment();
// The same, with nothing when WILLASM_PAPER is unset or empty.
std::optional<Paper> paperSetInEnvironment();

// Drops what the renderer's libraries keep for the life of the process
// (font caches, the configuration), so that a leak check at the exit sees
// only real leaks. Only once no renderer is left; harmless when none was
// made (nothing is loaded for it then).
void releasePdfFontCaches();

// The stream, byte by byte:
//   - 32..255: drawn as its PC character set glyph at the print position,
//     which moves one column right (a character past column 80 is off the
//     line and not drawn);
//   - CR: back to column 1; LF: down one line; FF: the next sheet, at line
//     1 (the line end right after a form feed starts no line of its own);
//   - every other byte: neither drawn nor moving anything.
// nextSheet() is the next sheet put in by hand (single sheets): line 1,
// column 1 of a new page. A sheet is a page of the PDF when something
// (a blank counts) was placed on it, so the line feeds after the last form
// feed, or a sheet asked for and left unused, make no empty page.
//
// One sheet of the stream is one page, whatever its length. Every glyph box
// lies at least kMarginPt inside every edge of the page: the lines of a
// sheet are centred on it at 6 lines per inch when they fit so, and are
// otherwise set at the line pitch (and font height) that fits them; the 80
// columns are centred at 10 per inch, and a sheet whose text would then come
// within the margin of a side edge is set at the character pitch (and font
// width) that keeps it inside.
//
// The PDF goes to the sink page by page; finish() writes its end. Destroyed
// unfinished, it writes nothing more to the sink. Every failure (the font
// missing, the sink's) raises RunError.
//
// The renderer lives in the package's PDF module (package_module.h), with
// the drawing and font libraries it needs; makePdfRenderer loads it with
// the first renderer.
class PdfRenderer {
 public:
  static constexpr int kColumns = 80;
  static constexpr double kColumnPt = 72.0 / 10;
  static constexpr double kLinePt = 72.0 / 6;
  static constexpr double kMarginPt = 18;

  virtual ~PdfRenderer() = default;

  virtual void feed(std::string_view bytes) = 0;
  virtual void nextSheet() = 0;
  // The document information: title (PC character set) and creation date.
  virtual void setInformation(const std::string& title, const DateTime& date) = 0;
  // An outline entry (PC character set) for the page that comes next.
  virtual void beginDocument(const std::string& entry) = 0;
  // Ends the last page and the document. Further feeding is an error.
  virtual void finish() = 0;

  // Pages output so far (the current one counts once it has something on it).
  virtual int pages() const = 0;
};

// A renderer writing to sink (which outlives it) on the paper. The module
// missing is RunError 68, as the font missing is.
std::unique_ptr<PdfRenderer> makePdfRenderer(WritableFile& sink, Paper paper);

// What the PDF module hands the program (its entry kPdfModuleEntry).
struct PdfModule {
  std::unique_ptr<PdfRenderer> (*makeRenderer)(WritableFile& sink, Paper paper);
  void (*releaseFontCaches)();
};
constexpr const char* kPdfModuleFile = "willasm-pdf.so";
constexpr const char* kPdfModuleEntry = "willasmPdfModule";

}  // namespace willasm::platform
