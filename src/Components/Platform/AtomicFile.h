#pragma once

// Platform::AtomicFile: replaces a file as a whole or not at all.
//
// The bytes go to a temporary file beside the target, named "<target>.zyd-save-XXXXXX"
// (six random characters). commit() syncs it, renames it over the target and syncs the
// folder, so after a crash or a power cut the target is either the old file or the new
// one. An object destroyed without commit() removes its temporary file. A writer killed
// before its rename leaves the temporary file behind; the process's first AtomicFile of the
// same target removes it (only names of that exact pattern, only beside that target, and
// only those no live writer holds: every writer keeps an exclusive flock on its file). A
// folder is read for them once in a process (where its file system keeps folders' birth
// times, which tell a folder from a later one of the same inode; else at every open), so
// saves of many files in one folder cost each its own file, not the folder's.
//
// The folder is opened once, when the file is made: the temporary file is made, renamed
// and removed through it, never by path, so a folder that is replaced meanwhile (a device
// unmounted under it) never receives the file or loses another one of that name.
//
// An existing target keeps its permission bits; a new one gets NewFileMode less the
// process's mask, or less the user's own (UserMaskedMode, FileModes.h) for a file made for
// the user outside the program's folder (a song synced to a device).

#include <QString>

namespace Platform {

class AtomicFile {
public:
  enum class NewFileMask { Process, User };
  explicit AtomicFile(QString target, int newFileMode = 0666,
                      NewFileMask newFileMask = NewFileMask::Process);
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Removes what killed writers of the target left behind (found when the process first
  // opened a file in the folder), then creates the temporary file. The target's folder
  // must exist. False when the file cannot be made.
  bool open();
  bool isOpen() const { return fd_ >= 0; }
  // Writes every byte (retrying short writes); false, and failed() from then on, when the
  // disk refuses one.
  bool write(const char *data, qint64 size);
  bool failed() const { return failed_; }
  // Publishes the file: sync, rename over the target, sync the folder. False (the old
  // target untouched, the temporary file removed) after a failed write or when any step
  // fails. The object is closed afterwards either way.
  [[nodiscard]] bool commit();
  // Drops the temporary file; the target stays as it was.
  void discard();

  const QString &target() const { return target_; }
  const QString &temporaryName() const { return temp_; }

  // The pattern's fixed part, for tests: "<target>.zyd-save-".
  static QString temporaryPrefix(const QString &target);

private:
  void removeLeftovers() const;
  void close();

  QString target_;
  QString temp_;
  QByteArray targetName_; // the target's and the temporary file's names in the folder
  QByteArray tempName_;
  int newFileMode_;
  NewFileMask newFileMask_;
  int folderFd_ = -1;
  int fd_ = -1;
  bool failed_ = false;
};

} // namespace Platform
