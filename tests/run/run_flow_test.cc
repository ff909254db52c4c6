// The run's spine: which documents a run produces, the progress bar, the
// settings it refuses, and the hand-back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "run/run.h"
#include "run/screen_layout.h"
#include "support/fixtures.h"

namespace willasm {
namespace {

using test::templateFrom;
using layout::kProgressColumn;
using layout::kProgressRow;

// A case whose templates each say their own name in one block.
struct Case {
  // Declared ahead of the Run in each test below, so the folder, the screen and the other fakes
  // outlive the Run that uses their platform.
  test::FakeSystem sys;
  // The folder is complete once this returns. Tests that need a different file overwrite, remove
  // or rename it afterwards, before Run::main reads it.
  explicit Case(int target, int choice, int affForm, int list0 = 0, int list1 = 0) {
    // One-field entries, as many as list0 and list1 ask for; the builder pads each to eight
    // fields.
    std::vector<std::vector<std::string>> e0(list0, {"e"}), e1(list1, {"e"});
    sys.dir.write("WillData.ZEP", test::CaseFileBuilder()
                                      .answer(1, "Ann")
                                      .target(target)
                                      .documentChoice(choice)
                                      .affForm(affForm)
                                      .entries(0, e0)
                                      .entries(1, e1)
                                      .build());
    sys.dir.write("DOCPAR.ZEP", test::docParams(60, 0, 65, 0, 0));
    // Templates are written for every document, selected or not. A run that picks a wrong document
    // then shows up in the produced list instead of stopping on a missing file.
    for (int d = 0; d < kDocumentCount; ++d) {
      std::string name(kTemplateFiles[d]);
      // The "##!" record ends a template. The "no end" row further down leaves it out and gets
      // kErrPastEnd.
      sys.dir.write(name, templateFrom({"text of " + name, "##", "s", "##!"}));
    }
  }
  // Lists the marked documents by index into kTemplateFiles, in ascending order. It reads the
  // flags that remain in the state, so call it after main.
  std::vector<int> produced(const willasm::Run& run) const {
    std::vector<int> out;
    for (int d = 0; d < kDocumentCount; ++d)
      if (run.state().documentSelected[d]) out.push_back(d);
    return out;
  }
  // Gives the length of each write that starts at the bar's first cell, in drawing order. One byte
  // fills one cell, so a length is the number of cells filled.
  std::vector<int> progress() const {
    std::vector<int> out;
    for (const auto& w : sys.screen.writes())
      if (w.row == kProgressRow && w.column == kProgressColumn)
        out.push_back(static_cast<int>(w.text.size()));
    return out;
  }
};

TEST(RunFlow, DocumentsProducedByTargetAndChoice) {
  // With target 0 the choice picks at most one document, while targets 1 and 2 can give several. A
  // nonzero affForm decides whether 2 or 3 joins them: form 2 under target 2 gives 0, 1, 3, 4, and
  // form 1 under target 1 with choice 3 gives 0, 1, 2, 4. With form 0, target 0 and choice 2 or 3
  // mark nothing.
  struct Row {
    int target, choice, affForm;
    std::vector<int> documents;
    int last, draft;
  } rows[] = {
      {2, 0, 0, {0, 1}, 1, 0},          {2, 9, 2, {0, 1, 3, 4}, 4, 0},
      {1, 0, 2, {1}, 1, 1},             {1, 3, 1, {0, 1, 2, 4}, 4, 0},
      {0, 0, 1, {0}, 0, 0},             {0, 2, 1, {2}, 2, 0},
      {0, 2, 0, {}, -1, 0},             {0, 3, 0, {}, -1, 0},
      {0, 3, 2, {4}, 4, 0},             {0, 4, 7, {4}, 4, 0},
      {0, -1, 1, {}, -1, 0},
  };
  for (const Row& r : rows) {
    Case k(r.target, r.choice, r.affForm);
    willasm::Run run(k.sys.platform);
    ASSERT_EQ(run.main(), 0) << k.sys.diagnostics.str();
    SCOPED_TRACE("target " + std::to_string(r.target) + " choice " + std::to_string(r.choice) +
                 " affForm " + std::to_string(r.affForm));
    EXPECT_EQ(k.produced(run), r.documents);
    // The last document is the highest marked index, or -1 when nothing is marked. Draft mode is
    // expected in one row only, target 1 with choice 0.
    EXPECT_EQ(run.plan().lastDocument, r.last);
    EXPECT_EQ(run.plan().draftMode, r.draft == 1);
    // Nothing marked: one bell, and the run still hands back.
    EXPECT_EQ(k.sys.screen.bells(), r.documents.empty() ? 1 : 0);
    EXPECT_EQ(k.sys.launcher.starts(), 1);
  }
}

TEST(RunFlow, TextFileRunEndsWithTheLastDocument) {
  Case k(2, 0, 0);
  willasm::Run run(k.sys.platform);
  ASSERT_EQ(run.main(), 0);
  std::string text = k.sys.dir.read("Will.TXT");
  // 36 asterisks with CR and LF make the 38 bytes cut from the end.
  EXPECT_EQ(text.substr(text.size() - 38), std::string(36, '*') + "\r\n");
  EXPECT_NE(text.find("text of WILL.ZEP"), std::string::npos);
  // Each template prints its own file name, so a name in the text shows that the document was
  // written. Form 0 must bring in no affidavit.
  EXPECT_EQ(text.find("AFF"), std::string::npos);
}

// An entry count so negative that the progress total is below 1: nothing
// is assembled, and Will.TXT is left empty (made so after C at the replace
// warning, or made empty), never with an earlier case's will in it.
TEST(RunFlow, TextFileRunThatAssemblesNothingLeavesAnEmptyWillTxt) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an earlier will there" : "none there");
    Case k(2, 0, 1);
    std::string data = k.sys.dir.read("WillData.ZEP");
    data.replace(data.find("0,0,0,0,0,0,0"), 13, "0,0,0,0,0,-100,0");
    k.sys.dir.write("WillData.ZEP", data);
    if (existing) {
      k.sys.dir.write("Will.TXT", "an earlier case's will\r\n");
      k.sys.keyboard.push('C');
    }
    willasm::Run run(k.sys.platform);
    ASSERT_EQ(run.main(), 0) << k.sys.diagnostics.str();
    EXPECT_LT(run.state().progressTotal, 1);
    EXPECT_EQ(k.sys.screen.bells(), 1);
    EXPECT_EQ(k.sys.launcher.starts(), 1);
    ASSERT_TRUE(k.sys.dir.exists("Will.TXT"));
    EXPECT_EQ(k.sys.dir.read("Will.TXT"), "");
  }
}

TEST(RunFlow, ProgressBar) {
  // The will with lists of 3 and 2: a total of 45 steps of 60 cells.
  Case k(0, 1, 0, 3, 2);
  // Replaces the one-block template that Case wrote, so that the bar is drawn six times.
  k.sys.dir.write("WILL.ZEP", templateFrom({"a^", "##%", "s", "b^", "##^IF00=", "s", "c^", "##",
                                            "s", "##!"}));
  willasm::Run run(k.sys.platform);
  ASSERT_EQ(run.main(), 0);
  EXPECT_EQ(run.state().progressTotal, 45);
  // Step n fills n * 60 / 45 cells, rounded to the nearest: 1.33 gives 1, 2.67 gives 3, 4 stays,
  // 5.33 gives 5, 6.67 gives 7 and 8 stays.
  EXPECT_EQ(k.progress(), (std::vector<int>{1, 3, 4, 5, 7, 8}));

  // 23 steps of 45: 30.67 cells, drawn as 31; from step 45 on it stays 60.
  Case big(0, 1, 0, 3, 2);
  std::vector<std::string> records;
  // Fifty blocks draw the bar fifty times, five more than the total of 45, which takes the count
  // past the full bar.
  for (int i = 0; i < 50; ++i) records.insert(records.end(), {"x^", "##", "s"});
  records.push_back("##!");
  big.sys.dir.write("WILL.ZEP", templateFrom(records));
  willasm::Run bigRun(big.sys.platform);
  ASSERT_EQ(bigRun.main(), 0);
  auto bar = big.progress();
  ASSERT_EQ(bar.size(), 50u);
  // Index i holds step i + 1, so 22 is step 23. Index 43 is step 44: 58.67 cells, drawn as 59.
  EXPECT_EQ(bar[22], 31);
  EXPECT_EQ(bar[43], 59);
  for (std::size_t i = 44; i < 50; ++i) EXPECT_EQ(bar[i], 60);
  for (const auto& w : big.sys.screen.writes()) {
    if (w.row == kProgressRow && w.column == kProgressColumn) {  // the viewer writes row 7 too
      EXPECT_EQ(w.text, std::string(w.text.size(), '\xB1'));
    }
  }

  // A single INSTR of weight 10: the first step draws 6 cells.
  Case instr(0, 0, 0);
  willasm::Run instrRun(instr.sys.platform);
  ASSERT_EQ(instrRun.main(), 0);
  EXPECT_EQ(instr.progress(), (std::vector<int>{6}));
}

TEST(RunFlow, UnknownSettingsAreRefusedBeforeAnyOutput) {
  struct Row {
    // The limit on choice depends on the target: 5 is refused here with target 0, but the table of
    // the first test accepts 9 with target 2. A choice of -1 with target 0 is accepted too and
    // marks nothing.
    int target, choice;
  } rows[] = {{3, 0}, {-1, 0}, {0, 5}};
  for (const Row& r : rows) {
    Case k(r.target, r.choice, 1);
    willasm::Run run(k.sys.platform);
    EXPECT_EQ(run.main(), kErrIllegalCall) << r.target << "/" << r.choice;
    EXPECT_FALSE(k.sys.dir.exists("Will.TXT"));
    EXPECT_EQ(k.sys.launcher.starts(), 0);
  }
}

TEST(RunFlow, FailuresEndTheRunWithTheirNumber) {
  // The case file of Case(2, 0, 0) with text after the closing quote of its
  // quoted line (the settings would otherwise be read from that text).
  auto quotedThen = [](const std::string& after) {
    std::string data =
        test::CaseFileBuilder().answer(1, "Ann").target(2).documentChoice(0).affForm(0).build();
    // The quoted word takes 8 bytes with its quotes, so the text goes in right behind the closing
    // quote and replaces nothing. The quoted line is number 56 because 53 answers, the counts and
    // the affForm line precede it, with both lists empty.
    data.replace(data.find("\"unused\"") + 8, 0, after);
    return data;
  };
  // A row removes one file or replaces one. An error of 0 marks a run that must succeed: blanks
  // and a comma after the closing quote are accepted. The margins row subtracts -32768 from 32767
  // and gets 65535, too large for 16 signed bits although both numbers fit.
  struct Row {
    std::string remove, replaceName, replaceWith;
    int error;
    std::string named;
  } rows[] = {
      {"WillData.ZEP", "", "", kErrFileNotFound, "WillData.ZEP: file not found"},
      {"DOCPAR.ZEP", "", "", kErrFileNotFound, "DOCPAR.ZEP: file not found"},
      {"INSTR.ZEP", "", "", kErrFileNotFound, "INSTR.ZEP: file not found"},
      {"", "DOCPAR.ZEP", "1,2,3\r\n", kErrPastEnd, "DOCPAR.ZEP: input past end of file"},
      // One line naming the file, the line, what the number is and its text.
      {"", "DOCPAR.ZEP", "1,2,3,99999,0\r\n", kErrOverflow,
       "DOCPAR.ZEP, line 1, printer port: number out of range: 99999\n"},
      {"", "DOCPAR.ZEP", "60,-32768,32767,0,0\r\n", kErrOverflow,
       "DOCPAR.ZEP: the right margin less the left margin out of range: 65535\n"},
      {"", "WillData.ZEP", quotedThen(" x"), kErrIllegalCall,
       "WillData.ZEP: line 56: text after the closing quote: x\n"},
      {"", "WillData.ZEP", quotedThen(std::string(1, '\0')), kErrIllegalCall,
       "WillData.ZEP: line 56: text after the closing quote: \\x00\n"},
      {"", "WillData.ZEP", quotedThen("  ,"), 0, ""},
      {"", "WILL.ZEP", templateFrom({"no end", "##", "s"}), kErrPastEnd, "WILL.ZEP: input past end"},
  };
  for (const Row& r : rows) {
    Case k(2, 0, 0);
    if (!r.remove.empty()) ::unlink((k.sys.dir.path() + "/" + r.remove).c_str());
    if (!r.replaceName.empty()) k.sys.dir.write(r.replaceName, r.replaceWith);
    willasm::Run run(k.sys.platform);
    EXPECT_EQ(run.main(), r.error) << r.named;
    EXPECT_NE(k.sys.diagnostics.str().find(r.named), std::string::npos) << k.sys.diagnostics.str();
    // The main program is started again only after a run that succeeded.
    EXPECT_EQ(k.sys.launcher.starts(), r.error == 0 ? 1 : 0);
    // A missing template is never created.
    if (!r.remove.empty()) {
      EXPECT_FALSE(k.sys.dir.exists(r.remove));
    }
  }
}

TEST(RunFlow, FileNamesMatchIgnoringCase) {
  Case k(2, 0, 0);
  ::rename((k.sys.dir.path() + "/WillData.ZEP").c_str(), (k.sys.dir.path() + "/WILLDATA.zep").c_str());
  ::rename((k.sys.dir.path() + "/WILL.ZEP").c_str(), (k.sys.dir.path() + "/will.zep").c_str());
  willasm::Run run(k.sys.platform);
  ASSERT_EQ(run.main(), 0) << k.sys.diagnostics.str();
  // The text was written before the renaming, so it still spells the name in capitals although the
  // file is now will.zep.
  EXPECT_NE(k.sys.dir.read("Will.TXT").find("text of WILL.ZEP"), std::string::npos);
}

}  // namespace
}  // namespace willasm
