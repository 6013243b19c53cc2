#include "Components/Platform/Messages.h"

#include "Components/Platform/SyncQueue.h"

#include <QHash>
#include <QThread>
#include <mutex>

namespace Platform {
namespace {

std::mutex namesMutex;
// guarded by namesMutex
QHash<QString, quint32> &MessageIds() {
  static QHash<QString, quint32> ids;
  return ids;
}
quint32 nextMessageId = 0xC000; // guarded by namesMutex

struct TargetEntry {
  MessageTarget *target;
  std::shared_ptr<SyncQueue> queue;
};

std::mutex targetsMutex;
// guarded by targetsMutex; an entry exists exactly while its target does
QHash<TargetId, TargetEntry> &Targets() {
  static QHash<TargetId, TargetEntry> targets;
  return targets;
}
TargetId nextTargetId = 1; // guarded by targetsMutex

std::shared_ptr<SyncQueue> QueueOf(TargetId id) {
  std::lock_guard lock(targetsMutex);
  const auto it = Targets().constFind(id);
  return it == Targets().cend() ? nullptr : it->queue;
}

// Runs on the target's thread, where the target can only go between messages, so the
// pointer taken under the lock stays valid for the call.
qintptr Deliver(TargetId id, quint32 msg, quintptr wParam, qintptr lParam,
                const MessagePayload &payload) {
  MessageTarget::Handler handler;
  {
    std::lock_guard lock(targetsMutex);
    const auto it = Targets().constFind(id);
    if (it == Targets().cend())
      return 0;
    handler = it->target->OnMessage; // a copy: the handler may destroy its own target
  }
  if (!handler)
    return 0;
  Message message{msg, wParam, lParam, payload, 0};
  try {
    handler(message);
  } catch (...) {
    return 0;
  }
  return message.Result;
}

} // namespace

quint32 RegisterWindowMessage(const QString &name) {
  if (name.isEmpty())
    return 0;
  std::lock_guard lock(namesMutex);
  auto &ids = MessageIds();
  const auto it = ids.constFind(name);
  if (it != ids.cend())
    return *it;
  const quint32 id = nextMessageId++;
  ids.insert(name, id);
  return id;
}

MessageTarget::MessageTarget(Handler handler, QObject *parent)
    : QObject(parent), OnMessage(std::move(handler)) {
  auto queue = SyncQueue::Current();
  std::lock_guard lock(targetsMutex);
  id_ = nextTargetId++;
  Targets().insert(id_, TargetEntry{this, std::move(queue)});
}

MessageTarget::~MessageTarget() {
  Q_ASSERT_X(thread() == QThread::currentThread(), "MessageTarget", "destroyed off its own thread");
  std::lock_guard lock(targetsMutex);
  Targets().remove(id_);
}

bool TargetExists(TargetId target) {
  return QueueOf(target) != nullptr;
}

bool PostMessage(TargetId target, quint32 msg, quintptr wParam, qintptr lParam,
                 MessagePayload payload) {
  const auto queue = QueueOf(target);
  // The queued call owns the payload; the queue drops the call after running it, or unrun
  // when the thread ends.
  return queue && queue->Post([=, payload = std::move(payload)] {
    Deliver(target, msg, wParam, lParam, payload);
  });
}

qintptr SendMessage(TargetId target, quint32 msg, quintptr wParam, qintptr lParam,
                    MessagePayload payload) {
  const auto queue = QueueOf(target);
  if (!queue)
    return 0;
  if (queue->IsCurrent())
    return Deliver(target, msg, wParam, lParam, payload);
  qintptr result = 0;
  queue->Send([&] { result = Deliver(target, msg, wParam, lParam, payload); });
  return result;
}

} // namespace Platform
