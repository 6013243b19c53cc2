/*
 * Reads one file's tags through the shared formats module, or takes tags already read elsewhere,
 * into the record and FrameData, clearing both first. The file name is parsed before the tags are
 * taken; tag fields only fill what is still empty, so a track number from the name wins, and the
 * texts are cleaned last. LinkArtistAlbum then works on the local manager given by SetMediaCenter
 * or SetLocalManager, which must be set before it is called.
 */
#include "library/VynSongGetter.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "library/model/VynAlbumItems.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynMediaGroups.h"

#include <QFileInfo>

namespace {

// The text without the characters up to the blank at both ends and without NUL characters
// inside (a tag field may carry them from a fixed-size slot).
void CleanTagText(QString &text) {
  // Code points up to U+0020 count as blank, so tabs, line breaks and NULs at the ends go too: "\0
  // Abc\t" becomes "Abc".
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && text[start].unicode() <= u' ')
    ++start;
  while (end > start && text[end - 1].unicode() <= u' ')
    --end;
  text = text.mid(start, end - start);
  text.remove(QChar(u'\0'));
}

QString BaseName(const QString &fileName) {
  return QFileInfo(fileName).completeBaseName();
}

} // namespace

void TVynSongGetter::SetFileName(const QString &name) {
  // A missing file clears only the name; the record, FrameData and the artist and album results
  // keep what they held.
  if (!TUltraSysUtils::FileExists(name)) {
    fileName_.clear();
    return;
  }
  fileName_ = name;
  ReadSongData();
}

void TVynSongGetter::SetMediaCenter(TVynMediaCenter *center) {
  mediaCenter_ = center;
  localMan_ = center ? center->LocalMan() : nullptr;
}

void TVynSongGetter::ReadSongData() {
  // Holding its own copy of the shared pointer keeps the module alive for the whole read, even if
  // the global link changes meanwhile.
  const std::shared_ptr<IVynFormats> formats = VynMediaFormats;
  if (!formats)
    return;
  TVynFormatsLock lock(*formats);
  // Cleared before any read, so a file without a tag leaves an empty record rather than the
  // previous file's.
  nameParts_.clear();
  data_.Clear();
  frameData_ = {};
  formats->Open(QString());
  formats->Open(fileName_);
  std::shared_ptr<IVynFormatTag> tag = formats->GetTag();
  if (!tag)
    return;
  // Only the low byte of the module's song type is kept.
  data_.SongType = TVynSongType(tag->SongType() & 0xFF);
  if (FileNameDetected)
    ParseFileName();
  formats->ReadTags();
  if ((tag = formats->GetTag()))
    TakeTagFields(tag->GetInfo()->Fields());
  CleanTexts();
}

void TVynSongGetter::SetFileTags(const QString &name, const TVynFileTags &tags, bool existing) {
  if (!existing && !TUltraSysUtils::FileExists(name)) {
    fileName_.clear();
    return;
  }
  fileName_ = name;
  nameParts_.clear();
  data_.Clear();
  frameData_ = {};
  // What the module's Open and ReadTags make of the same read.
  if (tags.IsPlaylist)
    throw EUltraException(QStringLiteral("No media file with tags is open"));
  if (!tags.HasTags)
    return;
  data_.SongType = TVynSongType(tags.SongType & 0xFF);
  if (FileNameDetected)
    ParseFileName();
  TakeTagFields(tags);
  CleanTexts();
}

void TVynSongGetter::TakeTagFields(const TVynFileTags &tags) {
  // The title is taken even when the tag's is empty; artist and album only when the tag has one.
  if (data_.SongName.isEmpty())
    data_.SongName = tags.Title;
  if (data_.ArtistName.isEmpty() && !tags.Artist.isEmpty())
    data_.ArtistName = tags.Artist;
  // The year goes with the album: it is taken only while the record has no album name.
  if (data_.AlbumName.isEmpty()) {
    if (data_.ReleaseDate.isEmpty())
      data_.ReleaseDate = tags.Year;
    if (!tags.Album.isEmpty())
      data_.AlbumName = tags.Album;
  }
  if (data_.Genres.isEmpty())
    data_.Genres = tags.Genre;
  if (data_.TrackIndex < 0 && tags.Track > 0)
    data_.TrackIndex = tags.Track;
  data_.SongLength = quint32(tags.Length);
  // A channel count of 0 leaves Flag as it was; 1 gives false, 2 or more true.
  if (tags.Channels > 0)
    frameData_.Flag = tags.Channels > 1;
  if (tags.BitRate > 0)
    frameData_.BitRate = tags.BitRate;
  if (tags.SampleRate > 0)
    frameData_.SampleRate = tags.SampleRate;
}

void TVynSongGetter::CleanTexts() {
  for (QString *text :
       {&data_.ArtistName, &data_.AlbumName, &data_.SongName, &data_.ReleaseDate, &data_.Genres})
    CleanTagText(*text);
}

void TVynSongGetter::ParseFileName() {
  // Only the last suffix goes: "03 - Intro - Band.mp3" gives "03 - Intro - Band", split into "03",
  // "Intro" and "Band".
  const QString name = BaseName(fileName_);
  if (name.isEmpty())
    return;
  QString part;
  for (QChar c : name) {
    if (c == u',' || c == u'-') {
      nameParts_ << part.trimmed();
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.isEmpty())
    nameParts_ << part.trimmed();
  for (const QString &item : std::as_const(nameParts_)) {
    const bool digits =
        std::all_of(item.begin(), item.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // An empty part yields -1, which keeps TrackIndex below 0, so a later digit part still
    // applies; with "03", "Intro", "Band" it becomes 3.
    if (data_.TrackIndex < 0 && digits)
      data_.TrackIndex = TUltraText::StrToIntDef(item, -1);
  }
  nameParts_.clear();
}

void TVynSongGetter::ApplyDefaults() {
  if (data_.ArtistName.isEmpty())
    data_.ArtistName = VynLibraryText(QStringLiteral("UntitledArtist"));
  if (data_.AlbumName.isEmpty())
    data_.AlbumName = VynLibraryText(QStringLiteral("UntitledAlbum"));
  if (data_.SongName.isEmpty())
    data_.SongName = BaseName(fileName_);
  for (QString *text : {&data_.SongName, &data_.ArtistName, &data_.AlbumName})
    *text = TfmUltraGlobalRes::CleanTitle(*text, u' ');
}

int TVynSongGetter::LinkArtistAlbum(qint32 artistId, qint32 albumId) {
  // Reset first, so an early return leaves no artist or album from an earlier song.
  ArtistAdded = false;
  ArtistItem = nullptr;
  AlbumItem = nullptr;
  TVynAllArtistLinks *artists = localMan_->MediaManager()->GetArtists();
  int result = -1;
  // Without an artist name nothing is looked up or made; ArtistItem stays nullptr, so a found
  // album is not resolved to AlbumItem below.
  if (data_.ArtistName.isEmpty()) {
    artistId = data_.ArtistId;
  } else {
    result = artists->IndexOfArtist(data_.ArtistName, aitLocalFile);
    if (result < 0) {
      result = localMan_->AddArtist(data_, aitLocalFile, artistId);
      ArtistAdded = true;
    }
    // A found artist keeps its identifier, as a found album does: its albums name it by
    // that identifier. A new one was made with the imposed identifier.
    ArtistItem = artists->GetArtistItem(result);
    artistId = ArtistItem->ArtistId;
  }
  data_.ArtistId = artistId;

  const qint32 found = localMan_->GetAlbumIdByName(data_.ArtistId, data_.AlbumName);
  if (found > 0) {
    AlbumItem = ArtistItem ? ArtistItem->FindAlbum(found) : nullptr;
    if (AlbumItem && !data_.ReleaseDate.isEmpty())
      AlbumItem->ReleaseDate = TUltraText::ParseDate(data_.ReleaseDate);
    albumId = found;
  } else {
    AlbumItem = localMan_->AddAlbum(data_, albumId);
    // On this failure the record already holds the new ArtistId and ArtistAdded may be true.
    if (AlbumItem == nullptr)
      return -1;
    albumId = AlbumItem->AlbumId; // the imposed one when above 0
  }
  data_.AlbumId = albumId;
  return result;
}
