#include "Modules/MediaFormats/VynFormatTag.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Text/UltraGBK.h"
#include "Modules/MediaFormats/VynPlaylistParser.h"
#include "Modules/MediaFormats/VynTextDecode.h"

#include <QFile>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

namespace {

// MP3 tags written on older Chinese systems hold GBK bytes in ID3v1 and in ID3v2 frames
// declared as Latin-1. Such a field is taken as UTF-8 or GBK when its bytes are valid in
// one of them; otherwise as written. Frames in a Unicode encoding are never reinterpreted.
QString FromTagLib(const TagLib::String &value, bool eightBit) {
  if (eightBit && value.isLatin1()) {
    const std::string bytes = value.to8Bit(false);
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const bool high = std::any_of(raw.begin(), raw.end(), [](char c) { return c & 0x80; });
    if (high) {
      if (VynIsUtf8(raw))
        return QString::fromUtf8(raw);
      bool ok = false;
      QString gbk = UltraFromGBK(raw, &ok);
      if (ok)
        return gbk;
    }
  }
  return QString::fromUtf8(value.toCString(true));
}

// Whether the MP3 field that TagLib answers with comes from an 8-bit text: an ID3v2 frame
// in Latin-1, or the ID3v1 tag when ID3v2 lacks the frame.
bool EightBitField(TagLib::File &file, const char *frameId) {
  auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(&file);
  if (!mpeg)
    return false;
  if (mpeg->hasID3v2Tag()) {
    const TagLib::ID3v2::FrameListMap &frames = mpeg->ID3v2Tag()->frameListMap();
    const auto found = frames.find(frameId);
    if (found != frames.end() && !found->second.isEmpty()) {
      const auto *text =
          dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame *>(found->second.front());
      return text && text->textEncoding() == TagLib::String::Latin1;
    }
  }
  return mpeg->hasID3v1Tag();
}

TagLib::String ToTagLib(const QString &value) {
  return TagLib::String(value.toUtf8().toStdString(), TagLib::String::UTF8);
}

} // namespace

void TVynTagInfoData::Load(TagLib::File &file) {
  *this = TVynTagInfoData();
  if (const TagLib::AudioProperties *properties = file.audioProperties())
    length_ = std::max(0, properties->lengthInMilliseconds());
  const TagLib::Tag *tag = file.tag();
  if (!tag)
    return;
  title_ = FromTagLib(tag->title(), EightBitField(file, "TIT2"));
  artist_ = FromTagLib(tag->artist(), EightBitField(file, "TPE1"));
  album_ = FromTagLib(tag->album(), EightBitField(file, "TALB"));
  genre_ = FromTagLib(tag->genre(), EightBitField(file, "TCON"));
  year_ = tag->year() > 0 ? QString::number(tag->year()) : QString();
}

void TVynTagInfoData::Store(TagLib::File &file) const {
  TagLib::Tag *tag = file.tag();
  if (!tag)
    throw EUltraException("The media file has no tag to write");
  if (changed_ & Title_)
    tag->setTitle(ToTagLib(title_));
  if (changed_ & Artist_)
    tag->setArtist(ToTagLib(artist_));
  if (changed_ & Album_)
    tag->setAlbum(ToTagLib(album_));
  if (changed_ & Genre_)
    tag->setGenre(ToTagLib(genre_));
  if (changed_ & Year_) {
    bool ok = false;
    const unsigned year = year_.left(4).toUInt(&ok);
    tag->setYear(ok ? year : 0);
  }
  // A Latin-1 frame of an MP3 is read as UTF-8 or GBK when its bytes allow, so the texts
  // put are written in UTF-8; the frames not put keep their encoding and their bytes.
  auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(&file);
  if (!mpeg || !mpeg->hasID3v2Tag())
    return;
  const struct {
    Field flag;
    const char *frameId;
  } texts[] = {{Title_, "TIT2"}, {Artist_, "TPE1"}, {Album_, "TALB"}, {Genre_, "TCON"}};
  for (const auto &text : texts) {
    if (!(changed_ & text.flag))
      continue;
    for (TagLib::ID3v2::Frame *frame : mpeg->ID3v2Tag()->frameList(text.frameId))
      if (auto *textFrame = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
        textFrame->setTextEncoding(TagLib::String::UTF8);
  }
}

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

std::unique_ptr<TagLib::File> VynOpenTagLibFile(const QString &fileName, TVynContentKind kind) {
  const QByteArray encoded = QFile::encodeName(fileName);
  const TagLib::FileName name(encoded.constData());
  std::unique_ptr<TagLib::File> file;
  using K = TVynContentKind;
  switch (kind) {
  case K::MpegAudio:
    file = std::make_unique<TagLib::MPEG::File>(name);
    break;
  case K::Asf:
    file = std::make_unique<TagLib::ASF::File>(name);
    break;
  case K::OggVorbis:
    file = std::make_unique<TagLib::Ogg::Vorbis::File>(name);
    break;
  case K::OggOpus:
    file = std::make_unique<TagLib::Ogg::Opus::File>(name);
    break;
  case K::OggFlac:
    file = std::make_unique<TagLib::Ogg::FLAC::File>(name);
    break;
  case K::OggSpeex:
    file = std::make_unique<TagLib::Ogg::Speex::File>(name);
    break;
  case K::Flac:
    file = std::make_unique<TagLib::FLAC::File>(name);
    break;
  case K::Ape:
    file = std::make_unique<TagLib::APE::File>(name);
    break;
  case K::Wav:
    file = std::make_unique<TagLib::RIFF::WAV::File>(name);
    break;
  case K::Aiff:
    file = std::make_unique<TagLib::RIFF::AIFF::File>(name);
    break;
  case K::Mp4:
    file = std::make_unique<TagLib::MP4::File>(name);
    break;
  default:
    return nullptr;
  }
  if (!file->isOpen() || !file->isValid() || !file->tag())
    return nullptr;
  return file;
}

int VynAudioLength(const QString &fileName) {
  const auto file = VynOpenTagLibFile(fileName, VynSniffFile(fileName).Kind);
  if (!file || !file->audioProperties())
    return 0;
  return std::max(0, file->audioProperties()->lengthInMilliseconds());
}

TVynAudioTag::TVynAudioTag(const QString &fileName, TVynContentKind kind, int songType,
                           bool hasVideo)
    : TVynFormatTagBase(songType, hasVideo), fileName_(fileName), kind_(kind) {}

TVynAudioTag::~TVynAudioTag() = default;

std::shared_ptr<TVynAudioTag> TVynAudioTag::Open(const QString &fileName, int songType,
                                                 bool hasVideo) {
  const TVynContentKind kind = VynSniffFile(fileName).Kind;
  auto file = VynOpenTagLibFile(fileName, kind);
  if (!file)
    return nullptr;
  std::shared_ptr<TVynAudioTag> tag(new TVynAudioTag(fileName, kind, songType, hasVideo));
  tag->file_ = std::move(file);
  tag->info_->Load(*tag->file_);
  return tag;
}

void TVynAudioTag::Reload() {
  file_.reset();
  file_ = VynOpenTagLibFile(fileName_, kind_);
  if (!file_) {
    *info_ = TVynTagInfoData();
    throw EUltraException("The media file cannot be read");
  }
  info_->Load(*file_);
}

void TVynAudioTag::Save() {
  if (!file_)
    throw EUltraException("The media file cannot be read");
  if (info_->Changed() == 0)
    return;
  info_->Store(*file_);
  if (file_->readOnly() || !file_->save())
    throw EUltraException("The media file's tags cannot be written");
  // Closing flushes what TagLib buffered; the fields then come from the file as written.
  Reload();
}
