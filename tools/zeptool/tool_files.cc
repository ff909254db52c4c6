/*
 * Turns failures of the file layer and of template conversion into messages on the caller's
 * stream, with nullopt or false as the result. loadTemplate gets its bytes from readInput, which
 * has already reported a failed read, so it adds no second message. Reads and writes share the one
 * file system object that toolFiles builds on its first call.
 */
#include "zeptool/tool_files.h"

#include <memory>

#include "platform/error.h"
#include "zeptool/source_format.h"

namespace willasm::zeptool {

const platform::FileSystem& toolFiles() {
  static const platform::FileSystem fs(".", platform::NameMatching::Exact);
  return fs;
}

std::optional<std::string> readInput(const std::string& path, std::ostream& err) {
  try {
    return toolFiles().readAll(path, kMaxInput);
  } catch (const RunError& e) {
    err << "zeptool: " << e.what() << "\n";
    return std::nullopt;
  }
}

std::optional<TemplateInput> loadTemplate(const std::string& name, bool asSource,
                                          std::ostream& err) {
  std::optional<std::string> bytes = readInput(name, err);
  if (!bytes) return std::nullopt;
  if (bytes->empty()) {
    err << name << ": empty\n";
    return std::nullopt;
  }
  try {
    // Only one arm runs and the handler below never touches bytes, so moving them out is fine.
    return asSource ? packedSource(name, *bytes) : templateInput(name, std::move(*bytes));
  } catch (const SourceError& e) {
    for (const SourceProblem& p : e.problems())
      err << name << ":" << p.place() << ": " << p.message << "\n";
    if (e.cutShort())
      err << name << ": reading stopped after " << e.problems().size() << " problems\n";
    return std::nullopt;
  }
}

bool writeOutput(const std::string& path, const std::string& bytes, std::ostream& err) {
  try {
    std::unique_ptr<platform::WritableFile> file = toolFiles().openWrite(path);
    file->append(bytes);
    // Closed inside the try, so that a RunError at this step also yields false.
    file->close();
    return true;
  } catch (const RunError& e) {
    err << "zeptool: " << e.what() << "\n";
    return false;
  }
}

}  // namespace willasm::zeptool
