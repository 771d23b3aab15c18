// The skin tests run with the application and the skin engine started.
#include <gtest/gtest.h>

#include "classlib/Application.h"
#include "skin/SkinEngine.h"

namespace {

class TSkinEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitApplication();
    InitSkin();
  }
};
[[maybe_unused]] auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TSkinEnvironment);

}  // namespace
