// Downloads in a program home, made by the program's own code, for runs of the whole program
// at a heavy user's scale:
//   zyd_finished_songs HOME FOLDER COUNT [--queue]
// Each song is a job of a search result ("Finished <n>" by "Finished Artist <n % 97>",
// linked at an address nothing serves) whose file, a second of untagged MP3, is written to
// FOLDER/<Artist>/<Title>.mp3; TZydDownloads::ItemDownloadComplete then enters it into
// HOME's catalog ("LocalDownMan.dat"), a hundred finishes at a time, and the job leaves the
// job list once that catalog is on disk. With --queue the songs also enter the play queue
// ("Playlist.dat"), as the download setting "PlayWhenDownloadComplete" does.
//   zyd_finished_songs HOME FOLDER COUNT --waiting SERVED URL
// adds COUNT jobs that wait in HOME's job list ("DownloadingItems.dat") instead: "Waiting
// <n>" by "Waiting Artist <n % 97>" into FOLDER, linked at URL/<n>.mp3, whose song (the
// same second of MP3 for each, hard links of one file) is put at SERVED/<n>.mp3 for a
// loopback server to serve.
//   zyd_finished_songs --read HOME
// loads HOME's downloads and play queue as the program's start does (a job whose song the
// catalog already holds leaves the list, its song enters the queue when the queue lacks it,
// and both are saved) and prints a line per item, fields separated by tabs:
// "job <final file> <record>" for each listed job, "finished <final file>" for each catalog
// entry.
// Exit code 1 when a song could not be made, a save failed or HOME is no folder.
#include "app/DownloadsTestSupport.h"
#include "online/download/UltraDownloadFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// A job of song N of Kind ("Finished", "Waiting"): "<Kind> <n>" by "<Kind> Artist <n % 97>",
// linked at Url, of Size bytes, with its target in the download folder; 0 when it could not
// be made.
quint64 AddJob(TZydDownloads &downloads, const QString &kind, int n, const QString &url,
               qint64 size) {
  const QString title = QStringLiteral("%1 %2").arg(kind).arg(n);
  const QString artist = QStringLiteral("%1 Artist %2").arg(kind).arg(n % 97);
  const std::unique_ptr<TVynOnlineSongLinkDataItem> record =
      ZydTest::SearchResultRecord({url}, title);
  record->SongTitle = title;
  record->ArtistTitle = artist;
  record->SongFileSize = size;
  downloads.SetNextDownloadNames(artist, QString(), title);
  const QString target = downloads.TargetPathFor(*record);
  const quint64 job = downloads.AddDownloadJob(*record);
  if (target.isEmpty() || job == 0)
    return 0;
  downloads.SetJobTargetPath(job, target);
  return job;
}

// The job of song N, its file (Song) on disk; 0 when either could not be made.
quint64 FinishedJob(TZydDownloads &downloads, int n, const QByteArray &song) {
  const quint64 job =
      AddJob(downloads, QStringLiteral("Finished"), n,
             QStringLiteral("http://127.0.0.1:9/finished/%1.mp3").arg(n), song.size());
  if (job == 0)
    return 0;
  const QString file = downloads.JobOf(job)->GetFinalFileName();
  return QDir().mkpath(QFileInfo(file).path()) && ZydTest::WriteAll(file, song) ? job : 0;
}

// Jobs waiting in the list for songs a loopback server serves.
int AddWaiting(TZydDownloads &downloads, int count, const QString &served, const QString &url,
               const QByteArray &song) {
  const QString first = QDir(served).absoluteFilePath(QStringLiteral("0.mp3"));
  if (!QDir().mkpath(served) || !ZydTest::WriteAll(first, song))
    return 1;
  for (int n = 0; n < count; ++n) {
    const QString file = QDir(served).absoluteFilePath(QStringLiteral("%1.mp3").arg(n));
    if (n > 0 && !QFile::exists(file) && ::link(qPrintable(first), qPrintable(file)) != 0) {
      std::fprintf(stderr, "%s could not be made\n", qPrintable(file));
      return 1;
    }
    if (AddJob(downloads, QStringLiteral("Waiting"), n, QStringLiteral("%1/%2.mp3").arg(url).arg(n),
               song.size()) == 0)
      return 1;
  }
  if (!downloads.SaveJobList() || !downloads.WaitForSaves())
    return 1;
  std::printf("%d jobs in %s\n", downloads.DownloadMan()->ItemList()->Count(),
              qPrintable(downloads.JobListFile()));
  return 0;
}

void PrintLine(const QStringList &fields) {
  std::printf("%s\n", fields.join(QLatin1Char('\t')).toUtf8().constData());
}

// The downloads of the home as the program's start finds them.
int Read(TZydServices &services) {
  TZydDownloads &downloads = services.Downloads();
  downloads.StartUp();
  services.LoadQueue();
  if (!downloads.WaitForSaves())
    return 1;
  const TUltraMultiDownloadItem *jobs = downloads.DownloadMan()->ItemList();
  for (int i = 0; i < jobs->Count(); ++i)
    PrintLine({QStringLiteral("job"), jobs->GetItem(i)->GetFinalFileName(),
               jobs->GetItem(i)->ResumeFileName()});
  const TVynLocalDownItemObject *finished = downloads.DownloadCatalog()->CompleteNode;
  for (int i = 0; finished && i < finished->Count(); ++i)
    PrintLine(
        {QStringLiteral("finished"), finished->GetItem(i)->DownloadItem()->GetFinalFileName()});
  std::fflush(stdout);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  const bool read = arguments.size() == 3 && arguments[1] == u"--read";
  const bool queue = arguments.size() == 5 && arguments[4] == u"--queue";
  const bool waiting = arguments.size() == 7 && arguments[4] == u"--waiting";
  if (!read && arguments.size() != 4 && !queue && !waiting) {
    std::fprintf(stderr,
                 "usage: %s HOME FOLDER COUNT [--queue]\n"
                 "       %s HOME FOLDER COUNT --waiting SERVED URL\n"
                 "       %s --read HOME\n",
                 argv[0], argv[0], argv[0]);
    return 2;
  }
  if (read && !QFileInfo(arguments[2]).isDir()) {
    std::fprintf(stderr, "%s is no program home\n", qPrintable(arguments[2]));
    return 1;
  }
  // The program's paths follow its home, as they do in the program.
  qputenv("ZYD_PLAYER_HOME", QDir(arguments[read ? 2 : 1]).absolutePath().toLocal8Bit());
  ZydTest::StartPlaybackClasses();
  // The finish reads the file's real format and tags; the queue stands on a player kernel.
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  const std::shared_ptr<ZydTest::FakePlayKernel> kernel = ZydTest::RegisterFakePlayKernel();
  const ZydTest::UntitledTexts texts;
  ZydTest::MediaSettingsService settings;
  if (read) {
    TZydServices services;
    return Read(services);
  }
  settings.MediaSettings()->DownloadSet->DownloadTargetFolder =
      QDir(arguments[2]).absolutePath() + u'/';
  settings.MediaSettings()->DownloadSet->PlayWhenDownloadComplete = queue;
  const QString mp3 = QDir(arguments[1]).absoluteFilePath(QStringLiteral("song.mp3"));
  if (!QDir().mkpath(arguments[1]) ||
      !ZydTest::MakeMediaFile(mp3, ZydTest::MediaKind::Mp3, 1, true))
    return 1;
  const QByteArray song = ZydTest::ReadAll(mp3);
  QFile::remove(mp3);
  TZydServices services;
  TZydDownloads &downloads = services.Downloads();
  if (waiting)
    return AddWaiting(downloads, arguments[3].toInt(), arguments[5], arguments[6], song);
  const int count = arguments[3].toInt();
  for (int first = 0; first < count; first += 100) {
    std::vector<quint64> jobs;
    QStringList records;
    for (int n = first; n < qMin(count, first + 100); ++n) {
      jobs.push_back(FinishedJob(downloads, n, song));
      if (jobs.back() == 0) {
        std::fprintf(stderr, "song %d could not be made\n", n);
        return 1;
      }
    }
    if (!downloads.SaveJobList() || !downloads.WaitForSaves())
      return 1;
    // A finished job's resume record goes as the download engine's finish takes it.
    for (const quint64 job : jobs) {
      records << UltraDownloadFiles::RecordName(downloads.JobOf(job)->GetFinalFileName());
      downloads.ItemDownloadComplete(downloads.JobOf(job));
    }
    const bool gone = ZydTest::SpinUntil(
        [&] {
          return std::none_of(jobs.begin(), jobs.end(),
                              [&](quint64 job) { return downloads.JobOf(job) != nullptr; });
        },
        60000);
    if (!gone) {
      std::fprintf(stderr, "the finishes of songs %d on did not end\n", first);
      return 1;
    }
    for (const QString &record : records)
      QFile::remove(record);
  }
  if (!downloads.FinishCatalogSave() || !downloads.WaitForSaves())
    return 1;
  if (settings.MediaSettings()->DownloadSet->PlayWhenDownloadComplete)
    services.SaveQueue();
  std::printf("%d finished songs in %s\n", downloads.DownloadCatalog()->CompleteNode->Count(),
              qPrintable(downloads.CatalogFile()));
  return 0;
}
