#pragma once

// A P2P client that writes down every call it gets ("SetDownloadFolder /music"). Answer
// is what every call returns unless FailOn names the call, which then answers -1. A test
// registers it so that the program's link finds it:
//   auto client = std::make_shared<ZydTest::FakeP2PClient>();
//   Platform::RegisterModule(VynP2PClientProgId, [client] { return client; });

#include "Modules/CommonLib/VynP2PClientIntf.h"
#include "library/VynSongRecords.h"

#include <QStringList>
#include <functional>

namespace ZydTest {

class FakeP2PClient : public IVynP2PClient {
public:
  qint32 Answer = 0;
  QString FailOn;
  QStringList Calls;
  // The TaskKey of each share record handed over.
  QStringList Received;
  // Sees each call as it is recorded (a test can write it into a shared record).
  std::function<void(const QString &call)> OnCall;

  qint32 SetDispatchWindow(quint64 target) override {
    return Record(QStringLiteral("SetDispatchWindow %1").arg(target), "SetDispatchWindow");
  }
  qint32 SetDownloadFolder(const QString &folder) override {
    return Record("SetDownloadFolder " + folder, "SetDownloadFolder");
  }
  qint32 Start() override { return Record("Start", "Start"); }
  qint32 Stop() override { return Record("Stop", "Stop"); }
  qint32 Search(const QString &keyword) override { return Record("Search " + keyword, "Search"); }
  qint32 RemoveShare(const TVynSongExtendedInfo &shareRecord) override {
    Received << shareRecord.TaskKey;
    return Record("RemoveShare " + shareRecord.TaskKey, "RemoveShare");
  }
  qint32 StopSearch() override { return Record("StopSearch", "StopSearch"); }
  qint32 Download(const TVynP2PSearchRecord &) override { return Record("Download", "Download"); }

private:
  qint32 Record(const QString &call, const QString &name) {
    Calls << call;
    if (OnCall)
      OnCall(call);
    return name == FailOn ? -1 : Answer;
  }
};

} // namespace ZydTest
