// The display tests start the units as the program does.
#include <gtest/gtest.h>

#include "displays/ZelDisplays.h"

namespace {
class TDisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InitDisplays(); }
};
[[maybe_unused]] auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TDisplayEnvironment);
}  // namespace
