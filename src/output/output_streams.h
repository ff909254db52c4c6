// Where the byte streams of the Will.TXT and printer destinations go: the
// run delivers them to the file and the printer port; a preview keeps them
// in memory.
#pragma once

#include <memory>
#include <string>

#include "output/prompts.h"
#include "platform/files/files.h"
#include "platform/int16.h"
#include "platform/printing/printer.h"

namespace willasm {

constexpr const char* kTextFileName = "Will.TXT";

// Whether printerPort names a port: 0, 1 and 2 are LPT1 to LPT3.
bool isKnownPort(long printerPort);
// The printer port named by printerPort: a known port itself, every other
// value LPT1. Returns 0..2.
int selectedPort(int16 printerPort);

class OutputStreams {
 public:
  virtual ~OutputStreams() = default;
  // Opened when the output is opened; every failure raises RunError.
  // nullptr when the user answered R to what was asked first.
  virtual std::unique_ptr<platform::WritableFile> openTextFile() = 0;
  virtual std::unique_ptr<platform::PrinterStream> openPrinter(int16 printerPort) = 0;
};

// The run's: Will.TXT in the folder, only replaced once the user let it
// be, and the selected printer port, opened once it is ready.
class DeliveredStreams : public OutputStreams {
 public:
  DeliveredStreams(const platform::FileSystem& files, platform::PrinterPorts& printers,
                   OpenPrompts& prompts)
      : files_(files), printers_(printers), prompts_(prompts) {}
  std::unique_ptr<platform::WritableFile> openTextFile() override;
  std::unique_ptr<platform::PrinterStream> openPrinter(int16 printerPort) override;

 private:
  const platform::FileSystem& files_;
  platform::PrinterPorts& printers_;
  OpenPrompts& prompts_;
};

// A preview's: whatever stream is opened is kept in memory, in bytes.
// Nothing is asked and nothing outside is touched.
class CapturedStreams : public OutputStreams {
 public:
  std::unique_ptr<platform::WritableFile> openTextFile() override;
  std::unique_ptr<platform::PrinterStream> openPrinter(int16 printerPort) override;
  // Everything written to the streams opened, in order.
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace willasm
