// The download centre's page: three jobs (downloading, paused, failed) over three finished
// songs, and the failed job's whole status in its tooltip, in English and simplified Chinese.

#include "shell/DownloadCenterTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "shell/downloads/DownloadLists.h"
#include "support/Gallery.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

using namespace ZydTest;

namespace {

using ZydTest::GalleryFile;

using DownloadCenterGallery = DownloadCenterTest;
const auto &kLanguages = ZydTest::kGalleryLanguages;

} // namespace

TEST_F(DownloadCenterGallery, DownloadPage) {
  // Each language builds its own centre with MakeCentre and drops it with centre.reset() at the
  // end, so the jobs and entries added for one screenshot do not carry into the next.
  for (const auto &[language, name] : kLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeCentre();
    // Sizes are in bytes (1048576 to the megabyte). The downloading job has 3 of 5 megabytes, the
    // paused one 1 of 4, and the failed one has no size at all.
    const struct {
      const char *title;
      TUltraMultiDownloadState state;
      qint64 size, done;
      float speed;
    } jobs[] = {{"Harbour Lights", mldsDownloading, 5 * 1048576, 3 * 1048576, 180000},
                {"晴天", mldsDownloadPause, 4 * 1048576, 1048576, 0},
                {"Night Train", mldsDownloadFailed, 0, 0, 0}};
    for (const auto &j : jobs) {
      const quint64 id = AddJob("http://127.0.0.1:9/song.mp3", QString::fromUtf8(j.title));
      TUltraMultiDownloadItem *job = Downloads().JobOf(id);
      // State, sizes and speed are written straight onto the job after it is added, so the rows
      // show them without any transfer.
      job->DownloadState = j.state;
      job->TargetFileSize = j.size;
      job->DownloadedSize = j.done;
      job->DownloadSpeed = j.speed;
      if (j.state == mldsDownloadFailed) {
        // The failed job gets a server-answer reason with status 503; its status text is the one
        // the tooltip must show whole.
        job->FailReason = TUltraDownloadFailure::ServerAnswer;
        job->FailStatus = 503;
      }
    }
    for (const char *title : {"Blue Moon", "稻香", "River Song"}) {
      TVynLocalDownItemObject *entry =
          AddEntry(Folder + "/Artist/" + QString::fromUtf8(title) + ".mp3", QString::fromUtf8(title),
                   QString::fromUtf8(title) + " Artist");
      auto *data = TZydDownloads::ExDataOf(entry->DownloadItem());
      data->SongData()->ArtistTitle = "Artist";
      data->SongData()->AlbumTitle = "Album";
      // A fixed finish time keeps the screenshots the same from run to run.
      entry->DownloadItem()->DownloadedTime = QDateTime(QDate(2026, 3, 1), QTime(12, 30));
    }
    QWidget *page = centre->Page();
    centre->ShowNode();
    page->resize(1100, 520);
    ASSERT_TRUE(ShowAndWait(*page));
    // The first finished row is focused and selected so the screenshot shows a selection.
    centre->treeDownloaded->SetFocusedNode(centre->treeDownloaded->GetNode(0, 0));
    centre->treeDownloaded->SetSelected(centre->treeDownloaded->GetNode(0, 0), true);
    ASSERT_TRUE(page->grab().save(GalleryFile(QString("DownloadCenter_%1.png").arg(name))));
    // The failed job's status cut by its column reads whole in its tooltip.
    TUltraVirtualTree *tree = centre->treeDownloading;
    // Row 2 of the downloading list is the failed job. The tooltip event is aimed at the centre of
    // its status cell.
    const QRect cell = tree->visualRect(tree->IndexOf(tree->GetNode(0, 2), dcStatus));
    QHelpEvent help(QEvent::ToolTip, cell.center(), tree->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(tree->viewport(), &help);
    QWidget *tip = nullptr;
    // The tooltip window is found by its class among the visible top-level widgets, since QToolTip
    // gives no access to it.
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (widget->inherits("QTipLabel") && widget->isVisible())
        tip = widget;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(QToolTip::text(), tree->GetText(tree->GetNode(0, 2), dcStatus));
    QPixmap withTip = page->grab();
    {
      QPainter painter(&withTip);
      // page->grab() leaves out the tooltip, which is a separate window. So the tooltip's own grab
      // is painted onto the page, at its screen position mapped into page coordinates.
      painter.drawPixmap(page->mapFromGlobal(tip->pos()), tip->grab());
    }
    ASSERT_TRUE(
        withTip.save(GalleryFile(QString("DownloadCenter_FailedTooltip_%1.png").arg(name))));
    // The tooltip is hidden before the centre is reset, so the next language starts without one.
    QToolTip::hideText();
    centre.reset();
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}
