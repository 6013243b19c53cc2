#pragma once

// The library folder as one set of files, replaced all at once.
//
// A save (TVynLibrarySetSave) holds an exclusive flock on the library folder, makes a fresh
// folder beside it ("<folder>.zyd-save-XXXXXX", locked by the saver as well) and links
// every regular file of the library folder into it (the groups the save does not write, the
// files set aside as damaged, the counters file whose other lines the INI engine keeps),
// leaving out lock files and temporary files of killed writers. The saver then writes its
// files into the fresh folder, each replacing its link whole. Commit syncs the fresh folder
// and swaps the two folders with one renameat2(RENAME_EXCHANGE), syncs the parent folder and
// removes the old set, which now stands under the fresh folder's name. A kill at any moment
// leaves the library folder holding one whole set, the old or the new; what stands beside it
// is a half-made set (or the old one), which the next load or save removes: only under the
// library folder's exclusive lock, and only a set whose own lock is free (its writer is
// gone). A file system without RENAME_EXCHANGE gets the files renamed into the library
// folder one by one: each file whole, the set not tied (a debug-trace line says so).
//
// The lock is taken on the folder itself and taken again when the folder was swapped while
// the taker waited, so every saver and loader of one library, in any process, meets the
// same lock; nothing is kept beside the folder. The library folder holds files only.

#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// An flock on a library folder (made when missing), held while the object lives.
class TVynLibraryFolderLock {
public:
  explicit TVynLibraryFolderLock(const QString &libraryPath);
  ~TVynLibraryFolderLock();
  TVynLibraryFolderLock(const TVynLibraryFolderLock &) = delete;
  TVynLibraryFolderLock &operator=(const TVynLibraryFolderLock &) = delete;
  bool Held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// Makes FileName hold exactly Bytes: a file that holds them already stays as it is, else
// Bytes replace it whole (TUltraStream, Commit). False when that write failed; the old file
// then stays.
bool VynWriteFileWhenChanged(const QString &fileName, const TUltraMemoryBlocks &bytes);
bool VynWriteFileWhenChanged(const QString &fileName, const QByteArray &bytes);

// Removes the half-made sets killed saves left beside the library folder; call it under
// the folder's lock.
void VynRemoveHalfMadeLibrarySets(const QString &libraryPath);

class TVynLibrarySetSave {
public:
  // LibraryPath: the library folder, "/"-terminated. Takes the lock, removes half-made sets,
  // makes the fresh folder and carries the library's files into it.
  explicit TVynLibrarySetSave(const QString &libraryPath);
  // Removes the fresh folder when the set was not committed; the library stays as it was.
  ~TVynLibrarySetSave();
  TVynLibrarySetSave(const TVynLibrarySetSave &) = delete;
  TVynLibrarySetSave &operator=(const TVynLibrarySetSave &) = delete;

  // False when the lock or the fresh folder could not be had; nothing is to be written then.
  bool Ready() const { return !folder_.isEmpty(); }
  // The fresh folder, "/"-terminated: the save writes every file of the set here.
  const QString &Folder() const { return folder_; }
  // Puts the set in place of the library folder's files (see the top of the file). False
  // when that failed; the library folder is then as it was.
  [[nodiscard]] bool Commit();

  // Test hook: makes the swap answer as a file system without RENAME_EXCHANGE does.
  static void SetExchangeUnsupportedForTesting(bool unsupported);

private:
  bool CarryOver();
  bool RenameFilesOneByOne();

  QString libraryPath_;
  TVynLibraryFolderLock lock_;
  QString folder_;
  int folderFd_ = -1;
};
