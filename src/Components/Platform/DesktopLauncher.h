#pragma once

// Handing documents, addresses and programs to the desktop: opening web and mail
// addresses, starting a program with an argument vector (never through a shell), showing
// a file in the file manager and opening a folder.
//
// The free functions check their input and then call the installed backend; the system
// backend talks to the desktop, and tests install a RecordingDesktopBackend that records
// each request (the exact program and arguments, the address) without starting anything.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace Platform {

class DesktopBackend {
public:
  virtual ~DesktopBackend() = default;
  virtual bool OpenUrl(const QUrl &url) = 0;
  virtual bool StartProgram(const QString &program, const QStringList &arguments) = 0;
  // An existing file: the file manager shows its folder with the file selected.
  virtual bool ShowItem(const QString &path) = 0;
  // An existing folder: the file manager opens it.
  virtual bool OpenFolder(const QString &folder) = 0;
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
  bool OpenUrl(const QUrl &url) override;
  bool StartProgram(const QString &program, const QStringList &arguments) override;
  bool ShowItem(const QString &path) override;
  bool OpenFolder(const QString &folder) override;

  QList<LaunchRequest> Requests;
  bool Result = true; // what every request answers
};

// The backend of the desktop session this process runs in.
std::shared_ptr<DesktopBackend> MakeSystemDesktopBackend();

// Installs the backend every call below uses (none: the system backend again) and
// returns the one it replaces.
std::shared_ptr<DesktopBackend> SetDesktopBackend(std::shared_ptr<DesktopBackend> backend);

// Opens an http, https or mailto address with the user's default handler; any other
// scheme, a relative or malformed address is refused (false).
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

} // namespace Platform
