#include "Components/Platform/SingleInstance.h"

#include "Components/Platform/UserSocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

namespace Platform {

namespace {

QByteArray ReadLine(QLocalSocket &socket, QDeadlineTimer deadline, bool &tooLong) {
  tooLong = false;
  QByteArray line;
  while (!line.contains('\n')) {
    if (socket.bytesAvailable() == 0 &&
        !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
      return {};
    line += socket.read(SingleInstance::kMaxRequest + 1 - line.size());
    if (line.size() > SingleInstance::kMaxRequest) {
      tooLong = true;
      return {};
    }
    if (deadline.hasExpired() && !line.contains('\n'))
      return {};
  }
  return line.left(line.indexOf('\n'));
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent), name_(name), folder_(folder) {}

SingleInstance::~SingleInstance() {
  Release();
}

QString SingleInstance::LockFileName() const {
  return QDir(folder_).filePath(SafeLocalName(name_) + QStringLiteral(".lock"));
}

QString SingleInstance::ServerName() const {
  // In the per-user folder, where no other user can create a file, so nobody else can take
  // the name first.
  return UserSocketName(name_, folder_);
}

bool SingleInstance::Holding() const {
  return lock_ && lock_->isLocked();
}

bool SingleInstance::IsAnotherInstance() {
  if (Holding())
    return false;
  QDir().mkpath(folder_);
  auto lock = std::make_unique<QLockFile>(LockFileName());
  // Only a dead owner makes a lock stale, never its age: a copy may run for weeks.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    // Held by a live copy, or the folder is unusable; either way do not start twice.
    return lock->error() == QLockFile::LockFailedError;
  }
  lock_ = std::move(lock);
  Listen();
  return false;
}

void SingleInstance::Listen() {
  server_ = new QLocalServer(this);
  // A socket left by a copy that died is taken over: we hold the lock, so it is nobody's.
  ListenUserOnly(*server_, ServerName());
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::AcceptConnections);
}

void SingleInstance::AcceptConnections() {
  while (QLocalSocket *socket = server_ ? NextUserConnection(*server_) : nullptr) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
      int end = buffer.indexOf('\n');
      if (end < 0) {
        if (buffer.size() > kMaxRequest)
          socket->abort();
        else
          socket->setProperty("buffer", buffer);
        return;
      }
      if (end >= kMaxRequest) {
        socket->abort();
        return;
      }
      socket->setProperty("buffer", QByteArray());
      QString request = QString::fromUtf8(buffer.left(end));
      if (OnMessage)
        OnMessage(request);
      socket->write("OK\n");
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

bool SingleInstance::SendToFirst(const QString &request, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // The first copy may hold the lock a moment before it listens: retry until the deadline.
  for (;;) {
    const TReply reply = Ask(request, int(qMax<qint64>(1, deadline.remainingTime())));
    if (reply != TReply::NotListening)
      return reply == TReply::Answered;
    if (deadline.hasExpired())
      return false;
    QThread::msleep(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime())));
  }
}

SingleInstance::THandOver SingleInstance::HandToFirst(const QString &request, int answerTimeoutMs,
                                                      int waitLimitMs) {
  constexpr unsigned long kPollMs = 50;
  const QDeadlineTimer limit(waitLimitMs);
  for (;;) {
    if (!IsAnotherInstance())
      return THandOver::Taken;
    switch (Ask(request, answerTimeoutMs)) {
    case TReply::Answered:
      return THandOver::Handled;
    case TReply::Unanswered:
      return THandOver::Unanswered;
    case TReply::NotListening:
      if (limit.hasExpired())
        return THandOver::Unanswered;
      QThread::msleep(kPollMs);
      break;
    }
  }
}

SingleInstance::TReply SingleInstance::Ask(const QString &request, int answerTimeoutMs) const {
  QByteArray line = request.toUtf8();
  if (line.contains('\n') || line.size() + 1 > kMaxRequest)
    return TReply::Unanswered;
  line.append('\n');
  QLocalSocket socket;
  socket.connectToServer(ServerName());
  // A local connection is made or refused at once; nobody listening is the answer.
  if (!socket.waitForConnected(1000))
    return TReply::NotListening;
  if (!PeerIsThisUser(socket))
    return TReply::Unanswered;
  QDeadlineTimer deadline(answerTimeoutMs);
  socket.write(line);
  if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
    return socket.state() == QLocalSocket::UnconnectedState ? TReply::NotListening
                                                            : TReply::Unanswered;
  bool tooLong = false;
  const QByteArray answer = ReadLine(socket, deadline, tooLong);
  if (answer == "OK")
    return TReply::Answered;
  // Closed without an answer: the copy stopped listening (it quits).
  return answer.isEmpty() && !tooLong && socket.state() == QLocalSocket::UnconnectedState
             ? TReply::NotListening
             : TReply::Unanswered;
}

// The connections accepted go with the server, unanswered.
void SingleInstance::StopListening() {
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
  }
}

void SingleInstance::Release() {
  StopListening();
  if (lock_) {
    lock_->unlock();
    lock_.reset();
  }
}

} // namespace Platform
