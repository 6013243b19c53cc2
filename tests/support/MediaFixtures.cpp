#include "support/MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QtEndian>
#include <iconv.h>

namespace ZydTest {

bool FfmpegAvailable() {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-version")});
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

bool MakeMediaFile(const QString &path, MediaKind kind, int seconds) {
  const QString tone = QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
  const QString picture = QStringLiteral("testsrc=size=64x48:rate=25:duration=%1").arg(seconds);
  QStringList audio = {"-f", "lavfi", "-i", tone};
  QStringList video = {"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", tone};
  QStringList args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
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
    args << audio << "-c:a"
         << "pcm_s16le"
         << "-f"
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
  args << path;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("ffmpeg"), args);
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
  const quint32 blocks = kRate * static_cast<quint32>(seconds);
  const quint32 frames = (blocks + kBlocksPerFrame - 1) / kBlocksPerFrame;
  const quint32 finalBlocks = blocks - (frames - 1) * kBlocksPerFrame;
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
  QByteArray out(in.size() * 2 + 16, '\0');
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    return {};
  char *src = in.data();
  size_t srcLeft = static_cast<size_t>(in.size());
  char *dst = out.data();
  size_t dstLeft = static_cast<size_t>(out.size());
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1))
    return {};
  out.truncate(out.size() - static_cast<qsizetype>(dstLeft));
  return out;
}

} // namespace ZydTest
