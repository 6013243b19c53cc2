// The system desktop backend: web and mail addresses through QDesktopServices, programs
// through QProcess, the file manager through the freedesktop FileManager1 D-Bus interface
// and folders through xdg-open (xdg-utils), found on the PATH at each call. Without
// xdg-open a folder is not opened and the answer is false; Qt's own fallback would also
// try web browsers, and some platform plugins open no document at all.
#include "Components/Platform/DesktopLauncher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Platform {
namespace {

class SystemDesktopBackend : public DesktopBackend {
public:
  bool OpenUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }

  bool StartProgram(const QString &program, const QStringList &arguments) override {
    return QProcess::startDetached(program, arguments);
  }

  bool ShowItem(const QString &path) override {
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
    return OpenFolder(QFileInfo(path).absolutePath());
  }

  bool OpenFolder(const QString &folder) override {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty() &&
           QProcess::startDetached(opener, {QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
  }
};

} // namespace

std::shared_ptr<DesktopBackend> MakeSystemDesktopBackend() {
  return std::make_shared<SystemDesktopBackend>();
}

} // namespace Platform
