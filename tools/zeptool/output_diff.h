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

struct DiffInput {
  std::string oldLabel, newLabel;          // the ---/+++ headings
  std::vector<std::string_view> oldLines;  // the approved output
  std::vector<std::string_view> newLines;  // this run's
  // Where each new line came from ("WILL.zsrc:12"); empty when unknown.
  std::vector<std::string> newSources;
};

// The unified diff with three lines of context; empty when the lines are
// the same. An added line shows its source; a removed line the source of
// the line that took its place, or of the line before the gap it left.
std::string unifiedDiff(const DiffInput& in);

// For two outputs whose lines are the same and whose bytes are not: the
// first line whose line end differs, as a line of the report ("  line 3:
// line end CR LF in the approved output, LF now"). Empty for equal bytes.
std::string lineEndDifference(std::string_view approved, std::string_view now);

}  // namespace willasm::zeptool
