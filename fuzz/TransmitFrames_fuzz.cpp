// Feeds the companion and peer links' frame reader: the input's first byte picks the link
// (a copy of the program listening as the signaler, the adapter's peer, or the companion),
// the rest is what that side writes on the connection before it closes it. The blocks the
// adapter reads (its trace notes each) are exactly those of a plain reading of the frames
// (from the peer only, with their exact sizes; an answer skipped; an unknown id, a wrong
// size or a negative count ends the reading).
#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"
#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/UserSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

using Adapter = TVynTransmitAdapter;

QLocalServer *peerServer = nullptr;
QLocalServer *companionServer = nullptr;

void Check(bool holds) {
  if (!holds)
    __builtin_trap();
}

// The trace line of each block read, in order.
using TBlocks = QStringList;

QString BlockRead(qint32 id, qint32 size) {
  return QStringLiteral("TVynTransmitAdapter: block %1 of %2 bytes read from the peer")
      .arg(id)
      .arg(size);
}

// The frames as the header of the adapter describes them.
TBlocks PlainReading(QByteArrayView bytes) {
  TBlocks blocks;
  qint64 at = 0;
  while (bytes.size() - at >= Adapter::kFrameHeaderSize) {
    const qint32 id = qFromLittleEndian<qint32>(bytes.data() + at);
    const qint32 size = qFromLittleEndian<qint32>(bytes.data() + at + 4);
    const qint32 wanted = id == Adapter::kSongBlockId     ? Adapter::kSongBlockSize
                          : id == Adapter::kPathsBlockId  ? Adapter::kPathsBlockSize
                          : id == Adapter::kAnswerBlockId ? -1
                                                          : 0;
    if (wanted == 0 || size < 0 || (wanted > 0 && size != wanted))
      break;
    if (wanted > 0 && bytes.size() - at - Adapter::kFrameHeaderSize < size)
      break;
    if (wanted > 0)
      blocks << BlockRead(id, size);
    at += Adapter::kFrameHeaderSize + qint64(size);
  }
  return blocks;
}

QLocalSocket *Accept(QLocalServer &server) {
  const QDeadlineTimer deadline(5000);
  while (!deadline.hasExpired()) {
    if (QLocalSocket *socket = Platform::NextUserConnection(server))
      return socket;
    server.waitForNewConnection(50);
  }
  return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  const QString home = QDir::tempPath() + QStringLiteral("/zyd-fuzz-Transmit-%1/").arg(getpid());
  QDir().mkpath(home + QStringLiteral("run"));
  QFile::setPermissions(home + QStringLiteral("run"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("run")).toUtf8());
  qputenv("ZYD_PLAYER_HOME", (home + QStringLiteral("home")).toUtf8());
  InitGlobalPaths();
  peerServer = new QLocalServer;
  companionServer = new QLocalServer;
  Check(Platform::ListenUserOnly(*peerServer, Adapter::SocketName(Adapter::SignalerTitle)));
  Check(Platform::ListenUserOnly(*companionServer, Adapter::SocketName(Adapter::CompanionTitle)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const bool fromPeer = (data[0] & 1) == 0;
  const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
  Adapter adapter;
  TBlocks got;
  const TUltraTraceHandler previous = SetDebugTraceHandler([&](const QString &line) {
    if (line.endsWith(QLatin1String("read from the peer")))
      got << line;
  });
  QLocalSocket *peerLink = Accept(*peerServer);
  QLocalSocket *companionLink = Accept(*companionServer);
  Check(peerLink && companionLink && adapter.PeerWnd() && adapter.CompanionWnd());
  QLocalSocket *writer = fromPeer ? peerLink : companionLink;
  QLocalSocket *reader = fromPeer ? adapter.PeerWnd() : adapter.CompanionWnd();
  QPointer<QLocalSocket> watched(reader);
  writer->write(bytes);
  writer->disconnectFromServer(); // after the bytes are out
  const QDeadlineTimer deadline(10000);
  while (watched && watched->state() != QLocalSocket::UnconnectedState) {
    Check(!deadline.hasExpired()); // the reader never saw the end of the link
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (watched && watched->state() != QLocalSocket::UnconnectedState)
      watched->waitForReadyRead(5);
  }
  QCoreApplication::processEvents();
  const TBlocks expected = fromPeer ? PlainReading(bytes) : TBlocks{};
  SetDebugTraceHandler(previous);
  Check(got == expected);
  delete peerLink;
  delete companionLink;
  return 0;
}
