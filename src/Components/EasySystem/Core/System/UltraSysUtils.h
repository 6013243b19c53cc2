#pragma once

// Small file, text and number helpers shared by the library and the engines: file size
// and existence, the GB2312 hanzi test and its pinyin initial, the eight-digit padding of
// index keys, play-list durations, path and token helpers, opening an address. Class
// methods only.

#include "Components/Platform/Mounts.h"

#include <QChar>
#include <QString>

class TUltraSysUtils {
public:
  TUltraSysUtils() = delete;

  // True for a regular file (symbolic links followed) that the process may read, answered
  // from stat and the read permission without opening the file. A named pipe, socket or
  // device is not an existing media file and answers false, as does a folder.
  static bool FileExists(const QString &FileName);
  // The size of a file FileExists accepts; 0 otherwise.
  static qint64 FileSize(const QString &FileName);
  // Both in one look at the disk: the size of a file FileExists accepts, -1 otherwise.
  static qint64 ExistingFileSize(const QString &FileName);

  // The text's GBK bytes start with a GB2312 hanzi: first byte 0xB0..0xFE, second
  // 0xA1..0xFE.
  static bool IsGB2312Char(const QString &Text);
  // The upper-case pinyin initial of a leading first-level GB2312 hanzi; the NUL
  // character for any other text.
  static QChar PinyinInitial(const QString &Text);

  // The decimal value padded with "0" to at least 8 digits; "-" in front when negative.
  static QString ZeroPad(qint64 Value);

  // "[hh:]mm:ss" of an amount: Mode 0 milliseconds, Mode 1 units of which Rate make a
  // second (Rate <= 0 counts as 18), other modes nothing. Seconds round half to even;
  // hours appear when there are any, or as "00:" with ShowZeroHours; a time that rounds
  // to 0 seconds or less gives an empty text.
  static void DurationText(bool ShowZeroHours, int Mode, qint64 Amount, int Rate, QString &Text);
  static QString DurationText(bool ShowZeroHours, int Mode, qint64 Amount, int Rate = 18) {
    QString text;
    DurationText(ShowZeroHours, Mode, Amount, Rate, text);
    return text;
  }

  // The path with a final "/" (paths use "/" in this program); an empty path stays empty.
  static QString IncludeTrailingBackslash(const QString &Path);

  // The first folder name below the mount point a path lies on ("\" read as "/"):
  // "/home/u/Music" gives "home", "/media/u/STICK/Music/a.mp3" gives "Music" when the
  // stick is mounted at /media/u/STICK; a mount point itself or a relative path gives "".
  static QString TopFolderName(const QString &Path);
  // The same over a mount list the caller already holds.
  static QString TopFolderName(const QString &Path, const QList<Platform::MountPoint> &Mounts);

  // Token := Text before the first Separator and Text := what follows it; without a
  // Separator, Token := all of Text and Text := "".
  static void NextToken(const QString &Separator, QString &Text, QString &Token);

  // Opens an http, https or mailto address with the user's default handler; false for
  // anything else (Platform::OpenUrl).
  static bool OpenUrl(const QString &Url);
};
