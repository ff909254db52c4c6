// The PDF module: the renderer of pdf_renderer.h, built as a shared module
// of its own so that cairo, fontconfig and FreeType are loaded only by a run
// that makes a PDF.
#include "platform/printing/pdf_renderer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/error.h"

namespace willasm::platform {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr const char* kSubject = "PDF";
// Pica: 12 points; the font's advance at that size is a hair over the
// 7.2 points of a column, and every glyph is placed at its column.
constexpr double kFontSizePt = 12.0;

// The font face of kFontFamily, found through fontconfig; nothing else will
// do (a substitute would not cover the character set, or not be monospaced).
cairo_font_face_t* openFontFace() {
  FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
  if (!want) raiseError(kErrOutOfMemory, kSubject, "no memory for the font pattern");
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  FcChar8* family = nullptr;
  if (!match || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::strcmp(reinterpret_cast<const char*>(family), kFontFamily) != 0) {
    if (match) FcPatternDestroy(match);
    raiseError(kErrDeviceUnavailable, kSubject,
               std::string("the font ") + kFontFamily + " is not installed (fonts-dejavu-core)");
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  return face;
}

[[noreturn]] void raiseCairo(cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) raiseError(kErrOutOfMemory, kSubject, "out of memory");
  raiseError(kErrInternal, kSubject, std::string("cairo: ") + cairo_status_to_string(status));
}

// The renderer, drawn with cairo's PDF surface in a font found through
// fontconfig and loaded by FreeType.
class CairoPdfRenderer : public PdfRenderer {
 public:
  CairoPdfRenderer(WritableFile& sink, Paper paper);
  ~CairoPdfRenderer() override;
  CairoPdfRenderer(const CairoPdfRenderer&) = delete;
  CairoPdfRenderer& operator=(const CairoPdfRenderer&) = delete;

  void feed(std::string_view bytes) override;
  void nextSheet() override;
  void setInformation(const std::string& title, const DateTime& date) override;
  void beginDocument(const std::string& entry) override;
  void finish() override;
  int pages() const override { return pagesDone_ + (pageUsed_ ? 1 : 0); }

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

}  // namespace

CairoPdfRenderer::CairoPdfRenderer(WritableFile& sink, Paper paper) : sink_(sink), size_(paperSize(paper)) {
  cairo_font_face_t* face = openFontFace();
  try {
    setUp(face);
  } catch (...) {
    release();
    throw;
  }
}

void CairoPdfRenderer::setUp(cairo_font_face_t* face) {
  auto write = [](void* self, const unsigned char* data, unsigned int length) {
    return static_cast<cairo_status_t>(writeToSink(self, data, length));
  };
  surface_ = cairo_pdf_surface_create_for_stream(write, this, size_.widthPt, size_.heightPt);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "willasm " WILLASM_VERSION);
  cr_ = cairo_create(surface_);
  cairo_set_font_face(cr_, face);
  cairo_font_face_destroy(face);
  cairo_set_font_size(cr_, kFontSizePt);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  font_ = cairo_scaled_font_reference(cairo_get_scaled_font(cr_));
  check();
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(font_, &extents);
  ascentPt_ = extents.ascent;
  descentPt_ = extents.descent;

  for (int byte = 32; byte < 256; ++byte) {
    std::string& text = utf8Of_[byte];
    appendCp437AsUtf8(text, static_cast<unsigned char>(byte));
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    cairo_status_t st = cairo_scaled_font_text_to_glyphs(
        font_, 0, 0, text.data(), static_cast<int>(text.size()), &glyphs, &count, nullptr,
        nullptr, nullptr);
    if (st != CAIRO_STATUS_SUCCESS) raiseCairo(st);
    glyphOf_[byte] = count == 1 ? glyphs[0].index : 0;
    cairo_glyph_free(glyphs);
  }
  // Monospaced: the advance of one glyph is that of every one.
  cairo_glyph_t m{glyphOf_[static_cast<unsigned char>('M')], 0, 0};
  cairo_text_extents_t advance;
  cairo_scaled_font_glyph_extents(font_, &m, 1, &advance);
  advancePt_ = advance.x_advance;
}

CairoPdfRenderer::~CairoPdfRenderer() { release(); }

void CairoPdfRenderer::release() {
  if (font_) cairo_scaled_font_destroy(font_);
  if (cr_) cairo_destroy(cr_);
  if (surface_) {
    // An unfinished document is dropped: nothing more reaches the sink.
    dropped_ = !finished_;
    cairo_surface_destroy(surface_);
  }
  font_ = nullptr;
  cr_ = nullptr;
  surface_ = nullptr;
}

int CairoPdfRenderer::writeToSink(void* self, const unsigned char* data, unsigned int length) {
  auto* r = static_cast<CairoPdfRenderer*>(self);
  if (r->sinkFailure_ || r->dropped_) return CAIRO_STATUS_WRITE_ERROR;
  try {
    r->sink_.append(std::string_view(reinterpret_cast<const char*>(data), length));
  } catch (...) {
    r->sinkFailure_ = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Raises the sink's failure, or cairo's.
void CairoPdfRenderer::check() {
  if (sinkFailure_) std::rethrow_exception(sinkFailure_);
  cairo_status_t st = cairo_status(cr_);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface_);
  if (st != CAIRO_STATUS_SUCCESS) raiseCairo(st);
}

void CairoPdfRenderer::feed(std::string_view bytes) {
  if (finished_) raiseError(kErrInternal, kSubject, "printing after the end of the document");
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 32) {
      afterFormFeed_ = false;
      place(byte);
      continue;
    }
    switch (byte) {
      case '\r':
        keepRun();
        column_ = 0;
        break;
      case '\n':
        keepRun();
        if (!afterFormFeed_) ++line_;
        afterFormFeed_ = false;
        break;
      case '\f':
        keepRun();
        endSheet();
        afterFormFeed_ = true;
        break;
      default:
        break;
    }
  }
  check();
}

void CairoPdfRenderer::place(unsigned char byte) {
  pageUsed_ = true;
  lastLine_ = line_;
  if (column_ >= kColumns) return;  // off the end of the line
  if (run_.empty()) runColumn_ = column_;
  run_.push_back(static_cast<char>(byte));
  ++column_;
}

// Keeps the characters placed since the last movement, blanks at either end
// left out.
void CairoPdfRenderer::keepRun() {
  std::size_t first = run_.find_first_not_of(' ');
  if (first != std::string::npos) {
    std::size_t last = run_.find_last_not_of(' ');
    sheet_.push_back(
        Run{line_, runColumn_ + static_cast<int>(first), run_.substr(first, last - first + 1)});
  }
  run_.clear();
}

// Draws the sheet's runs, with the text they stand for so that the page's
// text can be copied and searched.
void CairoPdfRenderer::drawSheet() {
  // The lines: those the line feeds passed, and a last one not ended.
  int lines = std::max({line_ - 1, lastLine_, 1});
  double room = size_.heightPt - 2 * kMarginPt;
  double glyphHeight = ascentPt_ + descentPt_;
  double linePitch = kLinePt, tall = 1;
  if ((lines - 1) * kLinePt + glyphHeight > room) {
    linePitch = room / ((lines - 1) + glyphHeight / kLinePt);
    tall = linePitch / kLinePt;
  }
  double top = (size_.heightPt - ((lines - 1) * linePitch + glyphHeight * tall)) / 2;
  double firstBaseline = top + ascentPt_ * tall;

  double columnPitch = kColumnPt, wide = 1;
  double left = (size_.widthPt - kColumns * kColumnPt) / 2;
  int firstColumn = kColumns, lastColumn = -1;
  for (const Run& r : sheet_) {
    firstColumn = std::min(firstColumn, r.column);
    lastColumn = std::max(lastColumn, r.column + static_cast<int>(r.bytes.size()) - 1);
  }
  // (Letter's 80 columns leave the margin exactly: no rounding may count.)
  constexpr double kRounding = 1e-6;
  if (lastColumn >= 0 &&
      (left + firstColumn * kColumnPt < kMarginPt - kRounding ||
       left + lastColumn * kColumnPt + advancePt_ > size_.widthPt - kMarginPt + kRounding)) {
    columnPitch = (size_.widthPt - 2 * kMarginPt) / ((kColumns - 1) + advancePt_ / kColumnPt);
    wide = columnPitch / kColumnPt;
    left = kMarginPt;
  }
  cairo_matrix_t scale;
  cairo_matrix_init(&scale, kFontSizePt * wide, 0, 0, kFontSizePt * tall, 0, 0);
  cairo_set_font_matrix(cr_, &scale);

  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
  for (const Run& r : sheet_) {
    glyphs.clear();
    clusters.clear();
    text.clear();
    double y = firstBaseline + (r.line - 1) * linePitch;
    for (std::size_t i = 0; i < r.bytes.size(); ++i) {
      unsigned char byte = static_cast<unsigned char>(r.bytes[i]);
      double x = left + (r.column + static_cast<int>(i)) * columnPitch;
      glyphs.push_back(cairo_glyph_t{glyphOf_[byte], x, y});
      const std::string& utf8 = utf8Of_[byte];
      text += utf8;
      clusters.push_back(cairo_text_cluster_t{static_cast<int>(utf8.size()), 1});
    }
    cairo_show_text_glyphs(cr_, text.data(), static_cast<int>(text.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(),
                           static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
  }
}

void CairoPdfRenderer::endSheet() {
  if (pageUsed_) {
    drawSheet();
    cairo_show_page(cr_);
    ++pagesDone_;
    pageUsed_ = false;
  }
  sheet_.clear();
  line_ = 1;
  lastLine_ = 0;
}

void CairoPdfRenderer::nextSheet() {
  keepRun();
  endSheet();
  afterFormFeed_ = false;
  column_ = 0;
  check();
}

void CairoPdfRenderer::setInformation(const std::string& title, const DateTime& date) {
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE,
                                 cp437TextAsUtf8(title).c_str());
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month, date.day,
                date.hour, date.minute, date.second);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, when);
}

void CairoPdfRenderer::beginDocument(const std::string& entry) {
  outline_.emplace_back(cp437TextAsUtf8(entry), pages() + 1);
}

void CairoPdfRenderer::finish() {
  if (finished_) return;
  keepRun();
  endSheet();
  finished_ = true;
  for (const auto& [entry, page] : outline_) {
    if (page > pagesDone_) continue;  // a document that printed nothing
    std::string link = "page=" + std::to_string(page);
    cairo_pdf_surface_add_outline(surface_, CAIRO_PDF_OUTLINE_ROOT, entry.c_str(), link.c_str(),
                                  cairo_pdf_outline_flags_t(0));
  }
  cairo_surface_finish(surface_);
  check();
}

}  // namespace willasm::platform

extern "C" __attribute__((visibility("default"))) const void* willasmPdfModule(const void*) {
  using namespace willasm::platform;
  static const PdfModule module{
      [](WritableFile& sink, Paper paper) -> std::unique_ptr<PdfRenderer> {
        return std::make_unique<CairoPdfRenderer>(sink, paper);
      },
      [] {
        cairo_debug_reset_static_data();
        FcFini();
      }};
  return &module;
}
