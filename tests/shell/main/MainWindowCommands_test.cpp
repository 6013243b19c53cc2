// The main window's search box commands without the web windows (those that open the
// browser's pages are in web/MainWindowCommandsWeb_test.cpp): the keyword menu's download of
// the chosen result, the kind codes and the format menu, the check for songs already queued
// or downloaded, a page's list of songs (queued only after the user agrees), the strip's
// position bar and replay button, the volume at start, the preset keywords, the finished
// list's search again, the library songs of files, the artists view's Play and Lyric, the
// help links, the recording program, the play button and time after a stop from the
// library, the download-now command, and a queue edit once room came back after a full disk.

#include "shell/MainWindowCommandsTestSupport.h"

#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "app/ZydBackgroundSave.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchManager.h"
#include "library/model/VynSongItem.h"
#include "library/VynSongsManager.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynArtistsBrowser.h"
#include "Components/EasySystem/Controls/UltraListShow.h"
#include "Components/EasySystem/Controls/UltraPassingNote.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/LibrarySong.h"
#include "shell/search/DownloadSelector.h"
#include "shell/search/SearchCenter.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/dialogs/About.h"
#include "shell/dialogs/Options.h"
#include "shell/nowplaying/VynPlayStrip.h"
#include "support/FakeCompanion.h"
#include "support/FakeDialogService.h"
#include "support/FakeOpener.h"
#include "support/HttpTestServer.h"
#include "support/FileSizeLimit.h"
#include "support/MediaFixtures.h"
#include "support/RecordingDesktop.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QRadioButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

using MainWindowCommands = ZydTest::MainWindowCommandsTest;

// "Download the Chosen Result" of the keyword's menu downloads the focused row of the
// search window into the download folder.
TEST_F(MainWindowCommands, TheKeywordMenuDownloadsTheChosenResult) {
  ZydTest::Watchdog watchdog(180s);
  Make();
  ZydTest::TestSearchSite searchSite;
  const QList<QByteArray> served = UseSearchSite(searchSite);
  ZydTest::TempDir downloads;
  Settings().DownloadSet->DownloadTargetFolder = downloads.Path() + "/";
  window->SearchBox().cbSearchSong->setEditText("Tom");
  QTest::mouseClick(window->SearchBox().btnSearch, Qt::LeftButton);
  TUltraVirtualTree &results = *Centres().DownloadSelector->treeSearchResult;
  // A row whose link was proved.
  TUltraNodeId proved = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (int row = 0; row < results.RootNodeCount() && !proved; ++row)
      if (const TVynOnlineSongLinkDataItem *record = Centres().SearchCenter->RecordOfNode(results.GetNode(0, row));
          record && record->IsLinkValid())
        proved = results.GetNode(0, row);
    return proved != 0;
  }));
  results.SetFocusedNode(proved);
  ASSERT_TRUE(ChooseSearchMenuItem("Download the Chosen Result"));
  QStringList arrived;
  ASSERT_TRUE(WaitFor([&] { return !(arrived = FilesServed(downloads.Path(), served)).isEmpty(); }));
  EXPECT_EQ(arrived.size(), 1);
  Centres().DownloadCenter->Downloads().DownloadMan()->StopAll();
  EXPECT_TRUE(WaitFor([this] { return Centres().DownloadCenter->Downloads().DownloadMan()->ActiveCount() == 0; }));
}

// A song whose own tags carry markup and direction overrides (a title "<font color=red
// size=7>Red</font>" with U+202E in it, an artist "<img src=...>" naming a red picture on the
// disk), added with Now Playing's Add button and played with the Play button: the player
// bar, its hint, the window title and the play queue show the tags as they stand, the markup
// as text (no red drawn, no picture loaded), without the override; a Hebrew album keeps its
// mark.
TEST_F(MainWindowCommands, ASongsOwnTagsShowAsTheyStandWherePeopleSeeThem) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  const QString picture = Temp.File("red.png");
  QImage red(64, 64, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(picture));
  const QString title = QString::fromUtf16(u"<font color=red size=7>Red</font>\u202egnp.exe");
  const QString artist = "<img src=\"" + picture + "\">";
  const QString album = QString::fromUtf16(u"\u05e9\u05dc\u05d5\u05dd!\u200f");
  ASSERT_TRUE(ZydTest::MakeMediaTree(
      Temp.Path(), {{.Path = "tagged.mp3", .Title = title, .Artist = artist, .Album = album}}));
  ASSERT_TRUE(ShowAndWait(*window));
  {
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerOpenFiles({Temp.File("tagged.mp3")});
    QTest::mouseClick(Centres().PlayCenter->btnAddLocalSongs, Qt::LeftButton);
    ASSERT_EQ(dialogs.Transcript().size(), 1);
  }
  ASSERT_EQ(Queue().Items()->Count(), 1);
  QTest::mouseClick(window->PlayStrip().btnPlay, Qt::LeftButton);
  ASSERT_TRUE(Queue().Playing());

  const QString shownTitle = QString::fromUtf16(u"<font color=red size=7>Red</font>gnp.exe");
  const TVynSimplePlaylistItem &entry = *Queue().Items()->GetItem(0);
  EXPECT_EQ(entry.Title, shownTitle);
  EXPECT_EQ(entry.Artist, artist);
  EXPECT_EQ(entry.Album, album);
  EXPECT_EQ(window->windowTitle(), " " + shownTitle + " - " + artist + " - [ Zyd Media Player ]");
  QLabel &label = *window->PlayStrip().lblSongTitle;
  EXPECT_EQ(label.text(), shownTitle + " - " + artist);
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  // What the bar draws: the words in the bar's own colour, nothing red.
  label.resize(qMax(label.width(), 1200), qMax(label.height(), 40));
  const QImage drawn = label.grab().toImage();
  int reds = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (const QColor c = drawn.pixelColor(x, y); c.red() > 200 && c.green() < 80 && c.blue() < 80)
        ++reds;
  EXPECT_EQ(reds, 0);
  // Its hint, once a text naming the song is said there, shows the text too.
  window->PlayStrip().ShowStatusText(shownTitle);
  EXPECT_EQ(QTextDocumentFragment::fromHtml(label.toolTip()).toPlainText(), shownTitle)
      << label.toolTip().toStdString();
}

// The download list cannot be saved (no file may grow) when a download starts: the main
// window says so once, a warning with the reason, though the list fails again at the next
// change and at every retry; once room comes back (and the clock has moved on past the saves'
// spacing) the list is on disk with no change asked for.
TEST_F(MainWindowCommands, ADownloadListThatCannotBeSavedIsToldOnce) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  ZydTest::TempDir folder;
  Settings().DownloadSet->DownloadTargetFolder = folder.Path() + "/";
  TZydDownloads &downloads = Centres().DownloadCenter->Downloads();
  downloads.DownloadMan()->SetListRetryForTesting(20);
  TVynOnlineSongLinkDataItem record;
  record.AddUrl("http://127.0.0.1:9/song.mp3", "http://127.0.0.1:9/song.mp3", 0, 1);
  downloads.SetNextDownloadNames("Artist", "", "Song");
  const QString target = downloads.TargetPathFor(record);
  const quint64 id = downloads.AddDownloadJob(record);
  downloads.SetJobTargetPath(id, target);
  TUltraMultiDownloadItem *job = downloads.JobOf(id);
  {
    ZydTest::FileSizeLimit full(1);
    downloads.StartJob(id);
    ASSERT_TRUE(WaitFor([&] { return dialogs.Transcript().size() == 1; }));
    downloads.SaveJobList();
    EXPECT_FALSE(downloads.WaitForSaves());
    EXPECT_TRUE(downloads.DownloadMan()->Unlisted(job));
  }
  // The retry comes no sooner than the list saves' spacing after the last save.
  clock_->Advance(TUltraMultiDownloadMan::SaveSpacingMs);
  ASSERT_TRUE(WaitFor([&] { return !downloads.DownloadMan()->Unlisted(job); }));
  EXPECT_TRUE(QFileInfo(downloads.JobListFile()).size() > 0);
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Text,
            "The list of downloads under way cannot be saved: no room on the disk.\nThe program "
            "keeps trying; downloads added meanwhile wait until it is saved.");
  EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtWarning");
  downloads.DownloadMan()->StopAll();
}

// The finished-downloads catalog or the play queue cannot be saved (no file may grow): the
// main window says so once for each, a warning with the reason, though each fails again at
// its next change.
TEST_F(MainWindowCommands, ACatalogOrAQueueThatCannotBeSavedIsToldOnce) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  TZydDownloads &downloads = Centres().DownloadCenter->Downloads();
  struct Case {
    const char *file;
    std::function<void()> change;
    const char *told;
  };
  const Case cases[] = {
      {"catalog", [&] { downloads.SaveCatalogInBackground(); },
       "The list of finished downloads cannot be saved: no room on the disk.\nThe program keeps "
       "trying; songs finished meanwhile stay on the list of downloads under way until it is "
       "saved."},
      {"queue", [&] { services->SaveQueueInBackground(); },
       "The now-playing list cannot be saved: no room on the disk.\nThe program keeps trying; its "
       "latest changes are not saved yet."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    {
      ZydTest::FileSizeLimit full(1);
      c.change();
      ASSERT_TRUE(WaitFor([&] { return dialogs.Transcript().size() == 1; }));
      c.change();
      QCoreApplication::processEvents();
    }
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, c.told);
    EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtWarning");
  }
}

// The play queue could not be written (no file may grow) and the main window said so; room
// came back and saves in the background wrote it. A queue edit after that, by the
// now-playing window's Delete button, saves at once: that save is on disk and is told as
// such, so nothing more is shown.
TEST_F(MainWindowCommands, AQueueEditAfterRoomCameBackIsSavedWithoutAWarning) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  Settings().GeneralSet->MsgPrompts->DeletePlaylist = false;
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  const auto queueSong = [&](const QString &title) {
    const QString song = Temp.File(title + ".mp3");
    EXPECT_TRUE(ZydTest::WriteAll(song, "song"));
    QueueEntry(song, title);
  };
  queueSong("Harbour");
  queueSong("Lighthouse");
  ASSERT_TRUE(services->SaveQueue());
  const QString file = VynPlaylistFileName();
  {
    ZydTest::FileSizeLimit full(1);
    queueSong("Pier"); // as a finished song enters the queue
    clock_->Advance(TZydBackgroundSave::SpacingMs); // the saves' spacing after the last one
    services->SaveQueueInBackground();
    ASSERT_TRUE(WaitFor([&] { return dialogs.Transcript().size() == 1; }));
  }
  // Room: two more songs enter the queue, each saved in the background. The second save is
  // made once the first is reported, so with it on disk the first one's success is taken.
  for (const char *title : {"Quay", "Jetty"}) {
    queueSong(title);
    clock_->Advance(TZydBackgroundSave::SpacingMs);
    services->SaveQueueInBackground();
    ASSERT_TRUE(WaitFor([&] { return ZydTest::ReadAll(file) == Queue().SaveToMemory(); })) << title;
  }

  TfmPlayCenter &nowPlaying = *Centres().PlayCenter;
  nowPlaying.RefreshList();
  TUltraVirtualTree &rows = *nowPlaying.treePlaylist;
  rows.SetSelected(rows.GetNode(0, 0), true);
  ASSERT_TRUE(nowPlaying.btnDelete->isVisible());
  QTest::mouseClick(nowPlaying.btnDelete, Qt::LeftButton);
  ASSERT_EQ(Queue().Items()->Count(), 4);
  EXPECT_EQ(ZydTest::ReadAll(file), Queue().SaveToMemory());
  QCoreApplication::processEvents();
  ASSERT_EQ(dialogs.Transcript().size(), 1) << dialogs.Transcript().last().Text.toStdString();
  EXPECT_EQ(dialogs.Transcript()[0].Text,
            "The now-playing list cannot be saved: no room on the disk.\nThe program keeps trying; "
            "its latest changes are not saved yet.");
}

// A double click on the songs' kind button opens the format menu where the mouse is; its
// item for every format sets the search's format filter, the MP3 and WMA items have no
// command.
TEST_F(MainWindowCommands, TheSongsKindButtonsFormatMenu) {
  Make();
  TVynSongSearchManager *manager = Centres().SearchCenter->GetSearchManager();
  ASSERT_NE(manager, nullptr);
  manager->SearchSongType = 3;
  const QPoint inside(10, window->SearchBox().rbSearchSongMP3->height() / 2);
  QTest::mouseDClick(window->SearchBox().rbSearchSongMP3, Qt::LeftButton, {}, inside);
  QMenu &menu = *window->SearchBox().pmSearchMusicMimeType;
  ASSERT_TRUE(menu.isVisible());
  EXPECT_EQ(menu.pos(), window->SearchBox().rbSearchSongMP3->mapToGlobal(inside));
  EXPECT_FALSE(window->SearchBox().miSearchMusicMimeMP3->isEnabled());
  EXPECT_FALSE(window->SearchBox().miSearchMusicMimeWMA->isEnabled());
  ASSERT_TRUE(ClickMenuItem(menu, "All Formats"));
  EXPECT_EQ(manager->SearchSongType, 0);
}

TEST_F(MainWindowCommands, SearchTypeCodes) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {-1, 0}};
  for (const auto &[type, code] : cases)
    EXPECT_EQ(TZydSearchBox::SearchTypeCode(type), code) << type;
  Make();
  // The selector's kind button: the main window's buttons and the next search follow.
  Centres().DownloadSelector->rbSearchSongAccompaniment->click();
  EXPECT_EQ(window->SearchBox().SearchSongType(), 2);
  EXPECT_TRUE(window->SearchBox().rbSearchSongAccompaniment->isChecked());
  EXPECT_EQ(Centres().SearchCenter->MediaClass, mctAccompaniment);
}

// With "ExistSongsChecked" on a known keyword (Enter in the search box) starts no search and
// says why, in a message box where no tray shows the notice (the offscreen desktop has
// none); off, the search runs.
TEST_F(MainWindowCommands, ExistingSongsArePlayedFromWhereTheyAre) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  const QString song = Temp.File("Harbour.mp3");
  ASSERT_TRUE(ZydTest::WriteAll(song, QByteArray(4096, 'm')));
  enum Where { Queued = 1, Running = 2, Completed = 4 };
  const struct {
    int where;
    bool checked;
    QString notice; // empty: none
    bool playsQueued;
    bool queuesDownload;
  } cases[] = {
      {Queued | Completed, true, "The song \"harbour\" that you want is already in the play queue.", true, false},
      {Completed, true, "The song \"harbour\" that you want is already among the downloaded songs.", false, true},
      {Queued, false, "", false, false},
      // Last: the running download stays until the end of the test.
      {Running, true, "The song \"harbour\" that you want is being downloaded.", false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.where);
    Queue().Items()->Clear();
    Queue().SetPlayingIndex(-1);
    Centres().DownloadCenter->Downloads().DownloadCatalog()->CompleteNode->Clear();
    Centres().SearchCenter->Keyword.clear();
    Settings().SearchSet->ExistSongsChecked = c.checked;
    if (c.where & Queued) {
      QueueEntry(Temp.File("other.mp3"), "Other");
      QueueEntry(song, "Harbour");
    }
    if (c.where & Running)
      RunningDownload("Harbour");
    if (c.where & Completed)
      CompletedDownload(song, "Harbour");
    Notices.clear();
    ZydTest::FakeDialogService dialogs;
    if (!c.notice.isEmpty())
      dialogs.AnswerMessage(mrOk);
    window->SearchBox().cbSearchSong->setEditText("harbour");
    QTest::keyClick(window->SearchBox().cbSearchSong, Qt::Key_Return);
    EXPECT_EQ(NoticeTexts(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
    if (!c.notice.isEmpty()) {
      ASSERT_EQ(dialogs.Transcript().size(), 1);
      EXPECT_EQ(dialogs.Transcript()[0].Text, c.notice);
      EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtInformation");
    }
    // A finished download is queued at the top of the idle queue and played there.
    EXPECT_EQ(Queue().PlayingIndex(), c.playsQueued ? 1 : c.queuesDownload ? 0 : -1);
    if (c.queuesDownload) {
      ASSERT_NE(Queue().PlayingItem(), nullptr);
      EXPECT_EQ(Queue().PlayingItem()->FileName, song);
    }
    // Only the finished download joins the queue; a queued song is not added again.
    const QStringList queued = (c.where & Queued) ? QStringList({Temp.File("other.mp3"), song})
                               : c.queuesDownload ? QStringList({song})
                                                  : QStringList();
    EXPECT_EQ(QueueFiles(), queued);
    EXPECT_EQ(Centres().SearchCenter->Keyword, c.notice.isEmpty() ? "harbour" : "");
  }
}

// A page's list of three songs, none known: after Yes three online entries are made from
// the last song to the first, without a notice each; one notice names them in list order;
// the idle queue plays the entry that holds the first song. After No nothing is queued.
TEST_F(MainWindowCommands, APagesListOfSongsIsQueuedOnlyAfterYes) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  ZydTest::FakeDialogService dialogs;
  const QStringList titles = {"Dawn", "Noon", "Dusk"};
  const QStringList artists = {"Ann", "Bo", "Cy"};

  dialogs.AnswerMessage(mrNo);
  window->SearchBox().PlayMusicCentrePlaylist(titles, artists);
  ASSERT_TRUE(WaitFor([&] { return dialogs.Transcript().size() == 1; }));
  QTest::qWait(20);
  EXPECT_EQ(Queue().Items()->Count(), 0);
  EXPECT_EQ(dialogs.Transcript()[0].Buttons, "Yes No");
  EXPECT_EQ(dialogs.Transcript()[0].Text,
            "A web page asks to search, download and play these songs:\nSong: Dawn Ann\nSong: "
            "Noon Bo\nSong: Dusk Cy\n\nAdd them to the play queue?");

  Notices.clear();
  dialogs.AnswerMessage(mrYes);
  window->SearchBox().PlayMusicCentrePlaylist(titles, artists);
  ASSERT_TRUE(WaitFor([&] { return Queue().Items()->Count() == 3; }));
  QStringList order;
  for (int i = 0; i < Queue().Items()->Count(); ++i)
    order << Queue().Items()->GetItem(i)->Title;
  // Each new entry went to the top of the idle queue: the last song was added first.
  EXPECT_EQ(order, QStringList({"Dawn Ann", "Noon Bo", "Dusk Cy"}));
  EXPECT_EQ(NoticeTexts(), QStringList({"Listen continuously to these songs:\nSong: Dawn "
                                        "Ann\nSong: Noon Bo\nSong: Dusk Cy"}));
  EXPECT_EQ(Queue().PlayingIndex(), 0);
  EXPECT_EQ(Queue().PlayingItem()->Title, "Dawn Ann");
}

// A page's link of 2,028 songs asks in the program's own message box: the question names
// the first 15 songs (a long title cut short) and how many more, and the box with its
// buttons fits the screen; No queues nothing.
TEST_F(MainWindowCommands, APagesLongListAsksAQuestionThatFitsTheScreen) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QStringList titles, artists;
  for (int i = 0; i < 2028; ++i) {
    titles << QString("Song%1").arg(i);
    artists << "Jay";
  }
  titles[0] = QString(500, 'x');
  QString text;
  QRect screen, box;
  QList<QRect> buttons;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!question || !question->isVisible())
      return;
    poll.stop();
    text = question->text();
    screen = question->screen()->availableGeometry();
    box = question->frameGeometry();
    for (QAbstractButton *button : question->buttons())
      buttons << QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    QTest::mouseClick(question->button(QMessageBox::No), Qt::LeftButton);
  });
  poll.start(10);
  window->SearchBox().PlayMusicCentrePlaylist(titles, artists);
  ASSERT_TRUE(WaitFor([&] { return !text.isEmpty() && !QApplication::activeModalWidget(); }));
  QString named;
  for (int i = 1; i < 15; ++i)
    named += QString("\nSong: Song%1 Jay").arg(i);
  EXPECT_EQ(text, "A web page asks to search, download and play these songs:\nSong: " + QString(59, 'x') +
                      QChar(0x2026) + " Jay" + named + "\n... and 2013 more\n\nAdd them to the play queue?");
  EXPECT_TRUE(screen.contains(box)) << box.height() << " px tall on a screen of " << screen.height();
  ASSERT_EQ(buttons.size(), 2);
  for (const QRect &button : buttons)
    EXPECT_TRUE(screen.contains(button));
  EXPECT_EQ(Queue().Items()->Count(), 0);
}

// The strip: a drag of the position bar only changes the time label; one seek on release
// while playing, none while stopped. The next song sets the volume bar back to the stored
// volume.
TEST_F(MainWindowCommands, ThePositionBarSeeksOnceOnReleaseWhilePlaying) {
  QSlider &bar = WithQueuedSong();
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    if (playing)
      Centres().PlayCenter->PlayIndex(0);
    ASSERT_EQ(Queue().Playing(), playing);
    window->PlayStrip().lblPlayTime->setText("-");
    Kernel->Calls.clear();
    bar.setSliderDown(true);
    bar.setSliderPosition(25);
    bar.setSliderPosition(75);
    window->PlayStrip().ShowPlayPosition(); // the kernel's position waits for the release
    EXPECT_EQ(window->PlayStrip().lblPlayTime->text(),
              playing ? Queue().FormatPlayTime(150000) + " | " + Queue().FormatPlayTime(200000)
                      : "-");
    EXPECT_EQ(bar.sliderPosition(), 75);
    EXPECT_EQ(Kernel->Calls.filter("SetPosition"), QStringList());
    bar.setSliderDown(false);
    EXPECT_EQ(Kernel->Calls.filter("SetPosition"),
              playing ? QStringList{"SetPosition 150000"} : QStringList());
  }
  window->PlayStrip().tbVolume->setValue(50);
  EXPECT_EQ(fmGlobalResource->LocalSettings().PlaySet->PlayVolume, 50);
  {
    const QSignalBlocker quiet(window->PlayStrip().tbVolume);
    window->PlayStrip().tbVolume->setValue(20);
  }
  window->PlayStrip().ShowPlayingSong();
  EXPECT_EQ(window->PlayStrip().tbVolume->value(), 50);
  EXPECT_EQ(window->PlayStrip().lblSongTitle->text(), "Harbour - Lanterns");
}

// A click on the position bar's groove seeks to where it lands while playing, and the bar
// stays there; the replay button starts the playing song again from its start. Stopped,
// neither seeks.
TEST_F(MainWindowCommands, AClickOnThePositionBarSeeksThereAndReplayStartsAgain) {
  QSlider &bar = WithQueuedSong();
  const QPoint threeQuarters(bar.width() * 3 / 4, bar.height() / 2);
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    if (playing)
      Centres().PlayCenter->PlayIndex(0);
    ASSERT_EQ(Queue().Playing(), playing);
    window->PlayStrip().ShowPlayPosition();
    Kernel->Calls.clear();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, threeQuarters);
    const QStringList seeks = Kernel->Calls.filter("SetPosition");
    if (!playing) {
      EXPECT_EQ(seeks, QStringList());
    } else {
      EXPECT_GE(bar.value(), 70);
      EXPECT_LE(bar.value(), 80);
      EXPECT_EQ(seeks, QStringList{QStringLiteral("SetPosition %1").arg(bar.value() * 2000)});
      Kernel->Position = bar.value() * 2000;
      const int landed = bar.value();
      window->PlayStrip().ShowPlayPosition();
      EXPECT_EQ(bar.value(), landed);
    }
    Kernel->Calls.clear();
    QTest::mouseClick(window->PlayStrip().btnRePlay, Qt::LeftButton);
    EXPECT_EQ(Kernel->Calls.filter("SetPosition"),
              playing ? QStringList{"SetPosition 0"} : QStringList());
  }
}

// A volume not to be remembered starts at the default; a remembered one where it was.
TEST_F(MainWindowCommands, TheVolumeStartsWhereItWasOnlyWhenRemembered) {
  for (bool remembered : {true, false}) {
    SCOPED_TRACE(remembered);
    fmGlobalResource->LocalSettings().PlaySet->LastVolumeSaved = remembered;
    fmGlobalResource->LocalSettings().PlaySet->PlayVolume = 30;
    Make();
    EXPECT_EQ(window->PlayStrip().tbVolume->value(), remembered ? 30 : 80);
    window.reset();
  }
}

// The search box offers the language's preset keywords after the history, and an empty
// box at start shows no preset.
TEST_F(MainWindowCommands, TheSearchBoxOffersThePresetKeywords) {
  Make();
  EXPECT_EQ(window->SearchBox().cbSearchSong->currentText(), "");
  QStringList offered;
  for (int i = 0; i < window->SearchBox().cbSearchSong->count(); ++i)
    offered << window->SearchBox().cbSearchSong->itemText(i);
  EXPECT_EQ(offered, QStringList({"Greensleeves", "Danny Boy", "Amazing Grace",
                                  "Scarborough Fair", "Auld Lang Syne"}));
}

// Counts the times a window is brought to the front (each showing of it raises it).
class RaiseCounter : public QObject {
public:
  explicit RaiseCounter(QWidget &window) { window.installEventFilter(this); }
  int Count = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    Count += event->type() == QEvent::ZOrderChange;
    return false;
  }
};

// A keyword typed into the search box and Enter: the search window shows once, with the
// keyword, for the one search; and once for a search the search window cannot start
// (automatic download on).
TEST_F(MainWindowCommands, ATypedSearchShowsTheSearchWindowOnce) {
  Make();
  ASSERT_TRUE(ShowAndWait(*window));
  TfmDownloadSelector &selector = *Centres().DownloadSelector;
  RaiseCounter raised(selector);
  for (const auto &[keyword, autoDownload] : {std::pair{"Harbour Lights", false},
                                               std::pair{"Night Ferry", true}}) {
    SCOPED_TRACE(keyword);
    Settings().SearchSet->AutoDownloadEnabled = autoDownload;
    raised.Count = 0;
    window->SearchBox().cbSearchSong->setFocus();
    window->SearchBox().cbSearchSong->clearEditText();
    QTest::keyClicks(window->SearchBox().cbSearchSong, keyword);
    QTest::keyClick(window->SearchBox().cbSearchSong, Qt::Key_Return);
    EXPECT_EQ(raised.Count, 1);
    EXPECT_TRUE(selector.isVisible());
    EXPECT_EQ(selector.windowTitle(), QString(keyword) + " - Search");
  }
}

// ReSearch in a finished download's menu: the search centre searches the song's keyword and
// the search window shows it, once; only then does the old file go, to the trash, with its
// entry. A search that cannot start (automatic download on) leaves file and entry.
TEST_F(MainWindowCommands, ReSearchSearchesTheSongAgainAndTrashesTheOldFile) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  const QString song = Temp.File("Harbour Lights.mp3");
  ASSERT_TRUE(ZydTest::WriteAll(song, "old song"));
  CompletedDownload(song, "Harbour Lights");
  window->SwitchView(5, false);
  Centres().DownloadCenter->ShowNode();
  TUltraVirtualTree &list = *Centres().DownloadCenter->treeDownloaded;
  ASSERT_EQ(list.RootNodeCount(), 1);
  const auto reSearch = [&] {
    list.SetFocusedNode(list.GetNode(0, 0));
    const QPoint row = list.visualRect(list.IndexOf(list.GetNode(0, 0), 0)).center();
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, row);
    return ClickMenuItem(*Centres().DownloadCenter->pmDownloaded, "ReSearch");
  };
  Settings().SearchSet->AutoDownloadEnabled = true;
  ASSERT_TRUE(reSearch());
  EXPECT_EQ(ZydTest::ReadAll(song), "old song");
  EXPECT_EQ(list.RootNodeCount(), 1);

  Settings().SearchSet->AutoDownloadEnabled = false;
  RaiseCounter raised(*Centres().DownloadSelector);
  ASSERT_TRUE(reSearch());
  EXPECT_EQ(Centres().SearchCenter->Keyword, "Harbour Lights");
  EXPECT_EQ(raised.Count, 1);
  EXPECT_TRUE(Centres().DownloadSelector->isVisible());
  EXPECT_EQ(Centres().DownloadSelector->windowTitle(), "Harbour Lights - Search");
  EXPECT_FALSE(QFileInfo::exists(song));
  EXPECT_EQ(ZydTest::ReadAll(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/Harbour Lights.mp3"),
            "old song");
  EXPECT_EQ(list.RootNodeCount(), 0);
}

// The space label's text for Bytes, as the catalogue writes it below one gigabyte.
QString SpaceText(qint64 bytes) {
  return QString("Occupies %1M").arg(double(bytes) / 1048576.0, 0, 'f', 2);
}

// A song deleted with the library window's Delete key leaves the catalogue's labels at
// once: the count, and the space of its file (which stays on disk, out of the library).
TEST_F(MainWindowCommands, TheLibrarysLabelsFollowADeleteInTheLibraryWindow) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  ASSERT_TRUE(ZydTest::MakeMediaTree(
      Temp.Path(), {{.Path = "Songs/Dawn.mp3", .Title = "Dawn", .Seconds = 20},
                    {.Path = "Songs/Dusk.mp3", .Title = "Dusk", .Seconds = 40}}));
  qint64 bytes = 0;
  for (const char *name : {"Dawn", "Dusk"}) {
    const QString file = Temp.File(QString("Songs/%1.mp3").arg(name));
    ASSERT_NE(FindOrAddLibrarySong(Centres().LocalManLoader, file, mctAudio), nullptr);
    bytes += QFileInfo(file).size();
  }
  const QLabel &count = *window->Catalog().lbMediaSongCount;
  const QLabel &space = *window->Catalog().lbMediaSongsSpace;
  EXPECT_EQ(count.text(), "2 songs in all");
  EXPECT_EQ(space.text(), SpaceText(bytes));
  TVynSongItem *chosen = ClickFirstFolderSong(); // of the only folder
  ASSERT_NE(chosen, nullptr);
  const QString gone = chosen->GetFileItem()->FileName();
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  QTest::keyClick(LibraryWindow()->paintMediaBrowser, Qt::Key_Delete);
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(Centres().LocalManLoader->MediaManager()->GetSongs()->GetSongCount(), 1);
  EXPECT_EQ(count.text(), "1 song in all");
  EXPECT_EQ(space.text(), SpaceText(bytes - QFileInfo(gone).size()));
}

// The artists view's song commands reach the services' queue and the now-playing view: Play
// queues the focused song's file and plays it, Lyric shows the song's lyric page in the
// now-playing window's lyric pane (its address, without the web windows).
TEST_F(MainWindowCommands, TheLibrarysSongCommandsReachTheQueueAndTheLyricPane) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  ASSERT_TRUE(ZydTest::MakeMediaTree(Temp.Path(), {{.Path = "Songs/Dawn.mp3", .Title = "Dawn"}}));
  const QString file = Temp.File("Songs/Dawn.mp3");
  TVynSongItem *song = FindOrAddLibrarySong(Centres().LocalManLoader, file, mctAudio);
  ASSERT_NE(song, nullptr);
  auto *web = dynamic_cast<TVynMediaFunctionEx *>(Centres().LocalManLoader->SongsManager()->MediaFuncEx());
  ASSERT_NE(web, nullptr);
  web->LyricSearchUrl = "http://lyrics.test/?q=%s";
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->SelectCatalogEntry(5);
  LibraryWindow()->ShowCatalogKind(lstArtists);
  LibraryWindow()->grab(); // lays out the rows
  const QRect row = song->LayoutRect();
  ASSERT_FALSE(row.isEmpty());
  QTest::mouseClick(LibraryWindow()->paintMediaBrowser, Qt::LeftButton, {},
                    QPoint(row.left() + 40, row.center().y()));
  ASSERT_EQ(LibraryWindow()->ArtistsBrowser()->FocusedSong(), song);

  LibraryWindow()->Action("actPlaySongs")->trigger();
  ASSERT_EQ(Queue().Items()->Count(), 1);
  EXPECT_EQ(Queue().Items()->GetItem(0)->FileName, file);
  EXPECT_EQ(Queue().PlayingIndex(), 0);
  EXPECT_EQ(Centres().PlayCenter->treePlaylist->RootNodeCount(), 1);

  LibraryWindow()->Action("actSearchSongLyric")->trigger();
  EXPECT_EQ(window->ShownPage(), Centres().PlayCenter.data());
  EXPECT_EQ(Centres().PlayCenter->lblLyricNote->text(), "http://lyrics.test/?q=Dawn");
}

// A finished song the program moves to the trash (Delete in the finished list, ReSearch)
// leaves the library as the library's own Delete takes it: its song, its file and its
// folder go, and the catalogue's count and space follow.
TEST_F(MainWindowCommands, AFinishedSongMovedToTheTrashLeavesTheLibrary) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  ASSERT_TRUE(ZydTest::MakeMediaTree(
      Temp.Path(),
      {{.Path = "Finished/Harbour Lights.mp3", .Title = "Harbour Lights", .Seconds = 20},
       {.Path = "Finished/Dawn.mp3", .Title = "Dawn", .Seconds = 40}}));
  const qint64 harbourBytes = QFileInfo(Temp.File("Finished/Harbour Lights.mp3")).size();
  const qint64 dawnBytes = QFileInfo(Temp.File("Finished/Dawn.mp3")).size();
  TVynMediaManager &library = *Centres().LocalManLoader->MediaManager();
  for (const char *title : {"Harbour Lights", "Dawn"}) {
    const QString file = Temp.File(QString("Finished/%1.mp3").arg(title));
    ASSERT_NE(FindOrAddLibrarySong(Centres().LocalManLoader, file, mctAudio), nullptr);
    CompletedDownload(file, title);
  }
  ASSERT_EQ(library.GetSongs()->GetSongCount(), 2);
  const QLabel &space = *window->Catalog().lbMediaSongsSpace;
  ASSERT_NE(SpaceText(harbourBytes + dawnBytes), SpaceText(harbourBytes));
  EXPECT_EQ(space.text(), SpaceText(harbourBytes + dawnBytes));
  window->SwitchView(5, false);
  Centres().DownloadCenter->ShowNode();
  TUltraVirtualTree &list = *Centres().DownloadCenter->treeDownloaded;
  const auto choose = [&](const QString &title, const QString &item) {
    for (int row = 0; row < list.RootNodeCount(); ++row)
      if (const TUltraNodeId node = list.GetNode(0, row);
          list.IndexOf(node, 0).data().toString() == title) {
        list.SetFocusedNode(node);
        const QPoint at = list.visualRect(list.IndexOf(node, 0)).center();
        QTest::mouseClick(list.viewport(), Qt::RightButton, {}, at);
        return ClickMenuItem(*Centres().DownloadCenter->pmDownloaded, item);
      }
    return false;
  };
  const auto inLibrary = [&](const char *title) {
    return library.GetFiles()->IndexOfFileName(Temp.File(QString("Finished/%1.mp3").arg(title))) >= 0;
  };
  {
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrYes);
    ASSERT_TRUE(choose("Dawn", "Delete"));
  }
  EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/Dawn.mp3"));
  EXPECT_FALSE(inLibrary("Dawn"));
  EXPECT_EQ(library.GetSongs()->GetSongCount(), 1);
  EXPECT_EQ(window->Catalog().lbMediaSongCount->text(), "1 song in all");
  EXPECT_EQ(space.text(), SpaceText(harbourBytes));

  Settings().SearchSet->AutoDownloadEnabled = false;
  ASSERT_TRUE(choose("Harbour Lights", "ReSearch"));
  EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") +
                                "/Trash/files/Harbour Lights.mp3"));
  EXPECT_FALSE(inLibrary("Harbour Lights"));
  EXPECT_EQ(library.GetSongs()->GetSongCount(), 0);
  EXPECT_EQ(library.GetDirectories()->GetDirectoryCount(), 0);
  EXPECT_EQ(window->Catalog().lbMediaSongCount->text(), "0 songs in all");
  EXPECT_EQ(space.text(), SpaceText(0));
}

// The library song of a file, the rating menu on the playing song, and the hand-over to a
// missing recording program.
TEST_F(MainWindowCommands, LibrarySongsOfFilesAndTheRatingMenu) {
  Make();
  ASSERT_TRUE(ZydTest::MakeMediaTree(Temp.Path(), {{.Path = "Song.mp3", .Title = "Song"}}));
  const QString file = Temp.File("Song.mp3");
  const QString cached = fmGlobalResource->GetCachesFolder() + "Cached.mp3";
  QDir().mkpath(fmGlobalResource->GetCachesFolder());
  ASSERT_TRUE(QFile::copy(file, cached));
  EXPECT_EQ(FindOrAddLibrarySong(Centres().LocalManLoader, cached, mctAudio), nullptr);
  EXPECT_EQ(FindOrAddLibrarySong(Centres().LocalManLoader, Temp.File("missing.mp3"), mctAudio), nullptr);
  TVynSongItem *added = FindOrAddLibrarySong(Centres().LocalManLoader, file, mctAccompaniment);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Title, "Song");
  EXPECT_EQ(added->MediaType, mctAccompaniment);
  EXPECT_EQ(FindOrAddLibrarySong(Centres().LocalManLoader, file, mctAudio), added);
  QFile::remove(cached);

  TVynSimplePlaylistItem *entry = QueueEntry(file, "Song", "Ann");
  entry->SetLibrarySong(added);
  Centres().PlayCenter->PlayIndex(0);
  ASSERT_TRUE(Queue().Playing());
  QList<QAction *> items = window->PlayStrip().pmRatingPlayNowSong->actions();
  ASSERT_EQ(items.size(), 6);
  items[1]->trigger(); // step 4
  EXPECT_EQ(added->Rate, 8);
  EXPECT_TRUE(window->PlayStrip().btnSetPlayNowSongRating->toolTip().contains("Song - Ann"));

  // Without the companion program the hand-over answers false, says why, and the song plays
  // on.
  ASSERT_FALSE(TfmZydPlayer::RecorderExists());
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(window->SendToRecorder(added));
  EXPECT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_TRUE(Queue().Playing());
}

// Create My Song of a finished accompaniment, from the finished list's menu, without the
// recorder installed: a message says so, and the song that plays goes on playing.
TEST_F(MainWindowCommands, CreateMySongWithoutTheRecorderSaysSoAndTheSongPlaysOn) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  ASSERT_TRUE(ZydTest::MakeMediaTree(Temp.Path(), {{.Path = "Karaoke.mp3", .Title = "Karaoke"},
                                                   {.Path = "Song.mp3", .Title = "Song"}}));
  ZydTest::InsertCompletedEntry(Centres().DownloadCenter->Downloads().DownloadCatalog(),
                                Temp.File("Karaoke.mp3"), "Karaoke", "Karaoke",
                                [](TVynOnlineSongLinkDataItem &record) {
                                  record.MediaType = mctAccompaniment;
                                });
  QueueEntry(Temp.File("Song.mp3"), "Song");
  Centres().PlayCenter->PlayIndex(0);
  ASSERT_TRUE(Queue().Playing());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->SwitchView(5, false);
  Centres().DownloadCenter->ShowNode();
  TUltraVirtualTree &list = *Centres().DownloadCenter->treeDownloaded;
  ASSERT_EQ(list.RootNodeCount(), 1);
  ASSERT_FALSE(TfmZydPlayer::RecorderExists());
  Kernel->Calls.clear();

  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  const QPoint row = list.visualRect(list.IndexOf(list.GetNode(0, 0), 0)).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row);
  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, row);
  ASSERT_TRUE(ClickMenuItem(*Centres().DownloadCenter->pmDownloaded,
                            Centres().DownloadCenter->actCreateMySong->text()));
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Text,
            "The recorder is not installed, so no song can be recorded: " +
                TVynTransmitAdapter::GetCompanionFileName() +
                " is not there. The song that plays goes on playing.");
  EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtWarning");
  EXPECT_TRUE(Queue().Playing());
  EXPECT_TRUE(Kernel->Calls.filter("Stop").isEmpty()) << Kernel->Calls.join(", ").toStdString();
}

// The help links open the addresses of the global resource form's texts, else the built-in
// ones; a link without an address is not offered, and no address ships.
TEST_F(MainWindowCommands, TheHelpLinksShowOnlyWithAnAddressAndOpenIt) {
  Make();
  EXPECT_FALSE(Control<QMenu>("miHelp")->menuAction()->isVisible());

  const QString home = HomePageUrl, mail = SupportMail, help = HelpUrl;
  HomePageUrl = "https://zydplayer.example.org/";
  SupportMail = "mailto:support@zydplayer.example.org";
  HelpUrl.clear();
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(2); // the texts are read again
  EXPECT_TRUE(Control<QMenu>("miHelp")->menuAction()->isVisible());
  EXPECT_TRUE(Control("actVisitHomepage")->isVisible());
  EXPECT_TRUE(Control("actVisitSupport")->isVisible());
  EXPECT_FALSE(Control("actVisitOnlineHelp")->isVisible());
  ZydTest::RecordingDesktop desktop;
  Control("actVisitHomepage")->trigger();
  Control("actVisitSupport")->trigger();
  QStringList targets;
  for (const Platform::LaunchRequest &request : desktop.recorder->Requests) {
    EXPECT_EQ(request.Action, Platform::LaunchRequest::OpenUrl);
    targets << request.Target;
  }
  EXPECT_EQ(targets, QStringList({HomePageUrl, SupportMail}));
  HomePageUrl = home;
  SupportMail = mail;
  HelpUrl = help;
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

// Every link to one of the program's addresses, as a person uses it (the About box's link,
// Help > Home Page, Support and Online Help of the main menu, the mini player's logo), says
// why nothing opened: an xdg-open that exits 3, cannot start or crashes (said once it has
// ended), or none at all (said at once). One that opens is given the address and nothing is
// said. An address of another scheme is refused and said so.
TEST_F(MainWindowCommands, EveryAddressLinkSaysWhyNothingOpened) {
  ZydTest::Watchdog watchdog(300s);
  Make();
  const QString home = HomePageUrl, mail = SupportMail, help = HelpUrl;
  const auto restore = qScopeGuard([&] {
    HomePageUrl = home;
    SupportMail = mail;
    HelpUrl = help;
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(2);
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
  });
  HomePageUrl = "https://zydplayer.example.org/";
  SupportMail = "mailto:support@zydplayer.example.org";
  HelpUrl = "https://zydplayer.example.org/help/";
  const QString about = "https://zydplayer.example.org/about";
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(2); // the texts are read again
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);

  // Opens the main menu by its button and chooses the items of Path, a submenu's title first.
  const auto choose = [&](const QStringList &path) {
    QTest::mouseClick(Control<QToolButton>("spMainTitleButtons0"), Qt::LeftButton);
    QMenu *menu = Control<QMenu>("mmMain");
    for (const QString &item : path) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000));
      QAction *chosen = nullptr;
      for (QAction *action : menu->actions())
        if (action->text() == item)
          chosen = action;
      ASSERT_NE(chosen, nullptr) << item.toStdString();
      QMenu *next = chosen->menu();
      ASSERT_TRUE(ClickMenuItem(*menu, item));
      if (next)
        menu = next;
    }
  };
  // The press of a help menu item.
  const auto viaHelp = [&](const char *action) {
    return [&, action](const std::function<void()> &wait) {
      choose({Control<QMenu>("miHelp")->title(), Control(action)->text()});
      wait();
    };
  };
  const struct {
    const char *name;
    QString address;
    std::function<void(const std::function<void()> &)> press; // runs Wait while it shows
  } links[] = {
      {"About's link", about,
       [&](const std::function<void()> &wait) {
         WhenShown<QDialog>([&](QDialog *dialog) {
           auto *box = dynamic_cast<TfmAbout *>(dialog);
           ASSERT_NE(box, nullptr);
           box->lbUrl->setText(about); // as a language's "HomeUrl" sets it
           QTest::mouseClick(box->lbUrl, Qt::LeftButton);
           wait();
           QTest::mouseClick(box->btnOk, Qt::LeftButton);
         });
         choose({Control("actAbout")->text()});
       }},
      {"Help > Home Page", HomePageUrl, viaHelp("actVisitHomepage")},
      {"Help > Support", SupportMail, viaHelp("actVisitSupport")},
      {"Help > Online Help", HelpUrl, viaHelp("actVisitOnlineHelp")},
      {"the mini player's logo", HomePageUrl,
       [&](const std::function<void()> &wait) {
         TfmMiniPlayCenter *mini = Centres().MiniPlayCenter;
         Control("actShowMiniPlayer")->trigger();
         ASSERT_TRUE(QTest::qWaitForWindowExposed(mini));
         QTest::mouseClick(mini->btnLogo, Qt::LeftButton);
         wait();
         mini->hide();
       }},
  };
  const struct {
    const char *name;
    ZydTest::FakeOpener::Kind kind;
    QString said; // %1: the address
  } openers[] = {
      {"opens", ZydTest::FakeOpener::Opens, {}},
      {"exits 3", ZydTest::FakeOpener::ExitsWith3,
       "Nothing on this computer could open %1: xdg-open found no web browser or mail program "
       "for it, or the one it started failed (it ended with code 3)."},
      {"cannot start", ZydTest::FakeOpener::CannotStart,
       "Nothing on this computer could open %1: xdg-open could not be run."},
      {"crashes", ZydTest::FakeOpener::Crashes,
       "Nothing on this computer could open %1: xdg-open started and then ended abnormally (it "
       "crashed)."},
      {"missing", ZydTest::FakeOpener::Missing,
       "Nothing on this computer could open %1: xdg-open is not installed (the xdg-utils "
       "package provides it)."},
  };
  for (const auto &opener : openers) {
    for (const auto &link : links) {
      SCOPED_TRACE(std::string(link.name) + ", an xdg-open that " + opener.name);
      ZydTest::FakeOpener xdgOpen(opener.kind);
      ZydTest::FakeDialogService dialogs;
      if (!opener.said.isEmpty())
        dialogs.AnswerMessage(mrOk);
      link.press([&] {
        if (opener.said.isEmpty())
          ASSERT_TRUE(
              QTest::qWaitFor([&] { return !ZydTest::ReadAll(xdgOpen.Log()).isEmpty(); }, 60000));
        else
          ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.Transcript().isEmpty(); }, 60000));
      });
      if (opener.said.isEmpty()) {
        EXPECT_EQ(ZydTest::ReadAll(xdgOpen.Log()), link.address.toUtf8() + '\n');
        EXPECT_TRUE(dialogs.Transcript().isEmpty());
      } else {
        ASSERT_EQ(dialogs.Transcript().size(), 1);
        EXPECT_EQ(dialogs.Transcript()[0].Text, opener.said.arg(link.address));
        EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtWarning");
      }
    }
  }
  // An address of another scheme (a language's text can hold any) is refused, and said so;
  // no opener runs.
  HomePageUrl = "ftp://zydplayer.example.org/";
  ZydTest::FakeOpener xdgOpen(ZydTest::FakeOpener::Opens);
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  choose({Control<QMenu>("miHelp")->title(), Control("actVisitHomepage")->text()});
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Text, "ftp://zydplayer.example.org/ cannot be opened: only "
                                          "web (http, https) and mail (mailto) addresses are "
                                          "opened.");
  EXPECT_FALSE(QFileInfo::exists(xdgOpen.Log()));
}

// Without a notification area (the tests' desktop has none) a finished download's notice
// passes in the main window, where the user sees it: a note at its bottom right naming the
// song, which takes no focus and asks nothing.
TEST_F(MainWindowCommands, AFinishedDownloadsNoticePassesInTheMainWindow) {
  ZydTest::Watchdog watchdog(120s);
  ZydTest::TempDir downloads;
  Settings().DownloadSet->DownloadTargetFolder = downloads.Path() + "/";
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  site.Handle("/dawn.mp3", [](const ZydTest::HttpLogEntry &) {
    ZydTest::HttpReply reply;
    reply.Body = QByteArray(20000, 'd');
    reply.Ranges = true;
    return reply;
  });
  Make();
  ASSERT_TRUE(ShowAndWait(*window));
  TUltraPassingNote *note = fmGlobalResource->Notifier()->PassingNote();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->window(), window.get());
  EXPECT_FALSE(note->isVisible());

  TVynOnlineSongLinkDataItem record;
  record.AddUrl(site.Url("/dawn.mp3"), site.Url("/dawn.mp3"), 0, 1);
  record.SongTitle = "Dawn";
  record.SearchKeyText = "Dawn";
  TZydDownloads &jobs = Centres().DownloadCenter->Downloads();
  jobs.SetNextDownloadNames("Lanterns", "", "Dawn");
  const quint64 id = jobs.AddDownloadJob(record);
  jobs.SetJobTargetPath(id, jobs.TargetPathFor(record));
  ZydTest::FakeDialogService dialogs;
  jobs.StartJob(id);
  ASSERT_TRUE(WaitFor([&] { return note->isVisible(); }));
  EXPECT_EQ(note->Text(), "Song is downloaded\nLanterns - Dawn\n\nYou can listen it now!");
  const QRect inWindow(note->mapTo(window.get(), QPoint(0, 0)), note->size());
  EXPECT_TRUE(window->rect().contains(inWindow));
  EXPECT_EQ(inWindow.bottomRight(),
            window->rect().bottomRight() -
                QPoint(TUltraPassingNote::kMargin, TUltraPassingNote::kMargin));
  EXPECT_TRUE(dialogs.Transcript().isEmpty());
  EXPECT_NE(QApplication::focusWidget(), note);
  EXPECT_TRUE(note->HideTimer()->isActive());
}

// With the fake companion where the player looks for it, the hand-over of a song stops
// playback; the companion receives the paths block with the download folder in its three
// slots, then the song block.
TEST_F(MainWindowCommands, TheRecordingProgramGetsTheDownloadFolderThenTheSong) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  ASSERT_TRUE(ZydTest::MakeMediaTree(
      Temp.Path(), {{.Path = "Song.mp3", .Title = "Song", .Artist = "Ann", .Album = "Dawn"}}));
  const QString file = Temp.File("Song.mp3");
  TVynSongItem *song = FindOrAddLibrarySong(Centres().LocalManLoader, file, mctAudio);
  ASSERT_NE(song, nullptr);
  QueueEntry(file, "Song", "Ann");
  Centres().PlayCenter->PlayIndex(0);
  ASSERT_TRUE(Queue().Playing());
  const QString folder = "/home/u/Music/Downloads/";
  Settings().DownloadSet->DownloadTargetFolder = folder;

  ZydTest::FakeCompanion companion;
  ASSERT_TRUE(companion.Run());
  ASSERT_TRUE(TfmZydPlayer::RecorderExists());
  EXPECT_TRUE(window->SendToRecorder(song));
  EXPECT_FALSE(Queue().Playing());

  QByteArray paths(TVynTransmitAdapter::kPathsBlockSize, '\0');
  for (int slot = 0; slot < 3; ++slot)
    paths.replace(slot * 256, folder.size() + 1, companion.Slot(folder.toUtf8()));
  QByteArray songBlock(TVynTransmitAdapter::kSongBlockSize, '\0');
  ASSERT_TRUE(song->GetTransmitInfo(std::span<char, 1024>(songBlock.data(), 1024)));
  EXPECT_TRUE(songBlock.contains(companion.Slot(file.toUtf8())));
  const QByteArray expected = companion.Frame(TVynTransmitAdapter::kPathsBlockId, paths) +
                              companion.Frame(TVynTransmitAdapter::kSongBlockId, songBlock);
  ASSERT_TRUE(companion.WaitForReceived(expected.size()));
  EXPECT_EQ(companion.Received().toHex(' '), expected.toHex(' '));
}

// A song stopped from outside the now-playing window, by Create My Song in the library
// window or by deleting the library in the options, leaves the strip showing Play and no
// time; Play then plays again and shows Pause.
TEST_F(MainWindowCommands, ASongStoppedByTheLibraryLeavesPlayAndNoTime) {
  ZydTest::Watchdog watchdog(120s);
  WithQueuedSong();
  ZydTest::FakeCompanion companion;
  ASSERT_TRUE(companion.Run());
  // The library window offers Create My Song as it does at a start with the program there.
  LibraryWindow()->PrepareInitialView();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  TVynPlayStrip &strip = window->PlayStrip();
  ZydTest::FakeDialogService dialogs;
  // Each road stops a song that plays, the second one a paused song.
  struct Road {
    const char *name;
    bool paused;
    std::function<void()> stop;
  };
  const Road roads[] = {
      {"Create My Song", false,
       [&] {
         window->SelectCatalogEntry(5);
         ASSERT_TRUE(LibraryWindow()->btnCreateMySong->isVisible());
         QTest::mouseClick(LibraryWindow()->btnCreateMySong, Qt::LeftButton);
       }},
      {"Delete the library", true,
       [&] {
         TfmOptions &options = window->OptionsDialog();
         options.pcOptions->setCurrentWidget(options.tsAdvance);
         options.show();
         ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
         dialogs.AnswerMessage(mrYes);
         QTest::mouseClick(options.btnDeleteLocalLibrary, Qt::LeftButton);
         options.hide();
       }},
  };
  for (const Road &road : roads) {
    SCOPED_TRACE(road.name);
    QTest::mouseClick(strip.btnPlay, Qt::LeftButton);
    ASSERT_TRUE(Queue().Playing());
    Kernel->Fire(pceStreamMoved);
    EXPECT_EQ(strip.lblPlayTime->text(),
              Queue().FormatPlayTime(50000) + " | " + Queue().FormatPlayTime(200000));
    EXPECT_TRUE(strip.btnPause->isVisibleTo(window.get()));
    EXPECT_FALSE(strip.btnPlay->isVisibleTo(window.get()));
    if (road.paused) {
      QTest::mouseClick(strip.btnPause, Qt::LeftButton);
      ASSERT_TRUE(Queue().Paused());
    }
    road.stop();
    EXPECT_FALSE(Queue().Playing());
    EXPECT_TRUE(strip.btnPlay->isVisibleTo(window.get()));
    EXPECT_FALSE(strip.btnPause->isVisibleTo(window.get()));
    EXPECT_EQ(strip.lblPlayTime->text(), "");
    EXPECT_EQ(strip.tbSongPos->value(), 0);
  }
  // Play after the last stop, which stopped a paused song, plays the song again.
  Kernel->Calls.clear();
  QTest::mouseClick(strip.btnPlay, Qt::LeftButton);
  EXPECT_TRUE(Queue().Playing());
  EXPECT_FALSE(Queue().Paused());
  EXPECT_FALSE(Kernel->Calls.filter("Open").isEmpty());
  EXPECT_TRUE(strip.btnPause->isVisibleTo(window.get()));
}

// Download now, from the keyword's menu: the background link search finds the keyword on
// the local test search site and, once it judges its results (the test drives the core's
// clock), the download centre fetches the first version found into the download folder.
TEST_F(MainWindowCommands, DownloadNowFetchesTheFoundSongIntoTheDownloadFolder) {
  ZydTest::Watchdog watchdog(180s);
  Make();
  ZydTest::TestSearchSite searchSite;
  const QList<QByteArray> served = UseSearchSite(searchSite);
  TVynSongSearchCaches &caches = *Centres().SearchCenter->SearchCaches();
  ZydTest::TempDir downloads;
  Settings().DownloadSet->DownloadTargetFolder = downloads.Path() + "/";

  window->SearchBox().cbSearchSong->setEditText("Tom");
  ASSERT_TRUE(ChooseSearchMenuItem("Download Now"));
  // Both songs' links answered. Two versions are fewer than a strict success wants, so the
  // search takes them at its first check after it relaxed its limits.
  ASSERT_TRUE(WaitFor([&] { return caches.ValidCount >= 2; }));
  clock_->Advance(caches.ReduceCheckLimitTickCount + caches.CheckInterval);
  QStringList arrived;
  ASSERT_TRUE(WaitFor([&] { return !(arrived = FilesServed(downloads.Path(), served)).isEmpty(); }))
      << Centres().DownloadCenter->Downloads().DownloadMan()->ItemList()->Count();
  EXPECT_TRUE(arrived[0].contains("Tom")) << arrived[0].toStdString();
  // The other version may still be downloading: it ends before its folder goes.
  Centres().DownloadCenter->Downloads().DownloadMan()->StopAll();
  EXPECT_TRUE(WaitFor([this] { return Centres().DownloadCenter->Downloads().DownloadMan()->ActiveCount() == 0; }));
}

} // namespace
