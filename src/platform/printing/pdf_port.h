// The PDF printer port: a port attached to "pdf:PATH" or "pdf:|command"
// renders its printer stream into a PDF (platform/printing/pdf_renderer.h) and hands
// it over whole with a successful close: to a file under PATH or to a print
// command. A stream abandoned (destroyed unclosed: an error, the answer R)
// hands over nothing, and neither does a run that printed nothing.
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

// How the PDF reaches what openDelivery opens, without the document ever
// being held in memory:
//   - Streamed: written as it is made, to a delivery that takes all of it
//     or nothing with its close (a file replaced with its close, a job of
//     the print service canceled unless closed). The delivery is opened once
//     something is on a page and the first part of the PDF is made, so that
//     a run that prints nothing opens none;
//   - Spooled: set aside in a spool file (spool_file.h) and written whole
//     with the close, for a delivery that would act on a part (a print
//     command).
enum class PdfDelivery { Streamed, Spooled };

// The stream of a PDF port. name: the port, for failure messages.
// openDelivery opens what the PDF is written to; it is called only when
// there is a page to deliver. fedByHand: whether single sheets are fed by
// hand where the PDF goes (a printer), or not (a file; printer_stream.h).
// Failures raise RunError, a font missing already here; the delivery's own
// are raised as it raises them.
std::unique_ptr<PrinterStream> openPdfPort(
    std::string name, Paper paper, std::function<std::unique_ptr<PrinterStream>()> openDelivery,
    bool fedByHand = true, PdfDelivery delivery = PdfDelivery::Streamed);

}  // namespace willasm::platform
