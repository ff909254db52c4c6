#include "platform/printing/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/files/errno_to_error_number.h"
#include "platform/files/open_file.h"
#include "platform/files/path_walk.h"
#include "platform/printing/command_port.h"
#include "platform/printing/cups_port.h"
#include "platform/printing/device_port.h"
#include "platform/printing/file_port.h"
#include "platform/printing/pdf_port.h"

namespace willasm::platform {
namespace {

enum class Kind { File, Device, Command };

Kind kindOf(const std::string& target) {
  if (!target.empty() && target[0] == '|') return Kind::Command;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0)
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? Kind::File : Kind::Device;
  return target.compare(0, 5, "/dev/") == 0 ? Kind::Device : Kind::File;
}

std::string portName(int port) { return "LPT" + std::to_string(port + 1); }

// A port setting that cannot name a printer is refused before anything is
// made of it: a blank one or one with a line end would be a file of that
// odd name in the folder, "pdf:" alone (or with blanks) a PDF without a
// file.
void refuseUnusableSetting(int port, const std::string& value) {
  std::string setting = "WILLASM_" + portName(port);
  if (value.find_first_not_of(" \t") == std::string::npos)
    raiseError(kErrIllegalCall, setting, "blank, it names no printer");
  if (value.find_first_of("\r\n") != std::string::npos)
    raiseError(kErrIllegalCall, setting, "holds a line end: " + value);
  if (isPdfTarget(value) &&
      value.find_first_not_of(" \t", std::strlen(kPdfTargetPrefix)) == std::string::npos)
    raiseError(kErrIllegalCall, setting, std::string(kPdfTargetPrefix) + " names no PDF file");
}

// The file, device or named pipe at a port's path, written in place: reached
// as every file written is (links on the way by their owners), and only one
// of the user's own or root's, since someone else's would be handed the
// will. Not there: ENOENT, or with create a new file made there.
OpenOutcome openInPlace(const std::string& path, const std::string& subject, bool create) {
  PathEnd end = walkPath(AT_FDCWD, path, PathUse::Write, subject);
  if (end.there && !ownOrRoot(end.st.st_uid))
    raiseError(kErrPermission, end.shown,
               "belongs to " + userName(end.st.st_uid) + ", not written in place");
  if (!end.there && !create) {
    OpenOutcome none;
    none.err = ENOENT;
    return none;
  }
  return openWalkedEnd(end, O_WRONLY);
}

// A device is opened as the others are, but for the devices of /dev/,
// which are opened by their path (a folder only root writes to; and
// /dev/stdout and the like lead through links of the kernel's own that
// name no file).
OpenOutcome openDevice(const std::string& path, const std::string& subject) {
  if (path.compare(0, 5, "/dev/") == 0) return tryOpen(path, O_WRONLY, FileKind::Any);
  return openInPlace(path, subject, false);
}

}  // namespace

int16 printerStatusFromRegister(int reg) {
  return static_cast<int16>((reg & 0xF8) ^ 0xC8);
}

DevicePrinterPorts::DevicePrinterPorts(std::array<std::string, 3> targets,
                                       std::chrono::milliseconds deviceTimeout)
    : targets_(std::move(targets)), deviceTimeout_(deviceTimeout) {}

DevicePrinterPorts::DevicePrinterPorts() : deviceTimeout_(deviceNoProgressLimit()) {
  for (int port = 0; port < 3; ++port) {
    const char* set = std::getenv(("WILLASM_" + portName(port)).c_str());
    targets_[static_cast<std::size_t>(port)] =
        set && *set ? std::string(set) : "/dev/lp" + std::to_string(port);
  }
}

int16 DevicePrinterPorts::status(int port) {
  if (port < 0 || port > 2) return printer_status::kNoSuchPort;
  UniqueFd& ready = ready_[static_cast<std::size_t>(port)];
  ready.reset();
  const std::string& path = target(port);
  problems_[static_cast<std::size_t>(port)].clear();
  if (isCupsTarget(path)) {
    CupsQueueCheck check = checkCupsQueue(cupsQueueOf(path));
    problems_[static_cast<std::size_t>(port)] = check.problem;
    return check.status;
  }
  if (kindOf(path) != Kind::Device) return 0;
  // Opened as for writing, without blocking, so that a printer that is off
  // line or out of paper can still be asked.
  OpenOutcome o;
  try {
    o = openDevice(path, portName(port) + " (" + path + ")");
  } catch (const RunError&) {
    return 0;  // for the opening to report
  }
  if (o.err != 0) {
    switch (o.err) {
      case ENOENT:
      case ENODEV:
      case ENXIO: return printer_status::kNoSuchPort;
      case EBUSY: return printer_status::kBusy;
      case ENOSPC: return printer_status::kPaperOut;
      case EIO: return printer_status::kError;
      // Anything else (no permission, ...) is for the opening to report.
      default: return 0;
    }
  }
  int reg = 0;
  int16 result = 0;
  if (::ioctl(o.fd.get(), LPGETSTATUS, &reg) == 0) {
    result = printerStatusFromRegister(reg);
  } else if (errno == ENODEV || errno == ENXIO) {
    result = printer_status::kNoSuchPort;
  } else if (errno == EIO) {
    result = printer_status::kError;
  }
  // Otherwise the device has no status register; its writes tell.
  // A ready one is kept for the printing: closing it would end the input of
  // a program that reads a named pipe, and a line printer opens for one at a
  // time.
  using namespace printer_status;
  if (!(result & (kBusy | kPaperOut | kError | kNoSuchPort))) ready = std::move(o.fd);
  return result;
}

std::unique_ptr<PrinterStream> DevicePrinterPorts::open(int port) {
  if (port < 0 || port > 2)
    raiseError(kErrDeviceUnavailable, portName(port), "no such printer port");
  const std::string& path = target(port);
  refuseUnusableSetting(port, path);
  Kind kind = kindOf(path);
  std::string name = portName(port) + " (" + path + ")";
  if (isPdfTarget(path)) return openPdf(name, path.substr(std::strlen(kPdfTargetPrefix)));
  if (isCupsTarget(path)) return openCups(name, cupsQueueOf(path));
  if (kind == Kind::Command) return openCommand(name, path.substr(1));
  UniqueFd& ready = ready_[static_cast<std::size_t>(port)];
  if (kind == Kind::Device && ready)
    return std::make_unique<DevicePortStream>(std::move(ready), name, deviceTimeout_, waitHook_);
  ready.reset();
  if (kind == Kind::File) {
    OpenOutcome o = openInPlace(path, name, true);
    if (o.err != 0) raiseOpenFailure(o, name);
    return std::make_unique<FilePortStream>(std::move(o.fd), name);
  }
  // A device is written without blocking: writeAll waits, with a limit.
  OpenOutcome o = openDevice(path, name);
  if (o.err != 0) raiseOpenFailure(o, name, IoTarget::Device);
  UniqueFd fd = std::move(o.fd);
  return std::make_unique<DevicePortStream>(std::move(fd), name, deviceTimeout_, waitHook_);
}

std::unique_ptr<PrinterStream> DevicePrinterPorts::openCommand(const std::string& name,
                                                               const std::string& command) {
  return std::make_unique<CommandPortStream>(command, name, deviceTimeout_, waitHook_);
}

// The PDF goes whole to a print command as any stream would, spooled until
// the close, or to a file through the file layer as it is made, under its
// path as written (the file replaced with the close): a file needs no sheet
// fed by hand.
std::unique_ptr<PrinterStream> DevicePrinterPorts::openPdf(const std::string& name,
                                                           const std::string& inner) {
  bool toCommand = !inner.empty() && inner[0] == '|';
  return openPdfPort(
      name, paperFromEnvironment(),
      [this, name, inner, toCommand]() -> std::unique_ptr<PrinterStream> {
        if (toCommand) return openCommand(name, inner.substr(1));
        return std::make_unique<PlainPrinterStream>(
            FileSystem(".", NameMatching::Exact).openWrite(inner));
      },
      toCommand, toCommand ? PdfDelivery::Spooled : PdfDelivery::Streamed);
}

// The PDF port's pages as a job of the print service, on the paper of
// WILLASM_PAPER or else the queue's; or the stream unchanged to a raw queue.
// Nobody feeds a spooled job's sheets: it asks no sheet prompts.
std::unique_ptr<PrinterStream> DevicePrinterPorts::openCups(const std::string& name,
                                                            const CupsQueue& queue) {
  CupsJobSettings settings;
  settings.timeout = deviceTimeout_;
  settings.waitHook = waitHook_;
  settings.notice = noticeHook_;
  if (queue.raw) {
    settings.format = "application/vnd.cups-raw";
    return openCupsJob(queue, name, std::move(settings));
  }
  Paper paper = paperSetInEnvironment().value_or(cupsQueuePaper(queue));
  settings.paper = paper;
  return openPdfPort(
      name, paper, [queue, name, settings] { return openCupsJob(queue, name, settings); },
      false);
}

std::string DevicePrinterPorts::problem(int port) const {
  return port < 0 || port > 2 ? std::string() : problems_[static_cast<std::size_t>(port)];
}

}  // namespace willasm::platform
