#include "platform/printing/pdf_renderer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/error.h"

namespace willasm::platform {
namespace {

constexpr const char* kFontFamily = "DejaVu Sans Mono";
constexpr const char* kSubject = "PDF";
// Pica: 12 points; the font's advance at that size is a hair over the
// 7.2 points of a column, and every glyph is placed at its column.
constexpr double kFontSizePt = 12.0;
// The baseline of a line, below the top of its 1/6 inch.
constexpr double kBaselinePt = 9.0;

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

std::string utf8Of(const std::string& pcText) {
  std::string text;
  for (char c : pcText) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 32) appendCp437AsUtf8(text, byte);
  }
  return text;
}

[[noreturn]] void raiseCairo(cairo_status_t status) {
  if (status == CAIRO_STATUS_NO_MEMORY) raiseError(kErrOutOfMemory, kSubject, "out of memory");
  raiseError(kErrInternal, kSubject, std::string("cairo: ") + cairo_status_to_string(status));
}

}  // namespace

PaperSize paperSize(Paper paper) {
  if (paper == Paper::A4) return {595.2756, 841.8898, 70};
  return {612, 792, 66};
}

Paper paperFromEnvironment() { return paperSetInEnvironment().value_or(Paper::Letter); }

std::optional<Paper> paperSetInEnvironment() {
  const char* set = std::getenv("WILLASM_PAPER");
  if (!set || !*set) return std::nullopt;
  return ::strcasecmp(set, "a4") == 0 ? Paper::A4 : Paper::Letter;
}

void releasePdfFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

PdfRenderer::PdfRenderer(WritableFile& sink, Paper paper)
    : sink_(sink), size_(paperSize(paper)), left_((size_.widthPt - kColumns * kColumnPt) / 2) {
  cairo_font_face_t* face = openFontFace();
  try {
    setUp(face);
  } catch (...) {
    release();
    throw;
  }
}

void PdfRenderer::setUp(cairo_font_face_t* face) {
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
}

PdfRenderer::~PdfRenderer() { release(); }

void PdfRenderer::release() {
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

int PdfRenderer::writeToSink(void* self, const unsigned char* data, unsigned int length) {
  auto* r = static_cast<PdfRenderer*>(self);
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
void PdfRenderer::check() {
  if (sinkFailure_) std::rethrow_exception(sinkFailure_);
  cairo_status_t st = cairo_status(cr_);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface_);
  if (st != CAIRO_STATUS_SUCCESS) raiseCairo(st);
}

void PdfRenderer::feed(std::string_view bytes) {
  if (finished_) raiseError(kErrInternal, kSubject, "printing after the end of the document");
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 32) {
      place(byte);
      continue;
    }
    switch (byte) {
      case '\r':
        drawRun();
        column_ = 0;
        break;
      case '\n':
        drawRun();
        if (++line_ > size_.lines) endSheet();
        break;
      case '\f':
        drawRun();
        endSheet();
        break;
      default:
        break;
    }
  }
  check();
}

void PdfRenderer::place(unsigned char byte) {
  pageUsed_ = true;
  if (column_ >= kColumns) return;  // off the end of the line
  if (run_.empty()) runColumn_ = column_;
  run_.push_back(static_cast<char>(byte));
  ++column_;
}

// Draws the characters placed since the last movement, blanks at either end
// left out, with the text they stand for so that the page's text can be
// copied and searched.
void PdfRenderer::drawRun() {
  std::size_t first = run_.find_first_not_of(' ');
  if (first == std::string::npos) {
    run_.clear();
    return;
  }
  std::size_t last = run_.find_last_not_of(' ');
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
  glyphs.reserve(last - first + 1);
  clusters.reserve(last - first + 1);
  double y = (line_ - 1) * kLinePt + kBaselinePt;
  for (std::size_t i = first; i <= last; ++i) {
    unsigned char byte = static_cast<unsigned char>(run_[i]);
    double x = left_ + (runColumn_ + static_cast<int>(i)) * kColumnPt;
    glyphs.push_back(cairo_glyph_t{glyphOf_[byte], x, y});
    const std::string& utf8 = utf8Of_[byte];
    text += utf8;
    clusters.push_back(cairo_text_cluster_t{static_cast<int>(utf8.size()), 1});
  }
  cairo_show_text_glyphs(cr_, text.data(), static_cast<int>(text.size()), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(),
                         static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
  run_.clear();
}

void PdfRenderer::endSheet() {
  if (pageUsed_) {
    cairo_show_page(cr_);
    ++pagesDone_;
    pageUsed_ = false;
  }
  line_ = 1;
}

void PdfRenderer::nextSheet() {
  drawRun();
  endSheet();
  column_ = 0;
  check();
}

void PdfRenderer::setInformation(const std::string& title, const DateTime& date) {
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, utf8Of(title).c_str());
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month, date.day,
                date.hour, date.minute, date.second);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, when);
}

void PdfRenderer::beginDocument(const std::string& entry) {
  outline_.emplace_back(utf8Of(entry), pages() + 1);
}

void PdfRenderer::finish() {
  if (finished_) return;
  drawRun();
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
