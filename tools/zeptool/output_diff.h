// A unified diff of two outputs, line by line, for a terminal: the PC
// characters as UTF-8, control bytes as visible pictures (a form feed
// shows as U+240C), and beside every removed and added line where the new
// output's line came from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace willasm::zeptool {

// A line of an output as UTF-8, its control bytes shown as the pictures
// U+2400 to U+241F.
std::string visibleLine(std::string_view line);

// A repetition of a block under a block condition in the new output: the
// lines of text it gave, [firstLine, endLine) (equal when it gave none),
// widened by the lines around it that are no block's text (page ends,
// blank lines: [earliest, latest]); whether its condition held; and its
// control record with what the condition found ("T:9 ###IF13=X: answer
// 13 is "Ruth", not "X"").
struct BlockDecision {
  std::size_t firstLine = 0, endLine = 0;
  std::size_t earliest = 0, latest = 0;
  bool held = false;
  std::string text;
};

struct DiffInput {
  std::string oldLabel, newLabel;          // the ---/+++ headings
  std::vector<std::string_view> oldLines;  // the approved output
  std::vector<std::string_view> newLines;  // this run's
  // Where each new line came from ("WILL.zsrc:12"); empty when unknown.
  std::vector<std::string> newSources;
  // Where each approved line came from when it was approved; empty when
  // unknown.
  std::vector<std::string> oldSources;
  // The new output's conditional blocks: a run of lines gone where a block
  // is now left out, or one come where a block is now output, says so.
  std::vector<BlockDecision> blocks;
  // Long lines changed in place have the words that differ marked: in
  // reverse video for a terminal, else as [-removed-] and {+added+}.
  bool colour = false;
};

// The unified diff with three lines of context; empty when the lines are
// the same. An added line shows its source; a removed line the source it
// had when approved, or none where that is not known. A note line
// ("\ not output now: ...", "\ output now: ...") follows lines gone with a
// block that is now left out and comes before lines that a block now
// output gave.
std::string unifiedDiff(const DiffInput& in);

// For two outputs whose lines are the same and whose bytes are not: the
// first line whose line end differs, as a line of the report ("  line 3:
// line end CR LF in the approved output, LF now"). Empty for equal bytes.
std::string lineEndDifference(std::string_view approved, std::string_view now);

}  // namespace willasm::zeptool
