#pragma once

// The tag objects of the media-formats module: one per opened file, over TagLib for audio
// files and over our own readers for playlists.

#include "Modules/CommonLib/VynFormatsIntf.h"
#include "Modules/MediaFormats/VynContentSniffer.h"

#include <QStringList>
#include <memory>

namespace TagLib {
class File;
}

// The tag fields of one file; puts are remembered so that saving writes only them.
class TVynTagInfoData : public IVynTagInfo {
public:
  int Length() const override { return length_; }
  QString Title() const override { return title_; }
  void SetTitle(const QString &value) override { Put(title_, value, Title_); }
  QString Year() const override { return year_; }
  void SetYear(const QString &value) override { Put(year_, value.trimmed(), Year_); }
  QString Genre() const override { return genre_; }
  void SetGenre(const QString &value) override { Put(genre_, value, Genre_); }
  QString Artist() const override { return artist_; }
  void SetArtist(const QString &value) override { Put(artist_, value, Artist_); }
  QString Album() const override { return album_; }
  void SetAlbum(const QString &value) override { Put(album_, value, Album_); }

  enum Field { Title_ = 1, Year_ = 2, Genre_ = 4, Artist_ = 8, Album_ = 16 };
  int Changed() const { return changed_; }
  void ClearChanged() { changed_ = 0; }
  // Takes the fields of the file's tag, forgetting earlier puts.
  void Load(TagLib::File &file);
  // Writes the put fields into the file's tag (not yet into the file).
  void Store(TagLib::File &file) const;

private:
  void Put(QString &field, const QString &value, Field flag) {
    field = value;
    changed_ |= flag;
  }
  int length_ = 0;
  QString title_, year_, genre_, artist_, album_;
  int changed_ = 0;
};

// Base of both tag objects.
class TVynFormatTagBase : public IVynFormatTag {
public:
  TVynFormatTagBase(int songType, bool hasVideo) : songType_(songType), hasVideo_(hasVideo) {}
  std::shared_ptr<IVynTagInfo> GetInfo() override { return info_; }
  int SongType() const override { return songType_; }
  bool HasVideo() const override { return hasVideo_; }
  bool IsPlaylist() const override { return false; }
  bool LoadPlaylist(const QString &fileName) override;
  bool PlaylistLoaded() const override { return playlistLoaded_; }
  int PlaylistCount() const override { return static_cast<int>(entries_.size()); }
  std::shared_ptr<IVynPlaylistEntry> PlaylistItem(int index) const override;

protected:
  std::shared_ptr<TVynTagInfoData> info_ = std::make_shared<TVynTagInfoData>();
  int songType_;
  bool hasVideo_;
  bool playlistLoaded_ = false;
  QStringList entries_;
};

// An audio file opened through TagLib.
class TVynAudioTag : public TVynFormatTagBase {
public:
  // None when TagLib cannot read the file.
  static std::shared_ptr<TVynAudioTag> Open(const QString &fileName, int songType, bool hasVideo);
  ~TVynAudioTag() override;
  // Reads the file again and takes its fields.
  void Reload();
  // Writes the put fields; throws when the file cannot be written.
  void Save();

private:
  TVynAudioTag(const QString &fileName, TVynContentKind kind, int songType, bool hasVideo);
  QString fileName_;
  TVynContentKind kind_;
  std::unique_ptr<TagLib::File> file_;
};

// A playlist file: no tag fields, and its entries after LoadPlaylist.
class TVynPlaylistTag : public TVynFormatTagBase {
public:
  using TVynFormatTagBase::TVynFormatTagBase;
  bool IsPlaylist() const override { return true; }
};

// Opens a file with the TagLib reader of its content kind; none when there is no reader
// or the file is not valid.
std::unique_ptr<TagLib::File> VynOpenTagLibFile(const QString &fileName, TVynContentKind kind);
// Play length of an audio file in milliseconds, 0 when it cannot be read.
int VynAudioLength(const QString &fileName);
