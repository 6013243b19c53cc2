/*
 * Builds media fixtures by running ffmpeg as a child process on lavfi-generated inputs (a 440 Hz
 * tone, plus a test picture for video). MakeMediaFile and MakeSolidVideo assemble argument lists
 * and hand them to RunFfmpeg, which appends the output path last. MakeMediaTree sends each entry
 * to MakeTreeEntry, which writes text and pictures directly and copies media from a per-kind,
 * per-length template cached in a temporary folder under a mutex, then tags the copy through
 * TagLib. MinimalApeFile assembles an APE descriptor and header by hand in little-endian order,
 * and ToGbk converts text through iconv.
 */
#include "support/MediaFixtures.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <iconv.h>
#include <mutex>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <utility>

namespace ZydTest {

bool FfmpegAvailable() {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-version")});
  // False when ffmpeg cannot start, runs past 30 seconds, crashes or exits nonzero.
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

bool MakeMediaFile(const QString &path, MediaKind kind, int seconds, bool small) {
  // For seconds = 3 this gives "sine=frequency=440:duration=3"; the picture source below gets the
  // same length.
  const QString tone = QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
  const QString picture = QStringLiteral("testsrc=size=64x48:rate=25:duration=%1").arg(seconds);
  QStringList audio = {"-f", "lavfi", "-i", tone};
  // Video kinds read two lavfi inputs, the picture first and then the tone.
  QStringList video = {"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", tone};
  QStringList args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
  // The small options go only into the audio list, so they never reach the video kinds;
  // "-map_metadata -1" drops metadata and "+bitexact" keeps encoder-version text out of the
  // output.
  if (small) {
    audio << "-ac"
          << "1"
          << "-ar"
          << "8000"
          << "-b:a"
          << "24k"
          << "-fflags"
          << "+bitexact"
          << "-map_metadata"
          << "-1";
  }
  switch (kind) {
  case MediaKind::Mp3:
    args << audio << "-c:a"
         << "libmp3lame"
         << "-f"
         << "mp3";
    break;
  case MediaKind::Mp2:
    args << audio << "-c:a"
         << "mp2"
         << "-f"
         << "mp2";
    break;
  case MediaKind::Wma:
    args << audio << "-c:a"
         << "wmav2"
         << "-f"
         << "asf";
    break;
  case MediaKind::Ogg:
    args << audio << "-c:a"
         << "libvorbis"
         << "-f"
         << "ogg";
    break;
  case MediaKind::Opus:
    args << audio << "-ar"
         << "48000"
         << "-c:a"
         << "libopus"
         << "-f"
         << "ogg";
    break;
  case MediaKind::Flac:
    args << audio << "-c:a"
         << "flac"
         << "-f"
         << "flac";
    break;
  case MediaKind::M4a:
    args << audio << "-c:a"
         << "aac"
         << "-f"
         << "ipod";
    break;
  case MediaKind::Wav:
    // Small WAV uses 8-bit unsigned samples; otherwise 16-bit little-endian.
    args << audio << "-c:a" << (small ? "pcm_u8" : "pcm_s16le") << "-f"
         << "wav";
    break;
  case MediaKind::Aiff:
    args << audio << "-c:a"
         << "pcm_s16be"
         << "-f"
         << "aiff";
    break;
  case MediaKind::Avi:
    args << video << "-c:v"
         << "mpeg4"
         << "-c:a"
         << "libmp3lame"
         << "-f"
         << "avi";
    break;
  case MediaKind::Wmv:
    args << video << "-c:v"
         << "wmv2"
         << "-c:a"
         << "wmav2"
         << "-f"
         << "asf";
    break;
  case MediaKind::Mpg:
    args << video << "-c:v"
         << "mpeg1video"
         << "-c:a"
         << "mp2"
         << "-f"
         << "mpeg";
    break;
  // RM always gets 8 kHz mono for its audio, whether or not small is set.
  case MediaKind::Rm:
    args << video << "-c:v"
         << "rv10"
         << "-c:a"
         << "real_144"
         << "-ar"
         << "8000"
         << "-ac"
         << "1"
         << "-f"
         << "rm";
    break;
  case MediaKind::Mkv:
    args << video << "-c:v"
         << "mpeg4"
         << "-c:a"
         << "libvorbis"
         << "-f"
         << "matroska";
    break;
  }
  return RunFfmpeg(args, path);
}

bool MakeSolidVideo(const QString &path, const QString &color, const QSize &size, int seconds) {
  // For "red", 64 x 48 and 2 seconds this gives "color=c=red:size=64x48:rate=25:duration=2".
  const QString picture =
      QStringLiteral("color=c=%1:size=%2x%3:rate=25:duration=%4").arg(color).arg(size.width()).arg(size.height()).arg(seconds);
  return RunFfmpeg({"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", picture,
                    "-c:v", "mpeg4", "-q:v", "2", "-f", "avi"},
                   path);
}

bool RunFfmpeg(QStringList args, const QString &path) {
  // Args is taken by value, so appending the path leaves the caller's list unchanged.
  args << path;
  // The mkpath result is ignored; if the folder cannot be made, ffmpeg fails and that failure is
  // returned.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QProcess process;
  // ffmpeg's error output goes to the test's output, while its standard output stays captured and
  // unread.
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("ffmpeg"), args);
  // After two minutes the process is killed and reaped before returning false.
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray MinimalApeFile(int seconds) {
  constexpr quint32 kBlocksPerFrame = 73728;
  constexpr quint32 kRate = 44100;
  // For seconds = 1: blocks = 44100, frames = 1, finalBlocks = 44100. For seconds = 2: blocks =
  // 88200, frames = 2, finalBlocks = 88200 - 73728 = 14472.
  const quint32 blocks = kRate * static_cast<quint32>(seconds);
  const quint32 frames = (blocks + kBlocksPerFrame - 1) / kBlocksPerFrame;
  const quint32 finalBlocks = blocks - (frames - 1) * kBlocksPerFrame;
  // Filler bytes that stand for frame data; their count is written as the frame data size.
  const QByteArray body(64, '\x5a');

  QByteArray bytes;
  auto u16 = [&](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    bytes.append(b, 2);
  };
  auto u32 = [&](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    bytes.append(b, 4);
  };
  // Descriptor
  bytes.append("MAC ", 4);
  // The descriptor's fields add up to 4 + 2 + 2 + 7 * 4 + 16 = 52 bytes, matching the descriptor
  // size written below.
  u16(3990);                          // version
  u16(0);                             // padding
  u32(52);                            // descriptor bytes
  u32(24);                            // header bytes
  u32(0);                             // seek table bytes
  u32(0);                             // header data bytes
  u32(body.size());                   // frame data bytes
  u32(0);                             // frame data bytes, high
  u32(0);                             // terminating data bytes
  bytes.append(QByteArray(16, '\0')); // MD5
  // Header
  u16(2000); // compression level
  u16(0);    // format flags
  u32(kBlocksPerFrame);
  u32(finalBlocks);
  u32(frames);
  u16(16); // bits per sample
  u16(2);  // channels
  u32(kRate);
  bytes.append(body);
  return bytes;
}

QByteArray ToGbk(const QString &text) {
  QByteArray in = text.toUtf8();
  // Each non-ASCII character takes at least two UTF-8 bytes and at most two GBK bytes, so twice
  // the input plus 16 never runs out.
  QByteArray out(in.size() * 2 + 16, '\0');
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    return {};
  char *src = in.data();
  size_t srcLeft = static_cast<size_t>(in.size());
  char *dst = out.data();
  size_t dstLeft = static_cast<size_t>(out.size());
  // One call converts everything; a character GBK cannot hold makes it return -1, and the function
  // then returns empty bytes.
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1))
    return {};
  // DstLeft is the unused tail: in a 100-byte buffer with 40 bytes left, 60 bytes are kept.
  out.truncate(out.size() - static_cast<qsizetype>(dstLeft));
  return out;
}

namespace {

// The small audio file of a kind and length, made on first use; empty when ffmpeg failed.
QString MediaTemplate(MediaKind kind, int seconds) {
  // These statics live until the program exits; the mutex guards the map and the file making when
  // several threads ask at once.
  static std::mutex mutex;
  static QTemporaryDir folder(QDir::tempPath() + "/zyd-media-XXXXXX");
  static QMap<std::pair<int, int>, QString> made;
  std::lock_guard lock(mutex);
  const std::pair<int, int> key(int(kind), seconds);
  // A failure is stored as an empty path, so ffmpeg is not tried again for that key.
  if (!made.contains(key)) {
    // The name is the kind's number and the length, without an extension: "0-1" for a one-second
    // MP3.
    const QString path = folder.filePath(QStringLiteral("%1-%2").arg(key.first).arg(seconds));
    made.insert(key, MakeMediaFile(path, kind, seconds, true) ? path : QString());
  }
  return made.value(key);
}

// TagLib keeps every character of the text, a NUL inside too.
TagLib::String TagText(const QString &text) {
  // Passing the length keeps every byte, including an embedded NUL that a C string would cut off.
  const QByteArray utf8 = text.toUtf8();
  return TagLib::String(std::string(utf8.constData(), size_t(utf8.size())), TagLib::String::UTF8);
}

bool TagMediaFile(const QString &path, const MediaTreeEntry &entry) {
  // With no field to write, the file is left untouched and counts as made.
  if (entry.Title.isEmpty() && entry.Artist.isEmpty() && entry.Album.isEmpty() &&
      entry.Genre.isEmpty() && entry.Year <= 0)
    return true;
  TagLib::FileRef file(QFile::encodeName(path).constData());
  // False when TagLib cannot open the file or its format offers no tag.
  if (file.isNull() || file.tag() == nullptr)
    return false;
  TagLib::Tag &tag = *file.tag();
  if (!entry.Title.isEmpty())
    tag.setTitle(TagText(entry.Title));
  if (!entry.Artist.isEmpty())
    tag.setArtist(TagText(entry.Artist));
  if (!entry.Album.isEmpty())
    tag.setAlbum(TagText(entry.Album));
  if (!entry.Genre.isEmpty())
    tag.setGenre(TagText(entry.Genre));
  if (entry.Year > 0)
    tag.setYear(unsigned(entry.Year));
  return file.save();
}

bool MakeTreeEntry(const QString &path, const MediaTreeEntry &entry) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  switch (entry.What) {
  case MediaTreeEntry::Text: {
    QFile file(path);
    const QByteArray bytes = entry.Content.toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
  }
  case MediaTreeEntry::Picture: {
    // A fixed 32 x 32 colour; QImage::save picks the format from the path's extension.
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 40));
    return picture.save(path);
  }
  case MediaTreeEntry::Media: {
    const QString source = MediaTemplate(entry.Kind, entry.Seconds);
    // QFile::copy does not overwrite an existing file, so any earlier one is removed first.
    QFile::remove(path);
    return !source.isEmpty() && QFile::copy(source, path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner) &&
           TagMediaFile(path, entry);
  }
  }
  // Reached only for a What value outside the enum.
  return false;
}

} // namespace

bool MakeMediaTree(const QString &root, const QList<MediaTreeEntry> &entries) {
  for (const MediaTreeEntry &entry : entries) {
    const QString path = QDir(root).filePath(entry.Path);
    if (!MakeTreeEntry(path, entry)) {
      qWarning("MakeMediaTree: %s could not be made", qPrintable(path));
      // Stops at the first failure; files made before it stay on disk.
      return false;
    }
  }
  return true;
}

} // namespace ZydTest
