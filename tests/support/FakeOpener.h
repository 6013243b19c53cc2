#pragma once

// The system desktop with a fake xdg-open of the test's own as the only program on the PATH,
// for the life of the object: one that opens (writes what it was given to Log()), exits 3
// (nothing it knows opens the target), cannot start (its interpreter is missing), crashes
// (kills itself), or none at all. Windows then open their folders and addresses for real,
// and a test sees what the user is told.

#include "Components/Platform/DesktopLauncher.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QtGlobal>
#include <memory>

namespace ZydTest {

class FakeOpener {
public:
  enum Kind { Opens, ExitsWith3, CannotStart, Crashes, Missing };

  explicit FakeOpener(Kind kind)
      : previousBackend_(Platform::SetDesktopBackend(nullptr)), path_(qgetenv("PATH")) {
    qputenv("PATH", QFile::encodeName(bin_.Path()));
    const QByteArray log = "printf '%s\\n' \"$1\" >> '" + Log().toUtf8() + "'\n";
    QByteArray script;
    switch (kind) {
    case Opens: script = "#!/bin/sh\n" + log; break;
    case ExitsWith3: script = "#!/bin/sh\n" + log + "exit 3\n"; break;
    case CannotStart: script = "#!/nowhere/sh\nexit 0\n"; break;
    case Crashes: script = "#!/bin/sh\n" + log + "kill -KILL $$\n"; break;
    case Missing: return;
    }
    WriteAll(bin_.File("xdg-open"), script);
    QFile::setPermissions(bin_.File("xdg-open"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ~FakeOpener() {
    qputenv("PATH", path_);
    Platform::SetDesktopBackend(previousBackend_);
  }
  FakeOpener(const FakeOpener &) = delete;
  FakeOpener &operator=(const FakeOpener &) = delete;

  // Each target the opener was started for, one a line.
  QString Log() const { return bin_.File("xdg-open.log"); }

private:
  TempDir bin_;
  std::shared_ptr<Platform::DesktopBackend> previousBackend_;
  QByteArray path_;
};

} // namespace ZydTest
