#pragma once

// The receiver of a page scanner's messages for tests: records each as a line,
// "data:<Title>=<datum>", "start:<Title>", "end:<Title>", "error:<text>", "complete", and
// loads rule sets from INI text.

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/Platform/Messages.h"
#include "Components/Platform/SyncQueue.h"
#include "online/web/UltraWebScanData.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <functional>

namespace ZydTest {

class ScanRecorder {
public:
  explicit ScanRecorder(TUltraWebScanData &scan) : scan_(scan) {
    target_.OnMessage = [this](Platform::Message &m) {
      if (m.WParam != scan_.ScannerId())
        return;
      if (m.Msg == scan_.NotifyScanDataMsgValue)
        Log << QStringLiteral("data:%1=%2").arg(scan_.ScanItem()->Title, scan_.ScanResult());
      else if (m.Msg == scan_.NotifyStartScanItemMsgValue)
        Log << QStringLiteral("start:") + scan_.ScanItem()->Title;
      else if (m.Msg == scan_.NotifyEndScanItemMsgValue)
        Log << QStringLiteral("end:") + scan_.ScanItem()->Title;
      else if (m.Msg == scan_.NotifyScanErrorMsgValue)
        Log << QStringLiteral("error:") + scan_.ErrorText();
      else if (m.Msg == scan_.NotifyScanCompleteMsgValue)
        Log << QStringLiteral("complete");
      if (AfterMessage)
        AfterMessage();
    };
    scan_.ReceiveWnd = target_.Id();
  }

  // Clears the scanner's rules and loads the rule set "Rules" of the INI text.
  bool LoadRules(const QByteArray &ini) {
    const QString file = dir_.File(QStringLiteral("rules%1.ini").arg(++files_));
    WriteAll(file, ini);
    TUltraRegIniFile store;
    store.SetPath(file);
    scan_.Items()->Clear();
    return scan_.LoadScanRules(&store, QStringLiteral("Rules"));
  }

  // Runs the event loop until a completion or an error has come (at most TimeoutMs), then
  // delivers whatever else was already queued.
  bool WaitForEnd(int timeoutMs = 10000) {
    const bool ended = SpinUntil(
        [this] {
          return !Log.isEmpty() && (Log.back() == QLatin1String("complete") ||
                                    Log.back().startsWith(QLatin1String("error:")));
        },
        timeoutMs);
    Settle(0);
    return ended;
  }

  // Keeps the event loop running for Ms, so that a message that should not come would.
  static void Settle(int ms) {
    SpinUntil([] { return false; }, ms);
    Platform::SyncQueue::ProcessCurrent();
  }

  QStringList Log;
  std::function<void()> AfterMessage; // run inside each message's handler

private:
  TUltraWebScanData &scan_;
  Platform::MessageTarget target_;
  TempDir dir_;
  int files_ = 0;
};

} // namespace ZydTest
