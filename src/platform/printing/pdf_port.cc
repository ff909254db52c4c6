#include "platform/printing/pdf_port.h"

#include "platform/error.h"
#include "platform/files/spool_file.h"

namespace willasm::platform {
namespace {

// What the renderer writes to: the delivery once it is open, and before
// that (or, spooled, until the close) a hold of the PDF's first part or
// the spool file. Remembers whether a write of the delivery failed, so
// that its failure is raised as the delivery raised it.
class DeliverySink : public WritableFile {
 public:
  DeliverySink(std::string name, PdfDelivery how) : how_(how), spool_(std::move(name)) {}

  void append(std::string_view data) override {
    try {
      if (out_) {
        out_->append(data);
      } else if (how_ == PdfDelivery::Spooled) {
        spool_.append(data);
      } else {
        held_.append(data);
      }
    } catch (...) {
      failed_ = true;
      throw;
    }
  }
  void flush() override {}
  void close() override {}

  bool open() const { return out_ != nullptr; }
  bool failed() const { return failed_; }
  std::size_t held() const { return held_.size(); }
  PrinterStream& delivery() { return *out_; }

  // Takes the opened delivery and hands it what was set aside.
  void deliverTo(std::unique_ptr<PrinterStream> out) {
    out_ = std::move(out);
    if (how_ == PdfDelivery::Spooled) {
      spool_.copyTo(*out_);
    } else {
      out_->append(held_);
      std::string().swap(held_);
    }
  }

 private:
  PdfDelivery how_;
  SpoolFile spool_;
  std::string held_;
  std::unique_ptr<PrinterStream> out_;
  bool failed_ = false;
};

class PdfPortStream : public PrinterStream {
 public:
  // How much of the PDF a streamed delivery waits for: the document's start
  // and its first page, by when the title is known.
  static constexpr std::size_t kHeldBeforeDelivery = 65536;

  PdfPortStream(std::string name, Paper paper,
                std::function<std::unique_ptr<PrinterStream>()> openDelivery, bool fedByHand,
                PdfDelivery how)
      : name_(std::move(name)), openDelivery_(std::move(openDelivery)), how_(how),
        sink_(name_, how), fedByHand_(fedByHand) {
    raisingAsThisPort([&] { renderer_ = makePdfRenderer(sink_, paper); });
  }

  void append(std::string_view data) override {
    if (closed_) raiseError(kErrDeviceFault, name_, "write after close");
    raisingAsThisPort([&] { renderer_->feed(data); });
    if (how_ == PdfDelivery::Streamed && !sink_.open() && renderer_->pages() > 0 &&
        sink_.held() >= kHeldBeforeDelivery)
      startDelivery();
  }
  void flush() override {}
  void nextSheet() override {
    if (!closed_) raisingAsThisPort([&] { renderer_->nextSheet(); });
  }
  bool sheetsFedByHand() const override { return fedByHand_; }

  void setTitle(const std::string& title, const DateTime& date) override {
    title_ = title;
    date_ = date;
    if (closed_) return;
    renderer_->setInformation(title, date);
    if (sink_.open()) markTitle(sink_.delivery());
  }
  void beginDocument(const std::string& entry) override {
    if (!closed_) renderer_->beginDocument(entry);
  }

  void close() override {
    if (closed_) return;
    raisingAsThisPort([&] { renderer_->finish(); });
    closed_ = true;
    if (renderer_->pages() == 0) return;
    if (!sink_.open()) startDelivery();
    sink_.delivery().close();
  }

 private:
  void startDelivery() {
    try {
      std::unique_ptr<PrinterStream> out = openDelivery_();
      markTitle(*out);
      sink_.deliverTo(std::move(out));
    } catch (...) {
      closed_ = true;
      throw;
    }
  }

  void markTitle(PrinterStream& out) { out.setTitle(title_, date_); }

  // Runs f; a failure of the renderer ends the stream and is raised under
  // this port's name, one of the delivery as it was raised.
  template <typename F>
  void raisingAsThisPort(F f) {
    try {
      f();
    } catch (const RunError& e) {
      closed_ = true;
      if (sink_.failed()) throw;
      raiseError(e.number(), name_, e.cause());
    }
  }

  std::string name_;
  std::function<std::unique_ptr<PrinterStream>()> openDelivery_;
  PdfDelivery how_;
  std::string title_;
  DateTime date_;
  // Destroyed after the renderer: an unfinished document is dropped first,
  // then the delivery is abandoned.
  DeliverySink sink_;
  std::unique_ptr<PdfRenderer> renderer_;
  bool fedByHand_;
  bool closed_ = false;
};

}  // namespace

bool isPdfTarget(const std::string& target) { return target.rfind(kPdfTargetPrefix, 0) == 0; }

std::unique_ptr<PrinterStream> openPdfPort(
    std::string name, Paper paper, std::function<std::unique_ptr<PrinterStream>()> openDelivery,
    bool fedByHand, PdfDelivery delivery) {
  return std::make_unique<PdfPortStream>(std::move(name), paper, std::move(openDelivery),
                                         fedByHand, delivery);
}

}  // namespace willasm::platform
