/*
 * Looks an errno up in a table that holds two readings of it, one for files and one for devices,
 * and picks the one that fits the target. The lookup can be used alone when number and text are
 * wanted without an exception; raiseErrno adds the raise.
 */
#include "platform/files/errno_to_error_number.h"

#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace willasm::platform {
namespace {

// A cause of nullptr is the system's own text for the errno.
struct Row {
  int err;
  int fileNumber;
  const char* fileCause;
  int deviceNumber;
  const char* deviceCause;
};

// Searched from the top and the first match wins, so a second row for the same errno would have no
// effect. ENOSPC shows why a row has two halves: a full disk for a file, missing paper for a
// device.
const Row kTable[] = {
    {ENOENT, kErrFileNotFound, "file not found", kErrDeviceUnavailable, "no such printer port"},
    {ENOTDIR, kErrFileNotFound, "file not found", kErrDeviceUnavailable, "no such printer port"},
    {EISDIR, kErrFileNotFound, "is a directory", kErrDeviceUnavailable, "is a directory"},
    {ENOSPC, kErrDiskFull, "disk full", kErrOutOfPaper, "out of paper"},
    {EDQUOT, kErrDiskFull, "disk full", kErrDeviceFault, nullptr},
    {EFBIG, kErrDiskFull, "disk full", kErrDeviceFault, nullptr},
    {EACCES, kErrPermission, "permission denied or write-protected", kErrPermission, nullptr},
    {EPERM, kErrPermission, "permission denied or write-protected", kErrPermission, nullptr},
    {EROFS, kErrPermission, "permission denied or write-protected", kErrPermission, nullptr},
    {EIO, kErrDiskNotReady, "disk not ready (input/output error)", kErrDeviceFault, nullptr},
    {ENOMEM, kErrOutOfMemory, "out of memory", kErrOutOfMemory, "out of memory"},
    {ENODEV, kErrDeviceUnavailable, nullptr, kErrDeviceUnavailable, nullptr},
    {ENXIO, kErrDeviceUnavailable, nullptr, kErrDeviceUnavailable, nullptr},
    {EBUSY, kErrDiskNotReady, nullptr, kErrDeviceUnavailable, nullptr},
    {EPIPE, kErrDiskNotReady, "the reading side closed before it took everything",
     kErrDeviceUnavailable, "the reading side closed before it took the whole stream"},
    {ETIMEDOUT, kErrDeviceTimeout, "nothing was taken for the whole time-out",
     kErrDeviceTimeout, "the printer does not answer"},
};

}  // namespace

ErrnoMeaning meaningOfErrno(int err, IoTarget target) {
  bool file = target == IoTarget::File;
  for (const Row& r : kTable) {
    if (r.err != err) continue;
    const char* cause = file ? r.fileCause : r.deviceCause;
    // The nullptr test has to come before the conversion, since a std::string cannot be built from
    // a null pointer.
    return {file ? r.fileNumber : r.deviceNumber, cause ? cause : std::strerror(err)};
  }
  // An errno without a row still gives a usable error: EINVAL becomes kErrDiskNotReady for a file
  // and kErrDeviceFault for a device, both with the system's text.
  return {file ? kErrDiskNotReady : kErrDeviceFault, std::strerror(err)};
}

void raiseErrno(int err, const std::string& subject, IoTarget target) {
  ErrnoMeaning m = meaningOfErrno(err, target);
  raiseError(m.number, subject, m.cause);
}

}  // namespace willasm::platform
