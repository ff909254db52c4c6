#include "zeptool/output_diff.h"

#include <algorithm>
#include <cstdint>

#include "platform/cp437.h"

namespace willasm::zeptool {

namespace {

constexpr std::size_t kContext = 3;
// Beyond this many cells of the comparison table the lines between the
// common start and end are shown as replaced whole.
constexpr std::size_t kMaxTable = std::size_t{1} << 22;

enum class Op { Keep, Remove, Add };

struct Step {
  Op op;
  std::size_t oldLine, newLine;  // for Remove the new line it stands before
};

// The shortest edit from old to new: the common start and end, and a
// longest common subsequence of what lies between.
std::vector<Step> editSteps(const std::vector<std::string_view>& a,
                            const std::vector<std::string_view>& b) {
  std::size_t start = 0;
  while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
  std::size_t endA = a.size(), endB = b.size();
  while (endA > start && endB > start && a[endA - 1] == b[endB - 1]) --endA, --endB;
  std::vector<Step> steps;
  for (std::size_t i = 0; i < start; ++i) steps.push_back({Op::Keep, i, i});
  std::size_t n = endA - start, m = endB - start;
  if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMaxTable) {
    // lcs[i][j]: the longest common subsequence of a[start+i..] and b[start+j..].
    std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return lcs[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;)
      for (std::size_t j = m; j-- > 0;)
        at(i, j) = a[start + i] == b[start + j] ? at(i + 1, j + 1) + 1
                                                : std::max(at(i + 1, j), at(i, j + 1));
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[start + i] == b[start + j]) {
        steps.push_back({Op::Keep, start + i++, start + j++});
      } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
        steps.push_back({Op::Add, start + i, start + j++});
      } else {
        steps.push_back({Op::Remove, start + i++, start + j});
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) steps.push_back({Op::Remove, start + i, start});
    for (std::size_t j = 0; j < m; ++j) steps.push_back({Op::Add, endA, start + j});
  }
  for (std::size_t i = endA, j = endB; i < a.size(); ++i, ++j) steps.push_back({Op::Keep, i, j});
  // Within a run of changes the removed lines come first, as a reader
  // expects of a replacement.
  for (std::size_t s = 0; s < steps.size();) {
    std::size_t e = s;
    while (e < steps.size() && steps[e].op != Op::Keep) ++e;
    std::stable_partition(steps.begin() + static_cast<long>(s), steps.begin() + static_cast<long>(e),
                          [](const Step& x) { return x.op == Op::Remove; });
    s = e == s ? s + 1 : e;
  }
  return steps;
}

std::string range(std::size_t first, std::size_t count) {
  // A hunk that holds no line of a side names the line before it.
  std::string out = std::to_string(count == 0 ? first : first + 1);
  if (count != 1) out += "," + std::to_string(count);
  return out;
}

}  // namespace

std::string visibleLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char ch : line) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x20) {
      // U+2400 + b: E2 90 80 + b.
      out += '\xE2';
      out += '\x90';
      out += static_cast<char>(0x80 + b);
    } else if (b < 0x80) {
      out += ch;
    } else {
      platform::appendCp437AsUtf8(out, b);
    }
  }
  return out;
}

std::string unifiedDiff(const DiffInput& in) {
  std::vector<Step> steps = editSteps(in.oldLines, in.newLines);
  auto source = [&](std::size_t newLine) -> std::string {
    return newLine < in.newSources.size() ? in.newSources[newLine] : std::string();
  };
  // The source shown beside each step: an added line's own, a removed
  // line's as it was approved. Notes on the blocks a run of changes is
  // there for: after the last removed line, or before the first added one.
  std::vector<std::string> beside(steps.size());
  std::vector<std::string> notesAfter(steps.size()), notesBefore(steps.size());
  for (std::size_t s = 0; s < steps.size();) {
    if (steps[s].op == Op::Keep) {
      ++s;
      continue;
    }
    std::size_t e = s;
    while (e < steps.size() && steps[e].op != Op::Keep) ++e;
    std::size_t removed = 0, added = 0;
    std::size_t runStart = steps[s].newLine;  // the run's first new line
    for (std::size_t k = s; k < e; ++k) {
      runStart = std::min(runStart, steps[k].newLine);
      if (steps[k].op == Op::Add) {
        ++added;
        beside[k] = source(steps[k].newLine);
      } else {
        ++removed;
        const std::size_t old = steps[k].oldLine;
        if (old < in.oldSources.size() && !in.oldSources[old].empty())
          beside[k] = "was " + in.oldSources[old] + " when approved";
      }
    }
    // A run of lines gone or come between equal lines could as well stand
    // a few lines up or down (the blank line after an article, say): so
    // far it may slide.
    const std::vector<std::string_view>& lines = added ? in.newLines : in.oldLines;
    auto lineOf = [&](const Step& st) { return added ? st.newLine : st.oldLine; };
    const std::size_t first = lineOf(steps[s]), last = lineOf(steps[e - 1]);
    std::size_t up = 0, down = 0;
    if (added == 0 || removed == 0) {
      while (s > up && steps[s - 1 - up].op == Op::Keep && last >= up &&
             lines[first - 1 - up] == lines[last - up])
        ++up;
      while (e + down < steps.size() && steps[e + down].op == Op::Keep &&
             lines[first + down] == lines[last + 1 + down])
        ++down;
    }
    // A run that leaves lines out may be there for a block now left out
    // where it stands; one that brings lines, for a block now output that
    // gave them (slid as far as they may). The note is said of this run,
    // true whatever the approved run did.
    std::size_t lastRemoved = s + removed - 1;  // the removed lines come first
    for (const BlockDecision& b : in.blocks) {
      if (!b.held && removed > added && b.earliest <= runStart + added + down &&
          runStart <= b.latest + up)
        notesAfter[lastRemoved] += "\\ not output now: " + b.text + "\n";
      if (b.held && added > removed && b.firstLine < b.endLine &&
          b.endLine - b.firstLine <= added &&
          std::max<long>(static_cast<long>(b.endLine) - static_cast<long>(runStart + added),
                         -static_cast<long>(up)) <=
              std::min<long>(static_cast<long>(b.firstLine) - static_cast<long>(runStart),
                             static_cast<long>(down)))
        notesBefore[s + removed] += "\\ output now: " + b.text + "\n";
    }
    s = e;
  }

  std::string out;
  for (std::size_t s = 0; s < steps.size();) {
    if (steps[s].op == Op::Keep) {
      ++s;
      continue;
    }
    // A hunk: from kContext lines before the first change to kContext
    // after the last, changes closer than twice that joined.
    std::size_t first = s >= kContext ? s - kContext : 0;
    std::size_t last = s;
    for (std::size_t k = s; k < steps.size(); ++k) {
      if (steps[k].op != Op::Keep) {
        last = k;
      } else if (k - last > 2 * kContext) {
        break;
      }
    }
    std::size_t end = std::min(steps.size(), last + kContext + 1);
    std::size_t oldCount = 0, newCount = 0;
    for (std::size_t k = first; k < end; ++k) {
      if (steps[k].op != Op::Add) ++oldCount;
      if (steps[k].op != Op::Remove) ++newCount;
    }
    if (out.empty()) out += "--- " + in.oldLabel + "\n+++ " + in.newLabel + "\n";
    out += "@@ -" + range(steps[first].oldLine, oldCount) + " +" +
           range(steps[first].newLine, newCount) + " @@\n";
    for (std::size_t k = first; k < end; ++k) {
      const Step& st = steps[k];
      if (st.op == Op::Keep) {
        out += " " + visibleLine(in.newLines[st.newLine]) + "\n";
        continue;
      }
      out += notesBefore[k];
      out += st.op == Op::Remove ? "-" + visibleLine(in.oldLines[st.oldLine])
                                 : "+" + visibleLine(in.newLines[st.newLine]);
      if (!beside[k].empty()) out += "    \xE2\x86\x90 " + beside[k];  // U+2190
      out += "\n" + notesAfter[k];
    }
    s = end;
  }
  return out;
}

namespace {

// How the line that begins at `from` ends.
const char* lineEndAt(std::string_view text, std::size_t from) {
  std::size_t lf = text.find('\n', from);
  if (lf == std::string_view::npos) return "none";
  return lf > from && text[lf - 1] == '\r' ? "CR LF" : "LF";
}

}  // namespace

std::string lineEndDifference(std::string_view approved, std::string_view now) {
  std::size_t at = 0;
  while (at < approved.size() && at < now.size() && approved[at] == now[at]) ++at;
  if (at == approved.size() && at == now.size()) return "";
  // The lines are the same: the first differing byte is in a line end,
  // which belongs to the line it ends.
  std::size_t from = at;
  while (from > 0 && approved[from - 1] != '\n') --from;
  long line = 1 + static_cast<long>(std::count(approved.begin(), approved.begin() + static_cast<long>(from), '\n'));
  return "  line " + std::to_string(line) + ": line end " + lineEndAt(approved, from) +
         " in the approved output, " + lineEndAt(now, from) + " now\n";
}

}  // namespace willasm::zeptool
