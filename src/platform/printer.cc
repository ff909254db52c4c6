#include "platform/printer.h"

#include <sys/stat.h>

namespace willasm::platform {
namespace {

std::string devicePath(int port) { return "/dev/lp" + std::to_string(port); }

class AppendToString : public WritableFile {
 public:
  explicit AppendToString(std::string& target) : target_(target) {}
  void append(std::string_view data) override { target_.append(data); }
  void flush() override {}
  void close() override {}

 private:
  std::string& target_;
};

}  // namespace

int16 DevicePrinterPorts::status(int port) {
  struct stat st;
  if (::stat(devicePath(port).c_str(), &st) != 0) return printer_status::kNoSuchPort;
  return 0;
}

std::unique_ptr<WritableFile> DevicePrinterPorts::open(int port) {
  return FileSystem("/dev").openWrite("lp" + std::to_string(port));
}

std::unique_ptr<WritableFile> MemoryPrinterPorts::open(int port) {
  written_[port].clear();
  return std::make_unique<AppendToString>(written_[port]);
}

}  // namespace willasm::platform
