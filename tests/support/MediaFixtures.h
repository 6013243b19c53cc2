#pragma once

// Real media files for tests, made with ffmpeg from Debian (a one-second 440 Hz tone,
// with a small test picture for the video kinds), plus hand-made bytes for what ffmpeg
// cannot write.

#include <QByteArray>
#include <QString>

namespace ZydTest {

enum class MediaKind { Mp3, Mp2, Wma, Ogg, Opus, Flac, M4a, Wav, Aiff, Avi, Wmv, Mpg, Rm, Mkv };

// True when ffmpeg can be run.
bool FfmpegAvailable();
// Writes a media file of the kind to Path (its extension is not looked at); false when
// ffmpeg fails. Seconds is the play length.
bool MakeMediaFile(const QString &path, MediaKind kind, int seconds = 1);
// A minimal Monkey's Audio file: a current-version descriptor and header that describe
// Seconds of 44.1 kHz stereo, and a few bytes standing for the frames. Enough for tag
// readers; not decodable.
QByteArray MinimalApeFile(int seconds = 1);
// GBK bytes of a text (through iconv), for fixtures written by older Chinese programs.
QByteArray ToGbk(const QString &text);

} // namespace ZydTest
