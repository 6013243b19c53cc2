#pragma once

// Handing documents, addresses and programs to the desktop: opening web and mail
// addresses, starting a program with an argument vector (never through a shell), showing
// a file in the file manager and opening a folder.
//
// The free functions check their input and then call the installed backend; the system
// backend talks to the desktop, and tests install a RecordingDesktopBackend that records
// each request (the exact program and arguments, the address) without starting anything.
// The system backend starts xdg-open as a child of its own for addresses and folders alike and
// watches it end, so a failure after the start is told too (OpenerFailed); the child goes on
// when the program ends.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

namespace Platform {

// Told once, later, on the thread that asked, when the opener started for a request that was
// answered true ended in failure: its exit code, or one of the two codes below. Not told when
// it worked.
using OpenerFailed = std::function<void(int exitCode)>;
// The opener could not be run (no start, or its interpreter is missing).
inline constexpr int kOpenerNotRun = -1;
// The opener started and then ended abnormally (killed by a signal: it crashed).
inline constexpr int kOpenerCrashed = -2;

class DesktopBackend {
public:
  virtual ~DesktopBackend() = default;
  // An address OpenUrl accepted: the user's handler of its scheme opens it.
  virtual bool OpenUrl(const QUrl &url, const OpenerFailed &failed) = 0;
  virtual bool StartProgram(const QString &program, const QStringList &arguments) = 0;
  // An existing file: the file manager shows its folder with the file selected.
  virtual bool ShowItem(const QString &path, const OpenerFailed &failed) = 0;
  // An existing folder: the file manager opens it.
  virtual bool OpenFolder(const QString &folder, const OpenerFailed &failed) = 0;
};

// What a RecordingDesktopBackend was asked to do.
struct LaunchRequest {
  enum Kind { OpenUrl, StartProgram, ShowItem, OpenFolder };
  Kind Action;
  QString Target; // the address, program, file or folder
  QStringList Arguments;
  friend bool operator==(const LaunchRequest &, const LaunchRequest &) = default;
};

class RecordingDesktopBackend : public DesktopBackend {
public:
  bool OpenUrl(const QUrl &url, const OpenerFailed &failed) override;
  bool StartProgram(const QString &program, const QStringList &arguments) override;
  bool ShowItem(const QString &path, const OpenerFailed &failed) override;
  bool OpenFolder(const QString &folder, const OpenerFailed &failed) override;

  QList<LaunchRequest> Requests;
  bool Result = true; // what every request answers
};

// The backend of the desktop session this process runs in.
std::shared_ptr<DesktopBackend> MakeSystemDesktopBackend();

// Installs the backend every call below uses (none: the system backend again) and
// returns the one it replaces.
std::shared_ptr<DesktopBackend> SetDesktopBackend(std::shared_ptr<DesktopBackend> backend);

// Whether OpenUrl takes the address: an http or https address with a host, or a mailto one.
bool AcceptsUrl(const QString &url);
// Opens an http, https or mailto address with the user's default handler; any other
// scheme, a relative or malformed address is refused (false), and so is every address when
// nothing on the machine could open it (no xdg-open on the PATH).
bool OpenUrl(const QString &url);
// Starts a program detached, with the arguments passed as they are (no shell, no
// variable expansion); false for an empty program name or when it cannot be started.
bool StartProgram(const QString &program, const QStringList &arguments);
// Shows an existing file selected in the file manager (or opens its folder); false when the
// path is no file or nothing on the machine could show it.
bool ShowInFolder(const QString &path);
// Opens an existing folder in the file manager; false when the path is no folder or nothing
// on the machine could open it (no xdg-open on the PATH).
bool OpenFolder(const QString &folder);

// These three answer as soon as xdg-open has been started, which may run as long as the
// file manager or browser it starts. When it ends in failure (no way to open the folder or
// address: code 3; the program it started failed: 4; kOpenerNotRun, kOpenerCrashed), the
// handler installed here is told what was asked for (the path, or the address) and the exit
// code, on the thread that asked. Returns the handler it replaces; none: such a failure is
// not told.
enum class OpenerTarget { Path, Address };
using OpenerFailedHandler =
    std::function<void(OpenerTarget kind, const QString &target, int exitCode)>;
OpenerFailedHandler SetOpenerFailedHandler(OpenerFailedHandler handler);

} // namespace Platform
