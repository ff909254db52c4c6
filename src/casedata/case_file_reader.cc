#include "casedata/case_file_reader.h"

#include "platform/error.h"

namespace willasm {
namespace {
constexpr char kCR = 13, kLF = 10, kEofMark = 26;
// A line ends at a carriage return; a line feed on its own (a file edited on
// a system that ends lines with LF only) ends a line as well.
bool isLineEnd(char c) { return c == kCR || c == kLF; }
}  // namespace

CaseFileReader::CaseFileReader(std::string_view bytes, std::string name)
    : data_(bytes), name_(std::move(name)) {
  std::size_t mark = data_.find(kEofMark);
  if (mark != std::string_view::npos) data_ = data_.substr(0, mark);
}

void CaseFileReader::pastEnd() const {
  raiseError(kErrPastEnd, name_, "input past end of file");
}

void CaseFileReader::skipBlanks() {
  while (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
}

void CaseFileReader::consumeLineEnd() {
  if (pos_ >= data_.size()) return;
  if (isLineEnd(data_[pos_])) ++line_;
  if (data_[pos_] == kCR) {
    ++pos_;
    if (pos_ < data_.size() && data_[pos_] == kLF) ++pos_;
  } else if (data_[pos_] == kLF) {
    ++pos_;
  }
}

void CaseFileReader::consumeSeparator() {
  skipBlanks();
  if (pos_ >= data_.size()) return;
  if (data_[pos_] == ',')
    ++pos_;
  else if (isLineEnd(data_[pos_]))
    consumeLineEnd();
}

std::string CaseFileReader::readLineItem() {
  if (atEnd()) pastEnd();
  std::string text;
  itemStart_ = pos_;
  while (pos_ < data_.size() && !isLineEnd(data_[pos_])) {
    if (data_[pos_] != 0) text.push_back(data_[pos_]);
    ++pos_;
  }
  itemEnd_ = pos_;
  consumeLineEnd();
  return text;
}

int16 CaseFileReader::readNumberItem() {
  skipBlanks();
  if (atEnd()) pastEnd();
  std::size_t start = pos_;
  while (pos_ < data_.size() && data_[pos_] != ',' && data_[pos_] != ' ' &&
         !isLineEnd(data_[pos_]))
    ++pos_;
  std::string_view text = data_.substr(start, pos_ - start);
  itemStart_ = start;
  itemEnd_ = pos_;
  consumeSeparator();
  long value = numberValueOf(text);
  if (value < -32768 || value > 32767)
    raiseError(kErrOverflow, name_,
               "number out of range: " + std::string(text));
  return static_cast<int16>(value);
}

long CaseFileReader::numberValueOf(std::string_view text) {
  bool negative = false;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 32768) break;  // already out of range
  }
  return negative ? -value : value;
}

std::string CaseFileReader::readTextItem() {
  skipBlanks();
  if (atEnd()) pastEnd();
  std::string text;
  itemStart_ = pos_;
  if (data_[pos_] == '"') {
    ++pos_;
    while (pos_ < data_.size() && data_[pos_] != '"') {
      // A CR LF pair is one line end.
      if (data_[pos_] == kLF ? text.empty() || text.back() != kCR : data_[pos_] == kCR) ++line_;
      text.push_back(data_[pos_++]);
    }
    itemEnd_ = pos_;
    if (pos_ < data_.size()) ++pos_;  // the closing quote
    skipBlanks();
    // A quoted text is the whole item: anything else before its comma or
    // line end would be taken for the items after it, the run settings.
    if (pos_ < data_.size() && data_[pos_] != ',' && !isLineEnd(data_[pos_])) {
      std::size_t end = pos_;
      while (end < data_.size() && !isLineEnd(data_[end])) ++end;
      raiseError(kErrIllegalCall, name_,
                 "line " + std::to_string(line_) + ": text after the closing quote: " +
                     std::string(data_.substr(pos_, end - pos_)));
    }
    consumeSeparator();
    return text;
  }
  while (pos_ < data_.size() && data_[pos_] != ',' && !isLineEnd(data_[pos_]))
    text.push_back(data_[pos_++]);
  itemEnd_ = pos_;
  if (pos_ < data_.size()) {
    if (data_[pos_] == ',')
      ++pos_;
    else
      consumeLineEnd();
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace willasm
