#pragma once

// Named messages and message targets: the program's stand-in for registered window
// messages and hidden windows.
//
//   const quint32 msgDone = Platform::RegisterWindowMessage("MyEngine_Done");
//   Platform::MessageTarget target;            // lives on the thread that made it
//   target.OnMessage = [&](Platform::Message &m) { if (m.Msg == msgDone) m.Result = 1; };
//   Platform::PostMessage(target.Id(), msgDone, 0, 0);          // from any thread, queued
//   qintptr r = Platform::SendMessage(target.Id(), msgDone, 0, 0); // from any thread, blocking
//
// A target is addressed by its id, never by pointer, so a message for a target that is
// gone is simply dropped. Messages are delivered on the target's thread through that
// thread's SyncQueue (see SyncQueue.h): its event loop, or a wait of this facility, runs
// them. A send on the target's own thread is a direct call; a send from another thread
// blocks until the target's thread has handled it (and meanwhile runs the calls sent to
// the sending thread). Exceptions thrown by a handler are dropped.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace Platform {

class SyncQueue;

// Identifies a live message target; 0 is none. Ids are never reused.
using TargetId = quint64;

// One message as a handler sees it; the handler sets Result, which SendMessage returns.
struct Message {
  quint32 Msg = 0;
  quintptr WParam = 0;
  qintptr LParam = 0;
  qintptr Result = 0;
};

// The process-wide id of a named message: the same name always gives the same id,
// different names different ids, all from 0xC000 upward. Names compare exactly. An empty
// name gives 0.
quint32 RegisterWindowMessage(const QString &name);

// A receiver of messages bound to the thread that creates it. It must be destroyed on that
// thread. Messages still queued for it when it goes are dropped.
class MessageTarget : public QObject {
public:
  using Handler = std::function<void(Message &)>;

  explicit MessageTarget(Handler handler = {}, QObject *parent = nullptr);
  ~MessageTarget() override;

  TargetId Id() const { return id_; }

  // Gets every message sent or posted to the target, on the target's thread. Empty: the
  // message is ignored and its result is 0. Set it on the target's thread.
  Handler OnMessage;

private:
  TargetId id_;
};

// Queues a message for the target; true when queued, false when the target does not exist
// (or its thread has ended). Returns at once.
bool PostMessage(TargetId target, quint32 msg, quintptr wParam = 0, qintptr lParam = 0);

// Delivers a message to the target and returns the handler's result: directly on the
// target's thread, blocking from any other thread. 0 when the target does not exist or went
// before the message could be handled.
qintptr SendMessage(TargetId target, quint32 msg, quintptr wParam = 0, qintptr lParam = 0);

// True while a target with this id exists.
bool TargetExists(TargetId target);

} // namespace Platform
