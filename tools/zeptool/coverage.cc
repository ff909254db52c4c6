/*
 * Finds the clauses of the templates, tallies what happens to them over the case runs, and writes
 * the result as text, JSON or LCOV. ClauseMap is built first by scanning the templates;
 * ClauseCounts takes its vector sizes from it, so a position in the map's blocks or conditions is
 * the same position in the counts. During a run ClauseCounter relies on documentStarted, then
 * blockRepetition, then the inlineCondition calls of that repetition; it leaves the number of
 * cases to its user. Tallies kept apart are merged with add, and the writers need a map and counts
 * that belong together.
 */
#include "zeptool/coverage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "engine/inline_codes.h"
#include "platform/utf8.h"
#include "zeptool/checker.h"
#include "zeptool/output_diff.h"
#include "zeptool/utf8_text.h"

namespace willasm::zeptool {

namespace fs = std::filesystem;

namespace {

// A condition as the template has it, its PC characters as UTF-8.
std::string conditionText(const ClauseMap::Condition& c) {
  // The code is stored without its mark, so the mark is put back before the text is turned into
  // UTF-8.
  return visibleLine(std::string(kInlineCodeMark) + c.code);
}

// Text in UTF-8 (file names as the system gives them, conditions turned
// into UTF-8) as a JSON string; a byte that is no UTF-8 becomes U+FFFD.
std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    unsigned char u = static_cast<unsigned char>(text[i]);
    if (u >= 0x80) {
      std::size_t length = platform::decodeUtf8(text, i).length;
      out += length ? text.substr(i, length) : "\\ufffd";
      i += length ? length : 1;
      continue;
    }
    if (u == '"' || u == '\\') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += static_cast<char>(u);
    }
    ++i;
  }
  return out + "\"";
}

std::string casesText(long n) { return std::to_string(n) + (n == 1 ? " case" : " cases"); }

}  // namespace

// Slots go by document number; one without a template keeps a null input, which the readers below
// test before they use it. input points at the set's own template, so the set must outlive the
// map.
ClauseMap::ClauseMap(const TemplateSet& set) {
  for (std::size_t d = 0; d < set.documents.size(); ++d) {
    if (!set.documents[d]) continue;
    Template& t = templates[d];
    t.input = &*set.documents[d];
    walkTemplate(t.input->bytes, [&](const ScannedBlock& b) {
      // The end record ends the template; it has no repetition.
      if (b.kind == BlockKind::End) return;
      Block block;
      block.controlRecord = b.controlRecordNumber;
      block.number = b.number;
      std::string condition = blockConditionOf(b.control);
      // Anything but a condition code leaves condition empty, which the gaps, the share and the
      // LCOV branches take to mean that being left out is no outcome to reach.
      if (isConditionCode(condition)) block.condition = condition;
      for (const auto& piece : b.pieces) block.records.push_back(piece.second);
      // With the control record among the records, its source line gets a count in the LCOV output
      // too.
      block.records.push_back(b.controlRecordNumber);
      forEachInlineCode(b.text, [&](const InlineCode& c) {
        if (c.endIf()) return;
        // The size before the push is the index the new condition gets. Each index goes to one
        // block only, so walking the blocks' lists and walking t.conditions directly meet the same
        // conditions.
        block.conditions.push_back(t.conditions.size());
        t.conditions.push_back({b.recordAt(c.at), std::string(c.code)});
      });
      t.blocks.push_back(std::move(block));
    });
  }
}

// Everything starts at zero, so a clause that no run reaches still has an entry and shows up as a
// gap.
ClauseCounts::ClauseCounts(const ClauseMap& map) {
  for (std::size_t d = 0; d < templates.size(); ++d) {
    templates[d].output.assign(map.templates[d].blocks.size(), 0);
    templates[d].notOutput.assign(map.templates[d].blocks.size(), 0);
    templates[d].held.assign(map.templates[d].conditions.size(), 0);
    templates[d].failed.assign(map.templates[d].conditions.size(), 0);
  }
}

// Adds position by position, which is only meaningful when both counts were built from the same
// map. The number of cases is added as well: 3 cases and 5 cases report as 8.
void ClauseCounts::add(const ClauseCounts& other) {
  auto sum = [](std::vector<long>& to, const std::vector<long>& from) {
    for (std::size_t i = 0; i < to.size() && i < from.size(); ++i) to[i] += from[i];
  };
  for (std::size_t d = 0; d < templates.size(); ++d) {
    sum(templates[d].output, other.templates[d].output);
    sum(templates[d].notOutput, other.templates[d].notOutput);
    sum(templates[d].held, other.templates[d].held);
    sum(templates[d].failed, other.templates[d].failed);
  }
  cases += other.cases;
}

void ClauseCounter::documentStarted(int16 document) {
  // The number indexes the map's templates and the counts alike, so it must lie in 0 to
  // kDocumentCount - 1.
  document_ = static_cast<std::size_t>(document);
  block_ = nullptr;
}

void ClauseCounter::blockRepetition(const BlockState& b, bool held, int16) {
  const ClauseMap::Template& t = map_.templates[document_];
  // Cleared before the search: when the map has no block with this control record, the conditions
  // that follow are ignored instead of being counted for the previous block. next_ returns to 0
  // because each repetition goes through the block's conditions from the first again.
  block_ = nullptr;
  next_ = 0;
  // Blocks come in record order: a binary search finds the one.
  auto it = std::lower_bound(t.blocks.begin(), t.blocks.end(), b.controlRecord,
                             [](const ClauseMap::Block& x, long r) { return x.controlRecord < r; });
  if (it == t.blocks.end() || it->controlRecord != b.controlRecord) return;
  block_ = &*it;
  std::size_t i = static_cast<std::size_t>(it - t.blocks.begin());
  ++(held ? counts_.templates[document_].output[i] : counts_.templates[document_].notOutput[i]);
}

void ClauseCounter::inlineCondition(std::string_view code, bool held) {
  if (!block_) return;
  const ClauseMap::Template& t = map_.templates[document_];
  // The block's conditions are met in text order; one that is not the
  // next of them came with an inserted answer and is not the template's.
  for (std::size_t i = next_; i < block_->conditions.size(); ++i) {
    std::size_t c = block_->conditions[i];
    if (t.conditions[c].code != code) continue;
    ++(held ? counts_.templates[document_].held[c] : counts_.templates[document_].failed[c]);
    // Moving past the match keeps a code that occurs twice in a block apart: the first meeting
    // counts for the first place, the second for the next. With conditions A, B, A, meeting A
    // twice sets next_ to 1 and then 3, and B gets no count in this repetition. A code without a
    // match leaves next_ alone.
    next_ = i + 1;
    return;
  }
}

namespace {

// The blocks never output and the conditions that never held or failed.
std::vector<std::string> gapsOf(const ClauseMap& map, const ClauseCounts& counts) {
  // A clause gives at most one line here, even when two of its outcomes are missing. A block under
  // a condition that had no repetition at all is reported as never output, not also as never left
  // out, so the number of gaps can be smaller than the outcomes not reached.
  std::vector<std::string> gaps;
  for (std::size_t d = 0; d < map.templates.size(); ++d) {
    const ClauseMap::Template& t = map.templates[d];
    if (!t.input) continue;
    const ClauseCounts::Template& n = counts.templates[d];
    for (std::size_t b = 0; b < t.blocks.size(); ++b) {
      const ClauseMap::Block& block = t.blocks[b];
      if (n.output[b] == 0)
        gaps.push_back(t.input->place(block.controlRecord) + ": block never output in " +
                       casesText(counts.cases));
      else if (!block.condition.empty() && n.notOutput[b] == 0)
        gaps.push_back(t.input->place(block.controlRecord) + ": block never left out in " +
                       casesText(counts.cases) + " (its condition " +
                       visibleLine(block.condition) + " never failed)");
      for (std::size_t c : block.conditions) {
        std::string head = t.input->place(t.conditions[c].record) + ": condition " +
                           conditionText(t.conditions[c]);
        // Both counts at zero must be tested first, or a condition no run came to would be
        // reported as never failed.
        if (n.held[c] == 0 && n.failed[c] == 0) gaps.push_back(head + " never met");
        else if (n.failed[c] == 0) gaps.push_back(head + " never failed");
        else if (n.held[c] == 0) gaps.push_back(head + " never held");
      }
    }
  }
  return gaps;
}

}  // namespace

// The totals are gathered while the lines are printed, so the summary has to come last. A
// condition enters conditionsBoth only when it both held and failed; the outcome share after it
// credits each side separately.
std::size_t writeCoverage(const ClauseMap& map, const ClauseCounts& counts, std::ostream& out) {
  long blocks = 0, blocksOutput = 0, conditions = 0, conditionsBoth = 0;
  out << "coverage over " << casesText(counts.cases) << ":\n";
  for (std::size_t d = 0; d < map.templates.size(); ++d) {
    const ClauseMap::Template& t = map.templates[d];
    if (!t.input) continue;
    const ClauseCounts::Template& n = counts.templates[d];
    out << t.input->name << ":\n";
    for (std::size_t b = 0; b < t.blocks.size(); ++b) {
      const ClauseMap::Block& block = t.blocks[b];
      std::string place = t.input->place(block.controlRecord);
      out << "  " << place << ": block " << block.number << ": output " << n.output[b]
          << ", not output " << n.notOutput[b] << "\n";
      ++blocks;
      if (n.output[b] > 0) ++blocksOutput;
      for (std::size_t c : block.conditions) {
        std::string where = t.input->place(t.conditions[c].record);
        std::string code = conditionText(t.conditions[c]);
        out << "  " << where << ":   condition " << code << ": held " << n.held[c]
            << ", failed " << n.failed[c] << "\n";
        ++conditions;
        if (n.held[c] > 0 && n.failed[c] > 0) ++conditionsBoth;
      }
    }
  }
  std::vector<std::string> gaps = gapsOf(map, counts);
  for (const std::string& g : gaps) out << g << "\n";
  out << "blocks output " << blocksOutput << " of " << blocks << "; conditions held and failed "
      << conditionsBoth << " of " << conditions << "\n";
  CoverageShare share = coverageShare(map, counts);
  out << "outcomes reached " << share.reached << " of " << share.outcomes << ": " << share.text()
      << "\n";
  return gaps.size();
}

std::string CoverageShare::text() const {
  // Tenths of a percent, cut off: 99.96% is not 100.0%.
  long tenths = outcomes ? static_cast<long>(reached * 1000 / outcomes) : 1000;
  // For 2999 of 3000 outcomes tenths is 999, printed as 99.9%. With no outcomes at all it is 1000,
  // printed as 100.0%.
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// A block counts one outcome, or two when it has a condition, and an in-line condition counts two.
// A template with one plain block, one block under a condition and one in-line condition has 1 + 2
// + 2 = 5.
CoverageShare coverageShare(const ClauseMap& map, const ClauseCounts& counts) {
  CoverageShare share;
  for (std::size_t d = 0; d < map.templates.size(); ++d) {
    const ClauseMap::Template& t = map.templates[d];
    if (!t.input) continue;
    const ClauseCounts::Template& n = counts.templates[d];
    for (std::size_t b = 0; b < t.blocks.size(); ++b) {
      ++share.outcomes;
      if (n.output[b] > 0) ++share.reached;
      if (t.blocks[b].condition.empty()) continue;
      ++share.outcomes;
      if (n.notOutput[b] > 0) ++share.reached;
    }
    for (std::size_t c = 0; c < t.conditions.size(); ++c) {
      share.outcomes += 2;
      // Each comparison adds 0 or 1, so a condition that only ever held adds 1 of its 2.
      share.reached += (n.held[c] > 0) + (n.failed[c] > 0);
    }
  }
  return share;
}

void writeCoverageLcov(const ClauseMap& map, const ClauseCounts& counts, std::ostream& out) {
  for (std::size_t d = 0; d < map.templates.size(); ++d) {
    const ClauseMap::Template& t = map.templates[d];
    if (!t.input || !t.input->fromSource) continue;
    const ClauseCounts::Template& n = counts.templates[d];
    std::error_code ec;
    fs::path file = fs::absolute(t.input->name, ec);
    // If the absolute path cannot be formed, the name is written as it was given.
    out << "TN:\nSF:" << (ec ? t.input->name : file.lexically_normal().string()) << "\n";
    // A line's count: the repetitions output of the block it is in.
    std::map<long, long> lines;
    // Branches: (line, block id, side, times or -1 when never tried).
    struct Branch {
      long line;
      std::size_t id;
      int side;
      long taken;
    };
    std::vector<Branch> branches;
    for (std::size_t b = 0; b < t.blocks.size(); ++b) {
      const ClauseMap::Block& block = t.blocks[b];
      for (long r : block.records) lines[t.input->lineOf(r)] += n.output[b];
      // A block without a repetition gets -1 on both sides, printed as "-"; a 0 says that the
      // block was tried but never went that way.
      const bool tried = n.output[b] + n.notOutput[b] > 0;
      if (!block.condition.empty()) {
        long line = t.input->lineOf(block.controlRecord);
        branches.push_back({line, b, 0, tried ? n.output[b] : -1});
        branches.push_back({line, b, 1, tried ? n.notOutput[b] : -1});
      }
      for (std::size_t c : block.conditions) {
        long line = t.input->lineOf(t.conditions[c].record);
        const bool met = n.held[c] + n.failed[c] > 0;
        // Condition ids start after the block ids, so the two never clash within a template: with
        // 3 blocks, condition 0 has id 3.
        std::size_t id = t.blocks.size() + c;
        branches.push_back({line, id, 0, met ? n.held[c] : -1});
        branches.push_back({line, id, 1, met ? n.failed[c] : -1});
      }
    }
    // Blocks and their conditions were added block by block, not by line. The stable sort orders
    // them by line and keeps side 0 directly before side 1 of the same id.
    std::stable_sort(branches.begin(), branches.end(),
                     [](const Branch& a, const Branch& b) { return a.line < b.line; });
    long hit = 0, branchesHit = 0;
    for (const Branch& br : branches) {
      out << "BRDA:" << br.line << "," << br.id << "," << br.side << ","
          << (br.taken < 0 ? std::string("-") : std::to_string(br.taken)) << "\n";
      if (br.taken > 0) ++branchesHit;
    }
    out << "BRF:" << branches.size() << "\nBRH:" << branchesHit << "\n";
    // The map holds each line once and in rising order, so its size is the number of lines found.
    for (const auto& [line, count] : lines) {
      out << "DA:" << line << "," << count << "\n";
      if (count > 0) ++hit;
    }
    out << "LF:" << lines.size() << "\nLH:" << hit << "\nend_of_record\n";
  }
}

// Writes the JSON by hand, with each separator placed before an element instead of after it.
// Templates without input are skipped, so firstTemplate, not d, tells whether a comma is due.
void writeCoverageJson(const ClauseMap& map, const ClauseCounts& counts, std::ostream& out) {
  long blocks = 0, blocksOutput = 0, conditions = 0, conditionsBoth = 0;
  out << "{\n  \"cases\": " << counts.cases << ",\n  \"templates\": [";
  bool firstTemplate = true;
  for (std::size_t d = 0; d < map.templates.size(); ++d) {
    const ClauseMap::Template& t = map.templates[d];
    if (!t.input) continue;
    const ClauseCounts::Template& n = counts.templates[d];
    out << (firstTemplate ? "\n" : ",\n") << "    {\n      \"file\": " << jsonString(t.input->name)
        << ",\n      \"blocks\": [";
    firstTemplate = false;
    for (std::size_t b = 0; b < t.blocks.size(); ++b) {
      const ClauseMap::Block& block = t.blocks[b];
      out << (b ? ",\n" : "\n") << "        {\"block\": " << block.number
          << ", \"line\": " << t.input->lineOf(block.controlRecord)
          << ", \"record\": " << block.controlRecord << ", \"output\": " << n.output[b]
          << ", \"notOutput\": " << n.notOutput[b] << "}";
      ++blocks;
      if (n.output[b] > 0) ++blocksOutput;
    }
    // Without blocks the closing bracket follows at once, giving []; the conditions and the gaps
    // do the same.
    out << (t.blocks.empty() ? "" : "\n      ") << "],\n      \"conditions\": [";
    for (std::size_t c = 0; c < t.conditions.size(); ++c) {
      const ClauseMap::Condition& k = t.conditions[c];
      out << (c ? ",\n" : "\n") << "        {\"code\": " << jsonString(conditionText(k))
          << ", \"line\": " << t.input->lineOf(k.record) << ", \"record\": " << k.record
          << ", \"held\": " << n.held[c] << ", \"failed\": " << n.failed[c] << "}";
      ++conditions;
      if (n.held[c] > 0 && n.failed[c] > 0) ++conditionsBoth;
    }
    out << (t.conditions.empty() ? "" : "\n      ") << "]\n    }";
  }
  out << (firstTemplate ? "" : "\n  ") << "],\n  \"gaps\": [";
  std::vector<std::string> gaps = gapsOf(map, counts);
  for (std::size_t i = 0; i < gaps.size(); ++i)
    out << (i ? ",\n    " : "\n    ") << jsonString(gaps[i]);
  // The share is worked out from the counts again, not from the totals above, so its figures agree
  // with those of the text report.
  const CoverageShare share = coverageShare(map, counts);
  out << (gaps.empty() ? "" : "\n  ") << "],\n  \"summary\": {\"blocks\": " << blocks
      << ", \"blocksOutput\": " << blocksOutput << ", \"conditions\": " << conditions
      << ", \"conditionsHeldAndFailed\": " << conditionsBoth << ", \"outcomes\": " << share.outcomes
      << ", \"outcomesReached\": " << share.reached << "}\n}\n";
}

}  // namespace willasm::zeptool
