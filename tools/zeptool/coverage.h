// Clause coverage over a set of case runs: for every block of every
// template how many of its repetitions were output and how many were not
// (their condition failed), and for every in-line condition how often it
// held and how often it failed; then the blocks never output, those under
// a block condition never left out, and the conditions that never held or
// never failed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "zeptool/case_run.h"

namespace willasm::zeptool {

// The blocks and in-line conditions of the templates, found once and read
// by every run.
struct ClauseMap {
  struct Condition {
    long record = 0;
    std::string code;  // without the leading "%%"
  };
  struct Block {
    long controlRecord = 0;
    int number = 0;
    std::string condition;  // the block condition; empty when it is none
    std::vector<long> records;  // the records of its text, with the control record
    std::vector<std::size_t> conditions;  // into Template::conditions, in text order
  };
  struct Template {
    const TemplateInput* input = nullptr;
    std::vector<Block> blocks;
    std::vector<Condition> conditions;
  };
  std::array<Template, kDocumentCount> templates;

  explicit ClauseMap(const TemplateSet& set);
};

// The counts, per template in the map's order.
struct ClauseCounts {
  struct Template {
    std::vector<long> output, notOutput;  // per block
    std::vector<long> held, failed;       // per condition
  };
  std::array<Template, kDocumentCount> templates;
  long cases = 0;

  explicit ClauseCounts(const ClauseMap& map);
  void add(const ClauseCounts& other);
};

// Counts one case run (or many, one after the other) into counts.
class ClauseCounter : public CaseTrace {
 public:
  ClauseCounter(const ClauseMap& map, ClauseCounts& counts) : map_(map), counts_(counts) {}

  void documentStarted(int16 document) override;
  void blockRepetition(const BlockState& block, bool held, int16 article) override;
  void inlineCondition(std::string_view code, bool held) override;

 private:
  const ClauseMap& map_;
  ClauseCounts& counts_;
  std::size_t document_ = 0;
  const ClauseMap::Block* block_ = nullptr;
  std::size_t next_ = 0;  // the next of block_'s conditions not yet met
};

// The outcomes a set of cases can reach: every block output, every block
// under a block condition left out, every in-line condition held and
// failed; and how many of them the cases reached.
struct CoverageShare {
  long reached = 0, outcomes = 0;
  double percent() const { return outcomes ? 100.0 * reached / outcomes : 100.0; }
  // "91.7%", never rounded up to a share not reached.
  std::string text() const;
};
CoverageShare coverageShare(const ClauseMap& map, const ClauseCounts& counts);

// The report: each template's blocks and conditions with their counts,
// then the gaps, then the summary lines. Returns the number of gaps.
std::size_t writeCoverage(const ClauseMap& map, const ClauseCounts& counts, std::ostream& out);
// The same as JSON.
void writeCoverageJson(const ClauseMap& map, const ClauseCounts& counts, std::ostream& out);
// The same in the LCOV trace format over the template sources (a packed
// template has no lines to show, and is left out): the lines of each
// block counted by its repetitions output, each block condition and
// in-line condition as a branch of two sides.
void writeCoverageLcov(const ClauseMap& map, const ClauseCounts& counts, std::ostream& out);

}  // namespace willasm::zeptool
