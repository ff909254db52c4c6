#include "zeptool/checker.h"

#include <algorithm>
#include <utility>

#include "casedata/case_data.h"
#include "engine/numbers.h"
#include "platform/files.h"
#include "zeptool/source_format.h"

namespace willasm::zeptool {

namespace {

constexpr int kMaxArticles = 99;

std::string quoted(std::string_view text) { return "\"" + escapeBytes(text) + "\""; }

bool answerExists(int n) { return n >= 0 && n < kAnswerCount; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isKindNumbered(BlockKind k) {
  return k == BlockKind::Numbered || k == BlockKind::RepeatList0 || k == BlockKind::RepeatList1;
}

// A condition code in words: "if answer 12 is "Y"".
std::string describeCondition(std::string_view code) {
  int n = readCodeNumber(code.substr(2, 2));
  std::string answer = "answer " + std::to_string(n);
  if (!answerExists(n)) answer += " (none: reads as empty)";
  if (code.size() < 6) return "if " + answer + " is empty";
  if (code[5] == '~') return "if " + answer + " is given";
  return "if " + answer + " is " + quoted(code.substr(5, 1));
}

bool isBlankText(std::string_view text) {
  for (std::size_t p = 0; p < text.size();) {
    if (text.compare(p, kBreakMarker.size(), kBreakMarker) == 0) p += kBreakMarker.size();
    else if (text[p] == ' ') ++p;
    else return false;
  }
  return true;
}

}  // namespace

long ScannedBlock::recordAt(std::size_t offset) const {
  long record = firstRecord;
  for (const auto& [start, r] : pieces) {
    if (start > offset) break;
    record = r;
  }
  return record;
}

WalkEnd walkTemplate(std::string_view bytes,
                     const std::function<void(const ScannedBlock&)>& onBlock) {
  platform::MemoryReadableFile file{std::string(bytes)};
  TemplateReader reader(file, "");
  ScannedBlock b;
  b.number = 1;
  b.firstRecord = 1;
  for (;;) {
    RawRecord r = reader.readRawRecord();
    long n = reader.recordNumber();
    if (!r.complete)
      return {r.lengthField.empty() ? WalkEnd::NoEndRecord : WalkEnd::CutOff, n, b.number, r};
    std::string text = r.text;
    applySoftLineEnd(text);
    if (!isControlRecord(text)) {
      b.pieces.emplace_back(b.text.size(), n);
      appendToBlockText(b.text, text);
      continue;
    }
    b.controlRecordNumber = n;
    b.control = text;
    b.rawControl = r.text;
    b.kind = blockKindOf(text);
    b.skipped = reader.readRawRecord();
    onBlock(b);
    if (b.kind == BlockKind::End) return {WalkEnd::EndRecord, n, b.number, {}};
    if (!b.skipped.complete)
      return {b.skipped.lengthField.empty() ? WalkEnd::NoEndRecord : WalkEnd::CutOff,
              reader.recordNumber(), b.number, b.skipped};
    ++b.number;
    b.firstRecord = reader.recordNumber() + 1;
    b.text.clear();
    b.pieces.clear();
  }
}

std::vector<Finding> checkTemplate(std::string_view bytes) {
  std::vector<Finding> findings;
  int numberedBlocks = 0;

  WalkEnd end = walkTemplate(bytes, [&](const ScannedBlock& b) {
    auto add = [&](long record, std::string message) {
      findings.push_back({record, b.number, std::move(message)});
    };
    const std::string& t = b.text;
    long control = b.controlRecordNumber;

    if (b.kind == BlockKind::End) {
      if (!isBlankText(t))
        add(b.recordAt(0), "text before the end record is never output: " + quoted(t));
    } else {
      for (std::size_t p = t.find("@#"); p != std::string::npos; p = t.find("@#", p + 4)) {
        if (p + 4 > t.size()) {
          add(b.recordAt(p), "answer reference " + quoted(t.substr(p)) +
                                   " is cut short by the end of the block text");
          continue;
        }
        int n = readCodeNumber(std::string_view(t).substr(p + 2, 2));
        if (!answerExists(n))
          add(b.recordAt(p), "answer reference " + quoted(t.substr(p, 4)) + " names answer " +
                                   std::to_string(n) + "; answers are 0 to 80");
      }

      bool conditionSeen = false;
      for (std::size_t p = t.find("%%"); p != std::string::npos;) {
        std::string_view code = std::string_view(t).substr(p + 2, 6);
        std::size_t blank = code.find(' ');
        std::size_t next = p + 8;
        if (blank != std::string_view::npos) {
          add(b.recordAt(p), "in-line code " + quoted(t.substr(p, 8)) +
                                   " holds a blank: text is cut into words at blanks, so the "
                                   "code ends there");
          code = code.substr(0, blank);
          next = p + 2 + blank + 1;
        } else if (code.size() < 6) {
          add(b.recordAt(p), "in-line code " + quoted(t.substr(p)) +
                                   " is cut short by the end of the block text");
        }
        if (code == "END-IF") {
          if (!conditionSeen)
            add(b.recordAt(p), "\"%%END-IF\" with no in-line condition before it in its block");
          conditionSeen = false;
        } else {
          conditionSeen = true;
          int n = readCodeNumber(code.substr(2, 2));
          if (code.size() >= 4 && !answerExists(n))
            add(b.recordAt(p), "in-line condition " + quoted(t.substr(p, 8)) +
                                     " tests answer " + std::to_string(n) +
                                     "; answers are 0 to 80");
        }
        p = next < t.size() ? t.find("%%", next) : std::string::npos;
      }

      std::string cond = blockConditionOf(b.control);
      const std::string& c = b.control;
      if (cond.compare(0, 2, "IF") == 0) {
        int n = readCodeNumber(std::string_view(cond).substr(2, 2));
        if (cond.size() >= 4 && !answerExists(n))
          add(control, "block condition " + quoted(cond) + " tests answer " + std::to_string(n) +
                           "; answers are 0 to 80");
        if (cond.size() < 6)
          add(control, "block condition " + quoted(cond) +
                           " is too short: with no value in column 9 it holds only when answer " +
                           std::to_string(n) + " is empty");
      } else {
        // "if" and a digit close to column 4 was meant as a test.
        for (std::size_t i : {std::size_t{3}, std::size_t{2}, std::size_t{4}}) {
          if (i + 2 > c.size() || lower(c[i]) != 'i' || lower(c[i + 1]) != 'f') continue;
          std::string_view after = std::string_view(c).substr(i + 2, 2);
          if (after.empty() || !(isDigit(after[0]) || (after.size() > 1 && isDigit(after[1]))))
            continue;
          add(control, "control record " + quoted(c) + " is no test: a block condition is " +
                           "\"IF\" in capitals in columns 4 and 5; the block is always output");
          break;
        }
      }

      if (b.rawControl.size() == 3 && b.rawControl[2] == '^')
        add(control,
            "control record \"##^\" is a plain block: its \"^\" is a soft line end; a block "
            "repeated over entry list 1 needs a longer control record (a block condition, or "
            "a blank after the \"^\")");

      if (isKindNumbered(b.kind) && ++numberedBlocks == kMaxArticles + 1)
        add(control, "more than 99 numbered blocks: a document holds at most 99 articles");
    }

    std::string skipped = b.skipped.text;
    applySoftLineEnd(skipped);
    if (skipped.size() >= 2 && skipped != "@@" && skipped.find_first_not_of(' ') != std::string::npos)
      add(control + 1, "the record after a control record is skipped and never output, but it "
                       "holds " + quoted(skipped));
  });

  if (end.kind == WalkEnd::NoEndRecord)
    findings.push_back({end.record, end.block,
                        "no end record (\"##!\"): the file ends where this record would begin"});
  else if (end.kind == WalkEnd::CutOff)
    findings.push_back(
        {end.record, end.block,
         end.raw.lengthField.size() < 3
             ? "the file ends inside this record's length field, before any end record"
             : "record cut off by the end of the file: its length field " +
                   quoted(end.raw.lengthField) + " asks for " +
                   std::to_string(readLengthField(end.raw.lengthField)) + " bytes, " +
                   std::to_string(end.raw.text.size()) + " are there; no end record follows"});
  return findings;
}

std::string markCodes(std::string_view t) {
  std::string out;
  std::size_t literal = 0;  // start of the text not yet copied
  auto flush = [&](std::size_t upTo) {
    out += escapeBytes(t.substr(literal, upTo - literal));
  };
  for (std::size_t p = 0; p < t.size();) {
    std::string mark;
    std::size_t len = 0;
    std::string_view here = t.substr(p);
    if (here.compare(0, 2, "@#") == 0) {
      len = std::min<std::size_t>(4, here.size());
      int n = readCodeNumber(here.substr(2, 2));
      mark = "{answer " + std::to_string(n) + (answerExists(n) ? "}" : ": none}");
    } else if (here.compare(0, 8, "%%END-IF") == 0) {
      len = 8;
      mark = "{end if}";
    } else if (here.compare(0, 2, "%%") == 0) {
      std::string_view code = here.substr(2, 6);
      code = code.substr(0, code.find(' '));
      len = 2 + code.size();
      mark = "{" + describeCondition(code) + "}";
    } else if (here.compare(0, 3, "#@!") == 0) {
      len = 3;
      mark = "{line end}";
    } else if (here.compare(0, 2, "#C") == 0) {
      len = 2;
      mark = "{centred line:}";
    } else if (here.compare(0, 5, "     ") == 0 && (p == 0 || t[p - 1] == ' ')) {
      len = 5;
      mark = "{indent}";
    }
    if (len == 0) {
      ++p;
      continue;
    }
    flush(p);
    out += mark;
    p += len;
    literal = p;
  }
  flush(t.size());
  return out;
}

void explainTemplate(std::string_view bytes, std::ostream& out) {
  WalkEnd end = walkTemplate(bytes, [&](const ScannedBlock& b) {
    out << "block " << b.number << " (records " << b.firstRecord << " to "
        << b.controlRecordNumber + 1 << "): ";
    switch (b.kind) {
      case BlockKind::End:
        out << "end record: the template ends here";
        if (!isBlankText(b.text)) out << "; the text before it is never output";
        out << "\n";
        return;
      case BlockKind::RepeatList0:
        out << "repeated once per entry of list 0 (answers 14 to 21), an article each";
        break;
      case BlockKind::RepeatList1:
        out << "repeated once per entry of list 1 (answers 32 to 39), an article each";
        break;
      case BlockKind::Numbered:
        out << "numbered: output once as the next article";
        break;
      case BlockKind::Plain:
        out << "plain: output once";
        break;
    }
    std::string cond = blockConditionOf(b.control);
    if (cond.compare(0, 2, "IF") == 0) out << ", " << describeCondition(cond);
    else if (cond.find_first_not_of(' ') != std::string::npos)
      out << "; columns 4 to 9 " << quoted(cond) << " are no test";
    out << "\n  text: " << markCodes(b.text) << "\n";
  });
  if (end.kind != WalkEnd::EndRecord)
    out << "record " << end.record << ": the file ends without an end record\n";
}

}  // namespace willasm::zeptool
