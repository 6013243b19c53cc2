// Reading the tags of 2,000 media files through the media-formats module (its front and
// its stateless ReadFileTags), beside a bare TagLib loop (FileRef, tag, audioProperties)
// over the same files, on one thread and on four. The files are made once per run: one file per
// format by ffmpeg (as the tests' fixture maker does), copied and given tags of their own.
#include "Modules/MediaFormats/VynFormats.h"
#include "support/MediaFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {

constexpr int kFiles = 2000;

TagLib::String Text(const QString &value) {
  return TagLib::String(value.toUtf8().toStdString(), TagLib::String::UTF8);
}

QStringList MakeFiles(const QTemporaryDir &dir) {
  using ZydTest::MediaKind;
  const struct {
    MediaKind kind;
    const char *ext;
  } kinds[] = {{MediaKind::Mp3, "mp3"},
               {MediaKind::Ogg, "ogg"},
               {MediaKind::Flac, "flac"},
               {MediaKind::M4a, "m4a"},
               {MediaKind::Wma, "wma"}};
  QStringList templates;
  for (const auto &k : kinds) {
    const QString path = dir.filePath(QStringLiteral("template.%1").arg(k.ext));
    if (!ZydTest::MakeMediaFile(path, k.kind, 3)) {
      std::fprintf(stderr, "ffmpeg could not write %s\n", qPrintable(path));
      std::exit(1);
    }
    templates.append(path);
  }
  QStringList files;
  for (int i = 0; i < kFiles; ++i) {
    const QString &from = templates[i % templates.size()];
    const QString path =
        dir.filePath(QStringLiteral("%1.%2").arg(i, 4, 10, QChar('0')).arg(from.section('.', -1)));
    QFile::copy(from, path);
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    TagLib::Tag *tag = ref.tag();
    if (!tag) {
      std::fprintf(stderr, "TagLib cannot tag %s\n", qPrintable(path));
      std::exit(1);
    }
    tag->setTitle(Text(QStringLiteral("Song %1").arg(i)));
    tag->setArtist(Text(QString::fromUtf8("Artist %1 邓丽君").arg(i % 97)));
    tag->setAlbum(Text(QStringLiteral("Album %1").arg(i % 211)));
    tag->setGenre(Text(QStringLiteral("Pop")));
    tag->setYear(1970 + i % 50);
    ref.save();
    files.append(path);
  }
  return files;
}

const QStringList &Files() {
  static QTemporaryDir dir;
  static const QStringList files = MakeFiles(dir);
  return files;
}

// Each benchmark thread reads its own share of the files, so one iteration reads every
// file once whatever the thread count.
template <class Read> void ReadShare(benchmark::State &state, Read read) {
  const QStringList &files = Files();
  for (auto _ : state) {
    qint64 sum = 0;
    for (int i = state.thread_index(); i < files.size(); i += state.threads())
      sum += read(files[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * files.size() / state.threads());
}

qint64 TagLibBare(const QString &path) {
  TagLib::FileRef ref(QFile::encodeName(path).constData());
  if (ref.isNull() || !ref.tag())
    return 0;
  const TagLib::Tag *tag = ref.tag();
  qint64 sum = tag->title().size() + tag->artist().size() + tag->album().size() +
               tag->genre().size() + tag->year();
  if (const TagLib::AudioProperties *properties = ref.audioProperties())
    sum += properties->lengthInMilliseconds();
  return sum;
}

void BM_TagLibBare(benchmark::State &state) {
  ReadShare(state, TagLibBare);
}

IVynFormats &Formats() {
  static const std::shared_ptr<IVynFormats> formats = [] {
    RegisterMediaFormatsModule();
    return Platform::CreateModuleAs<IVynFormats>(VynFormatsProgId);
  }();
  return *formats;
}

// The library's order of calls on the program's one module object, under its lock.
qint64 FrontRead(const QString &path) {
  IVynFormats &formats = Formats();
  TVynFormatsLock lock(formats);
  formats.Open(QString());
  formats.Open(path);
  auto tag = formats.GetTag();
  if (!tag)
    return 0;
  qint64 sum = tag->SongType();
  formats.ReadTags();
  auto info = formats.GetTag()->GetInfo();
  sum += info->Title().size() + info->Artist().size() + info->Album().size() +
         info->Genre().size() + info->Year().size() + info->Length();
  formats.Open(QString());
  return sum;
}

void BM_FrontOpenReadTags(benchmark::State &state) {
  ReadShare(state, FrontRead);
}

// The stateless call, on the same module object without its lock.
qint64 FileTagsRead(const QString &path) {
  const TVynFileTags tags = Formats().ReadFileTags(path);
  return tags.SongType + tags.Title.size() + tags.Artist.size() + tags.Album.size() +
         tags.Genre.size() + tags.Year.size() + tags.Length;
}

void BM_ReadFileTags(benchmark::State &state) {
  ReadShare(state, FileTagsRead);
}

BENCHMARK(BM_TagLibBare)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontOpenReadTags)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileTags)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv); // for ffmpeg's process
  benchmark::Initialize(&argc, argv);
  Files(); // made before any timing starts
  Formats();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
