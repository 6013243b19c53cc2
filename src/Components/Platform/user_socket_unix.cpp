/*
 * Supports per-user local sockets on Unix. UserRuntimeFolder picks a folder that only this user
 * may enter. UserSocketName builds a socket path in it, using a short name when the path is too
 * long. ListenUserOnly claims that name only if no live server answers there. NextUserConnection
 * hands out only connections whose peer runs as the same user.
 */
#include "Components/Platform/UserSocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// sun_path holds 108 bytes with its terminating NUL; keep a margin below that.
constexpr int kMaxSocketPath = 100;

// A folder (not a link to one) of this user that nobody else may enter.
bool IsPrivateFolder(const QString &path) {
  // lstat makes a link to a folder fail S_ISDIR; (mode & 077) == 0 means no group or other
  // permission bits are set.
  struct stat info {};
  return QDir::isAbsolutePath(path) && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString WithSlash(const QString &folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Each character keeps its place, so the length never changes; only ASCII letters and digits and -
// _ { } survive, so "my app.1" becomes "my_app_1".
QString SafeLocalName(const QString &name) {
  QString safe;
  for (QChar c : name) {
    const bool kept = (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ||
                      c == QLatin1Char('_') || c == QLatin1Char('{') || c == QLatin1Char('}');
    safe.append(kept ? c : QLatin1Char('_'));
  }
  return safe;
}

// An empty folder gives an empty name. A path of 100 or more encoded bytes gives instead
// name-uid-hash, such as "app-1000-" plus the first 12 hex digits of the SHA-1 of the folder's
// absolute path.
QString UserSocketName(const QString &name, const QString &folder) {
  if (folder.isEmpty())
    return {};
  const QString inFolder = QDir(folder).absoluteFilePath(SafeLocalName(name) + ".socket");
  if (QFile::encodeName(inFolder).size() < kMaxSocketPath)
    return inFolder;
  const QByteArray folderHash =
      QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha1)
          .toHex()
          .left(12);
  return SafeLocalName(name) + QLatin1Char('-') + QString::number(::getuid()) + QLatin1Char('-') +
         QString::fromLatin1(folderHash);
}

// An unset XDG_RUNTIME_DIR fails the absolute-path check inside IsPrivateFolder. The fallback must
// be absolute, and an empty result means neither folder qualified.
QString UserRuntimeFolder(const QString &fallback) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (IsPrivateFolder(runtime))
    return WithSlash(runtime);
  if (!QDir::isAbsolutePath(fallback))
    return {};
  QDir().mkpath(fallback);
  struct stat info {};
  const QByteArray path = QFile::encodeName(fallback);
  // Only a real folder owned by this user is tightened to 0700; any other stays as it is and fails
  // the final check.
  if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid())
    ::chmod(path.constData(), 0700);
  return IsPrivateFolder(fallback) ? WithSlash(fallback) : QString();
}

// SO_PEERCRED gives the uid of the connected process; a failed call counts as another user.
bool PeerIsThisUser(const QLocalSocket &socket) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::getuid();
}

bool ListenUserOnly(QLocalServer &server, const QString &name) {
  if (name.isEmpty())
    return false;
  // Qt puts a user-only socket in place by renaming it over the name, which would take the
  // name from a live server too: ask first whether anybody answers there.
  QLocalSocket probe;
  probe.connectToServer(name);
  // Waits at most 100 ms, and only while the connection is still pending.
  if (probe.state() == QLocalSocket::ConnectingState)
    probe.waitForConnected(100);
  if (probe.state() == QLocalSocket::ConnectedState)
    return false;
  // Nobody answered, so any socket file left at the name is stale and may be removed.
  probe.abort();
  QLocalServer::removeServer(name);
  server.setSocketOptions(QLocalServer::UserAccessOption);
  return server.listen(name);
}

QLocalSocket *NextUserConnection(QLocalServer &server) {
  // Drains the queue until a connection from this user appears; rejected ones are aborted and
  // freed later on the event loop. Returns nullptr when the queue is empty.
  while (QLocalSocket *socket = server.nextPendingConnection()) {
    if (PeerIsThisUser(*socket))
      return socket;
    socket->abort();
    socket->deleteLater();
  }
  return nullptr;
}

} // namespace Platform
