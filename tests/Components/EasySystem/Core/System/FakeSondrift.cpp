// A stand-in for the companion recording program, for the tests of its link. The player
// starts it with its own arguments, so it takes its orders from the environment:
//   ZYD_FAKE_SONDRIFT_LOG    a file that gets every byte it receives, in order of arrival;
//                            "<log>.args" gets one line per start (the arguments joined by
//                            tabs) and "<log>.pids" the process id
//   ZYD_FAKE_SONDRIFT_MODE   "listen" (default): listens as the companion; "answer": also
//                            answers each whole frame with a 7751 frame; "silent": never
//                            listens; "gated": listens once the file "<log>.open" exists;
//                            "poke": sends a song and a paths block to the player's own
//                            socket, then ends
//   ZYD_FAKE_SONDRIFT_OWNER  the test's process id: the fake ends when that process is gone
#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/UserSocket.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using Adapter = TVynTransmitAdapter;

void Append(const QString &fileName, const QByteArray &bytes) {
  QFile file(fileName);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append))
    file.write(bytes);
}

// Answers every whole frame that Buffer holds and removes it.
void AnswerFrames(QLocalSocket *socket, QByteArray &buffer) {
  while (buffer.size() >= Adapter::kFrameHeaderSize) {
    const qint32 size = qFromLittleEndian<qint32>(buffer.constData() + 4);
    if (size < 0 || buffer.size() < Adapter::kFrameHeaderSize + size)
      return;
    buffer.remove(0, Adapter::kFrameHeaderSize + size);
    Adapter::SendBlock(socket, Adapter::kAnswerBlockId, std::span("done", 4));
  }
}

int Poke() {
  QLocalSocket socket;
  socket.connectToServer(Adapter::SocketName(Adapter::SignalerTitle));
  if (!socket.waitForConnected(5000))
    return 2;
  const QByteArray song(Adapter::kSongBlockSize, 'S');
  const QByteArray paths(Adapter::kPathsBlockSize, 'P');
  const bool sent = Adapter::SendBlock(&socket, Adapter::kSongBlockId, song) &&
                    Adapter::SendBlock(&socket, Adapter::kPathsBlockId, paths);
  socket.disconnectFromServer();
  return sent ? 0 : 3;
}

} // namespace

int main(int argc, char **argv) {
  // A started copy must not hold the test runner's output pipes open.
  if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
    return 2;
  QCoreApplication app(argc, argv);
  InitGlobalPaths();
  const QString log = qEnvironmentVariable("ZYD_FAKE_SONDRIFT_LOG");
  const QString mode = qEnvironmentVariable("ZYD_FAKE_SONDRIFT_MODE");
  Append(log + ".args", app.arguments().mid(1).join('\t').toUtf8() + '\n');
  Append(log + ".pids", QByteArray::number(::getpid()) + '\n');
  if (mode == "poke")
    return Poke();

  const pid_t owner = pid_t(qEnvironmentVariableIntValue("ZYD_FAKE_SONDRIFT_OWNER"));
  QTimer ownerWatch;
  QObject::connect(&ownerWatch, &QTimer::timeout, &app, [owner] {
    if (owner <= 0 || (::kill(owner, 0) != 0 && errno == ESRCH))
      QCoreApplication::quit();
  });
  ownerWatch.start(100);
  QTimer::singleShot(60000, &app, &QCoreApplication::quit); // a last resort

  QLocalServer server;
  const auto listen = [&server] {
    return Platform::ListenUserOnly(server, Adapter::SocketName(Adapter::CompanionTitle));
  };
  QTimer gate;
  if (mode == "gated") {
    QObject::connect(&gate, &QTimer::timeout, &app, [&] {
      if (!QFile::exists(log + ".open"))
        return;
      gate.stop();
      if (!listen())
        QCoreApplication::exit(2);
    });
    gate.start(10);
  } else if (mode != "silent" && !listen()) {
    return 2;
  }
  QObject::connect(&server, &QLocalServer::newConnection, &app, [&] {
    while (QLocalSocket *socket = Platform::NextUserConnection(server)) {
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [=, &log, &mode] {
        // An answer's write can take in more bytes without another readyRead: read them too.
        while (socket->bytesAvailable() > 0) {
          const QByteArray bytes = socket->readAll();
          Append(log, bytes);
          if (mode == "answer") {
            *buffer += bytes;
            AnswerFrames(socket, *buffer);
          }
        }
      });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  return app.exec();
}
