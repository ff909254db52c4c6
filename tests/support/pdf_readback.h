// What a PDF reader gets out of a PDF: its pages, their size and their text,
// read back with the poppler tools (pdfinfo, pdftotext).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace willasm::test {

struct PdfReadback {
  int pages = 0;
  double widthPt = 0, heightPt = 0;  // of page 1
  // Per page, the lines of `pdftotext -layout`, trailing blanks and blank
  // lines at the page's end removed.
  std::vector<std::vector<std::string>> text;
  // The document information.
  std::string title, creator, creationDate;
  // The outline: each entry and the page it points at.
  std::vector<std::pair<std::string, int>> outline;
  // Per page, the box around the glyph boxes of its words (`pdftotext
  // -bbox`), in points from the top left corner; all 0 for a page without.
  struct Box {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  };
  std::vector<Box> inkBoxes;
};

// Reads back the PDF file at path.
PdfReadback readPdf(const std::string& path);
// The same for PDF bytes (written to a scratch file first).
PdfReadback readPdfBytes(const std::string& bytes);

// The lines of a printer stream's page as they should read back: split at
// CR LF, control bytes dropped, each byte as UTF-8 of its PC character set
// glyph, trailing blanks and the blank lines at the end removed.
std::vector<std::string> streamPageLines(const std::string& page);

// Lines with each run of blanks made one blank and the blanks at either end
// removed; empty lines dropped. What survives any reader's idea of spacing.
std::vector<std::string> squeezed(const std::vector<std::string>& lines);

}  // namespace willasm::test
