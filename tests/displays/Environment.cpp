// The display tests start the units as the program does.
#include <gtest/gtest.h>

#include "classlib/Application.h"
#include "displays/ZelDisplays.h"

namespace {
class TDisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitApplication();
    InitDisplays();
  }
};
[[maybe_unused]] auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TDisplayEnvironment);
}  // namespace
