/*
 * Holds one factory and one manager in function-local statics, which exist from first use, so a
 * factory can be installed during start-up in whatever order units initialise.
 */
#include "SkinManager.h"

namespace {

TSkinManagerFactory& TheFactory() {
  static TSkinManagerFactory factory;
  return factory;
}

std::unique_ptr<ISkinManager>& TheManager() {
  static std::unique_ptr<ISkinManager> manager;
  return manager;
}

}  // namespace

TSkinManagerFactory SetSkinManagerFactory(TSkinManagerFactory Factory) {
  TSkinManagerFactory previous = std::move(TheFactory());
  TheFactory() = std::move(Factory);
  return previous;
}

ISkinManager* SkinManager() { return TheManager().get(); }

ISkinManager* CreateSkinManager() {
  // An existing manager is kept even when the factory has since been replaced.
  if (!TheManager() && TheFactory()) TheManager() = TheFactory()();
  return TheManager().get();
}

void FreeSkinManager() { TheManager().reset(); }
