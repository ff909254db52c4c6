/*
 * Drives a terminal by running the tmux client once for each request, against a server with a
 * socket in the test's directory. The server holds the screen and the program; the object keeps
 * only the start of the command line, to which the methods add a tmux command. Captures come back
 * as text, and screenCellByCell() rewrites one into a normal form by following its colour codes in
 * a Look and writing them out afresh.
 */
#include "support/tmux.h"

#include <set>
#include <sstream>
#include <vector>

namespace willasm::test {

namespace {

// What a capture's codes leave a cell looking like: the attributes by their
// numbers, the colours as written (empty: the default).
struct Look {
  // A set, so that the order and repetition of codes do not matter: "1;4" and "4;1" give equal
  // looks.
  std::set<std::string> attributes;
  std::string fg, bg;
  bool operator==(const Look& o) const {
    return attributes == o.attributes && fg == o.fg && bg == o.bg;
  }
  // Starts from a reset, so the code means the same whatever came before it: attribute 1 with
  // colour 31 gives "0;1;31", the default look just "0".
  std::string code() const {
    std::string c = "\x1b[0";
    for (const std::string& a : attributes) c += ";" + a;
    if (!fg.empty()) c += ";" + fg;
    if (!bg.empty()) c += ";" + bg;
    return c + "m";
  }
};

// Applies the parameters of one SGR code (what stands between CSI and m).
void applyCodes(const std::string& parameters, Look& look) {
  std::vector<std::string> p;
  std::stringstream in(parameters);
  for (std::string v; std::getline(in, v, ';');) p.push_back(v);
  // A code without parameters is a reset.
  if (p.empty()) p.push_back("0");
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::string& v = p[i];
    if (v.find(':') != std::string::npos) {
      // A colour or an underline style with subparameters, kept as written.
      if (v.rfind("38", 0) == 0) look.fg = v;
      else if (v.rfind("48", 0) == 0) look.bg = v;
      else look.attributes.insert(v);
      continue;
    }
    // An empty parameter counts as 0. Anything else that reaches this point must start with a
    // number, or stoi throws.
    int n = v.empty() ? 0 : std::stoi(v);
    if (n == 0) {
      look = Look{};
    } else if (n == 38 || n == 48) {
      // 5;index or 2;red;green;blue
      std::size_t count = i + 1 < p.size() && p[i + 1] == "5" ? 2 : 4;
      // For "38;5;196;1" the colour becomes "38;5;196" and i moves past its two extra parameters,
      // so the 1 is then read as an attribute. A code cut short yields the parameters it has.
      std::string colour = std::to_string(n);
      for (std::size_t j = 1; j <= count && i + j < p.size(); ++j) colour += ";" + p[i + j];
      i += count;
      (n == 38 ? look.fg : look.bg) = colour;
    } else if (n == 39) {
      look.fg.clear();
    } else if (n == 49) {
      look.bg.clear();
    } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
      look.fg = std::to_string(n);
    } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
      look.bg = std::to_string(n);
    } else if (n == 22) {
      // 22 ends both bold (1) and faint (2), which have no separate codes for off.
      look.attributes.erase("1");
      look.attributes.erase("2");
    } else if (n >= 23 && n <= 29) {
      // The code that ends an attribute is its own number plus 20: 24 removes "4", 27 removes "7".
      look.attributes.erase(std::to_string(n - 20));
    } else {
      look.attributes.insert(std::to_string(n));
    }
  }
}

}  // namespace

// The match is tied to the start, because a shell's "not found" message can also contain the word
// tmux.
bool tmuxAvailable() { return shellOutput("tmux -V").rfind("tmux", 0) == 0; }

// TMUX is unset so that this works from inside a tmux session, and -f /dev/null keeps the user's
// configuration out. A size of "100x30" is split at the x; one without an x leaves 80x25.
TmuxPane::TmuxPane(const std::string& dir, const std::string& command, const std::string& size,
                   const std::string& setup)
    : tmux_("env -u TMUX tmux -S " + shellQuoted(dir + "/tmux.sock") + " -f /dev/null ") {
  std::string columns = "80", rows = "25";
  if (std::size_t x = size.find('x'); x != std::string::npos) {
    columns = size.substr(0, x);
    rows = size.substr(x + 1);
  }
  // The session first opens with a shell; respawn-pane then replaces it with the command, so
  // remain-on-exit and the setup are in force before the command runs. The quoting is double
  // because the outer shell and the one tmux starts each take one layer off.
  shellOutput(tmux_ + "new-session -d -x " + columns + " -y " + rows + " -c " + shellQuoted(dir) +
              " \\; set-option -g remain-on-exit on \\; " + setup + "respawn-pane -k " +
              shellQuoted("cd " + shellQuoted(dir) + " && " + command));
}

// Ends in the separator that setup needs, as respawn-pane is joined on right after it.
std::string TmuxPane::recordOutput(const std::string& file) {
  return "pipe-pane -o " + shellQuoted("cat >> " + shellQuoted(file)) + " \\; ";
}

TmuxPane::~TmuxPane() { shellOutput(tmux_ + "kill-server"); }

std::string TmuxPane::screen() { return shellOutput(tmux_ + "capture-pane -p"); }

// Steps over n - 1 line ends: in "ab\ncd\n" row 2 starts at 3 and gives "cd". A row past the end
// gives an empty string.
std::string TmuxPane::row(int n) {
  std::string all = screen();
  std::size_t start = 0;
  for (int i = 1; i < n && start != std::string::npos; ++i) {
    start = all.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start >= all.size()) return "";
  return all.substr(start, all.find('\n', start) - start);
}

std::string TmuxPane::screenWithAttributes(bool keepBlanks) {
  return shellOutput(tmux_ + (keepBlanks ? "capture-pane -e -N -p" : "capture-pane -e -p"));
}

std::string TmuxPane::screenCellByCell() {
  std::string captured = shellOutput(tmux_ + "capture-pane -e -N -p");
  std::string out;
  // Kept from row to row, because a look set in one row of the capture holds until another code
  // changes it.
  Look look;
  std::stringstream rows(captured);
  for (std::string row; std::getline(rows, row);) {
    // The row's cells: each character (one UTF-8 sequence) with its look.
    std::vector<std::pair<std::string, Look>> cells;
    for (std::size_t i = 0; i < row.size();) {
      if (row.compare(i, 2, "\x1b[") == 0 && i + 2 < row.size()) {
        // Up to its final byte, @ to ~.
        std::size_t end = i + 2;
        while (end + 1 < row.size() && (row[end] < '@' || row[end] > '~')) ++end;
        if (row[end] == 'm') applyCodes(row.substr(i + 2, end - i - 2), look);
        else cells.emplace_back(row.substr(i, end + 1 - i), look);  // shown as it is
        i = end + 1;
        continue;
      }
      std::size_t length = 1;
      // Bytes of the form 10xxxxxx continue a character, so C3 A9 is taken as one cell of two
      // bytes.
      while (i + length < row.size() && (static_cast<unsigned char>(row[i + length]) & 0xC0) == 0x80)
        ++length;
      cells.emplace_back(row.substr(i, length), look);
      i += length;
    }
    while (!cells.empty() && cells.back().first == " " && cells.back().second == Look{})
      cells.pop_back();
    // Each row starts again from the default look, so its text does not depend on the row above; a
    // row that begins in the default look begins without a code.
    Look written;
    for (const auto& [text, cellLook] : cells) {
      if (!(cellLook == written)) out += cellLook.code();
      written = cellLook;
      out += text;
    }
    out += "\n";
  }
  return out;
}

void TmuxPane::resize(int columns, int rows) {
  shellOutput(tmux_ + "resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

// The keys go into the shell line unquoted, so one call can send several; literal text with blanks
// or special characters must come quoted.
void TmuxPane::sendKeys(const std::string& keys) { shellOutput(tmux_ + "send-keys " + keys); }

// The line end is removed so that callers can compare the bare value, as dead() does with "1".
std::string TmuxPane::property(const std::string& name) {
  std::string v = shellOutput(tmux_ + "display-message -p " + shellQuoted("#{" + name + "}"));
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

}  // namespace willasm::test
