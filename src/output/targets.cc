#include "output/targets.h"

#include "platform/error.h"
#include "platform/printing/document_marks.h"

namespace willasm {

int selectedPort(int16 printerPort) {
  return printerPort == 1 || printerPort == 2 ? printerPort : 0;
}

void OutputTargets::openOutput() {
  if (outputOpen()) return;
  if (case_.targetIs(OutputTarget::TextFile)) {
    // The existence test: only "file not found" means there is no file to
    // protect; any other failure of the test is a failure of the run.
    if (files_.exists(kTextFileName)) prompts_.confirmReplaceTextFile();
    file_ = files_.openWrite(kTextFileName);
  } else if (case_.targetIs(OutputTarget::Printer)) {
    prompts_.waitForPrinterReady();
    file_ = printers_.open(selectedPort(case_.printerPort));
  }
  if (file_) openOutputInto(*file_);
}

void OutputTargets::markTitle(const std::string& title, const platform::DateTime& date) {
  if (auto* marks = dynamic_cast<platform::DocumentMarks*>(file_.get())) marks->setTitle(title, date);
}

void OutputTargets::markDocument(const std::string& entry) {
  if (auto* marks = dynamic_cast<platform::DocumentMarks*>(file_.get())) marks->beginDocument(entry);
}

void OutputTargets::openOutputInto(platform::WritableFile& sink) {
  if (case_.targetIs(OutputTarget::TextFile))
    channel_ = std::make_unique<FileChannel>(sink);
  else if (case_.targetIs(OutputTarget::Printer))
    channel_ = std::make_unique<PrinterChannel>(sink);
}

void OutputTargets::closeOutput() {
  if (!channel_) return;
  // The channel is forgotten first, so that a failing close is not tried
  // again by a later closeOutput on the way out.
  std::unique_ptr<OutputChannel> channel = std::move(channel_);
  std::unique_ptr<platform::WritableFile> file = std::move(file_);
  channel->close();
}

void OutputTargets::abandonOutput() {
  channel_.reset();
  file_.reset();
}

}  // namespace willasm
