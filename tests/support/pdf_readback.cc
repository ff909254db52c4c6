#include "support/pdf_readback.h"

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
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

PdfReadback readPdf(const std::string& path) {
  PdfReadback r;
  std::istringstream info(shellOutput("pdfinfo " + shellQuoted(path)));
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("Pages:", 0) == 0) r.pages = std::stoi(line.substr(6));
    if (line.rfind("Page size:", 0) == 0) {
      std::istringstream size(line.substr(10));
      std::string x;
      size >> r.widthPt >> x >> r.heightPt;
    }
  }
  if (r.pages == 0) throw std::runtime_error("pdfinfo reads no pages from " + path);
  std::string all = shellOutput("pdftotext -layout -enc UTF-8 " + shellQuoted(path) + " -");
  std::size_t start = 0;
  for (int page = 0; page < r.pages; ++page) {
    std::size_t end = all.find('\f', start);
    r.text.push_back(linesOf(all.substr(start, end - start)));
    start = end == std::string::npos ? all.size() : end + 1;
  }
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
