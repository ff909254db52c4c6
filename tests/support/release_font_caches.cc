// Linked into the tests that render PDFs: cairo's and fontconfig's caches
// are dropped at the end, so that the leak check sees only real leaks.
#include <gtest/gtest.h>

#include "platform/printing/pdf_renderer.h"

namespace {

class ReleaseFontCaches : public ::testing::Environment {
 public:
  void TearDown() override { willasm::platform::releasePdfFontCaches(); }
};

const auto* const kReleaseFontCaches = ::testing::AddGlobalTestEnvironment(new ReleaseFontCaches);

}  // namespace
