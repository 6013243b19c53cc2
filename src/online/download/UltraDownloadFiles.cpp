#include "online/download/UltraDownloadFiles.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Platform/FileModes.h"
#include "online/download/UltraDownloadWriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UltraDownloadFiles {

namespace {

constexpr int kMaxNumberedName = 2999;

// The longest name a job's final file may have, in UTF-8 bytes: the longest file the job
// makes beside it is the record's temporary "<name>(NNNN).cfg.zyd-save-XXXXXX".
constexpr int kMaxNameBytes = 255 - int(sizeof("(NNNN).cfg.zyd-save-XXXXXX") - 1);

std::function<void(const QString &)> gBeforeRename; // UI thread only

} // namespace

bool Exists(const QString &path) {
  struct stat st;
  return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsFolder(const QString &path) {
  struct stat st;
  return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

bool EndsWithPartialSuffix(const QString &path) {
  return path.endsWith(PartialSuffix, Qt::CaseInsensitive);
}

QString RecordName(const QString &final) {
  return final.isEmpty() ? QString() : final + QStringLiteral(".cfg");
}

QString FinalNameOfRecord(const QString &record) {
  return record.endsWith(QStringLiteral(".cfg")) ? record.chopped(4) : QString();
}

bool AcceptablePath(const QString &path) {
  if (path.isEmpty() || path.endsWith(u'/') || path.contains(QChar(0)))
    return false;
  const QStringList parts = path.split(u'/');
  for (const QString &part : parts)
    if (part == u"." || part == u"..")
      return false;
  return !parts.last().isEmpty();
}

QString ValidFileName(const QString &text) {
  QString name = text;
  for (QChar &c : name)
    if (c.category() == QChar::Other_Control)
      c = u' ';
  // Nor does a name keep a direction override, which would show it in another order.
  name = SanitizeFileName(TUltraText::PlainLine(name)).trimmed();
  if (name.count(u'.') == name.size()) // "", "." and ".." name no file
    return {};
  // Nor does a name whose part before the extension shows nothing (zero-width spaces).
  if (const qsizetype dot = name.lastIndexOf(u'.');
      !TUltraText::HasVisibleChar(dot > 0 ? name.left(dot) : name))
    return {};
  if (name.toUtf8().size() <= kMaxNameBytes)
    return name;
  const qsizetype dot = name.lastIndexOf(u'.');
  QString ext = dot > 0 ? name.mid(dot) : QString();
  if (ext.toUtf8().size() > 16)
    ext.clear();
  QString base = name.left(name.size() - ext.size());
  const int room = kMaxNameBytes - int(ext.toUtf8().size());
  while (!base.isEmpty() && base.toUtf8().size() > room)
    base.chop(base.back().isLowSurrogate() && base.size() > 1 ? 2 : 1);
  return base.trimmed() + ext;
}

QString NextFreeName(const QString &name, const std::function<bool(const QString &)> &taken) {
  const qsizetype slash = name.lastIndexOf(u'/');
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString ext = dot > slash + 1 ? name.mid(dot) : QString();
  QString base = name.left(name.size() - ext.size());
  static const QRegularExpression number(QStringLiteral("\\(\\d+\\)$"));
  base.remove(number);
  for (int i = 1; i <= kMaxNumberedName; ++i) {
    const QString candidate = base + u'(' + QString::number(i) + u')' + ext;
    const QString partial =
        EndsWithPartialSuffix(candidate) ? candidate : candidate + PartialSuffix;
    if (!Exists(candidate) && !Exists(partial) && !(taken && taken(candidate)))
      return candidate;
  }
  return QString();
}

bool RenameNoReplace(const QString &from, const QString &to) {
  if (gBeforeRename)
    gBeforeRename(to);
  return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                     QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0;
}

void DeleteRecord(const QString &path) {
  if (!path.isEmpty())
    ::unlink(QFile::encodeName(path).constData());
}

void SetBeforeRenameForTesting(std::function<void(const QString &)> hook) {
  gBeforeRename = std::move(hook);
}

int MakeFolder(const QString &folder) {
  if (IsFolder(folder))
    return 0;
  errno = 0;
  const bool forUser = UserDataPath.isEmpty() || !folder.startsWith(UserDataPath);
  const bool made = forUser ? Platform::MakeUserMaskedPath(folder) : QDir().mkpath(folder);
  if (made && IsFolder(folder))
    return 0;
  return errno != 0 ? errno : EACCES;
}

} // namespace UltraDownloadFiles

TUltraDownloadPartialFile::~TUltraDownloadPartialFile() {
  Close();
  JoinRetired();
}

void TUltraDownloadPartialFile::SetPath(const QString &path) {
  {
    std::lock_guard lock(mutex_);
    path_ = path;
  }
  if (OnPathChanged)
    OnPathChanged();
}

bool TUltraDownloadPartialFile::Rename(const QString &to) {
  {
    std::lock_guard lock(mutex_);
    if (!UltraDownloadFiles::RenameNoReplace(path_, to))
      return false;
    path_ = to;
  }
  if (OnPathChanged)
    OnPathChanged();
  return true;
}

bool TUltraDownloadPartialFile::Open(bool fresh, std::function<void()> onResults) {
  JoinRetired(); // the last writer of the file is done with it
  std::lock_guard lock(mutex_);
  if (fd_ >= 0)
    return true;
  const QByteArray name = QFile::encodeName(path_);
  if (fresh) {
    // Whatever stands at the name (a link too, which unlink does not follow) goes, and the
    // new file is created exclusively.
    ::unlink(name.constData());
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A song for the user outside the program's folder takes the user's own mask, as a
    // file the user's own tools make would; the program's own files (the play cache) stay
    // the user's alone.
    if (fd_ >= 0 && (UserDataPath.isEmpty() || !path_.startsWith(UserDataPath)))
      ::fchmod(fd_, mode_t(Platform::UserMaskedMode(0666)));
    if (fd_ >= 0 && ::ftruncate(fd_, 1) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  } else {
    fd_ = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  }
  openError_ = fd_ >= 0 ? 0 : errno;
  if (fd_ >= 0)
    writer_ = std::make_unique<TUltraDownloadWriter>(fd_, std::move(onResults));
  return fd_ >= 0;
}

void TUltraDownloadPartialFile::Close() {
  JoinRetired();
  std::unique_ptr<TUltraDownloadWriter> writer = std::move(writer_);
  {
    std::lock_guard lock(mutex_); // no reader uses the descriptor from here on
    if (fd_ >= 0 && !writer)
      ::close(fd_);
    fd_ = -1;
  }
  if (writer) {
    writer->Retire();
    retired_ = std::move(writer);
  }
}

void TUltraDownloadPartialFile::JoinRetired() {
  if (!retired_)
    return;
  retired_->Join();
  for (const TUltraDownloadWriter::TResult &r : retired_->Take())
    if (r.Record && OnRecordSaved)
      OnRecordSaved(r.Ok);
  retired_.reset();
}

qint64 TUltraDownloadPartialFile::Read(char *buffer, qint64 offset, qint64 count) {
  if (count <= 0 || offset < 0)
    return 0;
  std::lock_guard lock(mutex_);
  int fd = fd_;
  const bool own = fd < 0;
  if (own)
    fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  const ssize_t n = ::pread(fd, buffer, size_t(count), offset);
  if (own)
    ::close(fd);
  return n > 0 ? qint64(n) : 0;
}
