// The online upgrade centre against a loopback HTTPS site serving real signed packages:
// engine sets swapped in whole, program upgrades handed to the restart helper only with
// the user's yes, every refusal leaving the program and engine files as they were, and
// the stages on the test's clock.
#include "online/TestSearchSite.h"
#include "online/WebEngineTest.h"

#include "shell/ShellTestSupport.h"
#include "services/UpgradeTestSupport.h"

#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraFileVersion.h"
#include "online/search/VynSongLinksGetter.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/web/OnlineUpgradeCenter.h"
#include "shell/web/UpgradeDialogs.h"
#include "shell/web/VynWebPage.h"
#include "support/EventLoop.h"
#include "support/FixedClock.h"
#include "support/GuiTest.h"
#include "support/RecordingDesktop.h"
#include "support/TmpfsDevice.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineProfile>
#include <unistd.h>

using namespace std::chrono_literals;
using ZydTest::ReadAll;
using ZydTest::UpgradeFileSpec;
using ZydTest::UpgradeKey;
using ZydTest::WriteAll;

namespace {

const QString kProgramInfo = TfmOnlineUpgradeCenter::kProgramInfoPath;
const QString kEnginesInfo = TfmOnlineUpgradeCenter::kEnginesInfoPath;
const QString kDownloadPage = "https://zydplayer.test/download/";

const QList<UpgradeFileSpec> kProgramFiles = {{"ZydPlayer", "#!/bin/sh\necho new program\n"},
                                              {"Skin.ini", "[Skin]\nName=New\n"}};
const QList<UpgradeFileSpec> kEngineFiles = {
    {"Engines.ini", "[Engines]\nVersion=2.0\nCount=2\nItem0=Old.ini\nItem1=New.ini\n"},
    {"New.ini", "[General]\nTitle=New engine\n"}};

// Every file below a folder with its bytes.
QMap<QString, QByteArray> Snapshot(const QString &folder) {
  // Keys are paths relative to the folder, and hidden files and subfolders are included, so a
  // leftover staging file or one changed byte anywhere makes two snapshots differ. QMap keeps its
  // keys sorted, so comparing two snapshots does not depend on the order in which the iterator
  // walks the folder.
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    files.insert(QDir(folder).relativeFilePath(file), ReadAll(file));
  }
  return files;
}

class UpgradeCenterTest : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    // An ASSERT inside SetUp stops this test before its body runs, so no test runs against a site
    // that failed to start.
    ASSERT_TRUE(site.Ok());
    // The per-user engines of the language hold the installed set.
    engines = VynUserEnginesFolder("Engines/");
    QDir(UserDataPath + "Languages").removeRecursively();
    // The installed engine set is version 1.0 with one engine. The published 2.0 is newer, so the
    // engines stage installs it.
    WriteAll(engines + "Engines.ini", "[Engines]\nVersion=1.0\nCount=1\nItem0=Old.ini\n");
    WriteAll(engines + "Old.ini", "[General]\nTitle=Old engine\n");
    // A copy of the program folder: the program (with the running program's version
    // block) and the restart helper.
    WriteAll(program.File("ZydPlayer"),
             "#!/bin/sh\n# " + TUltraFileVersion(QCoreApplication::applicationFilePath()).Block());
    WriteAll(program.File("Skin.ini"), "[Skin]\nName=Old\n");
    // The restart helper is a script that only its owner can read, run and write.
    // WithoutTheHelperTheDownloadPageOpens deletes it to reach the download-page path.
    WriteAll(program.File("Vizezezi3"), "#!/bin/sh\n");
    QFile::setPermissions(program.File("Vizezezi3"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    // Both flags are on by default, so a check downloads without asking. AskedUpgrade... turns
    // asking back on, and StagesFollowTheClock switches automatic checks off.
    settings.GeneralSet->AutoUpgradeNoAsk = true;
    settings.GeneralSet->UpgradeAutomatically = true;
  }

  std::unique_ptr<TfmOnlineUpgradeCenter> MakeCentre() {
    // The random source returns half of its argument, so every random part of the timing is fixed.
    // StagesFollowTheClock relies on this: Random(120) gives 60 s, and the interval becomes 60000
    // + 90000 ms.
    auto centre = std::make_unique<TfmOnlineUpgradeCenter>(nullptr, [](int n) { return n / 2; });
    centre->ServerUrl = site.ServerUrl();
    centre->PublicKey = key.Public();
    centre->CaFile = site.CaFile();
    centre->ProgramFile = program.File("ZydPlayer");
    centre->Settings = settings.GeneralSet;
    centre->DownloadPage = kDownloadPage;
    centre->NotesProfile = &profile;
    // Both callbacks only count calls. The refusal cases read them after every case without
    // resetting them, so any count above zero means some case went through.
    centre->OnEnginesUpgraded = [this] { ++enginesUpgraded; };
    centre->OnCloseProgram = [this] { ++closes; };
    return centre;
  }

  // The same key and the same edit apply to both information files, whose listed files sit under
  // separate paths. Passing a null key publishes without a signature.
  void PublishBoth(const UpgradeKey *with, const std::function<void(QString &)> &edit = {}) {
    site.Publish(kProgramInfo, "99.0", kProgramFiles, with, "/files/p/", edit);
    site.Publish(kEnginesInfo, "2.0", kEngineFiles, with, "/files/e/", edit);
  }

  // Runs one check from the start of the interval and waits until the centre rests.
  bool RunCheck(TfmOnlineUpgradeCenter &centre) {
    centre.Start();
    // The clock must pass the interval by at least 1 ms for the timer call to start a check.
    // StagesFollowTheClock shows this: after exactly 10000 ms nothing is requested, and after 1 ms
    // more a check runs.
    clock.Advance(centre.CheckInterval() + 1);
    centre.UpgradeCheckTimer();
    // SpinUntil returns false after 20 s, so a centre that never settles fails the ASSERT instead
    // of hanging.
    return ZydTest::SpinUntil([&] { return centre.Settled(); }, 20000);
  }

  // Clicks Button of Dialog as soon as it is shown (inside its modal loop).
  void ClickWhenShown(QDialog *dialog, QPushButton *button, const std::function<void()> &before = {}) {
    // The dialog's modal loop blocks the caller, so a timer parented to the dialog polls every 5
    // ms and is deleted with the dialog. It stops before clicking, so each call clicks at most
    // once. The before callback runs while the dialog is still showing.
    auto *poke = new QTimer(dialog);
    poke->setInterval(5);
    QObject::connect(poke, &QTimer::timeout, dialog, [=] {
      if (!dialog->isVisible())
        return;
      poke->stop();
      if (before)
        before();
      button->click();
    });
    poke->start();
  }

  QStringList Requested() const {
    QStringList paths;
    // The targets come in the order the server received them. Tests clear the log between cycles
    // so that only one cycle's requests are compared.
    for (const auto &entry : site.Server().Log())
      paths << QString::fromUtf8(entry.Target);
    return paths;
  }

  bool NoStagingLeft() const {
    // Three places are checked for leftovers: staging folders and .uTMP files in the user data
    // folder, .Engines-* entries beside the engines folder, and .uTMP files in the program folder.
    // cleanPath drops the trailing slash of "Engines/", so path() yields the engines folder's
    // parent.
    return QDir(UserDataPath).entryList({".UpgradeStaging-*", "*.uTMP"}, QDir::AllEntries | QDir::Hidden).isEmpty() &&
           QDir(QFileInfo(QDir::cleanPath(engines)).path())
               .entryList({".Engines-*"}, QDir::AllEntries | QDir::Hidden)
               .isEmpty() &&
           QDir(program.Path()).entryList({"*.uTMP"}, QDir::Files).isEmpty();
  }

  // The watchdog's limit is 120 s. A stuck modal loop or transfer ends the test instead of
  // blocking the run.
  ZydTest::Watchdog watchdog{120s};
  ZydTest::TestGlobalRes globalRes;
  ZydTest::FixedClock clock{QDateTime(QDate(2026, 5, 1), QTime(12, 0)), 1000000};
  ZydTest::RecordingDesktop desktop;
  // The member is mutable because the const Requested() reads the server's log through it.
  mutable ZydTest::UpgradeSite site;
  ZydTest::UpgradeKey key;
  ZydTest::TempDir program;
  TVynMediaSettings settings;
  QWebEngineProfile profile;
  QString engines;
  int enginesUpgraded = 0;
  int closes = 0;
};

} // namespace

// The titles of the engines a search manager loads.
QStringList LoadedEngines() {
  // Each call builds a fresh manager, so it reads whatever the engines folder holds at that
  // moment. This lets the test compare the engines before and after an upgrade.
  TVynSongSearchManager manager(nullptr);
  manager.EnginesFolder = "Engines/";
  manager.LoadEngines();
  QStringList titles;
  for (int i = 0; i < manager.EngineCount(); ++i)
    titles << manager.Engine(i)->EngineTitle();
  return titles;
}

TEST_F(UpgradeCenterTest, SignedEnginesUpgradeSwapsThePerUserSetAtOnce) {
  // Only the engines information is published. The program stage finds nothing, and only the
  // engines change.
  site.Publish(kEnginesInfo, "2.0", kEngineFiles, &key, "/files/e/");
  EXPECT_EQ(LoadedEngines(), QStringList({"Old engine"}));
  auto centre = MakeCentre();
  ASSERT_TRUE(RunCheck(*centre));
  // The next search loads the new set.
  EXPECT_EQ(LoadedEngines(), QStringList({"Old engine", "New engine"}));

  EXPECT_EQ(enginesUpgraded, 1);
  // Stage 2 is the engines stage. The test comments elsewhere describe it as the last stage, and
  // it re-arms the check timer.
  EXPECT_EQ(centre->Stage(), 2);
  EXPECT_TRUE(centre->tmUpgradeCheck->isActive());
  // The current files and the verified downloads, in the folder the searches load from.
  EXPECT_EQ(VynEnginesFolder("Engines/"), engines);
  // Old.ini is not part of the package but stays in place from the installed set, so the folder
  // holds three files afterwards.
  EXPECT_EQ(Snapshot(engines), (QMap<QString, QByteArray>{{"Engines.ini", kEngineFiles[0].Bytes},
                                                          {"New.ini", kEngineFiles[1].Bytes},
                                                          {"Old.ini", "[General]\nTitle=Old engine\n"}}));
  // After the swap the engines folder grants other users neither read nor write permission.
  EXPECT_EQ(QFileInfo(engines).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
  EXPECT_TRUE(NoStagingLeft());
  // An engines upgrade starts no program and opens no page. Only the program stage leads to launch
  // requests.
  EXPECT_TRUE(desktop.recorder->Requests.isEmpty());
  EXPECT_TRUE(Requested().contains("/files/e/New.ini"));

  // The next cycle finds the installed version equal: nothing more is fetched.
  site.Server().ClearLog();
  ASSERT_TRUE(RunCheck(*centre));
  EXPECT_EQ(enginesUpgraded, 1);
  EXPECT_FALSE(Requested().contains("/files/e/New.ini"));
}

// A search after an engines upgrade asks the site that only the new engine file names.
TEST_F(UpgradeCenterTest, TheNextSearchAsksTheUpgradedEnginesSite) {
  ZydTest::TestSearchSite searchSite;
  const QList<UpgradeFileSpec> files = {
      {"Engines.ini", "[Engines]\nVersion=2.0\nCount=1\nItem0=Site.ini\n"},
      {"Site.ini", searchSite.Engine()}};
  site.Publish(kEnginesInfo, "2.0", files, &key, "/files/e/");
  auto centre = MakeCentre();
  ASSERT_TRUE(RunCheck(*centre));
  ASSERT_EQ(enginesUpgraded, 1);

  TVynSongSearchManager manager(nullptr);
  manager.EnginesFolder = "Engines/";
  manager.LoadEngines();
  manager.Search(QStringLiteral("song"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return manager.SearchDone(); }, 60000));
  manager.Stop();
  QStringList asked;
  for (const auto &entry : searchSite.Server().Log())
    asked << QString::fromUtf8(entry.Target);
  EXPECT_FALSE(asked.filter(QRegularExpression("^/search\\?")).isEmpty())
      << asked.join(u' ').toStdString();
}

TEST_F(UpgradeCenterTest, RefusalsLeaveProgramAndEnginesAsTheyWereAndStartNothing) {
  UpgradeKey other;
  // The same site under another port: another host, whose certificate the test trusts.
  ZydTest::HttpTestServer::Options options;
  // The second server shares the first one's root and certificate, so the test's CA trusts it. It
  // differs only by port, which makes it another origin for the redirect case.
  options.Root = site.Root();
  options.TlsCertificate = site.CaFile();
  options.TlsKey = site.KeyFile();
  const auto otherPort = std::make_unique<ZydTest::HttpTestServer>(options);
  const auto serverWith = [&](const QString &scheme, int port) {
    return QString("%1://127.0.0.1:%2").arg(scheme).arg(port);
  };
  const struct {
    const char *what;
    std::function<void(TfmOnlineUpgradeCenter &)> spoil;
  } cases[] = {
      {"a changed byte in a listed file", [&](auto &) {
         PublishBoth(&key);
         WriteAll(site.Root() + "/files/p/Skin.ini", "[Skin]\nName=NeW\n");
         WriteAll(site.Root() + "/files/e/New.ini", "[General]\nTitle=New enginE\n");
       }},
      {"a missing signature", [&](auto &) { PublishBoth(nullptr); }},
      {"a wrong signature", [&](auto &) { PublishBoth(&other); }},
      {"a missing hash", [&](auto &) { PublishBoth(&key, [](QString &t) { t.replace("#sha2562=", "#sha=");}); }},
      {"the name ../x", [&](auto &) {
         // Each listed name becomes an encoded "../x", which would point outside the target
         // folder.
         PublishBoth(&key, [](QString &t) { t.replace("/Skin.ini", "/..%2Fx").replace("/New.ini", "/..%2Fx"); });
       }},
      {"an http server address", [&](auto &centre) {
         PublishBoth(&key);
         // The same server is given with an http scheme, which the centre must refuse.
         centre.ServerUrl = serverWith("http", site.Server().Port());
       }},
      {"an unreachable host", [&](auto &centre) {
         PublishBoth(&key);
         // Port 1 on the loopback address has nothing listening.
         centre.ServerUrl = serverWith("https", 1);
       }},
      {"a 404 information file", [&](auto &) {}},
      {"a connection cut in a file", [&](auto &) {
         PublishBoth(&key);
         // The server sends 4 bytes of the file and then drops the connection.
         site.Server().SetFault("/files/p/Skin.ini", ZydTest::HttpFault::DropAfterBytes, 4);
       }},
      {"a connection cut in an engine file", [&](auto &) {
         site.Publish(kEnginesInfo, "2.0", kEngineFiles, &key, "/files/e/");
         site.Server().SetFault("/files/e/New.ini", ZydTest::HttpFault::DropAfterBytes, 4);
       }},
      // A second address with the program's name and the bytes its hash names.
      {"a file named twice", [&](auto &) {
         // The second entry keeps Skin.ini's hash and size, and the new address serves Skin.ini's
         // bytes. Only the repeated name (ZydPlayer, Engines.ini) is left to refuse.
         PublishBoth(&key, [](QString &t) {
           t.replace("/files/p/Skin.ini", "/files/q/ZydPlayer").replace("/files/e/New.ini", "/files/f/Engines.ini");
         });
         WriteAll(site.Root() + "/files/q/ZydPlayer", kProgramFiles[1].Bytes);
         WriteAll(site.Root() + "/files/f/Engines.ini", kEngineFiles[1].Bytes);
       }},
      {"a file larger than its size", [&](auto &) {
         // Each second entry claims 4 bytes, while the real body is longer.
         PublishBoth(&key, [](QString &t) { t.replace(QRegularExpression("#size2=\\d+"), "#size2=4"); });
       }},
      {"a body longer than its size, its length not announced", [&](auto &) {
         PublishBoth(&key, [](QString &t) { t.replace(QRegularExpression("#size2=\\d+"), "#size2=4"); });
         // Chunked replies carry no Content-Length, so the size limit can only be caught while the
         // body is read.
         site.Server().SetFault("/files/p/Skin.ini", ZydTest::HttpFault::Chunked);
         site.Server().SetFault("/files/e/New.ini", ZydTest::HttpFault::Chunked);
       }},
      // Last: the redirects stay on the server.
      {"a redirect to another port of the host", [&](auto &) {
         // Redirects stay registered on the server after the root is wiped, so these two cases
         // come last and do not spoil the cases before them.
         PublishBoth(&key);
         for (const QString &path : {kProgramInfo, kEnginesInfo})
           site.Server().Redirect(path.toUtf8(), 302, otherPort->Url(path).toUtf8());
       }},
      {"a redirect to http", [&](auto &) {
         ZydTest::HttpTestServer &server = site.Server();
         for (const QString &path : {kProgramInfo, kEnginesInfo})
           server.Redirect(path.toUtf8(), 302, server.Url("/x").replace("https:", "http:").toUtf8());
       }},
  };
  // The baselines are taken once. Every case must leave both folders byte for byte as they were at
  // this point.
  const auto programBefore = Snapshot(program.Path());
  const auto enginesBefore = Snapshot(engines);
  for (const auto &c : cases) {
    QDir(site.Root()).removeRecursively();
    QDir().mkpath(site.Root());
    auto centre = MakeCentre();
    // A spoiler may change the centre's ServerUrl, so it runs after MakeCentre and before the
    // check.
    c.spoil(*centre);
    ASSERT_TRUE(RunCheck(*centre)) << c.what;
    EXPECT_EQ(Snapshot(program.Path()), programBefore) << c.what;
    EXPECT_EQ(Snapshot(engines), enginesBefore) << c.what;
    EXPECT_TRUE(desktop.recorder->Requests.isEmpty()) << c.what;
    EXPECT_TRUE(NoStagingLeft()) << c.what;
    EXPECT_EQ(enginesUpgraded, 0) << c.what;
    EXPECT_EQ(closes, 0) << c.what;
  }
}

// The program folder is a small disk that fills up while a listed file downloads: the
// first failed write ends that transfer at once (the server would take 80 s to send the
// rest), and nothing of the upgrade stays.
TEST_F(UpgradeCenterTest, AFailedWriteEndsTheTransferAtOnce) {
  const auto before = Snapshot(program.Path());
  // The disk holds 128 << 10 = 131072 bytes. Mounting it hides the folder's files, so they are
  // written back below with the helper's permissions.
  ZydTest::TmpfsDevice disk(program.Path(), 128 << 10);
  if (!disk.Mounted())
    GTEST_SKIP() << "needs a small disk mounted by the test: " << disk.Why().toStdString();
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    ASSERT_TRUE(WriteAll(program.File(it.key()), it.value()));
  QFile::setPermissions(program.File("Vizezezi3"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
  // An 8 MiB body cannot fit on the 128 KiB disk, so a write fails partway through.
  const QByteArray big(8 << 20, 'z');
  site.Publish(kProgramInfo, "99.0", {kProgramFiles[0], {"Big.dat", big}}, &key, "/files/p/");
  site.Server().Handle("/files/p/Big.dat", [big](const ZydTest::HttpLogEntry &) {
    ZydTest::HttpReply reply;
    reply.Body = big;
    // At 102400 bytes per second, the 8388608-byte body would take about 82 s. RunCheck gives up
    // after 20 s, so passing shows that the failed write ended the transfer.
    reply.RateLimit = 100 << 10;
    return reply;
  });
  auto centre = MakeCentre();
  ASSERT_TRUE(RunCheck(*centre));
  EXPECT_TRUE(Requested().contains("/files/p/Big.dat"));
  EXPECT_EQ(Snapshot(program.Path()), before);
  EXPECT_TRUE(desktop.recorder->Requests.isEmpty());
  EXPECT_TRUE(NoStagingLeft());
  EXPECT_EQ(closes, 0);
}

TEST_F(UpgradeCenterTest, AskedUpgradeWaitsForTheUserAndHandsOverToTheHelper) {
  settings.GeneralSet->AutoUpgradeNoAsk = false;
  PublishBoth(&key);
  auto centre = MakeCentre();
  // Unanswered beyond 30 s of the clock, the question accepts nothing; then the user says no.
  bool stillAsking = false;
  // The callback advances the clock 31000 ms, more than the 30 s limit, while the question is
  // showing. It then records whether the question is still up and whether the program file is
  // still unrequested, before No is pressed.
  ClickWhenShown(centre->AskWindow(), centre->AskWindow()->btnNo, [&] {
    clock.Advance(31000);
    QCoreApplication::processEvents();
    stillAsking = centre->AskWindow()->isVisible() && !Requested().contains("/files/p/ZydPlayer");
  });
  ASSERT_TRUE(RunCheck(*centre));
  EXPECT_TRUE(stillAsking);
  EXPECT_EQ(centre->AskWindow()->wbInfo->page()->requestedUrl(),
            QUrl(site.ServerUrl() + TfmOnlineUpgradeCenter::kWhatsNewPath));
  EXPECT_FALSE(Requested().contains("/files/p/ZydPlayer"));
  EXPECT_TRUE(desktop.recorder->Requests.isEmpty());
  // Declining the program upgrade still lets the check go on to the engines stage.
  EXPECT_EQ(centre->Stage(), 2); // declined: the engines were checked next

  // Yes: download, check, the prompt counts down to the restart, the helper is started.
  ClickWhenShown(centre->AskWindow(), centre->AskWindow()->btnYes);
  ClickWhenShown(centre->PromptWindow(), centre->PromptWindow()->btnOk);
  ASSERT_TRUE(RunCheck(*centre));
  const QString folder = QFileInfo(program.File("ZydPlayer")).absolutePath();
  ASSERT_EQ(desktop.recorder->Requests.size(), 1);
  // The helper gets the program path, the "+/afterupgrade0" argument and this process's id, in
  // that order.
  EXPECT_EQ(desktop.recorder->Requests[0],
            (Platform::LaunchRequest{Platform::LaunchRequest::StartProgram, folder + "/Vizezezi3",
                                     {folder + "/ZydPlayer", "+/afterupgrade0", QString::number(::getpid())}}));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(fmUltraGlobalRes->Terminating());
  EXPECT_TRUE(centre->CanClose());
  // Staged for the helper, verified; the program's own files untouched.
  EXPECT_EQ(ReadAll(program.File("ZydPlayer.uTMP")), kProgramFiles[0].Bytes);
  EXPECT_EQ(ReadAll(program.File("Skin.ini.uTMP")), kProgramFiles[1].Bytes);
  EXPECT_TRUE(QFileInfo::exists(program.File(Upgrade::kStagedInfoName)));
  EXPECT_TRUE(QFileInfo::exists(program.File(Upgrade::kStagedSignatureName)));
  EXPECT_EQ(ReadAll(program.File("Skin.ini")), "[Skin]\nName=Old\n");
}

TEST_F(UpgradeCenterTest, UnaskedDownloadIsDeclinedWhenItsPromptTimesOut) {
  PublishBoth(&key);
  auto centre = MakeCentre();
  TfmPromptMsg *prompt = centre->PromptWindow();
  bool downloaded = false;
  // The prompt only appears after the download, so the callback first records whether the staged
  // program matches. It then advances the clock 15001 ms and calls CountDown, which lets the
  // prompt time out as declined.
  auto *poke = new QTimer(prompt);
  poke->setInterval(5);
  QObject::connect(poke, &QTimer::timeout, prompt, [&, poke] {
    if (!prompt->isVisible())
      return;
    poke->stop();
    downloaded = ReadAll(program.File("ZydPlayer.uTMP")) == kProgramFiles[0].Bytes;
    clock.Advance(15001);
    prompt->CountDown();
  });
  poke->start();
  const auto programBefore = Snapshot(program.Path());
  ASSERT_TRUE(RunCheck(*centre));
  EXPECT_TRUE(downloaded);
  EXPECT_TRUE(desktop.recorder->Requests.isEmpty());
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(fmUltraGlobalRes->Terminating());
  EXPECT_EQ(Snapshot(program.Path()), programBefore);
  EXPECT_TRUE(NoStagingLeft());
  // The engines stage followed.
  EXPECT_EQ(enginesUpgraded, 1);
}

TEST_F(UpgradeCenterTest, WithoutTheHelperTheDownloadPageOpens) {
  QFile::remove(program.File("Vizezezi3"));
  PublishBoth(&key);
  auto centre = MakeCentre();
  ASSERT_TRUE(RunCheck(*centre));
  ASSERT_FALSE(desktop.recorder->Requests.isEmpty());
  EXPECT_EQ(desktop.recorder->Requests[0],
            (Platform::LaunchRequest{Platform::LaunchRequest::OpenUrl, kDownloadPage, {}}));
  EXPECT_FALSE(Requested().contains("/files/p/ZydPlayer"));
  EXPECT_EQ(closes, 0);
}

TEST_F(UpgradeCenterTest, StagesFollowTheClock) {
  // "0.1" is older than the running program, so the program stage reports no update.
  site.Publish(kProgramInfo, "0.1", kProgramFiles, &key, "/files/p/");
  // Without "DEBUG": 60 s plus the random part; the start offset moves the first check on.
  {
    auto centre = MakeCentre();
    EXPECT_EQ(centre->CheckInterval(), 60000 + 90000);
  }
  // The paths are set up again with "DEBUG" only while this centre is built, then restored. The
  // 10000 ms interval is fixed at construction and stays in effect.
  DoneGlobalPaths();
  InitGlobalPaths(QCoreApplication::applicationFilePath(), {"DEBUG"});
  auto centre = MakeCentre();
  DoneGlobalPaths();
  InitGlobalPaths();
  EXPECT_EQ(centre->CheckInterval(), 10000);
  // The start tick lies 60 s back, which is more than the 10 s interval. So the first timer call
  // runs a check without advancing the clock.
  centre->Start(); // the start tick lies Random(120) = 60 s back
  centre->UpgradeCheckTimer();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return centre->Settled(); }));
  // Stage 0 without an update went on to stage 1 at once; stage 2 re-armed the timer.
  EXPECT_EQ(Requested(), QStringList({kProgramInfo, kProgramInfo + ".sig", kEnginesInfo}));
  EXPECT_EQ(centre->Stage(), 2);
  EXPECT_TRUE(centre->tmUpgradeCheck->isActive());
  site.Server().ClearLog();
  // Exactly one interval has passed, which is not enough. One more millisecond below starts the
  // next check.
  clock.Advance(10000);
  centre->UpgradeCheckTimer();
  EXPECT_TRUE(centre->Settled());
  EXPECT_TRUE(Requested().isEmpty());
  clock.Advance(1);
  centre->UpgradeCheckTimer();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return centre->Settled(); }));
  EXPECT_EQ(Requested().size(), 3);

  // "UpgradeAutomatically" off: nothing is checked.
  settings.GeneralSet->UpgradeAutomatically = false;
  site.Server().ClearLog();
  clock.Advance(100000);
  centre->UpgradeCheckTimer();
  EXPECT_TRUE(centre->Settled());
  EXPECT_TRUE(Requested().isEmpty());
}

TEST_F(UpgradeCenterTest, AbortAtShutdownStopsARunningTransfer) {
  site.Publish(kEnginesInfo, "2.0", kEngineFiles, &key, "/files/e/");
  // The transfer stalls after 4 bytes, which keeps the upgrader busy until it is aborted.
  site.Server().SetFault("/files/e/New.ini", ZydTest::HttpFault::StallAfterBytes, 4);
  const auto enginesBefore = Snapshot(engines);
  auto centre = MakeCentre();
  centre->Start();
  clock.Advance(centre->CheckInterval() + 1);
  centre->UpgradeCheckTimer();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return Requested().contains("/files/e/New.ini"); }, 20000));
  EXPECT_TRUE(centre->updMain->IsBusy());
  centre->AbortUpgrade();
  // The abort settles the centre at once and stops the timer. The half-fetched engine leaves no
  // trace.
  EXPECT_TRUE(centre->Settled());
  EXPECT_FALSE(centre->tmUpgradeCheck->isActive());
  EXPECT_EQ(Snapshot(engines), enginesBefore);
  EXPECT_TRUE(NoStagingLeft());
  EXPECT_EQ(enginesUpgraded, 0);
}

TEST_F(UpgradeCenterTest, OnlyANewerVersionWithAddressesBeginsAnUpgrade) {
  const struct {
    const char *version;
    bool withFiles;
    bool begins;
  } cases[] = {{"2.0", true, true}, {"2.0", false, false}, {"1.5", true, false},
               {"1.5.0.0", true, false}, {"1.4.9", true, false}};
  for (const auto &c : cases) {
    site.Publish(kEnginesInfo, c.version, c.withFiles ? kEngineFiles : QList<UpgradeFileSpec>{}, &key,
                 "/files/e/");
    TauAutoUpgrader upgrader;
    upgrader.InfoFileURL = site.ServerUrl() + kEnginesInfo;
    upgrader.VersionNumber = "1.5";
    upgrader.PublicKey = key.Public();
    upgrader.CaFile = site.CaFile();
    int begun = 0, noUpdate = 0;
    upgrader.OnBeginUpgrade = [&](const QString &message, int method, const QStringList &files,
                                  bool &canUpgrade) {
      ++begun;
      EXPECT_EQ(message, QString("New in %1:\r\nfaster").arg(c.version));
      EXPECT_EQ(method, 0);
      EXPECT_EQ(files, QStringList({site.ServerUrl() + "/files/e/Engines.ini",
                                    site.ServerUrl() + "/files/e/New.ini"}));
      // Declining here ends the upgrade without a download, so the upgrader goes idle and no files
      // are fetched.
      canUpgrade = false;
    };
    upgrader.OnNoUpdateAvailable = [&] { ++noUpdate; };
    ASSERT_TRUE(upgrader.CheckForUpdate());
    // While the first check is still running, a second call is refused.
    EXPECT_FALSE(upgrader.CheckForUpdate()); // busy
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return !upgrader.IsBusy(); }, 20000)) << c.version;
    EXPECT_EQ(begun, c.begins ? 1 : 0) << c.version << " " << c.withFiles;
    EXPECT_EQ(noUpdate, c.begins ? 0 : 1) << c.version << " " << c.withFiles;
  }
}
