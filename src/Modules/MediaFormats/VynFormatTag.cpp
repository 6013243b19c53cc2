/*
 * Implements the members shared by the tag objects: loading a playlist into the base's entry list,
 * a checked entry lookup, and the audio tag's save, which writes only the put fields and then
 * rereads the file.
 */
#include "Modules/MediaFormats/VynFormatTag.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Modules/MediaFormats/VynPlaylistParser.h"

bool TVynFormatTagBase::LoadPlaylist(const QString &fileName) {
  playlistLoaded_ = VynLoadPlaylistFile(fileName, entries_);
  return playlistLoaded_;
}

namespace {
class TVynPlaylistEntry : public IVynPlaylistEntry {
public:
  explicit TVynPlaylistEntry(QString path) : path_(std::move(path)) {}
  QString Path() const override { return path_; }

private:
  QString path_;
};
} // namespace

std::shared_ptr<IVynPlaylistEntry> TVynFormatTagBase::PlaylistItem(int index) const {
  if (index < 0 || index >= entries_.size())
    throw EUltraException("Playlist index out of range");
  return std::make_shared<TVynPlaylistEntry>(entries_[index]);
}

TVynAudioTag::TVynAudioTag(const QString &fileName, const TVynFileTags &tags)
    : TVynFormatTagBase(tags.SongType, tags.HasVideo), fileName_(fileName), read_(tags) {
  info_->Load(read_);
}

void TVynAudioTag::Save() {
  if (!read_.HasTags)
    throw EUltraException("The media file cannot be read");
  if (info_->Changes().IsEmpty())
    return;
  VynWriteFileTags(fileName_, info_->Changes());
  // The reread makes the fields show what the file now holds: a put year of "12ab" fails toUInt,
  // is stored as 0 and reads back empty. Load also clears the puts, so a second Save writes
  // nothing.
  read_ = VynReadFileTags(fileName_);
  info_->Load(read_);
  if (!read_.HasTags)
    throw EUltraException("The media file cannot be read");
}
