/*
 * Tests a registry that maps prog ids to factory functions: lookups ignore letter case,
 * unregistering removes the entry, and an unknown id or a factory that throws gives null instead
 * of an exception.
 */
#include "Components/Platform/ModuleFactory.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {
struct IGreeter : Platform::IModule {
  virtual QString Hello() const = 0;
};
struct Greeter : IGreeter {
  QString Hello() const override { return "hello"; }
};
} // namespace

TEST(ModuleFactory, CreatesRegisteredModuleByProgIdInAnyCase) {
  Platform::RegisterModule("Test.Greeter", [] { return std::make_shared<Greeter>(); });
  // Registered as Test.Greeter but asked for in other letter case, and returned already as the
  // IGreeter interface.
  auto greeter = Platform::CreateModuleAs<IGreeter>("test.GREETER");
  ASSERT_TRUE(greeter);
  EXPECT_EQ(greeter->Hello(), "hello");
  EXPECT_TRUE(Platform::ModuleExists("TEST.greeter"));
  Platform::UnregisterModule("Test.Greeter");
  EXPECT_FALSE(Platform::ModuleExists("Test.Greeter"));
  EXPECT_EQ(Platform::CreateModule("Test.Greeter"), nullptr);
}

TEST(ModuleFactory, MissingOrFailingModuleYieldsNone) {
  EXPECT_EQ(Platform::CreateModule("P2PClientModule.VynP2PClient"), nullptr);
  // The factory throws; CreateModule must turn that into a null result.
  Platform::RegisterModule("Test.Broken", []() -> std::shared_ptr<Platform::IModule> {
    throw std::runtime_error("cannot start");
  });
  EXPECT_EQ(Platform::CreateModule("Test.Broken"), nullptr);
  Platform::UnregisterModule("Test.Broken");
}
