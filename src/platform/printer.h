// The parallel printer ports LPT1..LPT3 (port 0..2).
#pragma once

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/int16.h"

namespace willasm::platform {

// printerStatus bits, each 1 when its condition holds.
namespace printer_status {
constexpr int16 kBusy = 0x80;
constexpr int16 kAcknowledge = 0x40;
constexpr int16 kPaperOut = 0x20;
constexpr int16 kSelected = 0x10;
constexpr int16 kError = 0x08;
constexpr int16 kNoSuchPort = 0x02;
}  // namespace printer_status

class PrinterPorts {
 public:
  virtual ~PrinterPorts() = default;
  // The status word of port 0..2.
  virtual int16 status(int port) = 0;
  // Opens port 0..2 for writing a byte stream.
  virtual std::unique_ptr<WritableFile> open(int port) = 0;
};

// The Linux line printer devices /dev/lp0../dev/lp2.
class DevicePrinterPorts : public PrinterPorts {
 public:
  int16 status(int port) override;
  std::unique_ptr<WritableFile> open(int port) override;
};

// Ports that are always ready and keep what is written, per port.
class MemoryPrinterPorts : public PrinterPorts {
 public:
  int16 status(int port) override { return statuses_[port]; }
  std::unique_ptr<WritableFile> open(int port) override;
  void setStatus(int port, int16 s) { statuses_[port] = s; }
  const std::string& written(int port) const { return written_[port]; }

 private:
  int16 statuses_[3] = {0, 0, 0};
  std::string written_[3];
};

}  // namespace willasm::platform
