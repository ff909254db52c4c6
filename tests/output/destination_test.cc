// What the destination chosen from the output target decides: the margins,
// the documents of a document choice, the line between documents.
#include "output/destination.h"
#include "output/destination_choice.h"

#include <gtest/gtest.h>

#include "output/output_streams.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

// Any sheet prompt fails the test: choosing a destination and asking for its margins or documents
// must not prompt.
struct NoSheets : SheetPrompter {
  Answer sheetPrompt(PageEndKind) override {
    ADD_FAILURE();
    return Answer::Continue;
  }
};

// The destination is declared last because its initializer uses the members above; it is also
// destroyed before them.
struct Chosen {
  CaseData c;
  ScreenDocument screen;
  CapturedStreams streams;
  NoSheets sheets;
  std::unique_ptr<Destination> destination;
  explicit Chosen(int target)
      : destination(chooseDestination(static_cast<int16>(target), c, screen, streams, sheets)) {}
};

TEST(Destination, MarginsByTarget) {
  struct Case {
    int target, left, right;
    // The width is right less left, but at least 5: 75 - 10 gives 65, while 42 - 40 and 20 - 50
    // both give 5. Target 2 has margin 0 yet keeps the width reckoned from the left column.
    int leftMargin, textWidth;
  } cases[] = {
      {1, 10, 75, 10, 65}, {0, 10, 75, 10, 65}, {2, 10, 75, 0, 65},
      {1, 40, 42, 40, 5},  {2, 40, 42, 0, 5},   {1, 50, 20, 50, 5},
  };
  for (const Case& k : cases) {
    Chosen chosen(k.target);
    CaseData& c = chosen.c;
    // The columns must be read into c first, as placeMargins works on what they left there.
    readDocParamFile(test::docParams(60, k.left, k.right, 1, 1), c);
    chosen.destination->placeMargins(c);
    EXPECT_EQ(c.leftMargin, k.leftMargin) << k.target;
    EXPECT_EQ(c.textWidth, k.textWidth) << k.target;
  }
}

TEST(Destination, OnlyTargetsZeroToTwoChooseOne) {
  for (int target : {-1, 3, 7}) EXPECT_EQ(Chosen(target).destination, nullptr) << target;
}

TEST(Destination, DocumentsOfTheChoice) {
  struct Case {
    int target, choice;
    std::vector<int16> marked;
    // Only target 1 with choice 0 is a draft.
    bool draft;
  } cases[] = {
      {0, 0, {0}, false}, {0, 4, {4}, false},          {1, 0, {1}, true},
      {1, 1, {0, 1, 2, 3}, false}, {1, 5, {0, 1, 2, 3}, false}, {2, 0, {0, 1, 2, 3}, false},
      {2, 9, {0, 1, 2, 3}, false},
  };
  for (const Case& k : cases) {
    // The temporary Chosen is gone after this statement, so d must hold its own values.
    DocumentChoice d = Chosen(k.target).destination->documentsFor(static_cast<int16>(k.choice));
    EXPECT_EQ(d.marked, k.marked) << k.target << " " << k.choice;
    EXPECT_EQ(d.draft, k.draft) << k.target << " " << k.choice;
  }
  // The screen knows the choices up to 4; the printer and Will.TXT take any
  // other as every document.
  struct Refusal {
    int target, choice;
    bool refused;
  } refusals[] = {{0, 4, false}, {0, 5, true}, {1, 5, false}, {2, 9, false}};
  for (const Refusal& r : refusals) {
    // Stays 0 when nothing is thrown, which is how an accepted choice shows.
    int number = 0;
    try {
      Chosen(r.target).destination->refuseUnknownChoice(static_cast<int16>(r.choice));
    } catch (const RunError& e) {
      number = e.number();
    }
    EXPECT_EQ(number, r.refused ? kErrIllegalCall : 0) << r.target << " " << r.choice;
  }
}

}  // namespace
}  // namespace willasm
