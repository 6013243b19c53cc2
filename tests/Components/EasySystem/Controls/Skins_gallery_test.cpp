/*
 * Draws a sample window with one widget for each skin section under the internal skin and saves it
 * as DefaultSkin.png, for a person to look at. The test checks only that the picture is written.
 * The folder comes from ZYD_GALLERY_DIR, or else the temporary folder.
 */
#include "Components/EasySystem/Controls/SkinManager.h"
#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraFonts.h"
#include "Components/EasySystem/Controls/UltraPanel.h"
#include "support/GuiTest.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

namespace {

// A small window with one widget of each skin section, as a person reviewing a skin sees
// it; saved into the gallery folder.
QImage SampleWindow() {
  QWidget form;
  // Tahoma at 9 points is converted to pixels and applied to the whole form.
  form.setFont(UltraFonts::FontOf("Tahoma", UltraFonts::PointsToPixels(9)));
  form.resize(360, 240);
  TSkinManager::SetSkinSection(&form, "FORM");

  auto *toolbar = new QWidget(&form);
  // WA_StyledBackground makes a plain QWidget paint the background its style sheet gives it.
  toolbar->setAttribute(Qt::WA_StyledBackground);
  toolbar->setGeometry(0, 0, 360, 28);
  TSkinManager::SetSkinSection(toolbar, "TOOLBAR");
  for (int i = 0; i < 3; ++i) {
    auto *tool = new QToolButton(toolbar);
    tool->setText(QStringLiteral("Tool %1").arg(i + 1));
    tool->setCheckable(true);
    // Only the middle tool is checked, so both the checked and the unchecked look appear.
    tool->setChecked(i == 1);
    tool->setGeometry(4 + i * 60, 2, 56, 24);
    TSkinManager::SetSkinSection(tool, "TOOLBUTTON");
  }

  auto *tabs = new QTabBar(&form);
  tabs->addTab("Library");
  // The tab label and the PANEL_LOW label include CJK text.
  tabs->addTab(QString::fromUtf8("音乐"));
  tabs->setGeometry(8, 34, 200, 24);
  TSkinManager::SetSkinSection(tabs, "TABS");

  auto *low = new QLabel(QString::fromUtf8("PANEL_LOW  歌曲"), &form);
  low->setGeometry(8, 64, 200, 60);
  TSkinManager::SetSkinSection(low, "PANEL_LOW");

  auto *panel = new TUltraPanel(&form);
  panel->setGeometry(8, 130, 200, 30);
  panel->SetCaption("Flat panel (disabled)");
  // The panel is disabled so that the disabled look appears in the picture.
  panel->setEnabled(false);

  auto *button = new QPushButton("Button", &form);
  button->setGeometry(220, 64, 100, 28);
  TSkinManager::SetSkinSection(button, "BUTTON");

  auto *track = new QSlider(Qt::Horizontal, &form);
  track->setValue(40);
  track->setGeometry(220, 100, 100, 24);
  TSkinManager::SetSkinSection(track, "TRACKBAR");

  auto *bar = new TSkinScrollBar(&form);
  bar->setGeometry(336, 34, 16, 170);
  // The bar shows position 30 of 0..100 with a page of 25.
  bar->SetParams(30, 0, 100);
  bar->SetPageSize(25);

  auto *status = new QLabel("Status bar", &form);
  status->setGeometry(0, 212, 360, 28);
  TSkinManager::SetSkinSection(status, "STATUSBAR");

  return form.grab().toImage();
}

} // namespace

TEST(SkinGallery, DefaultSkin) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  ASSERT_TRUE(QDir().mkpath(folder));
  // The manager is created before drawing, so its internal skin is active in the picture.
  TSkinManager skins;
  const QString file = folder + "/DefaultSkin.png";
  ASSERT_TRUE(SampleWindow().save(file));
  EXPECT_TRUE(QFile::exists(file));
}
