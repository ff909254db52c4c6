// Checking the case files, WillData.ZEP and DOCPAR.ZEP, for values the run
// takes without a word but that are almost surely not what was meant. The
// run itself does not change: these are warnings for whoever writes or
// edits the files.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace willasm::zeptool {

enum class CaseFile { None, CaseData, DocParams };

// The case files' names as they are spelt (the program finds them in any
// letter case).
constexpr const char* kCaseDataName = "WillData.ZEP";
constexpr const char* kDocParamsName = "DOCPAR.ZEP";

// Which case file a path names, by its file name in any letter case.
CaseFile caseFileNamed(const std::string& path);

struct CaseFinding {
  long line = 0;
  std::string message;
};

// The answers a template tests against "Y" or "N", by block condition or
// in-line condition.
std::set<int> yesNoTestedAnswers(std::string_view templateBytes);

// What is wrong in WillData.ZEP; yesNo: the answers the templates test
// against "Y" or "N".
std::vector<CaseFinding> checkCaseDataFile(std::string_view bytes, const std::set<int>& yesNo);
// What is wrong in DOCPAR.ZEP.
std::vector<CaseFinding> checkDocParamFile(std::string_view bytes);

}  // namespace willasm::zeptool
