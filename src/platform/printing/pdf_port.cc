#include "platform/printing/pdf_port.h"

#include "platform/error.h"

namespace willasm::platform {
namespace {

class PdfPortStream : public PrinterStream {
 public:
  PdfPortStream(std::string name, Paper paper,
                std::function<std::unique_ptr<PrinterStream>()> openDelivery, bool fedByHand)
      : name_(std::move(name)), openDelivery_(std::move(openDelivery)), fedByHand_(fedByHand) {
    raisingAsThisPort([&] { renderer_ = std::make_unique<PdfRenderer>(pdf_, paper); });
  }

  void append(std::string_view data) override {
    if (closed_) raiseError(kErrDeviceFault, name_, "write after close");
    raisingAsThisPort([&] { renderer_->feed(data); });
  }
  void flush() override {}
  void nextSheet() override {
    if (!closed_) raisingAsThisPort([&] { renderer_->nextSheet(); });
  }
  bool sheetsFedByHand() const override { return fedByHand_; }

  void setTitle(const std::string& title, const DateTime& date) override {
    title_ = title;
    date_ = date;
    if (!closed_) renderer_->setInformation(title, date);
  }
  void beginDocument(const std::string& entry) override {
    if (!closed_) renderer_->beginDocument(entry);
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    raisingAsThisPort([&] { renderer_->finish(); });
    if (renderer_->pages() == 0) return;
    std::unique_ptr<PrinterStream> out = openDelivery_();
    out->setTitle(title_, date_);
    out->append(pdf_.contents());
    out->close();
  }

 private:
  // Runs f; a failure of the renderer ends the stream and is raised under
  // this port's name.
  template <typename F>
  void raisingAsThisPort(F f) {
    try {
      f();
    } catch (const RunError& e) {
      closed_ = true;
      raiseError(e.number(), name_, e.cause());
    }
  }

  std::string name_;
  std::function<std::unique_ptr<PrinterStream>()> openDelivery_;
  MemoryStream pdf_;
  std::string title_;
  DateTime date_;
  std::unique_ptr<PdfRenderer> renderer_;
  bool fedByHand_;
  bool closed_ = false;
};

}  // namespace

bool isPdfTarget(const std::string& target) { return target.rfind(kPdfTargetPrefix, 0) == 0; }

std::unique_ptr<PrinterStream> openPdfPort(
    std::string name, Paper paper, std::function<std::unique_ptr<PrinterStream>()> openDelivery,
    bool fedByHand) {
  return std::make_unique<PdfPortStream>(std::move(name), paper, std::move(openDelivery),
                                         fedByHand);
}

}  // namespace willasm::platform
