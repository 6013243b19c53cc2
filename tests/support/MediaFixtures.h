#pragma once

// Real media files for tests, made with ffmpeg from Debian (a one-second 440 Hz tone,
// with a small test picture for the video kinds), plus hand-made bytes for what ffmpeg
// cannot write, and trees of tagged media files, CUE sheets, playlists and pictures.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace ZydTest {

enum class MediaKind { Mp3, Mp2, Wma, Ogg, Opus, Flac, M4a, Wav, Aiff, Avi, Wmv, Mpg, Rm, Mkv };

// True when ffmpeg can be run.
bool FfmpegAvailable();
// Writes a media file of the kind to Path (its extension is not looked at); false when
// ffmpeg fails. Seconds is the play length. Small audio is one 8 kHz channel at 24 kb/s
// (8-bit for WAV) without metadata: a few kilobytes per second.
bool MakeMediaFile(const QString &path, MediaKind kind, int seconds = 1, bool small = false);
// Writes an AVI of one colour (an ffmpeg colour name such as "red") at Size, without sound.
bool MakeSolidVideo(const QString &path, const QString &color, const QSize &size, int seconds);
// Runs ffmpeg with Args and the output Path last (its folder made first); true when it
// ended well.
bool RunFfmpeg(QStringList args, const QString &path);

// One file of a media tree.
struct MediaTreeEntry {
  enum Item { Media, Text, Picture };

  QString Path{}; // relative to the tree's root
  MediaKind Kind = MediaKind::Mp3;
  QString Title{}, Artist{}, Album{}, Genre{}; // written when not empty
  int Year = 0;                                // written when above 0
  int Seconds = 1;
  Item What = Media;
  QString Content{}; // a text file's content, written as UTF-8

  // A CUE sheet, a playlist or any other text file.
  static MediaTreeEntry TextFile(const QString &path, const QString &content) {
    return {.Path = path, .What = Text, .Content = content};
  }
  // A 32 x 32 picture in the format of the path's extension (JPG, PNG, BMP, ...).
  static MediaTreeEntry PictureFile(const QString &path) { return {.Path = path, .What = Picture}; }
};

// Writes the entries below Root, making the folders. A media entry is a copy of a small
// audio file of its kind and length (made once per test run and kind) tagged through
// TagLib with the entry's fields; an entry without any stays untagged. False, with the
// reason in the test's output, when a file could not be made.
bool MakeMediaTree(const QString &root, const QList<MediaTreeEntry> &entries);
// A minimal Monkey's Audio file: a current-version descriptor and header that describe
// Seconds of 44.1 kHz stereo, and a few bytes standing for the frames. Enough for tag
// readers; not decodable.
QByteArray MinimalApeFile(int seconds = 1);
// GBK bytes of a text (through iconv), for fixtures written by older Chinese programs.
QByteArray ToGbk(const QString &text);

} // namespace ZydTest
