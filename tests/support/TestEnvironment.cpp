/*
 * Supplies the shared test helpers: the per-user home taken from the environment, a temporary
 * folder that a depth-first walk removes, and whole-file reading, writing and random content.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <ftw.h>
#include <stdio.h>

namespace ZydTest {

QString UserHome() {
  return qEnvironmentVariable("ZYD_PLAYER_HOME");
}

TempDir::TempDir() : dir_(QDir::tempPath() + "/zyd-test-XXXXXX") {}

TempDir::~TempDir() {
  if (!dir_.isValid())
    return;
  // Qt's own removal is turned off and nftw removes the folder instead; a failed remove is ignored
  // (the callback returns 0), so the walk goes on.
  dir_.setAutoRemove(false);
  // Children first, links never followed.
  ::nftw(
      QFile::encodeName(dir_.path()).constData(),
      [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path), 0; },
      16, FTW_DEPTH | FTW_PHYS);
}

QByteArray ReadAll(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

bool WriteAll(const QString &fileName, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile file(fileName);
  // True only when every byte was written.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray RandomBytes(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  // Each byte keeps the low eight bits of a fresh 32-bit random number.
  for (char &byte : bytes)
    byte = char(QRandomGenerator::global()->generate());
  return bytes;
}

} // namespace ZydTest
