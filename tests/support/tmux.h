// A terminal for tests of the real program: a tmux server of its own with
// one 80x25 pane that stays after its command ends. Every wait polls (the
// screen, a file, a pane property) under one generous limit; nothing sleeps
// a fixed time to synchronise.
#pragma once

#include <string>

#include "support/shell.h"

namespace willasm::test {

bool tmuxAvailable();

class TmuxPane {
 public:
  // Runs command (a shell command line) in dir, in a window of size
  // ("COLUMNSxROWS", 80x25 when empty); setup: tmux commands run before it
  // starts, each followed by " \\; " (options such as alternate-screen off).
  TmuxPane(const std::string& dir, const std::string& command, const std::string& size = "",
           const std::string& setup = "");
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The rows of the window (25), trailing blanks removed, each ending in LF.
  std::string screen();
  // Row 1.. without its trailing blanks.
  std::string row(int n);
  // The screen with the colours and attributes as escape sequences; with
  // keepBlanks the blanks drawn at a row's end stay (those never drawn, in
  // the default colours, do not).
  std::string screenWithAttributes(bool keepBlanks = false);
  // The screen as its cells show it: each row's characters, with the
  // attributes as one code before its first cell and wherever they change,
  // and without the blanks in the default attributes at its end. Two screens
  // that look alike give the same text, whether a blank was written or
  // left by clearing (tmux keeps only the one, and its codes move with it).
  std::string screenCellByCell();
  bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }
  // Keys by tmux name (PageDown, Escape, Down, ...) or as literal text.
  void sendKeys(const std::string& keys);
  // A pane property by its tmux format name: cursor_flag, wrap_flag, ...
  std::string property(const std::string& name);
  bool dead() { return property("pane_dead") == "1"; }
  // tmux commands that record every byte the program writes to the pane, in
  // file, for setup.
  static std::string recordOutput(const std::string& file);
  // Gives the window another size; the program gets SIGWINCH.
  void resize(int columns, int rows);

 private:
  std::string tmux_;
};

}  // namespace willasm::test
