// The yardstick for whole runs: the least work that turns a template into
// lines of Will.TXT. One pass gathers each block's records (up to its
// control record, skipping the record after it), breaks the block text into
// lines of at most `width` with one backward search for a blank per line,
// writes the lines with CR LF through a 64 KiB buffer and fsyncs the file
// at the end, as Will.TXT is. No substitution, conditions or pages.
#pragma once

#include <cstddef>
#include <string>

namespace willasm::bench {

// Returns the number of bytes written to outPath.
std::size_t referenceFlow(const std::string& templatePath, const std::string& outPath, int width);

}  // namespace willasm::bench
