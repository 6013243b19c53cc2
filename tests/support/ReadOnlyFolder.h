#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace ZydTest {

// A folder the program may not write, for a test that runs as root, whom file modes do not
// stop: the folder is bound onto itself and the binding made read-only, so every change
// below it fails (EROFS) as in a folder the user may not write (EACCES), and what it holds
// stays in view. SetWritable lets writes through again (the user made it writable); the
// binding goes with the object. Bound() is false, and Why() says why, where no mount can be
// made (the test then skips).
class ReadOnlyFolder {
public:
  explicit ReadOnlyFolder(const QString &folder) : path_(QFile::encodeName(folder)) {
    QDir().mkpath(folder);
    if (::geteuid() != 0) {
      why_ = QStringLiteral("the test does not run as root");
      return;
    }
    if (::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) != 0) {
      why_ = QString::fromLocal8Bit(std::strerror(errno));
      return;
    }
    bound_ = true;
    if (!SetWritable(false))
      why_ = QString::fromLocal8Bit(std::strerror(errno));
  }
  ~ReadOnlyFolder() {
    if (bound_)
      ::umount2(path_.constData(), MNT_DETACH);
  }
  ReadOnlyFolder(const ReadOnlyFolder &) = delete;
  ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

  bool Bound() const { return bound_ && why_.isEmpty(); }
  QString Why() const { return why_; }
  // Any thread.
  bool SetWritable(bool writable) {
    const unsigned long flags = MS_REMOUNT | MS_BIND | (writable ? 0 : MS_RDONLY);
    return bound_ && ::mount(nullptr, path_.constData(), nullptr, flags, nullptr) == 0;
  }

private:
  QByteArray path_;
  bool bound_ = false;
  QString why_;
};

} // namespace ZydTest
