// The search-and-download window with results, its result list's menu (also dropped from
// the download button while a search runs with no row chosen), and the batch download
// chooser with five songs, in English and simplified Chinese.

#include "shell/SearchCenterTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "shell/search/DownloadSelector.h"
#include "shell/search/SelectMultiDownload.h"
#include "support/Gallery.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using ZydTest::GalleryFile;
const auto &kLanguages = ZydTest::kGalleryLanguages;

struct Song {
  const char *title, *artist, *album, *url;
  qint64 size;
  int connectMs;
};
const Song kSongs[] = {
    {"Harbour Lights", "The Lanterns", "Night Boats", "http://music.test/harbour.mp3", 5872025, 120},
    {"River of Stars", "Mei Lin", "Blue Hours", "http://music.test/river.wma", 4194304, 340},
    {"月亮代表我的心", "邓丽君", "", "http://music.test/moon.mp3", 3355443, 80},
    {"Harbour Lights", "Sea Choir", "Live", "http://music.test/harbour2.mp3", 6291456, 210},
    {"Paper Lantern", "The Lanterns", "Night Boats", "http://music.test/lantern.rm", 2097152, 90},
};

class DownloadSelectorGallery : public ZydTest::SearchCenterTest {
protected:
  void TearDown() override {
    centre.reset();
    selector.reset();
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
    SearchCenterTest::TearDown();
  }
  void Fill() {
    for (const Song &song : kSongs) {
      TVynOnlineSongLinkDataItem *record =
          Accept(QString::fromUtf8(song.title), song.url, song.size, song.connectMs);
      record->ArtistTitle = QString::fromUtf8(song.artist);
      record->AlbumTitle = QString::fromUtf8(song.album);
      record->SearchSources = "Example";
      // As a download check measures it: 64 KiB in the connect time.
      record->DownloadSpeed = float(65536.0 * 1000.0 / song.connectMs);
    }
  }
  std::unique_ptr<TfmDownloadSelector> selector;
};

TEST_F(DownloadSelectorGallery, SearchDownloadWindow) {
  for (const auto &[language, name] : kLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    selector = std::make_unique<TfmDownloadSelector>();
    tree = selector->treeSearchResult;
    box = selector->cbTargetFolder;
    MakeCentre();
    selector->StartUp(nullptr);
    selector->BindSearchCenter(centre.get());
    Fill();
    selector->ShowForKeyword("Harbour Lights");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
    ASSERT_TRUE(selector->grab().save(GalleryFile(QString("DownloadSelector_%1.png").arg(name))));
    // The result list's menu, opened by a right click on a selected row, over the window;
    // its result commands are on, as a second into a search.
    for (QAction *action : {centre->actTryPlayNow, centre->actDownload,
                            centre->actDownloadAllValided, centre->actSelectAll,
                            centre->actClearSearchResults})
      action->setEnabled(true);
    tree->selectAll();
    const QPoint row = tree->visualRect(tree->IndexOf(tree->GetNode(0, 1), 0)).center();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, row);
    QMenu &menu = *centre->pmSearchResult;
    ASSERT_TRUE(menu.isVisible());
    ASSERT_TRUE(menu.actions().contains(centre->actDownloadAllValided));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QPixmap withMenu = selector->grab();
    {
      QPainter painter(&withMenu);
      painter.drawPixmap(selector->mapFromGlobal(menu.pos()), menu.grab());
    }
    ASSERT_TRUE(withMenu.save(GalleryFile(QString("DownloadSelector_Menu_%1.png").arg(name))));
    menu.hide();
    // A search that runs with no row chosen: Download greyed on its button, whose arrow drops
    // the same menu, Stop Search offered there.
    tree->clearSelection();
    tree->SetFocusedNode(0);
    centre->SearchStartTick = centre->StopCountTick = UltraTickCount();
    centre->SearchTimer()->start();
    centre->RefreshResults(Manager(), true);
    ASSERT_TRUE(centre->actStopSearch->isEnabled());
    ASSERT_FALSE(centre->actDownload->isEnabled());
    QToolButton *button = selector->btnDownload;
    const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    QPixmap dropped;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QApplication::activePopupWidget() != &menu || !QTest::qWaitForWindowExposed(&menu))
        return;
      poll.stop();
      // The menu drops below the window: the picture holds both.
      const QRect dropDown(selector->mapFromGlobal(menu.pos()), menu.size());
      const QRect all = selector->rect().united(dropDown);
      dropped = QPixmap(all.size());
      dropped.fill(Qt::white);
      QPainter painter(&dropped);
      painter.drawPixmap(-all.topLeft(), selector->grab());
      painter.drawPixmap(dropDown.topLeft() - all.topLeft(), menu.grab());
      menu.hide();
    });
    poll.start();
    QTest::mouseClick(button, Qt::LeftButton, {},
                      QPoint(button->width() - arrow / 2 - 1, button->height() / 2));
    centre->SearchTimer()->stop();
    ASSERT_FALSE(dropped.isNull());
    ASSERT_TRUE(
        dropped.save(GalleryFile(QString("DownloadSelector_DownloadMenu_%1.png").arg(name))));
    centre.reset();
    selector.reset();
  }
}

TEST_F(DownloadSelectorGallery, BatchDownloadChooser) {
  for (const auto &[language, name] : kLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeCentre();
    Fill();
    TfmSelectMultiDownload chooser;
    chooser.Prepare();
    chooser.FormatIcon = [this](const TVynOnlineSongLinkDataItem &record) {
      const int image = centre->GetFormatImageIndex(record);
      return image >= 0 ? QIcon(centre->Images().value(image)) : QIcon();
    };
    // The speeds as the result list shows them (as a batch fills the chooser).
    const int speed = TfmSearchCenter::SpeedColumn();
    chooser.SetSpeedTitle(tree->ColumnText(speed));
    for (int i = 0; i < Manager()->GetAcceptedCount(); ++i) {
      const TVynOnlineSongLinkDataItem &record = *Manager()->Accepted()->GetItem(i);
      chooser.Add(record, i, centre->RecordText(record, speed));
    }
    chooser.cbUnselectSameTitle->setChecked(true);
    chooser.ApplyFilters();
    chooser.RefreshList();
    EXPECT_TRUE(chooser.findChildren<QObject *>().size() > 0);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    ASSERT_TRUE(chooser.grab().save(GalleryFile(QString("SelectMultiDownload_%1.png").arg(name))));
    centre.reset();
  }
}

} // namespace
