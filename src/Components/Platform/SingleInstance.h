#pragma once

// One running copy per user: the first copy holds a lock file in the per-user folder and
// listens on a user-only local socket (UserSocket.h); a later copy finds the lock held, hands
// the first one a short request over the socket and ends.
//
//   Platform::SingleInstance instance("Zyd Media Player", userFolder);
//   if (instance.IsAnotherInstance()) {            // the lock is held by a live copy
//     instance.SendToFirst("ProgramReShowWindow", 10000);
//     return 0;
//   }
//   instance.OnMessage = [](const QString &request) { ... };   // first copy
//
// A lock left by a copy that died does not block: the lock file names its process, and a
// lock whose process is gone is taken over. Requests are one short line of text; longer
// ones are refused.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace Platform {

class SingleInstance : public QObject {
public:
  // Name: the instance's name (any text); Folder: the per-user folder for the lock file.
  SingleInstance(const QString &name, const QString &folder, QObject *parent = nullptr);
  ~SingleInstance() override;

  // False when this copy now holds the lock (it then listens for requests); true when a
  // live copy holds it. Once the lock is held, later calls answer false.
  bool IsAnotherInstance();
  // True while this copy holds the lock.
  bool Holding() const;
  // Hands the request to the copy that holds the lock and waits for it to be handled, at
  // most TimeoutMs in all; true when the first copy answered.
  bool SendToFirst(const QString &request, int timeoutMs);
  // Stops listening and releases the lock (once); a new copy can start after it.
  void Release();

  // A request from a later copy, on this object's thread. The answer is sent after it
  // returns.
  std::function<void(const QString &request)> OnMessage;

  // The lock file's and the socket's names, for this name, folder and user.
  QString LockFileName() const;
  QString ServerName() const;

  // Longest request accepted, in bytes (a line end included).
  static constexpr int kMaxRequest = 256;

private:
  void Listen();
  void AcceptConnections();

  QString name_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer *server_ = nullptr;
};

} // namespace Platform
