/*
 * Links this program to a companion program and to another running instance over per-user local
 * sockets named from fixed titles. FindPeers and Connect open the companion link, and Connect can
 * start the companion and poll for it. A peer link is made only when this instance is not serving
 * the signaler name itself. Frames carry a little-endian 32-bit id and length, then the block;
 * incoming frames are checked by id and size and read past. Connect, HandOver and the companion
 * wait run a nested event loop, so each one checks afterwards that the adapter still exists.
 */
#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/DesktopLauncher.h"
#include "Components/Platform/UserSocket.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

// SocketName derives the companion's and the signaler's socket names from these fixed titles, so
// both sides must use the same text.
const QString TVynTransmitAdapter::CompanionTitle =
    QStringLiteral("{B9E314B6-7FEF-43CD-A698-1710294BA291}");
const QString TVynTransmitAdapter::SignalerTitle =
    QStringLiteral("{EBF83D57-7CC2-443D-8EA3-73F696862864}");

namespace {

// A local connection is made or refused at once; this only bounds a full backlog.
constexpr int kConnectTimeoutMs = 1000;
// A frame fits the socket's buffer; this only bounds a companion that stopped reading.
constexpr int kSendTimeoutMs = 5000;

// The size a block of that id must have; -1 for any size (the companion's answer), 0 for an
// id nobody sends.
qint32 BlockSize(qint32 id) {
  // A fixed-size block must arrive with exactly this size; a wrong length makes ReadFrames close
  // the link.
  switch (id) {
  case TVynTransmitAdapter::kSongBlockId:
    return TVynTransmitAdapter::kSongBlockSize;
  case TVynTransmitAdapter::kPathsBlockId:
    return TVynTransmitAdapter::kPathsBlockSize;
  case TVynTransmitAdapter::kAnswerBlockId:
    return -1;
  default:
    return 0;
  }
}

} // namespace

TVynTransmitAdapter::TVynTransmitAdapter(QObject *owner) : QObject(owner) {
  FindPeers();
}

TVynTransmitAdapter::~TVynTransmitAdapter() = default;

QString TVynTransmitAdapter::GetCompanionFileName() {
  return ProgramPath + QStringLiteral("Sondrift");
}

QString TVynTransmitAdapter::SocketName(const QString &title) {
  // Falls back to the folder the environment names when InitGlobalPaths has not run yet, so the
  // socket name is the same either way.
  const QString userFolder = UserDataPath.isEmpty() ? UserDataFolder() : UserDataPath;
  return Platform::UserSocketName(
      title, Platform::UserRuntimeFolder(userFolder + QStringLiteral("Runtime")));
}

void TVynTransmitAdapter::PutShortString(std::span<char, kShortStringSize> slot,
                                         const QString &text) {
  const QByteArray bytes = text.toUtf8();
  // One byte is kept for the length prefix. With a limit of 4, "ab€" (61 62 E2 82 AC) stops at 2
  // bytes, because bytes 4 and 3 are continuation bytes; text that fits is not shortened.
  qsizetype length = qMin<qsizetype>(bytes.size(), kShortStringSize - 1);
  // Never end inside a character: back off over its continuation bytes.
  while (length > 0 && length < bytes.size() && (uchar(bytes[length]) & 0xC0) == 0x80)
    --length;
  // The first byte holds the byte count; slot bytes after the copied text are left as they were.
  slot[0] = char(uchar(length));
  std::memcpy(slot.data() + 1, bytes.constData(), size_t(length));
}

void TVynTransmitAdapter::FindPeers() {
  // Any previous links are closed first, so calling this again replaces them with fresh
  // connections.
  DropCompanion();
  companion_ = ConnectTo(CompanionTitle, LinkRole::Companion);
  if (peer_) {
    peer_->abort();
    peer_->deleteLater();
  }
  // With our own socket listening, the signaler's name is ours.
  peer_ = server_ ? nullptr : ConnectTo(SignalerTitle, LinkRole::Peer);
}

bool TVynTransmitAdapter::StartSignaler() {
  if (server_)
    return true;
  // A live peer link means another instance owns the signaler name, so listening is refused.
  if (peer_)
    return false;
  auto server = std::make_unique<QLocalServer>();
  if (!Platform::ListenUserOnly(*server, SocketName(SignalerTitle)))
    return false;
  server_ = server.release();
  server_->setParent(this);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = Platform::NextUserConnection(*server_))
      Attach(socket, LinkRole::Caller);
  });
  return true;
}

void TVynTransmitAdapter::StopSignaler() {
  delete std::exchange(server_, nullptr); // closing removes the socket file
}

// Returns 0 when the companion program is missing, 2 when it was already listening, and 1 when it
// had to be started, even if the wait then found no socket; OnConnected fires only with a live
// link.
int TVynTransmitAdapter::Connect() {
  DropCompanion();
  if (!QFileInfo(GetCompanionFileName()).isFile())
    return 0;
  int result = 2;
  companion_ = ConnectTo(CompanionTitle, LinkRole::Companion);
  if (!companion_) {
    Platform::StartProgram(GetCompanionFileName(), {QStringLiteral("-RUN"), ProgramBaseName});
    QPointer<TVynTransmitAdapter> self(this);
    QLocalSocket *found = WaitForCompanionWindow(CompanionTitle);
    if (!self)
      return 1; // freed while the event loop ran
    companion_ = found;
    result = 1;
  }
  if (companion_ && OnConnected)
    OnConnected(this);
  return result;
}

QLocalSocket *TVynTransmitAdapter::WaitForCompanionWindow(const QString &title) {
  const int tries = WaitTries;
  const int interval = WaitIntervalMs;
  QPointer<TVynTransmitAdapter> self(this);
  for (int i = 0; i < tries; ++i) {
    if (QLocalSocket *socket = ConnectTo(title, LinkRole::Companion))
      return socket;
    // The nested loop keeps the program running during the pause, but it can run code that frees
    // the adapter, hence the check below.
    QEventLoop pause;
    QTimer::singleShot(interval, &pause, &QEventLoop::quit);
    pause.exec();
    if (!self)
      return nullptr;
  }
  return nullptr;
}

bool TVynTransmitAdapter::SendSongBlock() {
  return SendBlock(companion_, kSongBlockId, SongBlock());
}

bool TVynTransmitAdapter::SendPathsBlock() {
  return SendBlock(companion_, kPathsBlockId, PathsBlock());
}

bool TVynTransmitAdapter::SendBlock(QLocalSocket *window, qint32 id, std::span<const char> data) {
  // The length travels as a signed 32-bit number, so empty or larger data is refused.
  if (data.empty() || data.size() > size_t(std::numeric_limits<qint32>::max()) || !window ||
      window->state() != QLocalSocket::ConnectedState)
    return false;
  QByteArray frame(kFrameHeaderSize, Qt::Uninitialized);
  qToLittleEndian(id, frame.data());
  qToLittleEndian(qint32(data.size()), frame.data() + 4);
  frame.append(data.data(), qsizetype(data.size()));
  if (window->write(frame) != frame.size())
    return false;
  const QDeadlineTimer deadline(kSendTimeoutMs);
  // Waits for the whole frame to leave. At least 1 ms is passed because waitForBytesWritten treats
  // -1 as no limit.
  while (window->bytesToWrite() > 0) {
    if (deadline.hasExpired() || window->state() != QLocalSocket::ConnectedState ||
        !window->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
      return false;
  }
  return true;
}

bool TVynTransmitAdapter::HandOver(const TFillSongBlock &fillSong) {
  // Connect runs the event loop while it waits: a hand-over started meanwhile would
  // overwrite the song block of the one that waits.
  if (handingOver_)
    return false;
  handingOver_ = true;
  QPointer<TVynTransmitAdapter> self(this);
  bool result = false;
  // Without a filler only a connection is made, and the answer is true whatever Connect returns.
  if (!fillSong) {
    Connect();
    result = true;
  } else if (QFileInfo(GetCompanionFileName()).isFile() && fillSong(SongBlock())) {
    const int reached = Connect();
    result = self && reached != 0 && SendSongBlock();
  }
  // A freed adapter's members must not be touched, so the flag is cleared only when the adapter
  // survived.
  if (self)
    handingOver_ = false;
  return result;
}

QLocalSocket *TVynTransmitAdapter::ConnectTo(const QString &title, LinkRole role) {
  const QString name = SocketName(title);
  if (name.isEmpty())
    return nullptr;
  auto socket = std::make_unique<QLocalSocket>();
  socket->connectToServer(name);
  if (socket->state() == QLocalSocket::ConnectingState)
    socket->waitForConnected(kConnectTimeoutMs);
  // A socket that never connected, or whose peer is another user, is freed by the unique_ptr.
  if (socket->state() != QLocalSocket::ConnectedState || !Platform::PeerIsThisUser(*socket))
    return nullptr;
  socket->setParent(this);
  Attach(socket.get(), role);
  return socket.release();
}

void TVynTransmitAdapter::Attach(QLocalSocket *socket, LinkRole role) {
  // The lambda owns the counter, so each socket keeps its own counter across readyRead calls.
  auto skip = std::make_shared<qint64>(0); // bytes of an ignored answer still to come
  connect(socket, &QLocalSocket::readyRead, this,
          [this, socket, role, skip] { ReadFrames(socket, role, *skip); });
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

void TVynTransmitAdapter::ReadFrames(QLocalSocket *socket, LinkRole role, qint64 &skip) {
  QPointer<QLocalSocket> link(socket);
  while (link) {
    if (skip > 0) {
      const qint64 skipped = link->skip(skip);
      if (skipped <= 0)
        return;
      skip -= skipped;
      continue;
    }
    char header[kFrameHeaderSize];
    // The header is peeked, not read, so a partial header stays buffered until more data comes.
    if (link->peek(header, kFrameHeaderSize) < kFrameHeaderSize)
      return;
    const qint32 id = qFromLittleEndian<qint32>(header);
    const qint32 size = qFromLittleEndian<qint32>(header + 4);
    const qint32 expected = BlockSize(id);
    if (expected == 0 || size < 0 || (expected > 0 && size != expected)) {
      DebugTrace(QStringLiteral("TVynTransmitAdapter: connection closed: block %1 of %2 bytes")
                     .arg(id)
                     .arg(size));
      link->abort();
      link->deleteLater();
      return;
    }
    // Example: for an answer of 3000 bytes with 1000 buffered, the header is consumed, 1000 bytes
    // are skipped now, and the remaining 2000 wait for the next readyRead.
    if (expected < 0) { // an answer: read past it as it comes
      link->skip(kFrameHeaderSize);
      skip = size;
      DebugTrace(QStringLiteral("TVynTransmitAdapter: block %1 ignored").arg(id));
      continue;
    }
    if (link->bytesAvailable() < kFrameHeaderSize + size)
      return;
    link->skip(kFrameHeaderSize + size);
    // Nothing in the program takes a block from the peer: it is read past.
    if (role == LinkRole::Peer)
      DebugTrace(QStringLiteral("TVynTransmitAdapter: block %1 of %2 bytes read from the peer")
                     .arg(id)
                     .arg(size));
    else
      DebugTrace(
          QStringLiteral("TVynTransmitAdapter: block %1 ignored: not from the peer").arg(id));
  }
}

// Aborting drops any unsent data; the socket is freed later from the event loop, and companion_ is
// cleared in every case.
void TVynTransmitAdapter::DropCompanion() {
  if (companion_) {
    companion_->abort();
    companion_->deleteLater();
  }
  companion_ = nullptr;
}
