// A printer stream told what the run prints: the title of the whole (the
// will's page head), the date of the run, and where each document begins.
// A PDF takes them into its document information and its outline, a job of
// the print service its name. A stream with no use for them is no
// DocumentMarks.
#pragma once

#include <string>

#include "platform/process/clock.h"

namespace willasm::platform {

class DocumentMarks {
 public:
  virtual ~DocumentMarks() = default;
  // The title of what is printed, and the date of the run.
  virtual void setTitle(const std::string& title, const DateTime& date) = 0;
  // The next document begins with the next page; entry names it.
  virtual void beginDocument(const std::string& entry) = 0;
};

}  // namespace willasm::platform
