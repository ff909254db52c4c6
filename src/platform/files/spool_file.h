// Bytes set aside on the disk until they can be handed on whole: the PDF of
// a print command, which is to see all of the document or nothing of it,
// without the document being held in memory. The file has no name (it is
// in $TMPDIR, or /tmp) and is gone with its owner, however the run ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/files/open_file.h"

namespace willasm::platform {

class SpoolFile : public WritableFile {
 public:
  // subject: what the bytes are for, in failure messages. The file is made
  // with the first byte appended.
  explicit SpoolFile(std::string subject);

  void append(std::string_view data) override;
  void flush() override;
  void close() override { flush(); }

  // Appends everything set aside so far to out, a buffer at a time.
  void copyTo(WritableFile& out);

 private:
  static constexpr std::size_t kBufferSize = 65536;

  void open();

  std::string subject_;
  UniqueFd fd_;
  std::string buffer_;
};

}  // namespace willasm::platform
