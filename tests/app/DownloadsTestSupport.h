#pragma once

// The services' downloads without a window: the media settings through a global resource
// (its download folder in a folder of the test), the library texts of the untitled names,
// the media-formats module, a recording library (RecordingLibrary) and the fake player
// kernel under the play queue; the two lists are kept in a folder of the test. Songs are
// served by the loopback HTTP server.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "app/ZydDownloads.h"
#include "app/ZydServices.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "playback/PlaylistTestSupport.h"
#include "support/EventLoop.h"
#include "support/FakePlayKernel.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <csignal>
#include <sys/types.h>
#include <memory>

namespace ZydTest {

// A search result whose links are Urls in order (each with its own referer and cookie).
inline std::unique_ptr<TVynOnlineSongLinkDataItem> SearchResultRecord(const QStringList &urls,
                                                                      const QString &keyword) {
  auto record = std::make_unique<TVynOnlineSongLinkDataItem>();
  for (int i = 0; i < urls.size(); ++i)
    record->AddUrl(urls[i], urls[i], 0, urls.size() - i); // larger speeds stand first
  for (int i = 0; i < urls.size(); ++i) {
    record->SongUrls()->GetItem(i)->Referer = QStringLiteral("http://page/%1").arg(i);
    record->SongUrls()->GetItem(i)->Cookie = QStringLiteral("c=%1").arg(i);
  }
  record->SearchKeyText = keyword;
  record->MediaType = mctAudio;
  return record;
}

// A song Try Play played: "Tide" by "Shore" in the play cache's folder (the program's own,
// so 0600), copied into the download folder as the finished cache's song is; the copy's
// path, empty when none was made.
inline QString CopyTryPlaySong(TZydDownloads &downloads) {
  const QString cached = UserDataPath + "Caches/tryplay.tmp";
  EXPECT_TRUE(QDir().mkpath(UserDataPath + "Caches"));
  EXPECT_TRUE(WriteAll(cached, "a song played with Try Play"));
  TVynDownloadedSongData song;
  song.CachedFileName = cached;
  song.SongTitle = "Tide";
  song.ArtistTitle = "Shore";
  QString copy;
  downloads.CopyCachedSong(song, copy);
  return copy;
}

// What a job leaves beside its files while it runs, or a save cut short: nothing of it may
// stay once the job has finished.
inline QStringList JobLeftovers(const QString &folder) {
  QStringList found;
  QDirIterator it(folder, {"*.cfg", "*.down", "*.zyd-save-*"}, QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    found << it.next();
  return found;
}

// Runs this test program again as Child with only the test Filter and Env added to its
// environment; its temporary files go to Temp, so a killed child's own home goes with the
// test's.
inline bool StartChildTest(QProcess &child, const char *filter,
                           const std::map<QString, QString> &env, const QString &temp) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto &[name, value] : env)
    environment.insert(name, value);
  environment.insert("TMPDIR", temp);
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=") + QLatin1String(filter)});
  return child.waitForStarted(30000);
}

// Waits until Child printed Line (the step it holds at, for its kill), then kills it
// (SIGKILL) and waits for its end; a failure with what it printed when it ended first or did
// not print Line within Ms.
inline ::testing::AssertionResult KillWhenItSays(QProcess &child, const QByteArray &line,
                                                 int ms) {
  QByteArray output;
  SpinUntil([&] {
    output += child.readAllStandardOutput();
    return output.contains(line) || child.state() != QProcess::Running;
  }, ms);
  if (!output.contains(line) || child.state() != QProcess::Running)
    return ::testing::AssertionFailure() << "the child printed: " << output.toStdString();
  ::kill(pid_t(child.processId()), SIGKILL);
  if (!child.waitForFinished(30000))
    return ::testing::AssertionFailure() << "the killed child did not end";
  return ::testing::AssertionSuccess();
}

// The media settings and the caches folder of the global resource.
class MediaSettingsService : public CachesFolderService {
public:
  TVynMediaSettings *MediaSettings() const override { return &settings_; }

private:
  mutable TVynMediaSettings settings_;
};

// The library's texts of the untitled names, installed while it lives.
class UntitledTexts : public IVynLibraryTexts {
public:
  UntitledTexts() { SetVynLibraryTexts(this); }
  ~UntitledTexts() override { SetVynLibraryTexts(nullptr); }
  QString Text(const QString &key) const override {
    if (key == QLatin1String("UntitledArtist"))
      return QStringLiteral("Untitled Artist");
    if (key == QLatin1String("UntitledAlbum"))
      return QStringLiteral("Untitled Album");
    return {};
  }
};

// One library song per file: FindOrAddLibrarySong records the call and answers the address
// of the file's slot. Interface: the downloads' library or an interface built on it.
template <class Interface = IVynDownloadLibrary> class RecordingLibraryOf : public Interface {
public:
  QStringList Calls;
  std::map<QString, int> Songs;
  void *FindOrAddLibrarySong(const QString &fileName,
                             TVynMediaClassifiedType mediaClass) override {
    Calls << QStringLiteral("FindOrAddLibrarySong %1|%2").arg(fileName).arg(int(mediaClass));
    return &Songs[fileName];
  }
  bool HoldsLibraryFile(const QString &fileName) override { return Songs.count(fileName) > 0; }
  void DropLibrarySongs(const QString &fileName, qint64 bytes) override {
    Calls << QStringLiteral("DropLibrarySongs %1|%2").arg(fileName).arg(bytes);
    if (OnDrop)
      OnDrop(fileName);
  }
  // Called after each DropLibrarySongs: a trashed song's file has just moved.
  std::function<void(const QString &)> OnDrop;
  // What ChangesSaved answers: a library that has written its changes, or not yet.
  bool Saved = true;
  bool ChangesSaved() const override { return Saved; }
  // The file of a song FindOrAddLibrarySong answered; empty for another address.
  QString FileOf(const void *song) const {
    for (const auto &[file, slot] : Songs)
      if (&slot == song)
        return file;
    return {};
  }
};
using RecordingLibrary = RecordingLibraryOf<>;

class DownloadsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    StartPlaybackClasses();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  void SetUp() override {
    Folder = Root.Path() + "/Downloads";
    Settings().DownloadSet->DownloadTargetFolder = Folder + "/";
  }

  void TearDown() override { services.reset(); }

  TVynMediaSettings &Settings() { return *Service.MediaSettings(); }

  // New services over the test's data folder (the lists are read again).
  TZydDownloads &MakeDownloads() {
    services.reset();
    services = std::make_unique<TZydServices>(Data.Path());
    services->Downloads().Library = &Library;
    services->Downloads().ApplySettings();
    return services->Downloads();
  }

  // A search result whose links are Urls in order (each with its own referer and cookie).
  static std::unique_ptr<TVynOnlineSongLinkDataItem> Record(const QStringList &urls,
                                                           const QString &keyword = "key") {
    return ZydTest::SearchResultRecord(urls, keyword);
  }

  static QString Untitled() { return VynLibraryTexts()->Text("UntitledArtist"); }

  // A download and a Try Play copy under the process's masks (ZydDownloads_test.cpp).
  void DownloadAndCopyCachedSong(mode_t mask, mode_t file, mode_t folder);

  // Every file and folder below the test's temporary root, relative to it.
  QStringList RootListing() const {
    QStringList entries;
    QDirIterator it(Root.Path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      entries << it.next().mid(Root.Path().size() + 1);
    entries.sort();
    return entries;
  }

  std::shared_ptr<FakePlayKernel> Kernel = RegisterFakePlayKernel();
  MediaSettingsService Service;
  UntitledTexts Texts;
  RecordingLibrary Library;
  TempDir Root, Data;
  QString Folder;
  std::unique_ptr<TZydServices> services;
};

} // namespace ZydTest
