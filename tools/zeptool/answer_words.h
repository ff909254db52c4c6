// What a template's answer numbers stand for, in words, and what they hold
// in a case: for the editor's hover and completion.
#pragma once

#include <optional>
#include <string>

#include "casedata/case_data.h"

namespace willasm::zeptool {

// Where answer n comes from: a line of WillData.ZEP (with its use where the
// program gives it one, and the entry field it holds in a repeated block),
// what the run works out for it, or that it is always empty.
std::string answerInWords(int n);

// The case of a folder as a run reads it before its first document: its
// WillData.ZEP (in any letter case) and the values derived from it.
// nullopt, with why in *why, when it cannot be read.
std::optional<CaseData> readCaseAnswers(const std::string& dir, std::string* why);

// What answer n holds in the case, quoted, for a hover: with the values
// of each entry for an entry field, and for the codes worked out entry by
// entry.
std::string answerValueInCase(const CaseData& c, int n);

}  // namespace willasm::zeptool
