// Writes the seeds of the shell's fuzz targets with the program's own savers (the folder
// and keyword histories, both settings sets, the download catalog and job list with the
// centre's user data) and the files it ships (tips, skin and language lists, link rules):
//   ShellStore_seeds <the source folder> <the corpus folder, fuzz/corpus>
#include "Components/EasySystem/Core/Settings/UltraHistoryMan.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "app/VynTargetFolderHistory.h"

#include "SeedFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

// A seed of StoredLists_fuzz: the reader's byte, then the file.
void PutList(const QString &root, const QString &name, char reader, const QByteArray &file) {
  // The leading byte picks the reader, since StoredLists_fuzz switches on its first byte modulo 8;
  // the bytes 0 to 7 used here match its cases in order.
  SeedPut(root + QStringLiteral("/StoredLists"), name, QByteArray(1, reader) + file);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Exactly two arguments, the source folder and the corpus folder, are needed; anything else ends
  // with status 2.
  if (argc != 3) {
    std::fprintf(stderr, "usage: ShellStore_seeds <source folder> <corpus folder>\n");
    return 2;
  }
  RegisterOnlineClasses();
  // The trailing slash lets the shipped data paths below be appended directly.
  const QString source = QString::fromLocal8Bit(argv[1]) + u'/';
  const QString root = QString::fromLocal8Bit(argv[2]);
  QTemporaryDir work;

  TVynTargetFolderHistoryItem folders;
  folders.Add(QStringLiteral("/home/zyd/Music/"));
  folders.Add(QStringLiteral("/media/player/歌曲/"));
  const QString foldersFile = work.filePath(QStringLiteral("folders.ini"));
  if (!folders.SaveHistory(foldersFile))
    return 1;
  PutList(root, QStringLiteral("folders"), 0, SeedRead(foldersFile));

  PutList(root, QStringLiteral("tips"), 1,
          SeedRead(source + QStringLiteral("data/Languages/English/Tips/Tips.ini")));
  PutList(root, QStringLiteral("presets"), 2,
          "[SearchKeys]\nCount=2\nItem0=preset one\nItem1=预设\n");

  TUltraMRUItem keywords;
  keywords.RegIniFile->SetPath(work.filePath(QStringLiteral("keywords.ini")));
  // The section is the one StoredLists_fuzz's reader 3 loads, so this saved history is read back
  // by that reader.
  keywords.RegIniFile->SetSection(QStringLiteral("SearchKeyList"));
  keywords.AddItem()->Text = QStringLiteral("first keyword");
  keywords.AddItem()->Text = QStringLiteral("第二");
  keywords.SaveToIni();
  PutList(root, QStringLiteral("keywords"), 3, SeedRead(work.filePath(QStringLiteral("keywords.ini"))));

  PutList(root, QStringLiteral("skins"), 4, SeedRead(source + QStringLiteral("data/Skins/MainSkins.ini")));
  PutList(root, QStringLiteral("languages"), 5,
          SeedRead(source + QStringLiteral("data/Languages/Language.ini")));

  TVynLocalSettings local;
  local.SetOptionsFileName(work.filePath(QStringLiteral("local.ini")));
  // Turned on here because the fuzz target's reader 6 turns it on before Load, so the custom
  // folders are both saved and read.
  local.MonitorSetting->SetCustomFolderMonitored(true);
  local.MonitorSetting->CustomFolders = {QStringLiteral("/music"), QStringLiteral("/媒体")};
  if (!local.Save())
    return 1;
  PutList(root, QStringLiteral("local"), 6, SeedRead(work.filePath(QStringLiteral("local.ini"))));
  TVynMediaSettings media;
  media.SetOptionsFileName(work.filePath(QStringLiteral("media.ini")));
  // Saved with its defaults only.
  if (!media.SaveSettings())
    return 1;
  PutList(root, QStringLiteral("media"), 7, SeedRead(work.filePath(QStringLiteral("media.ini"))));

  // The link rules shipped, with an own-scheme link and a search address.
  const QByteArray rules =
      SeedRead(source + QStringLiteral("data/Languages/English/Engines/IEExternal.ini"));
  const QString filters = root + QStringLiteral("/WebFilters");
  // A zero byte separates the shipped link rules from the link that follows them.
  SeedPut(filters, QStringLiteral("own-link"),
      rules + '\0' + "Trundal://songsdown/singerJay%20songA%20B  C ");
  // A one-rule set, a zero byte, then an address that starts with the rule's UrlItem0 and holds
  // its word= key and its type=1 check.
  SeedPut(filters, QStringLiteral("search"),
      "[SearchSongUrlTags]\nCount=1\nUrlItem0=http://www.music.example/search?\nKeyItem0=word=\n"
      "CheckItem0=type=1\nUncheckItem0=video\n" +
          QByteArray(1, '\0') + "http://www.music.example/search?type=1&word=%C4%E3%BA%C3&x=1");

  // The catalog with one finished song and the job list with one job, each with the
  // centre's user data.
  TVynLocalDownloadManager catalog;
  // The catalog is set up before CreateCompleteNode and CompleteNode are used below.
  catalog.InitCatalog();
  // The job's Data is stored as a TUltraComponent pointer and cast back to the song data here; a
  // sender that is not a job, or a job with no Data, writes nothing.
  const auto saveData = [](TUltraComponent *sender, TUltraStream &stream) {
    auto *job = dynamic_cast<TUltraMultiDownloadItem *>(sender);
    if (auto *data = job ? static_cast<TVynSongDownloadItemExData *>(
                               static_cast<TUltraComponent *>(job->Data))
                         : nullptr)
      data->SaveToStream(stream);
  };
  catalog.OnSaveUserData = saveData;
  // Makes song data for a job, links it to the job and to the catalog's CompleteNode, and stores
  // it in the job's Data, where saveData finds it.
  const auto fillData = [&catalog](TUltraMultiDownloadItem *job) {
    auto *data = new TVynSongDownloadItemExData();
    data->SongData()->SongTitle = QStringLiteral("Song");
    data->SongData()->ArtistTitle = QStringLiteral("歌手");
    data->DownloadItem = job;
    data->SetCatalogItem(catalog.CompleteNode);
    job->Data = static_cast<TUltraComponent *>(data);
  };
  std::unique_ptr<TVynLocalDownCompleteItem> entry = catalog.CreateCompleteNode();
  entry->DownloadItem()->SetTargetPath(QStringLiteral("/home/zyd/Music/Song.mp3"));
  entry->DownloadItem()->TargetFileSize = 4000;
  fillData(entry->DownloadItem());
  // The finished entry is inserted at the front of the catalog's complete node before the catalog
  // is saved.
  catalog.CompleteNode->Insert(0, entry);
  const QString catalogFile = work.filePath(QStringLiteral("LocalDownMan.dat"));
  if (!catalog.SaveToFile(catalogFile))
    return 1;
  const QString centre = root + QStringLiteral("/DownloadCentre");
  // A leading 0 marks the catalog and a leading 1 the job list in the DownloadCentre corpus.
  SeedPut(centre, QStringLiteral("catalog"), QByteArray(1, '\0') + SeedRead(catalogFile));

  TUltraMultiDownloadMan man;
  // The manager's hook takes a job rather than a component, so this wrapper forwards to saveData,
  // whose dynamic_cast then finds the job.
  man.OnSaveUserData = [saveData](TUltraMultiDownloadItem *job, TUltraStream &stream) {
    saveData(job, stream);
  };
  TUltraMultiDownloadItem *job = man.AddNewItem();
  job->Title = QStringLiteral("歌手 - Song");
  job->SetTargetPath(work.filePath(QStringLiteral("Song.mp3")));
  job->TargetFileSize = 3000;
  job->AddUrl(QStringLiteral("http://a.example.org/song.mp3"));
  fillData(job);
  const QString jobsFile = work.filePath(QStringLiteral("DownloadingItems.dat"));
  if (!man.SaveToFile(jobsFile))
    return 1;
  SeedPut(centre, QStringLiteral("jobs"), QByteArray(1, '\1') + SeedRead(jobsFile));
  // The song data fillData made for this job is deleted here and the pointer cleared, so the job
  // no longer points at it when man is destroyed.
  delete static_cast<TUltraComponent *>(job->Data);
  job->Data = nullptr;
  return 0;
}
