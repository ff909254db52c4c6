/*
 * Generates the benchmark case from seeded number streams, so the same size gives the same
 * template bytes on each run. forEachBlock decides the order of blocks and hands each one, already
 * encoded, to a callback; writeSyntheticWill streams them to a file and syntheticWill appends them
 * to a string, so both give the same template. The text comes from ClauseWriter, which mixes words
 * from WordSource with marks and cuts the result into records. The remaining case files are
 * written separately, with answers that suit the conditions in the clauses.
 */
#include "synthetic_case.h"

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/fixtures.h"

namespace willasm::bench {
namespace {

// Words are joined with no separator, so each entry must keep its blank. The array size must match
// the list too: missing entries would become empty views.
constexpr std::array<std::string_view, 48> kWords = {
    "the ",      "of ",       "and ",        "to ",         "my ",       "I ",
    "give ",     "devise ",   "bequeath ",   "all ",        "property ", "estate ",
    "executor ", "shall ",    "have ",       "power ",      "without ",  "court ",
    "order ",    "sell ",     "any ",        "real ",       "or ",       "personal ",
    "trust ",    "for ",      "benefit ",    "children ",   "who ",      "survive ",
    "me ",       "by ",       "thirty ",     "days ",       "residue ",  "remainder ",
    "in ",       "equal ",    "shares ",     "per ",        "stirpes ",  "guardian ",
    "appoint ",  "nominate ", "successor ",  "bond ",       "waived ",   "hereby "};

// One clause of ordinary text, cut into records of 40 to 200 bytes. Some
// records end inside a word (the word runs on into the next record), some
// end with the soft line end; answer references, in-line conditions, a
// forced line end and an ignored record are mixed in.
class ClauseWriter {
 public:
  // Words and choices draw from two separate streams, so the choice of marks and cuts does not use
  // up words.
  explicit ClauseWriter(std::uint32_t seed) : words_(seed), rnd_(seed * 2654435761u + 1) {}

  // Records of one plain block of about `bytes` bytes, control record and
  // skipped record included.
  std::vector<std::string> plainBlock(std::size_t bytes) {
    std::vector<std::string> records = body(bytes);
    records.push_back("##");
    records.push_back("--");
    return records;
  }

  std::vector<std::string> body(std::size_t bytes) {
    std::vector<std::string> records;
    std::string text;
    std::size_t total = 0;
    // A threshold from 40 to 199, not an exact length: it is tested after a whole piece has been
    // added. With a cut of 199, a text of 198 that gains the 17 characters of the %%IF10 piece
    // becomes a record of 215.
    std::size_t cut = 40 + next() % 160;
    while (total < bytes) {
      // Of the 100 values, 4 give an answer reference, 2 an open condition, 1 a condition closed
      // at once and 93 a plain word. Each draw moves the stream on, so adding or reordering one
      // changes all the text after it.
      std::uint32_t r = next() % 100;
      if (r < 4)
        text += "@#0" + std::to_string(1 + next() % 9) + " ";
      else if (r < 6)
        text += "%%IF07=Y";  // joins the next word: on when answer 7 is Y
      else if (r < 7)
        text += "%%IF10=N%%END-IF ";
      else
        text += words_.next();
      if (text.size() >= cut) {
        if (next() % 8 == 0 && text.back() == ' ') {
          text.back() = '^';
        } else if (next() % 8 == 0 && text.size() > 3 && text[text.size() - 2] != ' ') {
          // End the record inside the last word.
          std::string tail = text.substr(text.size() - 2);
          // The last two characters open the next record: "estate " is cut into "estat" and "e ".
          // A mark can be split the same way, "@#03 " into "@#0" and "3 ".
          text.resize(text.size() - 2);
          total += text.size() + 3;
          records.push_back(std::move(text));
          text = tail;
          cut = 40 + next() % 160;
          continue;
        }
        // The size is taken before the move, which leaves text in an unspecified state. The 3
        // stands for the length field in front of each record.
        total += text.size() + 3;
        records.push_back(std::move(text));
        text.clear();
        cut = 40 + next() % 160;
        if (next() % 10 == 0) records.push_back("");    // forced line end
        if (next() % 20 == 0) records.push_back("@@");  // ignored
      }
    }
    // Text is left over here only when the last record was cut inside a word, so this is its
    // two-character tail.
    if (!text.empty()) records.push_back(text + " ");
    return records;
  }

 private:
  std::uint32_t next() {
    // Unsigned arithmetic wraps at 32 bits. The low bits of such a generator repeat after short
    // periods, so the shift drops eight of them before callers take remainders.
    rnd_ = rnd_ * 1103515245u + 12345u;
    return rnd_ >> 8;
  }
  WordSource words_;
  std::uint32_t rnd_;
};

constexpr std::size_t kClauseBytes = 3000;
// Together with two blocks repeated over 32 entries each, this makes 35 + 64 = 99 articles.
constexpr int kNumberedBlocks = 35;
// 35 numbered blocks and the two repeated blocks stand in 37 evenly spaced
// slots; the repeated blocks take slots 10 and 20.
constexpr int kSlots = kNumberedBlocks + 2;

void forEachBlock(std::size_t bytes, const std::function<void(const std::string&)>& put) {
  ClauseWriter clauses(7);
  std::size_t written = 0;
  auto block = [&](const std::vector<std::string>& records) {
    std::string b = test::templateFrom(records);
    written += b.size();
    put(b);
  };
  block({"#CLAST WILL AND TESTAMENT", "##", "--"});
  for (int slot = 0; slot < kSlots; ++slot) {
    // Plain clauses fill up to this mark before the slot's own block. For 8,388,608 bytes the
    // first mark is 220,752, and the last lies at 37/38 of the size. With a small size the padding
    // falls away but all 37 slot blocks are still written, over 22,000 bytes.
    std::size_t until = bytes * static_cast<std::size_t>(slot + 1) / (kSlots + 1);
    while (written + kClauseBytes < until) block(clauses.plainBlock(kClauseBytes));
    std::vector<std::string> records = clauses.body(600);
    if (slot == 10) {
      records.insert(records.begin(), "I give to @#14 of @#15, @#16 @#17, the sum of @#18. ");
      records.push_back("##%IF15 ~");
    } else if (slot == 20) {
      records.insert(records.begin(), "I appoint @#32 of @#33 as @#34 (@#35). ");
      records.push_back("##^IF33 ~");
    } else {
      records.push_back("###");
    }
    records.push_back("--");
    block(records);
  }
  while (written + kClauseBytes < bytes) block(clauses.plainBlock(kClauseBytes));
  // Comparing before subtracting keeps the unsigned difference from wrapping. With 1,000 bytes
  // left the body is asked for 800, as it can run over by part of a record; with 200 or fewer
  // left, 10 still gives one record.
  std::size_t last = bytes > written + 200 ? bytes - written - 200 : 10;
  block(clauses.plainBlock(last));
  block({"##!", ""});
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string_view WordSource::next() {
  // The high half of the state picks the word. Seed 1 gives 1,015,568,748, whose high half is
  // 15,496; modulo 48 that is 40, "stirpes ".
  state_ = state_ * 1664525u + 1013904223u;
  return kWords[(state_ >> 16) % kWords.size()];
}

std::string proseText(std::size_t words, std::uint32_t seed) {
  WordSource source(seed);
  std::string text;
  for (std::size_t i = 0; i < words; ++i) text += source.next();
  return text;
}

std::size_t writeSyntheticWill(const std::string& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::size_t size = 0;
  forEachBlock(bytes, [&](const std::string& b) {
    out << b;
    size += b.size();
  });
  // Closed before the check, so that a failure in writing out the last buffered bytes is seen as
  // well.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  return size;
}

std::string syntheticWill(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 4096);
  forEachBlock(bytes, [&](const std::string& b) { out += b; });
  return out;
}

void writeSyntheticCaseFiles(const std::string& dir, OutputTarget target) {
  test::CaseFileBuilder caseFile;
  // Answers 7 and 10 make both conditions used in the clauses, IF07=Y and IF10=N, true.
  caseFile.answer(1, "Jane Quincy Testator").answer(3, "Ohio").answer(7, "Y").answer(10, "N");
  caseFile.answer(2, "Springfield").answer(4, "Clark County").answer(5, "John Testator");
  caseFile.answer(6, "spouse").answer(8, "Anna AND Ben").answer(9, "children");
  caseFile.answer(11, "2").answer(12, "Y");
  std::vector<std::vector<std::string>> list0, list1;
  for (int e = 1; e <= 32; ++e) {
    std::string n = std::to_string(e);
    list0.push_back({"Beneficiary " + n, "Town " + n, "niece", "Y", "$" + n + ",000.00", "", "N",
                     "Y"});
    list1.push_back({"Trustee " + n, "City " + n, "trustee", "first successor", "Y", "", "",
                     "N"});
  }
  caseFile.entries(0, list0).entries(1, list1).target(static_cast<int>(target));
  caseFile.documentChoice(1).affForm(0);
  writeFile(dir + "/WillData.ZEP", caseFile.build());
  writeFile(dir + "/DOCPAR.ZEP", test::docParams(60, 10, 75, 0, 0));
  writeFile(dir + "/INSTR.ZEP",
            test::templateFrom({"#CINSTRUCTIONS", "##", "--", "Sign the will before two ",
                                "witnesses. ", "##", "--", "##!", ""}));
  // The stream creates the file without execute permission, so the mode is set once it is written.
  writeFile(dir + "/TALO", "#!/bin/sh\nexit 0\n");
  ::chmod((dir + "/TALO").c_str(), 0755);
}

void writeSyntheticCase(const std::string& dir, std::size_t willBytes) {
  writeSyntheticCaseFiles(dir, OutputTarget::TextFile);
  writeSyntheticWill(dir + "/WILL.ZEP", willBytes);
}

}  // namespace willasm::bench
