// Feeds the page scanner its two kinds of outside input: a rule file (INI text, the rule set
// being its section [Rules]) and the bytes of a page, decoded as a fetched page is and
// scanned with a receiver that reads every field. The input is the rule file's length as
// two little-endian bytes, the rule file, then the page.
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/Platform/Messages.h"
#include "Components/Platform/SyncQueue.h"
#include "FuzzFiles.h"
#include "online/web/UltraWebScanData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const size_t iniSize = std::min<size_t>(data[0] | size_t(data[1]) << 8, size - 2);
  const QByteArray ini(reinterpret_cast<const char *>(data + 2), qsizetype(iniSize));
  const QByteArray page(reinterpret_cast<const char *>(data + 2 + iniSize),
                        qsizetype(size - 2 - iniSize));

  TUltraRegIniFile store;
  store.SetPath(FuzzInputFile(ini, "rules"));
  TUltraWebScanData scan;
  scan.LoadScanRules(&store, QStringLiteral("Rules"));
  qsizetype seen = 0;
  Platform::MessageTarget receiver([&](Platform::Message &m) {
    if (m.Msg == scan.NotifyScanDataMsgValue)
      seen += scan.ScanItem()->Title.size() + scan.ScanResult().size();
    else if (m.Msg == scan.NotifyScanErrorMsgValue)
      seen += scan.ErrorText().size();
  });
  scan.ReceiveWnd = receiver.Id();
  scan.HtmlResult = TUltraWebScanData::DecodePage(page, QString());
  scan.Start();
  // The posted completion, and the wake-up event of the queue (no event loop runs here).
  Platform::SyncQueue::ProcessCurrent();
  QCoreApplication::sendPostedEvents();
  if (seen < 0)
    __builtin_trap();
  return 0;
}
