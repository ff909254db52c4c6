#include "output/output_streams.h"

namespace willasm {

bool isKnownPort(long printerPort) { return printerPort >= 0 && printerPort <= 2; }

int selectedPort(int16 printerPort) { return isKnownPort(printerPort) ? printerPort : 0; }

std::unique_ptr<platform::WritableFile> DeliveredStreams::openTextFile() {
  // The existence test: only "file not found" means there is no file to
  // protect; any other failure of the test is a failure of the run.
  if (files_.exists(kTextFileName) && prompts_.confirmReplaceTextFile() == Answer::Return)
    return nullptr;
  return files_.openWrite(kTextFileName);
}

std::unique_ptr<platform::PrinterStream> DeliveredStreams::openPrinter(int16 printerPort) {
  int port = selectedPort(printerPort);
  if (prompts_.waitForPrinterReady(port) == Answer::Return) return nullptr;
  return printers_.open(port);
}

std::unique_ptr<platform::WritableFile> CapturedStreams::openTextFile() {
  return std::make_unique<platform::AppendingStream>(bytes_);
}

std::unique_ptr<platform::PrinterStream> CapturedStreams::openPrinter(int16) {
  return std::make_unique<platform::PlainPrinterStream>(
      std::make_unique<platform::AppendingStream>(bytes_));
}

}  // namespace willasm
