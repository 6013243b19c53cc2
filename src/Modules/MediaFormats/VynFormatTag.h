#pragma once

// The tag objects of the media-formats module's open file: values taken from one read of
// the file (VynFileTags.h), which is closed again at once, and playlist entries.

#include "Modules/CommonLib/VynFormatsIntf.h"
#include "Modules/MediaFormats/VynFileTags.h"

#include <QStringList>
#include <memory>

// The tag fields of one file; puts are remembered so that saving writes only them.
class TVynTagInfoData : public IVynTagInfo {
public:
  int Length() const override { return tags_.Length; }
  QString Title() const override { return tags_.Title; }
  void SetTitle(const QString &value) override {
    Put(&TVynFileTags::Title, &TVynTagChanges::Title, value);
  }
  QString Year() const override { return tags_.Year; }
  void SetYear(const QString &value) override {
    Put(&TVynFileTags::Year, &TVynTagChanges::Year, value.trimmed());
  }
  QString Genre() const override { return tags_.Genre; }
  void SetGenre(const QString &value) override {
    Put(&TVynFileTags::Genre, &TVynTagChanges::Genre, value);
  }
  QString Artist() const override { return tags_.Artist; }
  void SetArtist(const QString &value) override {
    Put(&TVynFileTags::Artist, &TVynTagChanges::Artist, value);
  }
  QString Album() const override { return tags_.Album; }
  void SetAlbum(const QString &value) override {
    Put(&TVynFileTags::Album, &TVynTagChanges::Album, value);
  }
  const TVynFileTags &Fields() const override { return tags_; }

  // Takes the fields of a read, forgetting earlier puts.
  void Load(const TVynFileTags &tags) {
    tags_ = tags;
    changes_ = {};
  }
  const TVynTagChanges &Changes() const { return changes_; }

private:
  void Put(QString TVynFileTags::*field, std::optional<QString> TVynTagChanges::*change,
           const QString &value) {
    tags_.*field = value;
    changes_.*change = value;
  }
  TVynFileTags tags_;
  TVynTagChanges changes_;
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

// An audio file that a tag reader took; the file itself is not kept open.
class TVynAudioTag : public TVynFormatTagBase {
public:
  // Tags: a read of the file that found tags.
  TVynAudioTag(const QString &fileName, const TVynFileTags &tags);
  // Takes the fields of the last read again, forgetting puts.
  void Reload() { info_->Load(read_); }
  // Writes the put fields, then reads the file again and takes its fields; throws when
  // the file cannot be written or read back.
  void Save();

private:
  QString fileName_;
  TVynFileTags read_; // the last read of the file
};

// A playlist file: no tag fields, and its entries after LoadPlaylist.
class TVynPlaylistTag : public TVynFormatTagBase {
public:
  using TVynFormatTagBase::TVynFormatTagBase;
  bool IsPlaylist() const override { return true; }
};
