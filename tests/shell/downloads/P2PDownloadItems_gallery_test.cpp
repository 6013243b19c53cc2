// The downloading list with P2P transfers of each kind beside a web job, in English and
// simplified Chinese (the P2P state words are English in every language).

#include "shell/DownloadCenterTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "support/FakeP2PClient.h"
#include "support/Gallery.h"

using namespace ZydTest;

using P2PDownloadItemsGallery = DownloadCenterTest;

// For each gallery language, a new centre gets one web job and four P2P jobs, and a picture of the
// page is saved. The centre is reset at the end of each pass, so every language starts from an
// empty list.
TEST_F(P2PDownloadItemsGallery, DownloadingListWithP2PItems) {
  auto client = std::make_shared<FakeP2PClient>();
  // The fake client is set as the global client before any centre is made, and it is reset after
  // the last language.
  VynP2PClient = client;
  for (const auto &[language, name] : kGalleryLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeCentre();
    TUltraMultiDownloadItem *web = Downloads().JobOf(AddJob("http://127.0.0.1:9/song.mp3", "Harbour Lights"));
    web->DownloadState = mldsDownloading;
    web->TargetFileSize = 5 * 1048576;
    web->DownloadedSize = 3 * 1048576;
    web->DownloadSpeed = 180000;
    // Each P2P job's task reference pairs Kind with the id the fake client hands out for the new
    // task. The file name given afterwards is the transfer's file that is still growing.
    const auto add = [&](quint8 kind, const TVynP2PTaskFields &fields, const char *file) {
      TUltraMultiDownloadItem *job = centre->AddP2PJob();
      *job->P2PTask = {kind, client->AddTask(kind, fields)};
      job->SetP2PTargetFileName(file);
    };
    TVynP2PTaskFields zero;
    zero.WideName = "Moon River (live).avi";
    zero.StateCode = 7;
    zero.TotalSize = 48 * 1048576;
    zero.Downloaded = 12 * 1048576;
    zero.Speed = 1536000;
    zero.Users = 4;
    add(0, zero, "/p2p/moon.avi.down");
    TVynP2PTaskFields failed = zero;
    failed.WideName = "Night Train.mpg";
    // State code 0 makes a failed kind-zero row, whose status carries the error number in
    // parentheses.
    failed.StateCode = 0;
    failed.ErrorNumber = 15801;
    add(0, failed, "/p2p/night.mpg.down");
    TVynP2PTaskFields three;
    three.WideName = "___QV3STRA___Blue Moon.wmv";
    three.TypeCode = 1;
    three.BusyCode = 3;
    three.TotalSize = 2000000;
    three.Downloaded = 500000;
    add(3, three, "/p2p/blue.wmv.down");
    TVynP2PTaskFields five;
    five.WideName = QString::fromUtf8("晴天.mkv");
    // Kind five reads State rather than StateCode; the state table of kind five shows 2 as
    // "Paused".
    five.State = 2;
    five.TotalSize = 30 * 1048576;
    five.Downloaded = 21 * 1048576;
    add(5, five, "/p2p/sunny.mkv.down");
    QWidget *page = centre->Page();
    centre->RefreshJobs();
    page->resize(1100, 420);
    ASSERT_TRUE(ShowAndWait(*page));
    ASSERT_TRUE(page->grab().save(GalleryFile(QString("P2PDownloadItems_%1.png").arg(name))));
    centre.reset();
  }
  // Language 1 gives the English words, so later tests see the texts they expect.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
  VynP2PClient.reset();
}
