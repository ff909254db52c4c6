/*
 * Fills a scratch directory for a golden case, either with a copy of the case's own folder or with
 * the packed example, whose settings line is rewritten.
 */
#include "support/golden_inputs.h"

#include <sstream>

namespace willasm::test {

void placeGoldenInputs(const std::string& name, const ScratchDir& dir) {
  std::string folder = goldenDir(name);
  if (!fileExists(folder + "/example")) {
    dir.copyFrom(folder);
    return;
  }
  dir.copyFrom(std::string(WILLASM_BINARY_DIR) + "/examples");
  std::istringstream settings(sourceFile("tests/golden/" + name + "/example"));
  int target, choice;
  settings >> target >> choice;
  // Group G (target, choice, unused) is the last line but one.
  std::string data = sourceFile("examples/WillData.ZEP");
  // The search starts before the final CR LF, so last is the end of the last line but one and
  // before the end of the line above it.
  std::size_t last = data.rfind("\r\n", data.size() - 3);
  std::size_t before = data.rfind("\r\n", last - 1);
  data = data.substr(0, before + 2) + std::to_string(target) + "," + std::to_string(choice) +
         ",0" + data.substr(last);
  dir.write("WillData.ZEP", data);
  dir.write("DOCPAR.ZEP", sourceFile("examples/DOCPAR.ZEP"));
}

}  // namespace willasm::test
