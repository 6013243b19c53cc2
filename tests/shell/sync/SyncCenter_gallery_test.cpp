// The device sync window after a copy: songs of the play queue, some copied, one failed,
// one not copied over the song of its file name synced before it, one left unchecked, and
// the device's folder, with the end notice naming what was not copied and why; in English
// and simplified Chinese.

#include "shell/SyncCenterTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "support/Gallery.h"
#include "support/Watchdog.h"

#include <QAction>
#include <QTest>

namespace {

using namespace std::chrono_literals;

struct Song {
  const char *file, *title, *artist;
};
const Song kSongs[] = {{"harbour.mp3", "Harbour Lights", "The Lanterns"},
                       {"river.wma", "River of Stars", "Mei Lin"},
                       {"moon.mp3", "月亮代表我的心", "邓丽君"},
                       {"lantern.rm", "Paper Lantern", "The Lanterns"},
                       {"clip.swf", "Night Boats", "Sea Choir"},
                       {"live/harbour.mp3", "Harbour Lights (Live)", "The Lanterns"}};

class SyncCenterGallery : public ZydTest::SyncCenterTest {
protected:
  void TearDown() override {
    Window.reset();
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
    SyncCenterTest::TearDown();
  }
};

TEST_F(SyncCenterGallery, AfterACopy) {
  ZydTest::Watchdog watchdog(60s);
  for (const Song &song : kSongs) {
    TVynSimplePlaylistItem *entry = AddLocal(song.file, song.artist);
    entry->Title = QString::fromUtf8(song.title);
    entry->Album = "Night Boats";
  }
  for (const auto &[language, name] : ZydTest::kAllLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeWindow();
    const QString root = AddDrive(QString("Player%1").arg(language), "WALKMAN");
    ASSERT_TRUE(QDir().mkpath(root + "/Podcasts"));
    ASSERT_TRUE(ZydTest::WriteAll(root + "/old song.mp3", "x"));
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->FillList(TfmSyncCenter::ckPlayQueue);
    Window->DetectDevices();
    Window->ChooseDevice(0);
    Window->treeUsedSongs->model()->setData(
        Window->treeUsedSongs->IndexOf(Window->treeUsedSongs->GetNode(0, 4)), Qt::Unchecked,
        Qt::CheckStateRole);
    // The device refuses the third song: its row shows the failure.
    Window->SyncCenter()->WriteBlock = [](Platform::AtomicFile &file, const char *data,
                                          qint64 size) {
      return !file.target().endsWith("moon.mp3") && file.write(data, size);
    };
    Window->actStartSynchronize->trigger();
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return !Window->actStopSynchronize->isEnabled(); }));
    QTest::qWait(50);
    ASSERT_TRUE(Window->grab().save(ZydTest::GalleryFile(QString("SyncCenter_%1.png").arg(name))));
    Window.reset();
    Drives = nullptr;
  }
}

} // namespace
