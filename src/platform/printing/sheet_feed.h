// Single sheets: a printer stream that lays out pages itself is told of
// every sheet the user puts in by hand, which the byte stream does not show.
#pragma once

#include "platform/files/files.h"

namespace willasm::platform {

class SheetFedStream : public WritableFile {
 public:
  // The next sheet is in: what follows starts at its top.
  virtual void nextSheet() = 0;
  // False for a stream whose sheets nobody feeds (a PDF file): the user is
  // not asked for them, and it is still told of each.
  virtual bool sheetsFedByHand() const { return true; }
};

}  // namespace willasm::platform
