// Renders a printer stream into PDF pages as a dot-matrix printer on
// continuous or single-sheet paper would print it: 10 characters per inch,
// 6 lines per inch, in a monospaced font (DejaVu Sans Mono, embedded), each
// sheet's lines placed where a printer's unprintable margin leaves them
// whole.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "platform/process/clock.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace willasm::platform {

enum class Paper { Letter, A4, Legal };

struct PaperSize {
  double widthPt;
  double heightPt;
};

PaperSize paperSize(Paper paper);

// WILLASM_PAPER: "a4" is A4, "legal" Legal (in any letter case), anything
// else Letter.
Paper paperFromEnvironment();
// The same, with nothing when WILLASM_PAPER is unset or empty.
std::optional<Paper> paperSetInEnvironment();

// Drops what cairo and fontconfig keep for the life of the process (font
// caches, the configuration), so that a leak check at the exit sees only
// real leaks. Only once no renderer is left; harmless when none was made.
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
class PdfRenderer {
 public:
  static constexpr int kColumns = 80;
  static constexpr double kColumnPt = 72.0 / 10;
  static constexpr double kLinePt = 72.0 / 6;
  static constexpr double kMarginPt = 18;

  PdfRenderer(WritableFile& sink, Paper paper);
  ~PdfRenderer();
  PdfRenderer(const PdfRenderer&) = delete;
  PdfRenderer& operator=(const PdfRenderer&) = delete;

  void feed(std::string_view bytes);
  void nextSheet();
  // The document information: title (PC character set) and creation date.
  void setInformation(const std::string& title, const DateTime& date);
  // An outline entry (PC character set) for the page that comes next.
  void beginDocument(const std::string& entry);
  // Ends the last page and the document. Further feeding is an error.
  void finish();

  // Pages output so far (the current one counts once it has something on it).
  int pages() const { return pagesDone_ + (pageUsed_ ? 1 : 0); }

 private:
  void setUp(cairo_font_face_t* face);
  void release();
  void place(unsigned char byte);
  void keepRun();
  void drawSheet();
  void endSheet();
  void check();

  static int writeToSink(void* self, const unsigned char* data, unsigned int length);

  WritableFile& sink_;
  PaperSize size_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_scaled_font_t* font_ = nullptr;
  unsigned long glyphOf_[256] = {};
  std::string utf8Of_[256];
  std::exception_ptr sinkFailure_;
  bool finished_ = false;
  bool dropped_ = false;

  // The font's ascent and descent below the baseline, and its advance, at
  // its nominal size.
  double ascentPt_ = 0, descentPt_ = 0, advancePt_ = 0;

  int line_ = 1;
  int column_ = 0;
  bool afterFormFeed_ = false;
  bool pageUsed_ = false;
  int pagesDone_ = 0;
  // The characters placed since the last movement, kept as one run.
  std::string run_;
  int runColumn_ = 0;
  // The runs of the sheet, drawn with its end, when its extent is known.
  struct Run {
    int line, column;
    std::string bytes;
  };
  std::vector<Run> sheet_;
  int lastLine_ = 0;
  // The outline: each entry and its page, added with the document's end.
  std::vector<std::pair<std::string, int>> outline_;
};

}  // namespace willasm::platform
