// The PDF port's renderer on a 100-page will: full pages of 63 lines of 75
// characters each, with form feeds, as the printer target writes them. The
// goal: well under a second, font lookup included.
#include <benchmark/benchmark.h>

#include "platform/printing/pdf_renderer.h"

namespace willasm::bench {
namespace {

std::string hundredPages() {
  std::string page;
  for (int line = 0; line < 63; ++line) {
    page += "     ";
    for (int c = 0; c < 75; ++c) page += static_cast<char>(c % 9 == 8 ? ' ' : 'a' + (c * 7 + line) % 26);
    page += "\r\n";
  }
  page += "\f\r\n";
  std::string stream;
  for (int p = 0; p < 100; ++p) stream += page;
  return stream;
}

void BM_PdfHundredPageWill(benchmark::State& state) {
  const std::string stream = hundredPages();
  std::size_t bytes = 0;
  for (auto _ : state) {
    platform::MemoryStream pdf;
    std::unique_ptr<platform::PdfRenderer> renderer =
        platform::makePdfRenderer(pdf, platform::Paper::Letter);
    renderer->feed(stream);
    renderer->finish();
    bytes = pdf.contents().size();
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PdfHundredPageWill)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace willasm::bench
