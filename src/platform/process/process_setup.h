// The process's surroundings set right before anything else is opened.
#pragma once

namespace willasm::platform {

// Every one of descriptors 0 to 2 that is closed is opened on /dev/null,
// so that no file the run opens later takes its number (and gets the
// prompts or diagnostics written into it). A closed pipe becomes a failed
// write (EPIPE), and a file past the process's size limit a failed write
// (EFBIG), instead of a signal that ends the program.
void setUpProcess();

// Only the file size limit's part of it, for a program that keeps the
// other signals' handling (the template tools: a closed pipe ends them as
// it ends any filter).
void ignoreFileSizeSignal();

// Gives SIGPIPE and SIGXFSZ the handling the process was started with (before a
// program is started in its place).
void restoreInheritedSignals();

}  // namespace willasm::platform
