#pragma once

// The fake companion recording program (FakeSondrift) running where the player looks for
// the companion: the program folder (ProgramPath) becomes a folder of the object's own that
// holds a link to the fake, the sockets live in a private runtime folder, and the fake, a
// child of the test listening as the companion, writes every byte it receives into its log.
// Everything (the fake, ProgramPath and the environment) is put back when the object goes.
// Needs ZYD_FAKE_SONDRIFT, the fake's program file.

#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <unistd.h>

namespace ZydTest {

class FakeCompanion {
public:
  FakeCompanion() : oldProgramPath_(ProgramPath) {
    for (const char *name : kVariables)
      old_.append({qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv("XDG_RUNTIME_DIR", runtime_.Path().toUtf8());
    qputenv("ZYD_FAKE_SONDRIFT_LOG", Log().toUtf8());
    qputenv("ZYD_FAKE_SONDRIFT_OWNER", QByteArray::number(::getpid()));
    qputenv("ZYD_FAKE_SONDRIFT_MODE", "listen");
    ProgramPath = program_.Path() + '/';
  }
  ~FakeCompanion() {
    fake_.kill();
    fake_.waitForFinished(5000);
    ProgramPath = oldProgramPath_;
    for (int i = 0; i < int(std::size(kVariables)); ++i)
      if (old_[i].first)
        qputenv(kVariables[i], old_[i].second);
      else
        qunsetenv(kVariables[i]);
  }
  FakeCompanion(const FakeCompanion &) = delete;
  FakeCompanion &operator=(const FakeCompanion &) = delete;

  // The fake's program file where the player looks for it, and the fake running and
  // listening; false when either failed.
  bool Run() {
    if (!QFile::link(ZYD_FAKE_SONDRIFT, TVynTransmitAdapter::GetCompanionFileName()))
      return false;
    fake_.start(ZYD_FAKE_SONDRIFT, {"-RUN", "Test"});
    return fake_.waitForStarted(5000) && SpinUntil([] {
             return QFileInfo::exists(
                 TVynTransmitAdapter::SocketName(TVynTransmitAdapter::CompanionTitle));
           }, 10000);
  }

  QString Log() const { return logs_.File("received.bin"); }
  QByteArray Received() const { return ReadAll(Log()); }
  // Waits until the log holds Size bytes at least.
  bool WaitForReceived(qsizetype size) const {
    return SpinUntil([&] { return Received().size() >= size; }, 10000);
  }

  // A block as it travels: its identifier and size (little endian), then its bytes.
  static QByteArray Frame(qint32 id, const QByteArray &bytes) {
    QByteArray header(TVynTransmitAdapter::kFrameHeaderSize, '\0');
    qToLittleEndian(id, header.data());
    qToLittleEndian(qint32(bytes.size()), header.data() + 4);
    return header + bytes;
  }
  // A short string as it stands in a block: the length byte, then the bytes.
  static QByteArray Slot(const QByteArray &text) { return char(uchar(text.size())) + text; }

private:
  static constexpr const char *kVariables[] = {"XDG_RUNTIME_DIR", "ZYD_FAKE_SONDRIFT_LOG",
                                               "ZYD_FAKE_SONDRIFT_OWNER", "ZYD_FAKE_SONDRIFT_MODE"};
  TempDir program_, runtime_, logs_;
  QString oldProgramPath_;
  QList<std::pair<bool, QByteArray>> old_;
  QProcess fake_;
};

} // namespace ZydTest
