/*
 * The module object keeps one open file's tag object under a recursive mutex: Open replaces it
 * with a playlist tag, an audio tag or nothing, based on a single read of the file, and ReadTags
 * and SaveTags act on it. The other calls keep no module state. Format objects point into the
 * format table, CUE sheets are parsed into value lists, and the filter and scan strings are built
 * from the table's Known and Playlist flags.
 */
#include "Modules/MediaFormats/VynFormats.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Modules/MediaFormats/VynCueParser.h"
#include "Modules/MediaFormats/VynFileTags.h"
#include "Modules/MediaFormats/VynFormatTable.h"
#include "Modules/MediaFormats/VynFormatTag.h"
#include "Modules/MediaFormats/VynPlaylistParser.h"
#include "Modules/MediaFormats/VynTextDecode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A cursor over the format table: index_ is either -1 or a valid ordinal, and with -1 every getter
// answers empty or false.
class TVynFormatObject : public IVynFormatObject {
public:
  QString Extension() const override {
    const TVynFormatInfo *info = VynFormatInfo(index_);
    // QStringList::value(0) gives an empty string if the entry lists no extension.
    return info ? VynFormatExtensions(*info).value(0) : QString();
  }
  void SetExtension(const QString &ext) override { index_ = VynFormatIndexOfExt(ext); }
  int FormatIndex() const override { return index_; }
  // An out-of-range index becomes -1 rather than being stored.
  void SetFormatIndex(int index) override { index_ = VynFormatInfo(index) ? index : -1; }
  QString Description() const override {
    const TVynFormatInfo *info = VynFormatInfo(index_);
    return info ? QString::fromLatin1(info->Description) : QString();
  }
  bool Known() const override {
    const TVynFormatInfo *info = VynFormatInfo(index_);
    return info && info->Known;
  }
  bool IsPlaylist() const override {
    const TVynFormatInfo *info = VynFormatInfo(index_);
    return info && info->Playlist;
  }

private:
  int index_ = -1;
};

class TVynCueTrackItem : public IVynCueTrackItem {
public:
  explicit TVynCueTrackItem(TVynCueTrackData data) : data_(std::move(data)) {}
  QString Title() const override { return data_.Title; }
  QString Performer() const override { return data_.Performer; }
  int Start() const override { return data_.Start; }
  int End() const override { return data_.End; }

private:
  TVynCueTrackData data_;
};

class TVynCueTracks : public IVynCueTracks {
public:
  explicit TVynCueTracks(QList<TVynCueTrackData> tracks) : tracks_(std::move(tracks)) {}
  int Count() const override { return static_cast<int>(tracks_.size()); }
  // Each call makes a new item holding its own copy of the track.
  std::shared_ptr<IVynCueTrackItem> Item(int index) const override {
    if (index < 0 || index >= tracks_.size())
      throw EUltraException("CUE track index out of range");
    return std::make_shared<TVynCueTrackItem>(tracks_[index]);
  }

private:
  QList<TVynCueTrackData> tracks_;
};

// CUE sheets are a few kilobytes; a bigger file is not one.
constexpr qint64 kMaxCueBytes = 4 * 1024 * 1024;

class TVynCueSheet : public IVynCueSheet {
public:
  // The old state is cleared first, so a throw leaves an empty sheet rather than the previous one.
  // A file over kMaxCueBytes is refused before readAll. With no FILE line, audioFile_ stays empty
  // and the last track's End stays 0.
  void SetFileName(const QString &fileName) override {
    data_ = TVynCueSheetData();
    audioFile_.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCueBytes)
      throw EUltraException("The CUE sheet cannot be read");
    data_ = VynParseCueSheet(VynDecodeText(file.readAll()));
    if (!data_.FileName.isEmpty())
      audioFile_ = VynResolvePlaylistEntry(data_.FileName, QFileInfo(fileName).absolutePath());
    // The last track runs to the end of the audio file.
    if (!data_.Tracks.isEmpty() && !audioFile_.isEmpty())
      data_.Tracks.last().End = VynReadFileTags(audioFile_).Length;
  }
  QString Title() const override { return data_.Title; }
  QString Performer() const override { return data_.Performer; }
  QString AudioFile() const override { return audioFile_; }
  std::shared_ptr<IVynCueTracks> Tracks() const override {
    return std::make_shared<TVynCueTracks>(data_.Tracks);
  }

private:
  TVynCueSheetData data_;
  QString audioFile_;
};

QStringList UpperExts(bool (*take)(const TVynFormatInfo &)) {
  QStringList exts;
  // Walks ordinals in table order, so the dereference never meets nullptr; a Known entry
  // ".ogg;.oga" adds ".OGG" and ".OGA".
  for (int i = 0; i < TVynSongTypeCount; ++i) {
    const TVynFormatInfo &info = *VynFormatInfo(i);
    if (take(info))
      for (const QString &ext : VynFormatExtensions(info))
        exts.append(ext.toUpper());
  }
  return exts;
}

// ".MP3" becomes "*.mp3", and the patterns are joined with spaces: "*.mp3 *.wma".
QString Patterns(const QStringList &upperExts) {
  QStringList patterns;
  for (const QString &ext : upperExts)
    patterns.append('*' + ext.toLower());
  return patterns.join(' ');
}

} // namespace

TVynFormats::TVynFormats() = default;
TVynFormats::~TVynFormats() = default;

void TVynFormats::Open(const QString &fileName) {
  // The mutex is recursive, so a thread that holds Lock() can still call Open and the other locked
  // calls.
  std::lock_guard lock(mutex_);
  // Reset before the read, so an empty name, a throw, or a file that is neither a playlist nor
  // tagged leaves no open file.
  tag_.reset();
  if (fileName.isEmpty())
    return;
  const TVynFileTags tags = VynReadFileTags(fileName);
  if (tags.IsPlaylist)
    tag_ = std::make_shared<TVynPlaylistTag>(tags.SongType, tags.HasVideo);
  else if (tags.HasTags)
    tag_ = std::make_shared<TVynAudioTag>(fileName, tags);
}

// The returned pointer keeps its object alive for the caller even after a later Open replaces
// tag_.
std::shared_ptr<IVynFormatTag> TVynFormats::GetTag() {
  std::lock_guard lock(mutex_);
  return tag_;
}

void TVynFormats::ReadTags() {
  std::lock_guard lock(mutex_);
  // Gives null both for a playlist tag and when nothing is open; both cases throw.
  auto audio = std::dynamic_pointer_cast<TVynAudioTag>(tag_);
  if (!audio)
    throw EUltraException("No media file with tags is open");
  audio->Reload();
}

void TVynFormats::SaveTags() {
  std::lock_guard lock(mutex_);
  auto audio = std::dynamic_pointer_cast<TVynAudioTag>(tag_);
  if (!audio)
    throw EUltraException("No media file with tags is open");
  // The module lock is held for the whole write and reread.
  audio->Save();
}

bool TVynFormats::IsSupportedExt(const QString &ext) {
  // An unknown extension gives -1, then nullptr, then false.
  const TVynFormatInfo *info = VynFormatInfo(VynFormatIndexOfExt(ext));
  return info && info->Known;
}

int TVynFormats::GetRealFormat(const QString &fileName) {
  return VynRealFormat(fileName);
}

TVynFileTags TVynFormats::ReadFileTags(const QString &fileName) {
  return VynReadFileTags(fileName);
}

void TVynFormats::WriteFileTags(const QString &fileName, const TVynTagChanges &changes) {
  VynWriteFileTags(fileName, changes);
}

std::shared_ptr<IVynFormatObject> TVynFormats::GetFormat() {
  return std::make_shared<TVynFormatObject>();
}

QString TVynFormats::GetScanExts() {
  // E.g. ".MP3;.WMA;…", with no trailing ';'.
  return UpperExts([](const TVynFormatInfo &info) { return info.Known; }).join(';');
}

QString TVynFormats::GetFolderFilter() {
  // The folder import adds media files and CUE sheets; playlists are imported on their own.
  const QStringList exts =
      UpperExts([](const TVynFormatInfo &info) { return info.Known && !info.Playlist; });
  QString filter;
  for (const QString &ext : exts)
    filter += ext + ';';
  // Unlike GetScanExts, each extension is followed by ';', so the string ends with one:
  // ".MP3;.WMA;".
  return filter;
}

QString TVynFormats::GetFilter() {
  const QStringList media =
      UpperExts([](const TVynFormatInfo &info) { return info.Known && !info.Playlist; });
  const QStringList playlists =
      UpperExts([](const TVynFormatInfo &info) { return info.Known && info.Playlist; });
  // The kinds' names in the language spoken.
  const TUltraTextStore texts(QStringLiteral("fmMediaFormats"),
                              fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr);
  // Three filters separated by ";;". The multi-argument arg fills %1 to %5 in one pass, so a
  // translated text that itself contains "%3" is not substituted again.
  return QStringLiteral("%1 (%2);;%3 (%4);;%5 (*)")
      .arg(texts.GetText(QStringLiteral("Filter_MediaFiles")), Patterns(media),
           texts.GetText(QStringLiteral("Filter_Playlists")), Patterns(playlists),
           texts.GetText(QStringLiteral("Filter_AllFiles")));
}

std::shared_ptr<IVynCueSheet> TVynFormats::GetCueSheet() {
  // A fresh, empty sheet; SetFileName must be called before its getters say anything.
  return std::make_shared<TVynCueSheet>();
}

void RegisterMediaFormatsModule() {
  // Each request from the factory gets a new TVynFormats, with its own lock and its own open file.
  Platform::RegisterModule(VynFormatsProgId, [] { return std::make_shared<TVynFormats>(); });
}
