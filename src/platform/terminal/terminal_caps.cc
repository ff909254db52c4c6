#include "platform/terminal/terminal_caps.h"

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/keyboard.h"

// The low-level terminfo interface only; term.h defines macros with common
// names (lines, columns, ...), so it is included last and in this file only.
#include <curses.h>
#include <term.h>

namespace willasm::platform {

namespace {

// tputs hands the bytes of a capability, with its padding taken care of,
// to a callback without context; this is where they go.
std::string* gTarget = nullptr;

int appendToTarget(int c) {
  gTarget->push_back(static_cast<char>(c));
  return c;
}

std::string expand(const char* cap) {
  std::string out;
  if (cap == nullptr) return out;
  gTarget = &out;
  tputs(cap, 1, appendToTarget);
  gTarget = nullptr;
  return out;
}

// A string capability of the current description, unexpanded; empty when
// the terminal lacks it.
std::string stringCap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
}

// Whether a parameterised capability takes its parameters as numbers only,
// as the ones used here are given: one that takes a parameter as a text
// (%s, %l) would read memory at the number (a crafted description), so it
// is not used.
bool takesNumbersOnly(const std::string& cap) {
  for (std::size_t i = 0; i < cap.size(); ++i) {
    if (cap[i] != '%' || ++i == cap.size()) continue;
    char op = cap[i];
    if (op == 'p' || op == 'P' || op == 'g') {
      ++i;  // the parameter's digit or the variable's letter
    } else if (op == '\'') {
      i = cap.find('\'', i + 1);
    } else if (op == '{') {
      i = cap.find('}', i + 1);
    } else if (op == 'l') {
      return false;
    } else {
      // A printf-like conversion: flags (- and + only after a colon, else
      // they are the arithmetic), width, precision, then its kind.
      std::size_t j = i;
      const char* flags = "# ";
      if (cap[j] == ':') ++j, flags = "-+# ";
      while (j < cap.size() && std::strchr(flags, cap[j]) != nullptr) ++j;
      while (j < cap.size() && std::strchr("0123456789.", cap[j]) != nullptr) ++j;
      if (j < cap.size() && cap[j] == 's') return false;
    }
    if (i == std::string::npos) break;
  }
  return true;
}

std::string withParams(const std::string& cap, long a, long b = 0) {
  char* s = tparm(const_cast<char*>(cap.c_str()), a, b, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
  return expand(s);
}

struct KeyCap {
  const char* name;
  int code;
};

const KeyCap kKeyCaps[] = {
    {"kcuu1", keys::kUp},   {"kcud1", keys::kDown}, {"kcub1", 0x4B00}, {"kcuf1", 0x4D00},
    {"khome", keys::kHome}, {"kend", keys::kEnd},   {"kpp", keys::kPgUp}, {"knp", keys::kPgDn},
    {"kich1", 0x5200},      {"kdch1", 0x5300},      {"kf1", 0x3B00},   {"kf2", 0x3C00},
    {"kf3", 0x3D00},        {"kf4", 0x3E00},        {"kf5", 0x3F00},   {"kf6", 0x4000},
    {"kf7", 0x4100},        {"kf8", 0x4200},        {"kf9", 0x4300},   {"kf10", keys::kF10},
    {"kf11", 0x8500},       {"kf12", 0x8600},       {"kent", keys::kEnter},
};

}  // namespace

int ansiColour(int pcColour) {
  // The PC palette orders blue, green, red; ANSI red, green, blue.
  static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pcColour & 7] + (pcColour & 8);
}

bool standsOut(int foreground, int background) {
  bool textForeground = foreground == 0 || foreground == 7 || foreground == 15;
  bool textBackground = background == 0 || background == 1 || background == 7;
  return !(textForeground && textBackground);
}

TerminalCaps TerminalCaps::vtFallback() {
  TerminalCaps c;
  c.civis_ = "\x1b[?25l";
  c.cnorm_ = "\x1b[?25h";
  c.clear_ = "\x1b[H\x1b[2J";
  c.sgr0_ = "\x1b[0m";
  c.rmam_ = "\x1b[?7l";
  c.smam_ = "\x1b[?7h";
  c.bel_ = "\a";
  c.el_ = "\x1b[K";
  c.standout_ = "\x1b[7m";
  return c;
}

TerminalCaps TerminalCaps::lookUp(int fd) { return forType(std::getenv("TERM"), fd); }

TerminalCaps TerminalCaps::forType(const char* term, int fd) {
  TerminalCaps c = vtFallback();
  c.linux_ = term != nullptr && std::strncmp(term, "linux", 5) == 0;
  int err = 0;
  if (term != nullptr && std::strcmp(term, "dumb") == 0) c.addressable_ = false;
  if (term == nullptr || *term == '\0' || setupterm(const_cast<char*>(term), fd, &err) != OK)
    return c;
  // A description without cursor addressing cannot show a full screen.
  std::string cup = stringCap("cup");
  if (cup.empty()) {
    del_curterm(cur_term);
    c.addressable_ = false;
    return c;
  }
  c.terminfo_ = true;
  // A parameterised capability that does not take numbers is not used: the
  // plain sequence is sent instead (moveTo, colours), or the one without a
  // count repeated (rows moved).
  c.cup_ = takesNumbersOnly(cup) ? cup : "";
  c.setaf_ = stringCap("setaf");
  c.setab_ = stringCap("setab");
  const bool setColours = !c.setaf_.empty() && !c.setab_.empty();
  if (!takesNumbersOnly(c.setaf_) || !takesNumbersOnly(c.setab_)) c.setaf_.clear(), c.setab_.clear();
  auto take = [](std::string& field, const char* name) {
    std::string s = stringCap(name);
    if (!s.empty()) field = expand(s.c_str());
  };
  // A description that cannot hide the cursor (civis) gets no hiding: a
  // sequence it does not know could not be undone by the one it shows the
  // cursor with.
  c.civis_ = expand(stringCap("civis").c_str());
  take(c.cnorm_, "cnorm");
  if (c.civis_.empty()) c.cnorm_ = expand(stringCap("cnorm").c_str());
  c.smcup_ = expand(stringCap("smcup").c_str());
  c.rmcup_ = expand(stringCap("rmcup").c_str());
  if (c.smcup_.empty() || c.rmcup_.empty()) c.smcup_.clear(), c.rmcup_.clear();
  c.el_ = expand(stringCap("el").c_str());
  // The keypad mode the description's key sequences are given for.
  c.smkx_ = expand(stringCap("smkx").c_str());
  c.rmkx_ = expand(stringCap("rmkx").c_str());
  if (c.smkx_.empty() || c.rmkx_.empty()) c.smkx_.clear(), c.rmkx_.clear();
  // Line drawing: taken only whole (a way in, a way out and the mapping).
  c.smacs_ = expand(stringCap("smacs").c_str());
  c.rmacs_ = expand(stringCap("rmacs").c_str());
  c.acsc_ = stringCap("acsc");
  c.enacs_ = expand(stringCap("enacs").c_str());
  if (c.smacs_.empty() || c.rmacs_.empty() || c.acsc_.empty())
    c.smacs_.clear(), c.rmacs_.clear(), c.acsc_.clear(), c.enacs_.clear();
  c.cursorReportQuery_ = expand(stringCap("u7").c_str());
  // Moving rows: insert and delete line, or else a scroll region.
  c.il1_ = expand(stringCap("il1").c_str());
  c.dl1_ = expand(stringCap("dl1").c_str());
  c.il_ = stringCap("il");
  c.dl_ = stringCap("dl");
  c.csr_ = stringCap("csr");
  c.ind_ = expand(stringCap("ind").c_str());
  c.ri_ = expand(stringCap("ri").c_str());
  c.indn_ = stringCap("indn");
  c.rin_ = stringCap("rin");
  for (std::string* counted : {&c.il_, &c.dl_, &c.csr_, &c.indn_, &c.rin_})
    if (!takesNumbersOnly(*counted)) counted->clear();
  c.standout_ = expand(stringCap("smso").c_str());
  if (c.standout_.empty()) c.standout_ = expand(stringCap("rev").c_str());
  take(c.clear_, "clear");
  take(c.sgr0_, "sgr0");
  take(c.bel_, "bel");
  c.op_ = expand(stringCap("op").c_str());
  // Without a way to switch wrapping off, none is sent: the bottom-right
  // cell is then handled by lastCellScrolls().
  c.rmam_ = expand(stringCap("rmam").c_str());
  c.smam_ = expand(stringCap("smam").c_str());
  if (c.smam_.empty()) c.rmam_.clear();
  c.am_ = tigetflag(const_cast<char*>("am")) > 0;
  c.xenl_ = tigetflag(const_cast<char*>("xenl")) > 0;
  int colours = tigetnum(const_cast<char*>("colors"));
  c.colourCount_ = colours > 0 ? colours : 8;
  c.colour_ = setColours && colours >= 8;
  for (const KeyCap& k : kKeyCaps) {
    std::string s = stringCap(k.name);
    if (!s.empty()) c.keys_.emplace_back(s, k.code);
  }
  // Everything needed is copied out; tparm works on the copies alone.
  del_curterm(cur_term);
  return c;
}

std::string TerminalCaps::takeOver() const { return smcup_ + rmam_ + smkx_ + enacs_; }

std::string TerminalCaps::handBack(bool windowResized, bool cursorWithinLine) const {
  std::string out = sgr0_ + op_ + cnorm_ + smam_ + rmkx_;
  if (rmcup_.empty() || windowResized) return out + rmcup_ + clear_;
  // Cleared first: a terminal that ignores the alternate screen would keep
  // the program's screen otherwise.
  out += clear_ + rmcup_;
  // The main program's line is kept when the cursor stood after text on it.
  return out + (cursorWithinLine ? "\r\n" : "\r") + el_;
}

namespace {

// n times: the capability that takes a count, or the one for a single
// time repeated; empty when there is neither.
std::string times(const std::string& counted, const std::string& once, int n) {
  if (n > 1 && !counted.empty()) return withParams(counted, n);
  if (once.empty()) return "";
  std::string out;
  for (int i = 0; i < n; ++i) out += once;
  return out;
}

}  // namespace

bool TerminalCaps::insertsAndDeletesLines() const {
  return (!il1_.empty() || !il_.empty()) && (!dl1_.empty() || !dl_.empty());
}

bool TerminalCaps::canScrollRows() const {
  bool region = !csr_.empty() && (!ind_.empty() || !indn_.empty()) && (!ri_.empty() || !rin_.empty());
  return terminfo_ && (insertsAndDeletesLines() || region);
}

std::string TerminalCaps::wholeWindowRegion(int windowRows) const {
  return csr_.empty() ? std::string() : withParams(csr_, 0, windowRows - 1);
}

std::string TerminalCaps::scrollRows(int top, int bottom, int moved, int windowRows) const {
  int n = moved < 0 ? -moved : moved;
  if (!canScrollRows() || n == 0 || top < 1 || n > bottom - top || bottom > windowRows) return "";
  if (insertsAndDeletesLines()) {
    std::string insert = times(il_, il1_, n), remove = times(dl_, dl1_, n);
    // What moves below the rows is moved back where it was.
    bool below = bottom < windowRows;
    std::string under = below ? moveTo(bottom - n + 1, 1) : std::string();
    if (moved > 0) return moveTo(top, 1) + remove + (below ? under + insert : "");
    return (below ? under + remove : "") + moveTo(top, 1) + insert;
  }
  std::string region = withParams(csr_, top - 1, bottom - 1);
  std::string whole = wholeWindowRegion(windowRows);
  if (moved > 0) return region + moveTo(bottom, 1) + times(indn_, ind_, n) + whole;
  return region + moveTo(top, 1) + times(rin_, ri_, n) + whole;
}

std::string TerminalCaps::moveTo(int row, int column) const {
  if (terminfo_ && !cup_.empty()) return withParams(cup_, row - 1, column - 1);
  char buf[24];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, column);
  return buf;
}

std::string TerminalCaps::colours(int foreground, int background) const {
  if (!colour_) return sgr0_ + (standsOut(foreground, background) ? standout_ : std::string());
  int fg = ansiColour(foreground), bg = ansiColour(background);
  if (colourCount_ < 16) {
    fg &= 7;
    bg &= 7;
  }
  if (terminfo_ && !setaf_.empty() && !setab_.empty())
    return withParams(setaf_, fg) + withParams(setab_, bg);
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dm", fg < 8 ? 30 + fg : 82 + fg,
                bg < 8 ? 40 + bg : 92 + bg);
  return buf;
}

}  // namespace willasm::platform
