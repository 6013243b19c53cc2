#include "support/TestEnvironment.h"

#include <QDir>
#include <QGuiApplication>
#include <gtest/gtest.h>

// Every test executable runs in a per-user folder of its own, on the offscreen platform.
TEST(TestHarness, RunsInPrivateUserFolderOnOffscreenPlatform) {
  const QString home = ZydTest::UserHome();
  ASSERT_FALSE(home.isEmpty());
  EXPECT_TRUE(QDir(home).exists());
  EXPECT_NE(home, QDir::homePath());
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}
