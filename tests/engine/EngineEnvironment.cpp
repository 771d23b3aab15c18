// The application and the engine, started once for the sound tests.
#include <gtest/gtest.h>

#include "classlib/Application.h"
#include "engine/ZelEngine.h"

namespace {

class TEngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitApplication();
    InitEngine();
  }
};
[[maybe_unused]] auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TEngineEnvironment);

}  // namespace
