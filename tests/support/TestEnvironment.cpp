#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace ZydTest
