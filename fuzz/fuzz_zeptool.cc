// The template author's tool on arbitrary bytes, taken as a template file,
// as a readable source and as either case file: checking and explaining
// never throw, unpack then pack gives back every byte, and what unpack
// writes always packs.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "zeptool/case_check.h"
#include "zeptool/checker.h"
#include "zeptool/source_format.h"
#include "zeptool/template_input.h"

namespace {

using namespace willasm::zeptool;

void checkAndExplain(const TemplateInput& in) {
  checkTemplate(in.bytes);
  std::ostringstream out;
  explainTemplate(in.bytes, out);
  if (in.fromSource) explainTemplate(in.bytes, out, [&in](long r) { return in.lineOf(r); });
}

// Unpacking bytes and packing the source again gives the bytes back.
void roundTrip(const std::string& bytes) {
  std::string source = unpack(bytes);
  try {
    if (pack(source) != bytes) std::abort();
  } catch (const SourceError&) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // As a template file.
  TemplateInput asTemplate;
  asTemplate.name = "T.ZEP";
  asTemplate.bytes = bytes;
  checkAndExplain(asTemplate);
  roundTrip(bytes);
  // As whatever the content says, and as a source.
  try {
    checkAndExplain(templateInput("T", bytes));
  } catch (const SourceError&) {
  }
  try {
    TemplateInput in = packedSource("T.zsrc", bytes);
    checkAndExplain(in);
    roundTrip(in.bytes);
  } catch (const SourceError&) {
  }
  // As case files, against templates that test some answers for Y or N.
  static const std::set<int> yesNo = {1, 7, 10, 15, 33, 53};
  checkCaseDataFile(bytes, yesNo);
  checkDocParamFile(bytes);
  yesNoTestedAnswers(bytes);
  return 0;
}
