// A synthetic case for the benchmarks: both entry lists at 32 entries, a
// will of 99 articles whose template is padded with ordinary clauses to a
// chosen size, and prose for the text flow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "casedata/case_data.h"

namespace willasm::bench {

// A deterministic stream of words of ordinary English prose, each ending
// in one blank.
class WordSource {
 public:
  explicit WordSource(std::uint32_t seed = 1) : state_(seed) {}
  std::string_view next();

 private:
  std::uint32_t state_;
};

// Plain text of about `words` words, as one block of a template would hold.
std::string proseText(std::size_t words, std::uint32_t seed = 1);

// WILL.ZEP of at least `bytes` bytes: ordinary blocks (answer references,
// in-line conditions, forced line ends, words split over records) with the
// 99 articles spread through them: 35 numbered blocks and one block
// repeated over each entry list. Written to `path` block by block, so that
// a large template is never held in memory. Returns the size written.
std::size_t writeSyntheticWill(const std::string& path, std::size_t bytes);
// The same template in memory (for sizes that fit).
std::string syntheticWill(std::size_t bytes);

// Writes WillData.ZEP (both lists at 32 entries, the will for the target),
// DOCPAR.ZEP (the usual left margin of 10 and the right one at 75: text
// width 65, which Will.TXT keeps without the margin; LPT1, continuous
// paper), a short INSTR.ZEP and an executable TALO that ends at once into
// dir.
void writeSyntheticCaseFiles(const std::string& dir, OutputTarget target);
// The case files for the TextFile target and WILL.ZEP of the given size.
void writeSyntheticCase(const std::string& dir, std::size_t willBytes);

}  // namespace willasm::bench
