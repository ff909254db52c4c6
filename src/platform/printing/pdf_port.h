// The PDF printer port: a port attached to "pdf:PATH" or "pdf:|command"
// renders its printer stream into a PDF (platform/printing/pdf_renderer.h) and hands
// over the finished PDF with a successful close: to a file under PATH or to
// a print command. A stream abandoned (destroyed unclosed: an error, the
// answer R) hands over nothing, and neither does a run that printed nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/printing/pdf_renderer.h"
#include "platform/printing/printer_stream.h"

namespace willasm::platform {

constexpr const char* kPdfTargetPrefix = "pdf:";

// True for "pdf:..." targets.
bool isPdfTarget(const std::string& target);

// The stream of a PDF port. name: the port, for failure messages.
// openDelivery opens what the finished PDF is written to; it is called
// only by a close with at least one page to deliver, and told the title.
// fedByHand: whether single sheets are fed by hand where the PDF goes (a
// printer), or not (a file; printer_stream.h). Failures raise RunError, a font missing already here.
std::unique_ptr<PrinterStream> openPdfPort(
    std::string name, Paper paper, std::function<std::unique_ptr<PrinterStream>()> openDelivery,
    bool fedByHand = true);

}  // namespace willasm::platform
