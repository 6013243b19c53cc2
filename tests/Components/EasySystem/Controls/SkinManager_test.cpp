/*
 * Tests TSkinManager. It checks the internal skin that is active once a manager exists, and
 * activating a folder that holds Skin.ini and Skin.qss. It also checks that a folder missing
 * either file is refused, that %SKIN% picture paths resolve against the skin folder, and that the
 * shipped Default skin loads. SkinnedPanel tags a QFrame with the PANEL section and reads the
 * colour in its middle. WarningLog gathers the warnings Qt gives while the shipped sheet is
 * parsed. A manager sets the application style sheet and palette, so each test builds its own.
 */
#include "Components/EasySystem/Controls/SkinManager.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QPixmapCache>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// These are the sections for which the shipped skin must define all four colours.
const char *const kSections[] = {"FORM",   "PANEL",     "PANEL_LOW", "TOOLBAR",   "TOOLBUTTON",
                                 "BUTTON", "STATUSBAR", "DRAGBAR",   "SCROLLBAR", "TRACKBAR",
                                 "TABS",   "HINT",      "DIALOG"};

QString ShippedSkins() {
  return QCoreApplication::applicationDirPath() + "/Skins/";
}

void WriteSkin(const QString &folder, const QByteArray &ini, const QByteArray &qss) {
  // A null array means that file is not written, so a case can leave out either file or both.
  if (!ini.isNull()) {
    ASSERT_TRUE(ZydTest::WriteAll(folder + "/Skin.ini", ini));
  }
  if (!qss.isNull()) {
    ASSERT_TRUE(ZydTest::WriteAll(folder + "/Skin.qss", qss));
  }
}

// Colours are written as 0xAARRGGBB, so DownColor 0x80FF0000 reads back as red with alpha 0x80.
const QByteArray kBlueIni = "[Skin]\nTitle=Blue\n[Palette]\nWindow=0xFF102030\n"
                            "[PANEL]\nColor=0xFF2040C0\nHotColor=0xFF00FF00\n"
                            "DownColor=0x80FF0000\nBorderColor=0xFF000000\nMargin=4\n";
// The reference @PANEL.Color@ is replaced by that section's Color, so the tagged frame's middle
// shows 0x2040C0.
const QByteArray kBlueQss = "*[skinSection=\"PANEL\"] { background-color: @PANEL.Color@; }\n";

// A widget in the PANEL section, and the colour in its middle as the user sees it.
class SkinnedPanel {
public:
  SkinnedPanel() {
    frame.resize(40, 30);
    TSkinManager::SetSkinSection(&frame, "PANEL");
  }
  // The grab renders under the current application style sheet, so the pixel follows the active
  // skin.
  QColor Middle() { return frame.grab().toImage().pixelColor(20, 15); }
  QFrame frame;
};

// Warnings Qt writes while the object lives (a style sheet it could not parse).
class WarningLog {
public:
  // The previous handler is kept and restored on destruction. Lines is static because the handler
  // is a plain function with no object.
  WarningLog() { previous_ = qInstallMessageHandler(&WarningLog::Handle); }
  ~WarningLog() { qInstallMessageHandler(previous_); }
  static QStringList &Lines() {
    static QStringList lines;
    return lines;
  }

private:
  static void Handle(QtMsgType type, const QMessageLogContext &, const QString &text) {
    // Debug and info messages are ignored. Warnings, critical and fatal messages are recorded.
    if (type != QtDebugMsg && type != QtInfoMsg)
      Lines() << text;
  }
  QtMessageHandler previous_;
};

} // namespace

TEST(SkinManager, InternalSkinIsActiveAtStart) {
  TSkinManager skins;
  EXPECT_TRUE(skins.SkinDirectory().isEmpty());
  EXPECT_EQ(skins.Title(), "Default");
  EXPECT_FALSE(skins.StyleSheet().isEmpty());
  EXPECT_EQ(qApp->styleSheet(), skins.StyleSheet());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
  // The section is asked for in lower case, and the test expects the match to ignore case, as with
  // Integer("margin") below.
  EXPECT_EQ(skins.Section("panel").Color, QColor(0xF0, 0xF0, 0xF0));
  SkinnedPanel panel;
  EXPECT_EQ(panel.Middle(), QColor(0xF0, 0xF0, 0xF0));
}

TEST(SkinManager, SkinFolderChangesSkinnedWidgetsAndSections) {
  ZydTest::TempDir dir;
  WriteSkin(dir.Path(), kBlueIni, kBlueQss);
  TSkinManager skins;
  SkinnedPanel panel;
  // The panel exists before Activate, so the new sheet must reach widgets that already exist.
  ASSERT_TRUE(skins.Activate(dir.Path()));

  EXPECT_EQ(panel.Middle(), QColor(0x20, 0x40, 0xC0));
  EXPECT_EQ(skins.SkinDirectory(), dir.Path());
  EXPECT_EQ(skins.Title(), "Blue");
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  const TSkinSection section = skins.Section("PANEL");
  EXPECT_EQ(section.Color, QColor(0x20, 0x40, 0xC0));
  EXPECT_EQ(section.HotColor, QColor(0, 0xFF, 0));
  EXPECT_EQ(section.DownColor, QColor(0xFF, 0, 0, 0x80));
  EXPECT_EQ(section.BorderColor, QColor(0, 0, 0));
  EXPECT_EQ(section.Integer("margin", 0), 4);
  // A section absent from Skin.ini gives invalid colours.
  EXPECT_FALSE(skins.Section("TOOLBAR").Color.isValid());

  // An empty path goes back to the internal skin and repaints the panel with it.
  ASSERT_TRUE(skins.Activate(QString()));
  EXPECT_TRUE(skins.SkinDirectory().isEmpty());
  EXPECT_EQ(panel.Middle(), QColor(0xF0, 0xF0, 0xF0));
}

TEST(SkinManager, FolderWithoutBothFilesChangesNothing) {
  struct Case {
    const char *name;
    QByteArray ini, qss;
  };
  const Case cases[] = {{"no Skin.ini", QByteArray(), kBlueQss},
                        {"no Skin.qss", kBlueIni, QByteArray()},
                        {"no folder", QByteArray(), QByteArray()}};
  for (const Case &c : cases) {
    ZydTest::TempDir dir;
    const QString folder = dir.Path() + "/skin";
    WriteSkin(folder, c.ini, c.qss);
    TSkinManager skins;
    SkinnedPanel panel;
    // The current sheet is recorded before the attempt. A failed Activate must leave it and the
    // title as they were.
    const QString sheet = qApp->styleSheet();
    EXPECT_FALSE(skins.Activate(folder)) << c.name;
    EXPECT_TRUE(skins.SkinDirectory().isEmpty()) << c.name;
    EXPECT_EQ(skins.Title(), "Default") << c.name;
    EXPECT_EQ(qApp->styleSheet(), sheet) << c.name;
    EXPECT_EQ(panel.Middle(), QColor(0xF0, 0xF0, 0xF0)) << c.name;
  }
}

TEST(SkinManager, SkinPicturesResolveAgainstTheSkinFolderWhateverTheWorkingFolder) {
  ZydTest::TempDir dir;
  // The folder name has spaces and parentheses, which only work in url() when quoted, as the check
  // below expects.
  const QString folder = dir.Path() + "/my (green) skin";
  QImage tile(8, 8, QImage::Format_RGB32);
  tile.fill(QColor(0, 0xC0, 0));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(tile.save(folder + "/tile.png"));
  WriteSkin(folder, "[Skin]\nTitle=Green\n",
            "*[skinSection=\"PANEL\"] { background-image: url(%SKIN%/tile.png); }\n");
  ASSERT_TRUE(QDir().mkpath(dir.Path() + "/elsewhere"));

  const QString before = QDir::currentPath();
  TSkinManager skins;
  SkinnedPanel panel;
  // The skin is activated through a relative path. Then the working folder changes and the pixmap
  // cache is cleared, so the tile loads again and is found only if its path was made absolute.
  QDir::setCurrent(dir.Path());
  const bool activated = skins.Activate("my (green) skin");
  QDir::setCurrent(dir.Path() + "/elsewhere");
  QPixmapCache::clear();
  const QColor seen = panel.Middle();
  QDir::setCurrent(before);

  ASSERT_TRUE(activated);
  // SkinDirectory keeps the path as it was given, relative.
  EXPECT_EQ(skins.SkinDirectory(), "my (green) skin");
  EXPECT_TRUE(skins.StyleSheet().contains("url(\"" + folder + "/tile.png\")"))
      << skins.StyleSheet().toStdString();
  EXPECT_EQ(seen, QColor(0, 0xC0, 0));
}

TEST(SkinManager, ShippedDefaultSkinAndSkinListLoad) {
  TUltraIniFile list(ShippedSkins() + "MainSkins.ini");
  EXPECT_EQ(list.ReadInteger("Skins", "Count", 0), 1);
  EXPECT_EQ(list.ReadString("Skins", "SkinName0", ""), "Default");
  EXPECT_EQ(list.ReadString("Skins", "SkinTitle0", ""), "Default");

  TSkinManager skins;
  const QString internalSheet = skins.StyleSheet();
  WarningLog::Lines().clear();
  {
    WarningLog warnings;
    ASSERT_TRUE(skins.Activate(ShippedSkins() + "Default"));
    SkinnedPanel panel; // polishing parses the sheet
    panel.Middle();
  }
  EXPECT_TRUE(WarningLog::Lines().isEmpty()) << WarningLog::Lines().join("\n").toStdString();
  EXPECT_EQ(skins.Title(), "Default");
  // The shipped Default sheet must equal the internal one, with the internal folder marker
  // replaced by the shipped folder's path.
  EXPECT_EQ(skins.StyleSheet(),
            QString(internalSheet)
                .replace(TSkinManager::kInternalFolder, QDir(ShippedSkins() + "Default").path()));
  for (const char *name : kSections) {
    const TSkinSection section = skins.Section(name);
    EXPECT_TRUE(section.Color.isValid() && section.HotColor.isValid() &&
                section.DownColor.isValid() && section.BorderColor.isValid())
        << name;
  }
  // Every reference expanded; the windows fix fonts, and item rules would slow large trees.
  QString rules = skins.StyleSheet();
  // The lazy pattern removes each comment separately, so an @, "font" or "::item" inside a comment
  // does not count.
  rules.remove(QRegularExpression(R"(/\*.*?\*/)", QRegularExpression::DotMatchesEverythingOption));
  EXPECT_FALSE(rules.contains('@'));
  EXPECT_FALSE(rules.contains("font", Qt::CaseInsensitive));
  EXPECT_FALSE(rules.contains("::item"));
}
