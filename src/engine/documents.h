// The five documents, their templates and the run's choice of them.
#pragma once

#include <array>
#include <string_view>

#include "platform/int16.h"

namespace willasm {

enum DocumentIndex : int16 { kInstr = 0, kWill = 1, kAff1 = 2, kAff2 = 3, kAff0 = 4 };
constexpr int kDocumentCount = 5;

constexpr std::array<std::string_view, kDocumentCount> kTemplateFiles = {
    "INSTR.ZEP", "WILL.ZEP", "AFF1.ZEP", "AFF2.ZEP", "AFF0.ZEP"};

enum class PageEndKind : int16 {
  BeforeFirstPage = -1,
  OrdinaryPage = 0,
  WillEnded = 1,
  RunEnded = 2,
};

// Which document is being produced, which comes last, and whether the will
// is a draft. Filled by the run, read by the engine and page composition.
struct DocumentPlan {
  int16 currentDocument = -1;
  int16 lastDocument = -1;
  bool draftMode = false;  // the will alone, marked DRAFT on every page
};

}  // namespace willasm
