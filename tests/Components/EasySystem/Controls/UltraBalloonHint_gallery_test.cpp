/*
 * Saves one picture of TUltraBalloonHint per Shot, shown at a line edit, into ZYD_GALLERY_DIR or
 * else the temporary folder. Each pass builds and shows its own window, then activates the hint at
 * the edit and grabs it.
 */
#include "support/GuiTest.h"

#include "Components/EasySystem/Controls/UltraBalloonHint.h"

#include <QDir>
#include <QLineEdit>

// A balloon at a search box, as a person reviewing the windows sees it: information in
// English, an error in simplified Chinese.
TEST(BalloonHintGallery, InformationAndError) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  ASSERT_TRUE(QDir().mkpath(folder));
  struct Shot {
    const char *file;
    QString header, text;
    TUltraBalloonIconKind icon;
  };
  const Shot shots[] = {
      {"BalloonHint_English.png", "Search",
       "Type a keyword first: a song title, an artist or an album.", ikInformation},
      {"BalloonHint_ChineseGB.png", QString::fromUtf8("搜索"),
       QString::fromUtf8("无法连接到服务器，请检查网络设置后再试一次。"), ikError},
  };
  for (const Shot &shot : shots) {
    QWidget window;
    window.setGeometry(200, 200, 400, 200);
    auto *edit = new QLineEdit(&window);
    edit->setGeometry(200, 20, 160, 24);
    window.show();
    // The test waits until the window is exposed before the hint is activated at the edit.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TUltraBalloonHint hint;
    hint.ActivateHint(edit, shot.text, shot.header, 5000, shot.icon);
    // The hint must be visible after ActivateHint, or the grab would not show it.
    ASSERT_TRUE(hint.isVisible());
    const QString file = folder + "/" + shot.file;
    ASSERT_TRUE(hint.grab().save(file));
    EXPECT_TRUE(QFile::exists(file));
  }
}
