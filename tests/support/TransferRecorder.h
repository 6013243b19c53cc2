#pragma once

// A recorder of one Platform::Transfer's reports, and a wait that runs the event loop until
// the transfer has ended: for every test that drives transfers.

#include "Components/Platform/Transfer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace ZydTest {

// Records every report of a transfer in order: "header", "data" (once per run of blocks),
// "end", "done", "closed".
class TransferRecorder {
public:
  explicit TransferRecorder(Platform::Transfer &transfer, bool keepBody = true)
      : keepBody_(keepBody) {
    transfer.OnHeaderEnd = [this](const Platform::TransferHeader &header) {
      Header = header;
      ++Headers;
      Note("header");
      if (AfterHeader)
        AfterHeader();
    };
    transfer.OnData = [this](const char *data, qint64 size) {
      ++Blocks;
      Bytes += size;
      Hash.addData(QByteArrayView(data, size));
      if (keepBody_)
        Body.append(data, size);
      if (Events.isEmpty() || Events.back() != "data")
        Note("data");
      if (AfterData)
        AfterData();
    };
    transfer.OnDocumentEnd = [this] { Note("end"); };
    transfer.OnDone = [this](const Platform::TransferResult &result) {
      Result = result;
      ++Done;
      Note("done");
      Wake();
    };
    transfer.OnClosed = [this] {
      ++Closed;
      Note("closed");
      Wake();
    };
  }

  // Runs the event loop until a done or closed report came, at most TimeoutMs; then keeps
  // it running for SettleMs so that a report that should not come would show.
  bool Wait(int timeoutMs = 10000, int settleMs = 0) {
    if (Done + Closed == 0) {
      QEventLoop loop;
      loop_ = &loop;
      QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
      loop.exec();
      loop_ = nullptr;
    }
    if (settleMs > 0) {
      QEventLoop settle;
      QTimer::singleShot(settleMs, &settle, &QEventLoop::quit);
      settle.exec();
    }
    return Done + Closed > 0;
  }

  QByteArray Sha256() const { return Hash.result().toHex(); }

  QStringList Events;
  Platform::TransferHeader Header;
  Platform::TransferResult Result;
  int Headers = 0;
  int Blocks = 0;
  int Done = 0;
  int Closed = 0;
  qint64 Bytes = 0;
  QByteArray Body;
  QCryptographicHash Hash{QCryptographicHash::Sha256};
  std::function<void()> AfterHeader; // run inside the header report
  std::function<void()> AfterData;   // run inside each data report

private:
  void Note(const char *event) { Events << QString::fromLatin1(event); }
  void Wake() {
    if (loop_)
      loop_->quit();
  }

  bool keepBody_;
  QEventLoop *loop_ = nullptr;
};

} // namespace ZydTest
