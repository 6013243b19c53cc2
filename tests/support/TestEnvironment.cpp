#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace ZydTest {

QString UserHome() {
  return qEnvironmentVariable("ZYD_PLAYER_HOME");
}

TempDir::TempDir() : dir_(QDir::tempPath() + "/zyd-test-XXXXXX") {}

QByteArray ReadAll(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

bool WriteAll(const QString &fileName, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile file(fileName);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray RandomBytes(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (char &byte : bytes)
    byte = char(QRandomGenerator::global()->generate());
  return bytes;
}

} // namespace ZydTest
