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
//
// A copy that quits stops listening at once (StopListening) and holds the lock until its
// saves are done; a later copy started meanwhile waits for it and then starts itself:
//
//   switch (instance.HandToFirst("ProgramReShowWindow", 10000, 60000)) {
//   case Platform::SingleInstance::THandOver::Taken: break;  // start: the lock is ours
//   default: return 0;                                        // the first copy has it
//   }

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

  enum class THandOver {
    Handled,    // the copy that holds the lock answered
    Unanswered, // it listens, but did not answer within the time: the request waits there
    Taken,      // this copy holds the lock now (or the folder takes no lock): it starts
  };
  // A later copy's start: hands the request to the copy that holds the lock, waiting at
  // most AnswerTimeoutMs for its answer; while that copy does not listen (it quits and
  // holds the lock until its saves are done, or it holds it a moment before it listens)
  // this copy waits for it and takes the lock once it is let go. A copy that neither
  // listens nor lets the lock go within WaitLimitMs (one that could not listen at all) is
  // waited for no longer: Unanswered.
  THandOver HandToFirst(const QString &request, int answerTimeoutMs, int waitLimitMs);
  // No request is taken any more (the copy quits): a request already sent is dropped
  // unanswered, and a later copy waits for the lock. The lock stays held.
  void StopListening();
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
  enum class TReply { Answered, Unanswered, NotListening };
  void Listen();
  void AcceptConnections();
  // One try of the request: connected or not, answered in time or not.
  TReply Ask(const QString &request, int answerTimeoutMs) const;

  QString name_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer *server_ = nullptr;
};

} // namespace Platform
