// Shared main of every test executable: a fresh per-user folder, Qt's offscreen platform
// with one 1280 x 1024 screen at 96 DPI, scale factor 1, the C locale in UTF-8, no desktop
// settings and the Fusion style, so window tests see the same pixels everywhere.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The offscreen platform's screen, read from a file named in its platform options.
QString WriteScreenConfig(const QString &folder) {
  const QString fileName = folder + "/offscreen-screen.json";
  QFile file(fileName);
  if (file.open(QIODevice::WriteOnly))
    file.write(R"({"screens": [{"name": "Screen1", "x": 0, "y": 0, "width": 1280,)"
               R"( "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  return fileName;
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir home(QDir::tempPath() + "/zyd-home-XXXXXX");
  qputenv("ZYD_PLAYER_HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/xdg-data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/xdg-config").toUtf8());
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + WriteScreenConfig(home.path()).toUtf8());
  qputenv("QT_SCALE_FACTOR", "1");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("LC_ALL", "C.UTF-8");
  QApplication::setDesktopSettingsAware(false);
  QApplication::setStyle("Fusion");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
