#include "Modules/MediaFormats/VynFileTags.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Text/UltraGBK.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Modules/MediaFormats/VynContentSniffer.h"
#include "Modules/MediaFormats/VynFormatTable.h"
#include "Modules/MediaFormats/VynReadStream.h"
#include "Modules/MediaFormats/VynTextDecode.h"

#include <QFile>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

namespace {

// The text fields, with the ID3v2 frame each one is kept in.
struct TextField {
  QString TVynFileTags::*value;
  std::optional<QString> TVynTagChanges::*change;
  const char *frameId;
  TagLib::String (TagLib::Tag::*get)() const;
  void (TagLib::Tag::*set)(const TagLib::String &);
};
const TextField kTextFields[] = {
    {&TVynFileTags::Title, &TVynTagChanges::Title, "TIT2", &TagLib::Tag::title,
     &TagLib::Tag::setTitle},
    {&TVynFileTags::Artist, &TVynTagChanges::Artist, "TPE1", &TagLib::Tag::artist,
     &TagLib::Tag::setArtist},
    {&TVynFileTags::Album, &TVynTagChanges::Album, "TALB", &TagLib::Tag::album,
     &TagLib::Tag::setAlbum},
    {&TVynFileTags::Genre, &TVynTagChanges::Genre, "TCON", &TagLib::Tag::genre,
     &TagLib::Tag::setGenre},
};

// The content's kind and format, skipping ID3v2 tags of any size; Head(offset) gives the
// file's bytes from offset on (VynSniffWindow of them, fewer at the end).
template <class Head> TVynSniffResult SniffFrom(Head head, qint64 size) {
  qint64 offset = 0;
  QByteArrayView bytes = head(0);
  for (int i = 0; i < 4; ++i) {
    const qint64 tag = VynId3v2TagSize(bytes);
    if (tag == 0)
      break;
    offset += tag;
    if (offset >= size)
      return {};
    bytes = head(offset);
  }
  return VynSniffContent(bytes);
}

TVynSniffResult Sniff(TVynReadStream &stream) {
  if (!stream.isOpen())
    return {};
  return SniffFrom([&](qint64 offset) { return stream.Peek(offset, VynSniffWindow); },
                   stream.length());
}

// TagLib's reader of the content kind over the stream, which it must not outlive; none
// when there is no reader or the file is not valid for it.
std::unique_ptr<TagLib::File> OpenTagLib(TagLib::IOStream &stream, TVynContentKind kind) {
  if (!stream.isOpen())
    return nullptr;
  stream.clear();
  stream.seek(0);
  TagLib::IOStream *s = &stream;
  TagLib::ID3v2::FrameFactory *frames = TagLib::ID3v2::FrameFactory::instance();
  std::unique_ptr<TagLib::File> file;
  using K = TVynContentKind;
  switch (kind) {
  case K::MpegAudio:
    file = std::make_unique<TagLib::MPEG::File>(s, frames);
    break;
  case K::Asf:
    file = std::make_unique<TagLib::ASF::File>(s);
    break;
  case K::OggVorbis:
    file = std::make_unique<TagLib::Ogg::Vorbis::File>(s);
    break;
  case K::OggOpus:
    file = std::make_unique<TagLib::Ogg::Opus::File>(s);
    break;
  case K::OggFlac:
    file = std::make_unique<TagLib::Ogg::FLAC::File>(s);
    break;
  case K::OggSpeex:
    file = std::make_unique<TagLib::Ogg::Speex::File>(s);
    break;
  case K::Flac:
    file = std::make_unique<TagLib::FLAC::File>(s, frames);
    break;
  case K::Ape:
    file = std::make_unique<TagLib::APE::File>(s);
    break;
  case K::Wav:
    file = std::make_unique<TagLib::RIFF::WAV::File>(s);
    break;
  case K::Aiff:
    file = std::make_unique<TagLib::RIFF::AIFF::File>(s);
    break;
  case K::Mp4:
    file = std::make_unique<TagLib::MP4::File>(s);
    break;
  default:
    return nullptr;
  }
  if (!file->isValid() || !file->tag())
    return nullptr;
  return file;
}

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

// A WAV file's RIFF INFO chunk, which its tag() (the ID3v2 tag) leaves out; nullptr for
// other files and a WAV file without one. Its texts are 8-bit, as the writer found them.
const TagLib::Tag *InfoTagOf(TagLib::File &file) {
  auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(&file);
  return wav && wav->hasInfoTag() ? wav->InfoTag() : nullptr;
}

TagLib::String ToTagLib(const QString &value) {
  return TagLib::String(value.toUtf8().toStdString(), TagLib::String::UTF8);
}

void Store(TagLib::File &file, const TVynTagChanges &changes) {
  TagLib::Tag *tag = file.tag();
  if (!tag)
    throw EUltraException("The media file has no tag to write");
  for (const TextField &field : kTextFields)
    if (const std::optional<QString> &value = changes.*field.change)
      (tag->*field.set)(ToTagLib(*value));
  if (changes.Year) {
    bool ok = false;
    const unsigned year = changes.Year->trimmed().left(4).toUInt(&ok);
    tag->setYear(ok ? year : 0);
  }
  // A Latin-1 frame of an MP3 is read as UTF-8 or GBK when its bytes allow, so the texts
  // put are written in UTF-8; the frames not put keep their encoding and their bytes.
  auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(&file);
  if (!mpeg || !mpeg->hasID3v2Tag())
    return;
  for (const TextField &field : kTextFields) {
    if (!(changes.*field.change))
      continue;
    for (TagLib::ID3v2::Frame *frame : mpeg->ID3v2Tag()->frameList(field.frameId))
      if (auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
        text->setTextEncoding(TagLib::String::UTF8);
  }
}

// Saves the tags. An MP3 keeps the kinds of tag it has on disk, with its ID3v2 tag (made
// when missing): TagLib's plain save would add an ID3v1 tag, a copy of the other, to a file
// that had none.
bool SaveTags(TagLib::File &file) {
  auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(&file);
  if (!mpeg)
    return file.save();
  int kinds = TagLib::MPEG::File::ID3v2;
  if (mpeg->hasID3v1Tag())
    kinds |= TagLib::MPEG::File::ID3v1;
  if (mpeg->hasAPETag())
    kinds |= TagLib::MPEG::File::APE;
  return mpeg->save(kinds, TagLib::File::StripNone, TagLib::ID3v2::v4,
                    TagLib::File::DoNotDuplicate);
}

} // namespace

TVynFileTags VynReadFileTags(const QString &fileName) {
  TVynFileTags result;
  const int extIndex = VynFormatIndexOfFile(fileName);
  const TVynFormatInfo *extInfo = VynFormatInfo(extIndex);
  TVynReadStream stream(fileName);
  const TVynSniffResult sniff = Sniff(stream);
  result.RealFormat = sniff.FormatIndex;
  if (extInfo && extInfo->Playlist) {
    result.IsPlaylist = true;
    result.SongType = extIndex;
    return result;
  }
  result.SongType = extIndex >= 0 ? extIndex : std::max(0, sniff.FormatIndex);
  result.HasVideo = VynFormatInfo(result.SongType)->Video;
  const std::unique_ptr<TagLib::File> tagFile = OpenTagLib(stream, sniff.Kind);
  if (!tagFile)
    return result;
  result.HasTags = true;
  if (const TagLib::AudioProperties *properties = tagFile->audioProperties()) {
    result.Length = std::max(0, properties->lengthInMilliseconds());
    result.Channels = std::max(0, properties->channels());
    result.BitRate = std::max(0, properties->bitrate());
    result.SampleRate = std::max(0, properties->sampleRate());
  }
  // A field the main tag leaves empty is taken from the INFO chunk, if any.
  const TagLib::Tag *tag = tagFile->tag();
  const TagLib::Tag *info = InfoTagOf(*tagFile);
  for (const TextField &field : kTextFields) {
    QString &value = result.*field.value;
    value = FromTagLib((tag->*field.get)(), EightBitField(*tagFile, field.frameId));
    if (value.isEmpty() && info)
      value = FromTagLib((info->*field.get)(), true);
    // A file's tags are outside text as a web page's are: no control or direction override
    // reaches a window, a file name or the library.
    value = TUltraText::PlainLine(value);
  }
  const unsigned year = tag->year() > 0 ? tag->year() : info ? info->year() : 0;
  result.Year = year > 0 ? QString::number(year) : QString();
  result.Track = int(tag->track() > 0 ? tag->track() : info ? info->track() : 0);
  return result;
}

void VynWriteFileTags(const QString &fileName, const TVynTagChanges &changes) {
  if (changes.IsEmpty())
    return;
  // Read-write when the file allows it; a read-only file then fails as "not written".
  const QByteArray name = QFile::encodeName(fileName);
  TagLib::FileStream stream(name.constData());
  if (!stream.isOpen())
    throw EUltraException("The media file cannot be read");
  TagLib::ByteVector head;
  const TVynSniffResult sniff = SniffFrom(
      [&](qint64 offset) {
        stream.seek(static_cast<long>(offset));
        head = stream.readBlock(VynSniffWindow);
        return QByteArrayView(head.data(), static_cast<qsizetype>(head.size()));
      },
      stream.length());
  const std::unique_ptr<TagLib::File> tagFile = OpenTagLib(stream, sniff.Kind);
  if (!tagFile)
    throw EUltraException("The media file cannot be read");
  Store(*tagFile, changes);
  if (tagFile->readOnly() || !SaveTags(*tagFile))
    throw EUltraException("The media file's tags cannot be written");
}

int VynRealFormat(const QString &fileName) {
  TVynReadStream stream(fileName);
  return Sniff(stream).FormatIndex;
}
