/*
 * Runs the Python FTP server script as a child process, giving it the root, the fixed login, the
 * rate limit, a log file and optionally write access. The constructor blocks until the script
 * prints its port. Url builds addresses against that port, Log reads what the script wrote, and
 * the destructor kills the process and deletes the log.
 */
#include "support/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace ZydTest {

FtpTestServer::FtpTestServer(const QString &root, qint64 rateLimit, bool writable) {
  QTemporaryFile log(QDir::tempPath() + "/zyd-ftp-log-XXXXXX");
  // Kept after the QTemporaryFile goes out of scope so the script can write to it and Log can read
  // it; the destructor removes it.
  log.setAutoRemove(false);
  // Without a log file the constructor returns and no server starts.
  if (!log.open())
    return;
  logFile_ = log.fileName();
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList arguments{QStringLiteral(ZYD_FTP_SERVER_SCRIPT),
                        "--root",
                        root,
                        "--user",
                        kUser,
                        "--password",
                        kPassword,
                        "--rate",
                        QString::number(rateLimit),
                        "--log",
                        logFile_};
  if (writable)
    arguments << "--writable";
  process_.start(QStringLiteral(ZYD_PYTHON), arguments);
  // The script prints its port once it listens.
  while (process_.waitForReadyRead(10000)) {
    if (process_.canReadLine()) {
      port_ = process_.readLine().trimmed().toUShort();
      break;
    }
  }
}

FtpTestServer::~FtpTestServer() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
  if (!logFile_.isEmpty())
    QFile::remove(logFile_);
}

QString FtpTestServer::Url(const QString &path, bool namedLogin) const {
  const QString login =
      namedLogin ? QStringLiteral("%1:%2@").arg(QLatin1String(kUser), QLatin1String(kPassword))
                 : QString();
  return QStringLiteral("ftp://") + login + QStringLiteral("127.0.0.1:%1%2").arg(port_).arg(path);
}

QString FtpTestServer::Log() const {
  QFile file(logFile_);
  // Empty when the log cannot be opened.
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace ZydTest
