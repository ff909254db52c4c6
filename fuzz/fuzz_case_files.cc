// The case file readers on arbitrary bytes: WillData.ZEP and DOCPAR.ZEP
// with its margins, then the derived answers and every entry loaded in
// turn. The input is the case data file, optionally followed by kSplit and
// the document parameter file. A failure must be one of the numbered
// errors these files can give.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "casedata/case_data.h"
#include "casedata/derived.h"
#include "platform/error.h"

namespace {
constexpr std::string_view kSplit = "=DOCPAR=";
constexpr std::string_view kDefaultDocParams = "60,10,75,0,0\r\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace willasm;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view caseFile = input, docParams = kDefaultDocParams;
  std::size_t split = input.find(kSplit);
  if (split != std::string_view::npos) {
    caseFile = input.substr(0, split);
    docParams = input.substr(split + kSplit.size());
  }
  CaseData c;
  try {
    readCaseDataFile(caseFile, c);
    readDocParamFile(docParams, c);
    // The margins as given (the screen and the printer take them so).
    setMargins(c, c.docParams[2], c.docParams[3]);
    deriveCaseValues(c);
    for (int list = 0; list < 2; ++list) {
      if (c.entryCounts[list] > kEntryCapacity) std::abort();
      for (int e = 1; e <= c.entryCounts[list]; ++e) {
        loadEntry(c, list, e);
        deriveEntryCodes(c, list);
      }
    }
    if (c.textWidth < 5) std::abort();
  } catch (const RunError& e) {
    // Error 5: a quoted text followed by more before its comma.
    if (e.number() != kErrOverflow && e.number() != kErrSubscript && e.number() != kErrPastEnd &&
        e.number() != kErrIllegalCall)
      std::abort();
  }
  return 0;
}
