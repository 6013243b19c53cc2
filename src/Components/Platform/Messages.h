#pragma once

// Named messages and message targets: the program's stand-in for registered window
// messages and hidden windows.
//
//   const quint32 msgDone = Platform::RegisterWindowMessage("MyEngine_Done");
//   Platform::MessageTarget target;            // lives on the thread that made it
//   target.OnMessage = [&](Platform::Message &m) { if (m.Msg == msgDone) m.Result = 1; };
//   Platform::PostMessage(target.Id(), msgDone, 0, 0);          // from any thread, queued
//   qintptr r = Platform::SendMessage(target.Id(), msgDone, 0, 0); // from any thread, blocking
//   Platform::PostMessage(target.Id(), msgDone, 0, 0, std::make_unique<Result>(...)); // owned
//
// WParam and LParam are numbers (ids, indexes, flags), never the address of an object: a
// posted message can outlive any object it merely points at. An object that travels with
// a message is its payload (MessagePayload): the message owns it, the handler reads it
// through a typed accessor or takes a share, and it is freed with the message's last share,
// also when the message is dropped because its target or the target's thread is gone.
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
#include <type_traits>
#include <typeinfo>

namespace Platform {

class SyncQueue;

// Identifies a live message target; 0 is none. Ids are never reused.
using TargetId = quint64;

// The object a message carries, owned by the message: one object of any type, shared by
// the message and whoever takes a share, freed with the last share. The sender hands it
// over and touches it no more; on the target's thread the handler owns it.
class MessagePayload {
public:
  MessagePayload() = default;
  // An object already owned by a smart pointer.
  template <class T>
  MessagePayload(std::unique_ptr<T> object)
      : MessagePayload(std::shared_ptr<T>(std::move(object))) {}
  template <class T>
  MessagePayload(std::shared_ptr<T> object)
      : object_(std::move(object)), type_(object_ ? &typeid(T) : nullptr) {}
  // A value moved into the message.
  template <class T> static MessagePayload Of(T value) {
    static_assert(!std::is_pointer_v<T>, "a message owns its payload; hand over the object");
    return MessagePayload(std::make_shared<T>(std::move(value)));
  }

  // True when the payload was handed over as a T (exactly that type).
  template <class T> bool Is() const { return type_ && *type_ == typeid(T); }
  // The object when it is a T, else none; valid while the message (or a share) lives.
  template <class T> T *Get() const { return Is<T>() ? static_cast<T *>(object_.get()) : nullptr; }
  // A share of the object when it is a T, to keep it beyond the handler.
  template <class T> std::shared_ptr<T> Share() const {
    return Is<T>() ? std::static_pointer_cast<T>(object_) : nullptr;
  }

private:
  std::shared_ptr<void> object_;
  const std::type_info *type_ = nullptr;
};

// One message as a handler sees it; the handler sets Result, which SendMessage returns.
struct Message {
  quint32 Msg = 0;
  quintptr WParam = 0;
  qintptr LParam = 0;
  MessagePayload Payload;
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
// (or its thread has ended). Returns at once. The payload goes with the message: freed at
// once when the post fails, else after the handler ran or when the message is dropped.
bool PostMessage(TargetId target, quint32 msg, quintptr wParam = 0, qintptr lParam = 0,
                 MessagePayload payload = {});

// Delivers a message to the target and returns the handler's result: directly on the
// target's thread, blocking from any other thread. 0 when the target does not exist or went
// before the message could be handled.
qintptr SendMessage(TargetId target, quint32 msg, quintptr wParam = 0, qintptr lParam = 0,
                    MessagePayload payload = {});

// True while a target with this id exists.
bool TargetExists(TargetId target);

} // namespace Platform
