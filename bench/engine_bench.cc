// The engine's hot paths in one process: the record reader over an
// in-memory template, and the text flow of prose into lines of width 65.
#include <benchmark/benchmark.h>

#include <cstring>

#include "casedata/case_data.h"
#include "engine/template_reader.h"
#include "flow_rig.h"
#include "synthetic_case.h"

namespace willasm::bench {
namespace {

// Serves a string's bytes as a file. It holds only a view, so the string must outlive it. A read
// past the end returns what is left, then 0, and the position never goes back, so each pass over
// the template needs a new object.
class StringFile : public platform::ReadableFile {
 public:
  explicit StringFile(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* buf, std::size_t n) override {
    std::size_t take = std::min(n, bytes_.size() - pos_);
    std::memcpy(buf, bytes_.data() + pos_, take);
    pos_ += take;
    return take;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

CaseData benchCase() {
  CaseData c;
  c.entryCounts = {32, 32};
  c.outputTarget = static_cast<int16>(OutputTarget::TextFile);
  c.textWidth = 65;
  c.answers[7] = "Y";
  c.answers[10] = "N";
  for (int i = 1; i <= 9; ++i) c.answers[i] = "answer " + std::to_string(i);
  return c;
}

void BM_RecordReader(benchmark::State& state) {
  // The template is built once, outside the timed loop. An argument of 8 shifted by 20 asks for
  // 8,388,608 bytes.
  const std::string bytes = syntheticWill(static_cast<std::size_t>(state.range(0)) << 20);
  CaseData c = benchCase();
  std::size_t blocks = 0;
  for (auto _ : state) {
    StringFile file(bytes);
    TemplateReader reader(file, "WILL.ZEP");
    BlockState block;
    do {
      // The block that brings the negative repeatCount is read and counted too, since the loop
      // tests it only afterwards.
      reader.readBlock(block, c);
      ++blocks;
    } while (block.repeatCount >= 0);
    benchmark::DoNotOptimize(block.blockText.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  // The count runs on over all iterations, so the division gives the blocks of one pass.
  state.counters["blocks"] = static_cast<double>(blocks) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordReader)->Arg(8)->Unit(benchmark::kMillisecond);

// Words per second at textWidth 65, one block of state.range(0) words.
void BM_TextFlow(benchmark::State& state) {
  std::size_t lines = 0;
  FlowRig rig(benchCase(), [&](std::string_view) { ++lines; });
  Assembler& assembler = rig.assembler();
  BlockState block;
  const std::size_t words = static_cast<std::size_t>(state.range(0));
  block.blockText = proseText(words);
  for (auto _ : state) {
    assembler.startDocument();
    assembler.layOutBlock(block);
  }
  benchmark::DoNotOptimize(lines);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.blockText.size()));
}
// With 100 and 100,000 words, a cost that grew faster than the text would show as fewer words per
// second in the second row.
BENCHMARK(BM_TextFlow)->Arg(100)->Arg(100000);

}  // namespace
}  // namespace willasm::bench
