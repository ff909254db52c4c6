// The check of a buffer: each finding placed on the bytes of its source
// line, and each fix an edit that makes the line what check says to write.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "zeptool/lsp_buffer_check.h"
#include "zeptool/lsp_framing.h"
#include "zeptool/lsp_positions.h"

namespace willasm::zeptool {
namespace {

const std::string kEnd = "##\n\\|\n##!\n\\|\n";

std::string applied(const std::string& source, const BufferFinding& f) {
  TextLines lines(source);
  std::size_t start = lines.start(f.line);
  if (f.fixIsLineBefore) return source.substr(0, start) + *f.fix + source.substr(start);
  return source.substr(0, start + f.from) + *f.fix + source.substr(start + f.to);
}

TEST(BufferCheck, EachFixMakesTheLineWhatCheckSaysToWrite) {
  struct Case {
    const char* what;
    std::string source;
    std::size_t line;
    std::string fixedLine;
  };
  const std::vector<Case> cases = {
      {"a reference after escapes", "\\s\\s@#O5 x^\n" + kEnd, 0, "\\s\\s@#05 x^"},
      {"a reference after a byte order mark", "\xEF\xBB\xBFÉ @#O5^\n" + kEnd, 0,
       "\xEF\xBB\xBFÉ @#05^"},
      {"a lower-case in-line test", "%%if05=Youi%%END-IF\n" + kEnd, 0, "%%IF05=Youi%%END-IF"},
      {"an in-line test of one digit", "a%%IF5=Yb%%END-IF\n" + kEnd, 0, "a%%IF05=Yb%%END-IF"},
      {"an END-IF misspelt", "%%IF05=Ya %%ENDIF.\n" + kEnd, 0, "%%IF05=Ya %%END-IF."},
      {"a lower-case yes in-line", "%%IF05=ya%%END-IF\n" + kEnd, 0, "%%IF05=Ya%%END-IF"},
      {"a block condition of one digit", "é^\n###IF5=Y\n\\|\n" + kEnd, 1, "###IF05=Y"},
      {"a block condition with a lower-case yes", "é^\n###IF07=y\n\\|\n" + kEnd, 1, "###IF07=Y"},
      {"a condition in lower case", "é^\n## if07=Y\n\\|\n" + kEnd, 1, "## IF07=Y"},
      {"a list-1 block of three characters", "é^\n##^\n\\|\n" + kEnd, 1, "##^\\s"},
      {"a control record indented", "é^\n  ##\n\\|\n" + kEnd, 1, "##"},
      {"records glued together", "Café\nvoilà^\n" + kEnd, 0, "Café^"},
      {"text in the skipped record", "é^\n##\nlost\n##!\n\\|\n", 2, "\\|"},
      {"a trailing blank", "Café \n" + kEnd, 0, "Café\\s"},
      {"a curly quote", "\xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D^\n" + kEnd, 0,
       "\xE2\x80\x9C" "Caf\xC3\xA9\"^"},
      {"an accent saved after its letter", "Cafe\xCC\x81^\n" + kEnd, 0, "Caf\xC3\xA9^"},
      {"a no-break space at the end", "Caf\xC3\xA9\xC2\xA0\n" + kEnd, 0, "Caf\xC3\xA9\\s"},
      {"a block condition spaced out", "é^\n###IF 13 ~\n\\|\n" + kEnd, 1, "###IF13 ~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BufferFinding> found = checkBuffer(c.source);
    const BufferFinding* fixable = nullptr;
    for (const BufferFinding& f : found)
      if (f.line == c.line && f.fix) fixable = &f;
    ASSERT_NE(fixable, nullptr) << found.size() << " findings, none with a fix on the line";
    std::string fixed = applied(c.source, *fixable);
    EXPECT_EQ(TextLines(fixed).line(c.line), c.fixedLine);
    for (const BufferFinding& f : checkBuffer(fixed)) EXPECT_NE(f.message, fixable->message);
  }
}

// Text in the record after a control record was meant for the document:
// its fix keeps it, as the next block's first record, behind an empty
// record that is skipped instead. After the end record none is sure, nor
// for a second control record.
TEST(BufferCheck, TheSkippedRecordsFixKeepsItsText) {
  struct Case {
    const char* what;
    std::string source;
    std::string fixed;  // "": no fix offered
  };
  const std::vector<Case> cases = {
      {"a clause written straight after a control record",
       "é^\n###\nThe guardian clause.\n###\n\\|\n##!\n\\|\n",
       "é^\n###\n\\|\nThe guardian clause.\n###\n\\|\n##!\n\\|\n"},
      {"an end record straight after a control record", "é^\n##\n##!\n\\|\n",
       "é^\n##\n\\|\n##!\n\\|\n"},
      {"lines ended CR LF", "é^\r\n##\r\nCafé^\r\n##\r\n\\|\r\n##!\r\n\\|\r\n",
       "é^\r\n##\r\n\\|\r\nCafé^\r\n##\r\n\\|\r\n##!\r\n\\|\r\n"},
      {"words after the end record", "é^\n##\n\\|\n##!\nnotes\n", ""},
      // Kept, it would end an empty numbered block: "SECOND:" alone.
      {"a second control record", "é^\n##\n###IF13 ~\n\\|\n##!\n\\|\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BufferFinding> found = checkBuffer(c.source);
    auto skipped = std::find_if(found.begin(), found.end(), [](const BufferFinding& f) {
      return f.message.find("is skipped and never output") != std::string::npos;
    });
    ASSERT_NE(skipped, found.end());
    if (c.fixed.empty()) {
      EXPECT_FALSE(skipped->fix) << *skipped->fix;
      continue;
    }
    ASSERT_TRUE(skipped->fix);
    std::string fixed = applied(c.source, *skipped);
    EXPECT_EQ(fixed, c.fixed);
    EXPECT_TRUE(checkBuffer(fixed).empty()) << checkBuffer(fixed)[0].message;
  }
}

// On a line that writes its record's length field, a fix that keeps the
// text's length is offered; one that would make the field wrong is not.
TEST(BufferCheck, ALengthFieldWrittenOnTheLineStaysRight) {
  struct Case {
    const char* what;
    std::string line;
    std::string finding;    // what the message says
    std::string fixedLine;  // "": no fix offered
  };
  const std::vector<Case> cases = {
      {"the same length", "\\{006}@#O5 x", "answer reference", "\\{006}@#05 x"},
      {"a digit more", "\\{006}@#5, x", "answer reference", ""},
      {"a soft line end added", "\\{002}my", "joined", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string source = c.line + "\nspouse.\n" + kEnd;
    std::vector<BufferFinding> found = checkBuffer(source);
    auto f = std::find_if(found.begin(), found.end(), [&](const BufferFinding& x) {
      return x.message.find(c.finding) != std::string::npos;
    });
    ASSERT_NE(f, found.end());
    if (c.fixedLine.empty()) {
      EXPECT_FALSE(f->fix) << *f->fix;
      continue;
    }
    ASSERT_TRUE(f->fix);
    EXPECT_EQ(TextLines(applied(source, *f)).line(0), c.fixedLine);
  }
}

// A pasted line that pack refuses shows every character it cannot write,
// each on its own bytes.
TEST(BufferCheck, EveryCharacterPackRefusesIsShownAtOnce) {
  const std::string line = "\xE2\x80\x9C" "a\xE2\x80\x9D \xE2\x80\x93 b\xE2\x80\xA6";  // “a” – b…
  std::vector<BufferFinding> found = checkBuffer(line + "\n" + kEnd);
  const std::vector<std::pair<std::size_t, std::string>> expected = {
      {0, "\""}, {4, "\""}, {8, "-"}, {13, "..."}};
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].severity, BufferFinding::Error);
    EXPECT_EQ(found[i].line, 0u);
    EXPECT_EQ(found[i].from, expected[i].first);
    EXPECT_EQ(found[i].to, expected[i].first + 3);
    EXPECT_EQ(found[i].fix, expected[i].second);
  }
}

// Positions count UTF-16 code units (two for a character past U+FFFF) or
// bytes; an offset inside a character falls back to its start.
TEST(BufferCheck, PositionsInUtf16AndUtf8) {
  const std::string line = "é\xF0\x9F\x98\x80x";  // é, U+1F600, x
  EXPECT_EQ(characterOf(line, 6, PositionEncoding::Utf16), 3);
  EXPECT_EQ(characterOf(line, 6, PositionEncoding::Utf8), 6);
  EXPECT_EQ(byteOf(line, 3, PositionEncoding::Utf16), 6u);
  EXPECT_EQ(byteOf(line, 2, PositionEncoding::Utf16), 2u);  // between the surrogates
  EXPECT_EQ(byteOf(line, 1, PositionEncoding::Utf8), 0u);
  EXPECT_EQ(byteOf(line, 99, PositionEncoding::Utf16), line.size());
  TextLines lines("a\r\nb\n");
  EXPECT_EQ(lines.line(0), "a");
  EXPECT_EQ(lines.start(1), 3u);
  EXPECT_EQ(lines.count(), 3u);
}

// A message announced longer than the reader takes is refused, and its
// body is passed over as it comes, so that the message after it is read;
// a length past any size reads to the end.
TEST(MessageReader, PassesOverTheBodyOfAMessageTooLong) {
  struct Case {
    const char* what;
    std::string length;
    bool nextRead;
  };
  const std::vector<Case> cases = {
      {"64 MiB and one byte", std::to_string(kMaxMessage + 1), true},
      {"more than any size", "99999999999999999999999", false},
  };
  const std::string next = "Content-Length: 2\r\n\r\n{}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The headers, kMaxMessage + 1 bytes of body, then a next message.
    std::string head = "Content-Length: " + c.length + "\r\n\r\n";
    std::string input = head + std::string(kMaxMessage + 1, 'a') + next;
    std::size_t at = 0;
    MessageReader reader([&](char* buffer, std::size_t n) {
      n = std::min(n, input.size() - at);
      std::copy_n(input.data() + at, n, buffer);
      at += n;
      return n;
    });
    Frame refused = reader.next();
    EXPECT_EQ(refused.kind, Frame::Malformed);
    EXPECT_EQ(refused.error, "a message longer than 64 MiB");
    Frame after = reader.next();
    if (c.nextRead) {
      EXPECT_EQ(after.kind, Frame::Message) << after.error;
      EXPECT_EQ(after.body, "{}");
    } else {
      EXPECT_EQ(after.kind, Frame::End) << after.error;
    }
    EXPECT_EQ(reader.next().kind, Frame::End);
  }
}

}  // namespace
}  // namespace willasm::zeptool
