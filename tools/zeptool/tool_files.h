// The files zeptool reads and writes: paths as typed, through the same
// platform layer as willasm's own files. Inputs are regular files only
// (a named pipe, a device or a directory is refused at once, never waited
// on) of at most kMaxInput bytes; outputs go through willasm's atomic
// replace.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "platform/files/files.h"
#include "zeptool/template_input.h"

namespace willasm::zeptool {

// The file layer with names taken exactly as they stand.
const platform::FileSystem& toolFiles();

// The most an input may hold: more than any template willasm reads (its
// blocks hold at most 1 MiB of text each), little enough to hold whole.
constexpr std::size_t kMaxInput = std::size_t{16} << 20;

// A regular file read whole, or nullopt after one line on err
// ("zeptool: PATH: cause").
std::optional<std::string> readInput(const std::string& path, std::ostream& err);

// Reads name and converts it: packed as a source when asSource, else told
// apart by content. nullopt after what failed on err: one line for the
// failure to read or "NAME: empty", one a problem for a source that
// cannot be packed.
std::optional<TemplateInput> loadTemplate(const std::string& name, bool asSource,
                                          std::ostream& err);

// Writes as willasm writes Will.TXT: a regular file through an exclusive
// temporary file in its folder that takes the old one's place only when
// complete and on the disk (a failure leaves the old file and nothing
// else); a device or a named pipe is written as it is. false after one
// line on err.
bool writeOutput(const std::string& path, const std::string& bytes, std::ostream& err);

}  // namespace willasm::zeptool
