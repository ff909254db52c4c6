/*
 * Turns a PDF into plain values a test can compare, by running the poppler tools and picking their
 * text output apart. readPdf takes the document information first, because the page count found
 * there sets how many pages of text are cut out; the outline and the word boxes then go into the
 * same result. streamPageLines brings a printer page into the same form as a page of that text, so
 * that the two can be compared.
 */
#include "support/pdf_readback.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"
#include "support/fixtures.h"
#include "support/shell.h"

namespace willasm::test {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // In a line of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string unescaped(std::string text) {
  // &amp; comes last: "&amp;lt;" must end as the text "&lt;", and an earlier turn would make it
  // "<".
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                          {"&quot;", "\""}, {"&#39;", "'"},
                                                          {"&apos;", "'"},  {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at; (at = text.find(from)) != std::string::npos;)
      text.replace(at, std::strlen(from), to);
  return text;
}

// The outline as pdftohtml -xml gives it: <item page="N">entry</item>.
void readOutline(const std::string& path, PdfReadback& r) {
  std::string xml = shellOutput("pdftohtml -xml -i -q -stdout " + shellQuoted(path));
  std::size_t from = xml.find("<outline>");
  // Without an outline from is npos and the loop does not run.
  for (std::size_t at = from;
       at != std::string::npos && (at = xml.find("<item", at)) != std::string::npos;) {
    std::size_t page = xml.find("page=\"", at);
    std::size_t open = xml.find('>', at);
    std::size_t close = xml.find("</item>", open);
    if (page == std::string::npos || open == std::string::npos || close == std::string::npos) break;
    // page + 6 is just past the opening quote, and stoi stops at the closing one: page="12" gives
    // 12.
    r.outline.emplace_back(unescaped(xml.substr(open + 1, close - open - 1)),
                           std::stoi(xml.substr(page + 6)));
    at = close;
  }
}

// The words' boxes of pdftotext -bbox, page by page.
void readInkBoxes(const std::string& path, PdfReadback& r) {
  std::string html = shellOutput("pdftotext -bbox " + shellQuoted(path) + " -");
  PdfReadback::Box* box = nullptr;
  bool any = false;
  auto number = [&](std::size_t at, const char* key) {
    std::size_t k = html.find(key, at);
    return std::stod(html.substr(k + std::strlen(key)));
  };
  for (std::size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
    if (html.compare(at, 6, "<page ") == 0) {
      r.inkBoxes.emplace_back();
      // Taken anew for each page, since emplace_back may move the boxes already there.
      box = &r.inkBoxes.back();
      any = false;
    } else if (html.compare(at, 6, "<word ") == 0 && box) {
      PdfReadback::Box w{number(at, "xMin=\""), number(at, "yMin=\""), number(at, "xMax=\""),
                         number(at, "yMax=\"")};
      // The first word replaces the all-zero box; a minimum taken with that box would leave xMin
      // and yMin at 0.
      if (!any) *box = w;
      box->xMin = std::min(box->xMin, w.xMin);
      box->yMin = std::min(box->yMin, w.yMin);
      box->xMax = std::max(box->xMax, w.xMax);
      box->yMax = std::max(box->yMax, w.yMax);
      any = true;
    }
  }
}

}  // namespace

PdfReadback readPdf(const std::string& path) {
  PdfReadback r;
  std::istringstream info(shellOutput("pdfinfo " + shellQuoted(path)));
  std::string line;
  auto valueOf = [&](const char* key) {
    std::string v = line.substr(std::strlen(key));
    v.erase(0, v.find_first_not_of(' '));
    return v;
  };
  while (std::getline(info, line)) {
    if (line.rfind("Title:", 0) == 0) r.title = valueOf("Title:");
    if (line.rfind("Creator:", 0) == 0) r.creator = valueOf("Creator:");
    if (line.rfind("CreationDate:", 0) == 0) r.creationDate = valueOf("CreationDate:");
    if (line.rfind("Pages:", 0) == 0) r.pages = std::stoi(line.substr(6));
    if (line.rfind("Page size:", 0) == 0) {
      std::istringstream size(line.substr(10));
      std::string x;
      // In "595.28 x 841.89 pts" the string x swallows the sign between the two numbers.
      size >> r.widthPt >> x >> r.heightPt;
    }
  }
  // For a file pdfinfo cannot read there is only its error text, without a Pages line, so pages is
  // still 0.
  if (r.pages == 0) throw std::runtime_error("pdfinfo reads no pages from " + path);
  std::string all = shellOutput("pdftotext -layout -enc UTF-8 " + shellQuoted(path) + " -");
  std::size_t start = 0;
  for (int page = 0; page < r.pages; ++page) {
    std::size_t end = all.find('\f', start);
    r.text.push_back(linesOf(all.substr(start, end - start)));
    // pdftotext ends each page with a form feed. Should one be missing, this page takes the rest
    // and later pages come out empty, so text still gets one entry per page.
    start = end == std::string::npos ? all.size() : end + 1;
  }
  readOutline(path, r);
  readInkBoxes(path, r);
  return r;
}

PdfReadback readPdfBytes(const std::string& bytes) {
  ScratchDir dir;
  dir.write("read.pdf", bytes);
  return readPdf(dir.path() + "/read.pdf");
}

std::vector<std::string> streamPageLines(const std::string& page) {
  std::string text;
  for (char c : page) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '\n') text += '\n';
    else if (byte >= 32) platform::appendCp437AsUtf8(text, byte);
  }
  return linesOf(text);
}

std::vector<std::string> squeezed(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string word, joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    if (!joined.empty()) out.push_back(joined);
  }
  return out;
}

}  // namespace willasm::test
