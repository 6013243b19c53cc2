#pragma once

#include <QString>
#include <QTemporaryDir>

namespace ZydTest {

// The per-user folder every test runs in: a fresh temporary folder that
// ZYD_PLAYER_HOME points at for the whole test executable.
QString UserHome();

// A fresh temporary folder for one test, removed when the object goes.
class TempDir {
public:
  TempDir();
  // Removes the folder with everything below it, names that are not UTF-8 included (which Qt
  // cannot name, so QTemporaryDir would leave them behind).
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  QString Path() const { return dir_.path(); }
  QString File(const QString &name) const { return dir_.filePath(name); }

private:
  QTemporaryDir dir_;
};

// Bytes of a whole file, empty when it cannot be read.
QByteArray ReadAll(const QString &fileName);
// Writes bytes to a file, creating its folder; false on failure.
bool WriteAll(const QString &fileName, const QByteArray &bytes);
// Size bytes of random content (a file whose every part differs, so a misplaced block shows).
QByteArray RandomBytes(qint64 size);

} // namespace ZydTest
