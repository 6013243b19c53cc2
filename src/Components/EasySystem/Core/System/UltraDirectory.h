#pragma once

// Folder trees: TUltraDirectory lists the files of a tree by extension and deletes trees;
// TUltraDirectories gives the system and special folders of the user. Listings follow
// the rules of UltraFolderWalk.h (lstat, no folder links, no pipes, sockets or devices).

#include "Components/EasySystem/Core/System/UltraFolderWalk.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"

#include <QString>
#include <QStringList>
#include <functional>

enum TUltraDirOption : int { udoFullNames = 0, udoRecursive = 1 };
inline constexpr const char *TUltraDirOptionNames[] = {"udoFullNames", "udoRecursive"};
using TUltraDirOptions = TUltraSet<TUltraDirOption>;

class TUltraDirectory {
public:
  TUltraDirectory() = default;
  virtual ~TUltraDirectory() = default;

  QString Directory() const { return Directory_; }
  // Stores the folder with a final "/", clears Files and scans at once (set ExtFilter
  // first). An empty text clears both and scans nothing.
  void SetDirectory(const QString &Value);

  // A list of extensions, each with its dot and followed by ";" (".MP3;.WMA;"), kept in
  // upper case. A file is listed when its whole extension is one of them; a file without
  // an extension, or any file under an empty filter, is not.
  QString ExtFilter() const { return ExtFilter_; }
  void SetExtFilter(const QString &Value);

  // Kept for the stored form; the scan always goes into subfolders with full names.
  TUltraDirOptions Options{udoFullNames, udoRecursive};
  QStringList Files;

  // Lists Path (ending in "/") and its subfolders, depth first, into Files.
  virtual void ScanFolder(const QString &Path);
  virtual void Rescan();

  // Deletes a folder tree; see DeleteTreeEx.
  static bool DeleteTree(const QString &Path);
  // Deletes every file below Path (Callback, when given, may keep one) and then the
  // folders. Links are deleted, never followed; pipes, sockets and devices are left
  // alone, so their folders stay. Read-only files and folders are deleted too. A failed
  // entry makes the result false and, with StopOnError, ends the walk; a folder is removed
  // only when everything in it went.
  static bool DeleteTreeEx(const QString &Path, bool StopOnError,
                           const TUltraDeleteTreeCallback &Callback);
  // The names in a folder without "." and ".."; a missing List raises EUltraException.
  static void ListNames(const QString &Path, QStringList *List);

private:
  QString Directory_;
  QString ExtFilter_;
};

// The folders of the system and of the user, each with a final "/" when not empty.
class TUltraDirectories {
public:
  TUltraDirectories() = delete;

  static QString CurrentDirectory();
  static QString WindowsDirectory() { return QString(); } // none on this system
  static QString SystemDirectory() { return QString(); }  // none on this system
  static QString TempPath();
  static QString ProgramFiles() { return QString(); } // programs are not kept in one folder

  // The special folders by index: 0 ApplicationData, 1 Cache, 2 Cookies, 3 Desktop,
  // 4 Favorites, 5 Fonts, 6 History, 7 NetHood, 8 Personal (documents), 9 Programs,
  // 10 Recent, 11 SendTo, 12 StartMenu, 13 Startup, 14 Templates. Those without a
  // counterpart here (2, 4, 6, 7, 10, 11) and any other index give "".
  static QString GetShellFolder(int Index);

  static QString ApplicationData() { return GetShellFolder(0); }
  static QString Cache() { return GetShellFolder(1); }
  static QString Cookies() { return GetShellFolder(2); }
  static QString Desktop() { return GetShellFolder(3); }
  static QString Favorites() { return GetShellFolder(4); }
  static QString Fonts() { return GetShellFolder(5); }
  static QString History() { return GetShellFolder(6); }
  static QString NetHood() { return GetShellFolder(7); }
  static QString Personal() { return GetShellFolder(8); }
  static QString Programs() { return GetShellFolder(9); }
  static QString Recent() { return GetShellFolder(10); }
  static QString SendTo() { return GetShellFolder(11); }
  static QString StartMenu() { return GetShellFolder(12); }
  static QString Startup() { return GetShellFolder(13); }
  static QString Templates() { return GetShellFolder(14); }
  // The user's music folder (the default download folder lies below it).
  static QString MyMusic();
};
