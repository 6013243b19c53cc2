// The system desktop backend: programs through QProcess, the file manager through the
// freedesktop FileManager1 D-Bus interface, and folders, web and mail addresses through
// xdg-open (xdg-utils), found on the PATH at each call. Without xdg-open nothing is opened
// and the answer is false. Qt's QDesktopServices is not used: it tells neither an exit code
// nor a crash of the opener it starts.
//
// xdg-open may run as long as the file manager or browser it starts (a desktop it does not
// know gets the program of xdg-mime's choice, run in the foreground), so it is not waited
// for: it is a child whose end is watched, and an exit code other than 0 (or no start, or a
// crash) is told to the request's OpenerFailed. Its QProcess belongs to nothing and deletes
// itself once it has ended: a child still running when the program ends is neither killed
// nor waited for.
#include "Components/Platform/DesktopLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace Platform {
namespace {

class SystemDesktopBackend : public DesktopBackend {
public:
  bool OpenUrl(const QUrl &url, const OpenerFailed &failed) override {
    return RunOpener(url, failed);
  }

  bool StartProgram(const QString &program, const QStringList &arguments) override {
    return QProcess::startDetached(program, arguments);
  }

  bool ShowItem(const QString &path, const OpenerFailed &failed) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.FileManager1"),
          QStringLiteral("/org/freedesktop/FileManager1"),
          QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
      call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
      // A missing file manager must not hang the caller for the bus's default 25 s.
      const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
      if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    }
    return OpenFolder(QFileInfo(path).absolutePath(), failed);
  }

  bool OpenFolder(const QString &folder, const OpenerFailed &failed) override {
    return RunOpener(QUrl::fromLocalFile(folder), failed);
  }

private:
  // Starts xdg-open for Target and watches it end; false when there is none on the PATH.
  static bool RunOpener(const QUrl &target, const OpenerFailed &failed) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
      return false;
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({target.toString(QUrl::FullyEncoded)});
    // What it prints goes where the program's own output goes, as from a detached start.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    const auto ended = [process, failed](int exitCode) {
      process->deleteLater();
      // Told after the process's signal has returned: the one told may ask the user.
      if (exitCode != 0 && failed)
        QTimer::singleShot(0, [failed, exitCode] { failed(exitCode); });
    };
    QObject::connect(process, &QProcess::finished, process,
                     [ended](int exitCode, QProcess::ExitStatus status) {
                       ended(status == QProcess::NormalExit ? exitCode : kOpenerCrashed);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [ended](QProcess::ProcessError error) {
                       if (error == QProcess::FailedToStart)
                         ended(kOpenerNotRun);
                     });
    process->start();
    return true;
  }
};

} // namespace

std::shared_ptr<DesktopBackend> MakeSystemDesktopBackend() {
  return std::make_shared<SystemDesktopBackend>();
}

} // namespace Platform
