#include "support/tmux.h"

namespace willasm::test {

bool tmuxAvailable() { return shellOutput("tmux -V").rfind("tmux", 0) == 0; }

TmuxPane::TmuxPane(const std::string& dir, const std::string& command, const std::string& size,
                   const std::string& setup)
    : tmux_("env -u TMUX tmux -S " + shellQuoted(dir + "/tmux.sock") + " -f /dev/null ") {
  std::string columns = "80", rows = "25";
  if (std::size_t x = size.find('x'); x != std::string::npos) {
    columns = size.substr(0, x);
    rows = size.substr(x + 1);
  }
  shellOutput(tmux_ + "new-session -d -x " + columns + " -y " + rows + " -c " + shellQuoted(dir) +
              " \\; set-option -g remain-on-exit on \\; " + setup + "respawn-pane -k " +
              shellQuoted("cd " + shellQuoted(dir) + " && " + command));
}

std::string TmuxPane::recordOutput(const std::string& file) {
  return "pipe-pane -o " + shellQuoted("cat >> " + shellQuoted(file)) + " \\; ";
}

TmuxPane::~TmuxPane() { shellOutput(tmux_ + "kill-server"); }

std::string TmuxPane::screen() { return shellOutput(tmux_ + "capture-pane -p"); }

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

void TmuxPane::resize(int columns, int rows) {
  shellOutput(tmux_ + "resize-window -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

void TmuxPane::sendKeys(const std::string& keys) { shellOutput(tmux_ + "send-keys " + keys); }

std::string TmuxPane::property(const std::string& name) {
  std::string v = shellOutput(tmux_ + "display-message -p " + shellQuoted("#{" + name + "}"));
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

}  // namespace willasm::test
