/*
 * Plays the screen, keyboard and printer ports in memory, where tests can inspect the results.
 * Screen output goes both to a log of writes and to a grid of cells, from which row and text read.
 * Scripted keys leave a queue, and an armed F10 sets a latch that takeInterrupt hands out once.
 * Printer streams refer to storage inside the ports object, which must outlive them.
 */
#include "support/fake_platform.h"

namespace willasm::platform {

// clear counts itself, so the count is reset for tests to start from zero.
FakeScreen::FakeScreen() { clear(); clears_ = 0; }

void FakeScreen::moveCursor(int row, int column) {
  row_ = row;
  column_ = column;
}

void FakeScreen::write(std::string_view text) {
  writes_.push_back(ScreenWrite{row_, column_, std::string(text)});
  for (char c : text) {
    // Text neither wraps nor scrolls: "abc" from column 79 fills 79 and 80, loses the "c" and
    // leaves column_ at 82.
    if (row_ >= 1 && row_ <= kScreenRows && column_ >= 1 && column_ <= kScreenColumns) {
      Cell& cell = cells_[row_ - 1][column_ - 1];
      cell.ch = static_cast<unsigned char>(c);
      cell.foreground = fg_;
      cell.background = bg_;
    }
    ++column_;
  }
}

void FakeScreen::setColours(int foreground, int background) {
  fg_ = foreground;
  bg_ = background;
}

void FakeScreen::clear() {
  for (auto& r : cells_)
    for (auto& c : r) c = Cell{' ', fg_, bg_};
  row_ = column_ = 1;
  ++clears_;
}

void FakeScreen::tone(int, int) { ++tones_; }

std::string FakeScreen::row(int row) const {
  std::string out;
  for (const Cell& c : cells_[row - 1]) out.push_back(static_cast<char>(c.ch));
  return out;
}

std::string FakeScreen::text() const {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    std::string line = row(r);
    // On a blank row the search gives npos, and adding 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (r > 1) out.push_back('\n');
    out += line;
  }
  return out;
}

const Cell& FakeScreen::cell(int row, int column) const {
  return cells_[row - 1][column - 1];
}

void FakeKeyboard::pushText(const std::string& text) {
  // Going through unsigned char keeps bytes above 127 from becoming negative key codes.
  for (unsigned char c : text) script_.push_back(c);
}

int FakeKeyboard::readKey() {
  if (script_.empty()) return keys::kInputEnded;
  int code = script_.front();
  script_.pop_front();
  if (armed_ && code == keys::kF10) {
    latched_ = true;
    return keys::kInterrupted;
  }
  return code;
}

bool FakeKeyboard::takeInterrupt() {
  ++checks_;
  // A planned interrupt sets the latch before the armed test, so it is reported even when unarmed.
  if (checks_ == interruptAt_) latched_ = true;
  if (!armed_ && !latched_) return false;
  // A scripted F10 at the head of the queue counts as pressed now.
  if (armed_ && !script_.empty() && script_.front() == keys::kF10) {
    script_.pop_front();
    latched_ = true;
  }
  bool was = latched_;
  latched_ = false;
  return was;
}

namespace {

class AppendToString : public PrinterStream {
 public:
  AppendToString(std::string& target, int& closes, std::size_t& flushed)
      : target_(target), closes_(closes), flushed_(flushed) {}
  void append(std::string_view data) override { target_.append(data); }
  void flush() override { flushed_ = target_.size(); }
  void close() override {
    flushed_ = target_.size();
    // Closing twice counts once, and a stream destroyed without close is not counted.
    if (!closed_) ++closes_;
    closed_ = true;
  }

 private:
  std::string& target_;
  int& closes_;
  std::size_t& flushed_;
  bool closed_ = false;
};

}  // namespace

int16 MemoryPrinterPorts::status(int port) {
  ++reads_[port];
  if (queued_[port].empty()) return statuses_[port];
  int16 s = queued_[port].front();
  queued_[port].pop_front();
  return s;
}

std::unique_ptr<PrinterStream> MemoryPrinterPorts::open(int port) {
  ++opens_[port];
  // Reopening a port discards its earlier output, while the open and close counts carry on.
  written_[port].clear();
  flushed_[port] = 0;
  return std::make_unique<AppendToString>(written_[port], closes_[port], flushed_[port]);
}

}  // namespace willasm::platform
