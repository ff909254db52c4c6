#include "zeptool/output_diff.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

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
    // Put first, the removed lines stand before the run's first new line.
    std::size_t runStart = std::string::npos;
    for (std::size_t k = s; k < e; ++k) runStart = std::min(runStart, steps[k].newLine);
    for (std::size_t k = s; k < e && steps[k].op == Op::Remove; ++k) steps[k].newLine = runStart;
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

namespace {

// A changed line with at least this many characters after its leading
// blanks has the words that differ marked.
constexpr std::size_t kLongLine = 40;
// Beyond this many cells the words are not compared.
constexpr std::size_t kMaxWordTable = std::size_t{1} << 16;

// A line cut into words and the blanks between them, in order.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < line.size();) {
    const bool blank = line[at] == ' ';
    std::size_t end = at;
    while (end < line.size() && (line[end] == ' ') == blank) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// The two lines with the words that are not common to both marked;
// nullopt when the lines are short, share no word or are too long to
// compare.
std::optional<std::pair<std::string, std::string>> markWords(std::string_view oldLine,
                                                             std::string_view newLine,
                                                             bool colour) {
  // The margin and indentation do not make a line long.
  auto length = [](std::string_view line) {
    std::size_t text = line.find_first_not_of(' ');
    return text == std::string_view::npos ? 0 : line.size() - text;
  };
  if (length(oldLine) < kLongLine || length(newLine) < kLongLine) return std::nullopt;
  const std::vector<std::string_view> a = wordsOf(oldLine), b = wordsOf(newLine);
  const std::size_t n = a.size(), m = b.size();
  if ((n + 1) * (m + 1) > kMaxWordTable) return std::nullopt;
  std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return lcs[i * (m + 1) + j]; };
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
  bool shareWord = false;
  std::vector<bool> keptA(n), keptB(m);
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (a[i] == b[j]) {
      keptA[i++] = keptB[j++] = true;
      if (a[i - 1][0] != ' ') shareWord = true;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  if (!shareWord) return std::nullopt;
  // The marked stretches run over the blanks between marked words, and
  // leave out the blanks at their ends.
  auto marked = [&](const std::vector<std::string_view>& words, std::vector<bool> kept,
                    const char* open, const char* close) {
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
      if (words[i][0] == ' ' && !kept[i - 1] && !kept[i + 1]) kept[i] = false;
    std::vector<bool> shown = kept;
    for (std::size_t i = 0; i < words.size(); ++i)
      if (words[i][0] == ' ' && !kept[i] &&
          (i == 0 || kept[i - 1] || i + 1 == words.size() || kept[i + 1]))
        shown[i] = true;
    kept = shown;
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const bool start = !kept[i] && (i == 0 || kept[i - 1]);
      const bool end = !kept[i] && (i + 1 == words.size() || kept[i + 1]);
      if (start) out += open;
      out += visibleLine(words[i]);
      if (end) out += close;
    }
    return out;
  };
  return std::make_pair(
      marked(a, keptA, colour ? "\x1b[7m" : "[-", colour ? "\x1b[27m" : "-]"),
      marked(b, keptB, colour ? "\x1b[7m" : "{+", colour ? "\x1b[27m" : "+}"));
}

// What is written beside the steps: the source of each changed line (an
// added line's own, a removed line's as it was approved), notes on the
// blocks a run of changes is there for, after the last removed line or
// before the first added one, and long lines changed in place with their
// words marked.
struct Annotations {
  explicit Annotations(std::size_t steps)
      : beside(steps), notesAfter(steps), notesBefore(steps), text(steps) {}
  std::vector<std::string> beside, notesAfter, notesBefore, text;
};

// How far a run of changes from step s to e could slide between equal
// lines (the blank line after an article, say): up and down.
struct Slide {
  std::size_t up = 0, down = 0;
};

Slide slideOf(const DiffInput& in, const std::vector<Step>& steps, std::size_t s, std::size_t e,
              std::size_t removed, std::size_t added) {
  Slide slide;
  if (added != 0 && removed != 0) return slide;
  const std::vector<std::string_view>& lines = added ? in.newLines : in.oldLines;
  auto lineOf = [&](const Step& st) { return added ? st.newLine : st.oldLine; };
  const std::size_t first = lineOf(steps[s]), last = lineOf(steps[e - 1]);
  while (s > slide.up && steps[s - 1 - slide.up].op == Op::Keep && last >= slide.up &&
         lines[first - 1 - slide.up] == lines[last - slide.up])
    ++slide.up;
  while (e + slide.down < steps.size() && steps[e + slide.down].op == Op::Keep &&
         lines[first + slide.down] == lines[last + 1 + slide.down])
    ++slide.down;
  return slide;
}

// Annotates the run of changes from step s to e.
void annotateRun(const DiffInput& in, const std::vector<Step>& steps, std::size_t s,
                 std::size_t e, Annotations& a) {
  std::size_t removed = 0, added = 0;
  std::size_t runStart = steps[s].newLine;  // the run's first new line
  for (std::size_t k = s; k < e; ++k) {
    runStart = std::min(runStart, steps[k].newLine);
    if (steps[k].op == Op::Add) {
      ++added;
      if (steps[k].newLine < in.newSources.size()) a.beside[k] = in.newSources[steps[k].newLine];
    } else {
      ++removed;
      const std::size_t old = steps[k].oldLine;
      if (old < in.oldSources.size() && !in.oldSources[old].empty())
        a.beside[k] = "was " + in.oldSources[old] + " when approved";
    }
  }
  for (std::size_t r = 0; r < removed && r < added; ++r) {
    const std::size_t k = s + r, j = s + removed + r;
    if (auto words = markWords(in.oldLines[steps[k].oldLine], in.newLines[steps[j].newLine],
                               in.colour)) {
      a.text[k] = std::move(words->first);
      a.text[j] = std::move(words->second);
    }
  }
  const Slide slide = slideOf(in, steps, s, e, removed, added);
  const std::size_t up = slide.up, down = slide.down;
  // A run that leaves lines out may be there for a block now left out
  // where it stands; one that brings lines, for a block now output that
  // gave them (slid as far as they may). The note is said of this run,
  // true whatever the approved run did.
  std::size_t lastRemoved = s + removed - 1;  // the removed lines come first
  for (const BlockDecision& b : in.blocks) {
    if (!b.held && removed > added && b.earliest <= runStart + added + down &&
        runStart <= b.latest + up)
      a.notesAfter[lastRemoved] += "\\ not output now: " + b.text + "\n";
    if (b.held && added > removed && b.firstLine < b.endLine &&
        b.endLine - b.firstLine <= added &&
        std::max<long>(static_cast<long>(b.endLine) - static_cast<long>(runStart + added),
                       -static_cast<long>(up)) <=
            std::min<long>(static_cast<long>(b.firstLine) - static_cast<long>(runStart),
                           static_cast<long>(down)))
      a.notesBefore[s + removed] += "\\ output now: " + b.text + "\n";
  }
}

Annotations annotate(const DiffInput& in, const std::vector<Step>& steps) {
  Annotations a(steps.size());
  for (std::size_t s = 0; s < steps.size();) {
    if (steps[s].op == Op::Keep) {
      ++s;
      continue;
    }
    std::size_t e = s;
    while (e < steps.size() && steps[e].op != Op::Keep) ++e;
    annotateRun(in, steps, s, e, a);
    s = e;
  }
  return a;
}

// The hunk around the change at step s: from kContext steps before it to
// kContext after the last change closer than twice that. Appends it to out
// and returns the step after it.
std::size_t writeHunk(const DiffInput& in, const std::vector<Step>& steps, const Annotations& a,
                      std::size_t s, std::string& out) {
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
  out += "@@ -" + range(steps[first].oldLine, oldCount) + " +" +
         range(steps[first].newLine, newCount) + " @@\n";
  for (std::size_t k = first; k < end; ++k) {
    const Step& st = steps[k];
    if (st.op == Op::Keep) {
      out += " " + visibleLine(in.newLines[st.newLine]) + "\n";
      continue;
    }
    out += a.notesBefore[k];
    out += st.op == Op::Remove ? "-" : "+";
    out += !a.text[k].empty()  ? a.text[k]
           : st.op == Op::Remove ? visibleLine(in.oldLines[st.oldLine])
                                 : visibleLine(in.newLines[st.newLine]);
    if (!a.beside[k].empty()) out += "    \xE2\x86\x90 " + a.beside[k];  // U+2190
    out += "\n" + a.notesAfter[k];
  }
  return end;
}

}  // namespace

std::string unifiedDiff(const DiffInput& in) {
  std::vector<Step> steps = editSteps(in.oldLines, in.newLines);
  const Annotations a = annotate(in, steps);
  std::string out;
  for (std::size_t s = 0; s < steps.size();) {
    if (steps[s].op == Op::Keep) {
      ++s;
      continue;
    }
    if (out.empty()) out += "--- " + in.oldLabel + "\n+++ " + in.newLabel + "\n";
    s = writeHunk(in, steps, a, s, out);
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
