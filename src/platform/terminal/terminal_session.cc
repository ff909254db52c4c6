#include "platform/terminal/terminal_session.h"

#include <stdexcept>

#include "platform/terminal/is_terminal.h"

namespace willasm::platform {

TerminalSession::TerminalSession(int inFd, int outFd) {
  bool keysFromTerminal = isTerminal(inFd);
  bool outputIsTerminal = isTerminal(outFd);
  KeyDecoder decoder;
  if (outputIsTerminal || keysFromTerminal) {
    caps_ = std::make_unique<TerminalCaps>(TerminalCaps::lookUp(outputIsTerminal ? outFd : inFd));
    for (const auto& k : caps_->keySequences()) decoder.addSequence(k.first, k.second);
  }
  // A terminal that cannot put the cursor anywhere cannot show the screen:
  // it gets the plain lines of no terminal.
  bool drawing = outputIsTerminal && caps_->canAddressCursor();
  const TerminalCaps* drawn = drawing ? caps_.get() : nullptr;
  guard_ = std::make_unique<TerminalGuard>();
  guard_->install(keysFromTerminal ? inFd : -1, outFd, drawn);
  // Keys typed while the terminal was asked where its cursor stands.
  decoder.feed(guard_->takeTypedAhead());
  screen_ = std::make_unique<TerminalScreen>(outFd, drawn, GlyphTable(environmentCodeset(), drawn),
                                             guard_.get());
  keyboard_ = std::make_unique<TerminalKeyboard>(inFd, keysFromTerminal, std::move(decoder),
                                                 guard_.get());
  keyboard_->setResumeHook([screen = screen_.get()] { screen->flush(); });
}

TerminalSession::~TerminalSession() { release(); }

void TerminalSession::release() {
  try {
    screen_->flush();
  } catch (const std::exception&) {
    // The terminal is given back all the same.
  }
  guard_->giveBack();
}

void TerminalSession::reclaim() {
  if (guard_->held()) return;
  guard_->takeAgain();
  screen_->forgetTerminal();
}

}  // namespace willasm::platform
