// The output targets: opening and closing the run's one output channel.
#pragma once

#include <memory>
#include <string>

#include "casedata/case_data.h"
#include "output/channel.h"
#include "platform/files/files.h"
#include "platform/printing/printer.h"
#include "platform/process/clock.h"

namespace willasm {

constexpr const char* kTextFileName = "Will.TXT";

// The checks before a channel is opened that need the user; the run's
// prompter. Each returns when the run may go on.
class OpenPrompts {
 public:
  virtual ~OpenPrompts() = default;
  // Will.TXT exists and is about to be replaced.
  virtual void confirmReplaceTextFile() = 0;
  // Before the printer port is opened.
  virtual void waitForPrinterReady() = 0;
};

// The printer port named by printerPort: 1 and 2 are LPT2 and LPT3, every
// other value LPT1. Returns 0..2.
int selectedPort(int16 printerPort);

class OutputTargets {
 public:
  OutputTargets(const CaseData& caseData, const platform::FileSystem& files,
                platform::PrinterPorts& printers, OpenPrompts& prompts)
      : case_(caseData), files_(files), printers_(printers), prompts_(prompts) {}

  // Opens the channel of the run's target (nothing for the screen). An
  // existing Will.TXT is only emptied once confirmReplaceTextFile returned.
  void openOutput();
  // Opens the channel of the run's target onto sink, which the caller owns:
  // no checks, no prompts, no file of its own (a preview of the output).
  void openOutputInto(platform::WritableFile& sink);
  // Flushes and closes the channel, if open. Failures are raised.
  void closeOutput();
  // Drops the channel, if open, without finishing it (a failure, the
  // answer R): Will.TXT stays as it was, a print command is ended.
  void abandonOutput();

  // Tells a printer port that keeps an account of what it prints
  // (platform/printing/document_marks.h) the run's title and date, and
  // where each document begins; others take no notice.
  void markTitle(const std::string& title, const platform::DateTime& date);
  void markDocument(const std::string& entry);

  bool outputOpen() const { return channel_ != nullptr; }
  OutputChannel* channel() { return channel_.get(); }

 private:
  const CaseData& case_;
  const platform::FileSystem& files_;
  platform::PrinterPorts& printers_;
  OpenPrompts& prompts_;
  std::unique_ptr<platform::WritableFile> file_;
  std::unique_ptr<OutputChannel> channel_;
};

}  // namespace willasm
