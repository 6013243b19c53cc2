#pragma once

// A P2P client that writes down every call it gets ("SetDownloadFolder /music"). Answer
// is what every call returns unless FailOn names the call, which then answers -1. A test
// registers it so that the program's link finds it:
//   auto client = std::make_shared<ZydTest::FakeP2PClient>();
//   Platform::RegisterModule(VynP2PClientProgId, [client] { return client; });
//
// It also plays the client's side of the bridge: it keeps task records of any kind (0, 2,
// 3, 5) that its task view answers, sends the "P2PCom_" messages to the dispatch target it
// was given (Send, from whatever thread calls it) and runs the dispatch window's record
// calls on the thread that made the fake (OnUi), as a client on its own thread must.

#include "Components/Platform/Messages.h"
#include "Components/Platform/SyncQueue.h"
#include "Modules/CommonLib/VynP2PClientIntf.h"
#include "library/model/VynSongRecords.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace ZydTest {

class FakeP2PClient : public IVynP2PClient {
public:
  qint32 Answer = 0;
  QString FailOn;
  QStringList Calls;
  // The TaskKey of each share record handed over.
  QStringList Received;
  // The search records handed to Download, in order.
  QList<TP2pSearchResultRecord> Downloaded;
  // Sees each call as it is recorded (a test can write it into a shared record).
  std::function<void(const QString &call)> OnCall;
  // Runs after Search and Download were recorded (a test answers with messages there).
  std::function<void(const QString &keyword)> OnSearch;
  std::function<void(const TP2pSearchResultRecord &record)> OnDownload;
  // The target SetDispatchWindow gave.
  quint64 DispatchTarget = 0;

  FakeP2PClient() : ui_(Platform::SyncQueue::Current()) {}

  qint32 SetDispatchWindow(quint64 target) override {
    DispatchTarget = target;
    return Record(QStringLiteral("SetDispatchWindow %1").arg(target), "SetDispatchWindow");
  }
  qint32 SetDownloadFolder(const QString &folder) override {
    return Record("SetDownloadFolder " + folder, "SetDownloadFolder");
  }
  qint32 Start() override { return Record("Start", "Start"); }
  qint32 Stop() override { return Record("Stop", "Stop"); }
  qint32 Search(const QString &keyword) override {
    const qint32 answer = Record("Search " + keyword, "Search");
    if (OnSearch)
      OnSearch(keyword);
    return answer;
  }
  qint32 RemoveShare(const TVynSongExtendedInfo &shareRecord) override {
    Received << shareRecord.TaskKey;
    return Record("RemoveShare " + shareRecord.TaskKey, "RemoveShare");
  }
  qint32 StopSearch() override { return Record("StopSearch", "StopSearch"); }
  qint32 Download(const TP2pSearchResultRecord &record) override {
    Downloaded << record;
    const qint32 answer = Record("Download", "Download");
    if (OnDownload)
      OnDownload(record);
    return answer;
  }
  std::shared_ptr<TVynP2PTask> FindTask(const TVynP2PTaskReference &reference) override {
    std::lock_guard lock(mutex_);
    return tasks_.value(reference.Task);
  }

  // A new task record of Kind with Fields; its identity for a task reference.
  quint64 AddTask(quint8 kind, const TVynP2PTaskFields &fields = {}) {
    auto task = std::make_shared<TVynP2PTask>(kind);
    task->Update([&](TVynP2PTaskFields &f) { f = fields; });
    std::lock_guard lock(mutex_);
    tasks_.insert(nextTask_, task);
    return nextTask_++;
  }
  std::shared_ptr<TVynP2PTask> Task(quint64 id) {
    std::lock_guard lock(mutex_);
    return tasks_.value(id);
  }

  // Sends a "P2PCom_" message to the dispatch target and answers the dispatch's answer.
  qintptr Send(const char *name, quintptr wParam = 0, qintptr lParam = 0,
               Platform::MessagePayload payload = {}) const {
    return Platform::SendMessage(DispatchTarget,
                                 Platform::RegisterWindowMessage(QString::fromLatin1(name)),
                                 wParam, lParam, std::move(payload));
  }
  // Runs Call on the thread that made the fake (the user-interface thread) and waits.
  void OnUi(const std::function<void()> &call) const { ui_->Send(call); }
  // Fills the task reference a handle names through the dispatch window.
  bool SetTaskReference(quint64 handle, quint8 kind, quint64 task) const {
    bool written = false;
    OnUi([&] {
      if (IVynP2PDispatch *dispatch = VynP2PDispatch())
        written = dispatch->WriteTaskReference(handle, {kind, task});
    });
    return written;
  }

private:
  qint32 Record(const QString &call, const QString &name) {
    Calls << call;
    if (OnCall)
      OnCall(call);
    return name == FailOn ? -1 : Answer;
  }

  std::shared_ptr<Platform::SyncQueue> ui_;
  mutable std::mutex mutex_;
  QHash<quint64, std::shared_ptr<TVynP2PTask>> tasks_;
  quint64 nextTask_ = 1;
};

} // namespace ZydTest
