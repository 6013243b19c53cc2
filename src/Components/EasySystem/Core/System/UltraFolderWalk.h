#pragma once

// The one folder walk under the shell's finder, the directory scanner and tree deletion.
//
// File attributes on this system: hidden = the name starts with "."; read-only = no write
// permission for this user; system and volume label = never; archive = a regular file;
// directory = a real folder. Listings use lstat: they never follow a symbolic link to a
// folder and skip named pipes, sockets and devices (opening a pipe can wait for ever).

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

enum : int {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
};

// One entry of a folder listing.
struct TUltraSearchRec {
  enum TKind { skFile, skFolder, skLink, skSpecial };
  QString Name;
  int Attr = 0;
  qint64 Size = 0;
  QDateTime Time;
  // skFile: a regular file or a link to one; skFolder: a real folder; skLink: a link to a
  // folder or a dangling link; skSpecial: a pipe, socket or device.
  TKind Kind = skSpecial;
  bool Link = false; // the name is a symbolic link (skFile: to a regular file)
};

// The entries of a folder (without "." and ".."), sorted by name; false when the folder
// cannot be read.
bool UltraReadFolder(const QString &Folder, QList<TUltraSearchRec> &Entries);
// UltraReadFolder for a walk that asks each entry its Name, Kind and Link alone (Attr, Size
// and Time stay empty): the listing tells the kind of most entries (a regular file, a
// folder, a pipe, socket or device) without a look at each one; links and entries of
// file systems that do not tell are looked at as UltraReadFolder looks.
bool UltraReadFolderKinds(const QString &Folder, QList<TUltraSearchRec> &Entries);

// Asked before each file of a tree is deleted; false keeps the file (and so the tree).
using TUltraDeleteTreeCallback = std::function<bool(const QString &FileName, int Attributes)>;

// Deletes every file below Folder (Callback, when given, may keep one) and then the
// folders; see TUltraDirectory::DeleteTreeEx. Final "/"s are ignored; "/" and "" give false.
bool UltraDeleteFolderTree(const QString &Folder, bool StopOnError,
                           const TUltraDeleteTreeCallback &Callback);
