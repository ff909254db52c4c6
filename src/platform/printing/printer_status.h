// The status word of a printer port, as the printer check reads it: a
// parallel port's status register, or what a print service's queue answers
// for.
#pragma once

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

}  // namespace willasm::platform
