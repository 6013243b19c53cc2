// Shared main of every test executable: a fresh per-user folder, Qt's offscreen
// platform and a QApplication, so window and event-loop tests run anywhere.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  QTemporaryDir home(QDir::tempPath() + "/zyd-home-XXXXXX");
  qputenv("ZYD_PLAYER_HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/xdg-data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/xdg-config").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
