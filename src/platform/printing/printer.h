// The parallel printer ports LPT1..LPT3 (port 0..2): their status word and
// the byte stream written to them.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/files/files.h"
#include "platform/int16.h"
#include "platform/files/open_file.h"
#include "platform/files/write_all.h"
#include "platform/printing/cups_port.h"
#include "platform/printing/printer_status.h"
#include "platform/printing/printer_stream.h"

namespace willasm::platform {

// The status word of a parallel port's status register byte: its top five
// bits, with the active-low bits (7 not busy, 6 not acknowledge, 3 not
// error) inverted so that every bit reads 1 for its condition.
int16 printerStatusFromRegister(int reg);

class PrinterPorts {
 public:
  virtual ~PrinterPorts() = default;
  // The status word of port 0..2.
  virtual int16 status(int port) = 0;
  // Opens port 0..2 for writing a byte stream. Every failure of the opening,
  // of a write or of the close raises RunError (see DevicePrinterPorts).
  virtual std::unique_ptr<PrinterStream> open(int port) = 0;
  // Called while a stream waits for its device, command or print job
  // (write_all.h); a stream whose hook gives up ends, abandoned.
  virtual void setWaitHook(WaitHook hook) { waitHook_ = std::move(hook); }
  // What the last status read of port 0..2 found wrong, in the words of
  // what was asked (a queue of the print service, named); empty when it has
  // none to give.
  virtual std::string problem(int port) const {
    (void)port;
    return {};
  }
  // Told, one line each, what the user must know of a print job once its
  // stream has ended: handed over but waiting (held, a stopped queue), or
  // given up and perhaps still printing.
  void setNoticeHook(std::function<void(const std::string&)> hook) {
    noticeHook_ = std::move(hook);
  }

 protected:
  WaitHook waitHook_;
  std::function<void(const std::string&)> noticeHook_;
};

// The real ports. Each port is attached to a target:
//   - a path: a device (any existing path that is not a regular file or a
//     directory, or a missing path under /dev/), written as it is
//     (device_port.h); or a file, created or emptied (file_port.h);
//   - "pdf:PATH" or "pdf:|command": the stream rendered into a PDF that a
//     successful close writes to PATH or to the command (pdf_port.h);
//   - "|command": /bin/sh -c command with the stream on its standard input
//     (command_port.h);
//   - "cups:QUEUE", "cups:" or "cups:QUEUE?raw": a job of the print service,
//     the PDF port's pages or the stream unchanged (cups_port.h).
// The targets come from WILLASM_LPT1..WILLASM_LPT3; unset or empty, LPTn is
// /dev/lp(n-1).
//
// status: a file or a command is always ready; a queue of the print
// service as the service tells (checkCupsQueue, with its words for a
// problem); a missing device is "no such
// port"; a parallel printer reports its status register through the line
// printer driver (a device without one reports ready, its writes report
// failures). A device found ready stays open until it is opened for
// printing or asked again.
//
// Failures: each stream's header says which. A closed pipe is an error
// (EPIPE) instead of a signal that would end the program: the program
// ignores SIGPIPE from its start (setUpProcess, process_setup.h), and a
// device or command stream ignores it as well while it is open, its close
// giving the signal its former handling back (port_stream.h).
class DevicePrinterPorts : public PrinterPorts {
 public:
  static constexpr std::chrono::milliseconds kDeviceTimeout = kDeviceNoProgressLimit;

  // The targets of the environment; the timeout is deviceNoProgressLimit()
  // (kDeviceTimeout, or WILLASM_DEVICE_TIMEOUT_MS).
  DevicePrinterPorts();
  explicit DevicePrinterPorts(std::array<std::string, 3> targets,
                              std::chrono::milliseconds deviceTimeout = kDeviceTimeout);

  DevicePrinterPorts(const DevicePrinterPorts&) = delete;
  DevicePrinterPorts& operator=(const DevicePrinterPorts&) = delete;

  int16 status(int port) override;
  std::string problem(int port) const override;
  std::unique_ptr<PrinterStream> open(int port) override;

  // The target of port 0..2.
  const std::string& target(int port) const { return targets_.at(static_cast<std::size_t>(port)); }

 private:
  std::unique_ptr<PrinterStream> openCommand(const std::string& name, const std::string& command);
  std::unique_ptr<PrinterStream> openPdf(const std::string& name, const std::string& inner);
  std::unique_ptr<PrinterStream> openCups(const std::string& name, const CupsQueue& queue);

  std::array<std::string, 3> targets_;
  std::chrono::milliseconds deviceTimeout_;
  // Per port, the device a status read found ready, kept open for open().
  std::array<UniqueFd, 3> ready_;
  // Per port, the problem its last status read found.
  std::array<std::string, 3> problems_;
};

}  // namespace willasm::platform
