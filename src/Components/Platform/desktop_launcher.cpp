/*
 * Routes desktop requests (opening a web or mail address, starting a program, revealing a file,
 * opening a folder) through one process-wide backend. The backend is built from the system one on
 * first use unless SetDesktopBackend installed another. Each public entry point checks its input
 * first and returns false without reaching the backend when the input is refused. The backend and
 * the opener-failure handler share one mutex, and RecordingDesktopBackend only appends each call
 * to Requests and answers its preset Result.
 */
#include "Components/Platform/DesktopLauncher.h"

#include <QFileInfo>
#include <mutex>

namespace Platform {
namespace {

std::mutex backendMutex;
std::shared_ptr<DesktopBackend> installedBackend; // guarded by backendMutex
OpenerFailedHandler openerFailedHandler;          // guarded by backendMutex

// Also rebuilds the system backend when SetDesktopBackend was given null. The returned shared_ptr
// keeps the backend alive for the caller even if another thread replaces it meanwhile.
std::shared_ptr<DesktopBackend> Backend() {
  std::lock_guard lock(backendMutex);
  if (!installedBackend)
    installedBackend = MakeSystemDesktopBackend();
  return installedBackend;
}

// What a request of Target tells the installed handler when its opener fails; the handler in
// force when it fails is told.
OpenerFailed TellHandler(OpenerTarget kind, const QString &target) {
  return [kind, target](int exitCode) {
    // The handler is copied under the lock and called outside it, so a handler that calls
    // SetOpenerFailedHandler does not try to lock the non-recursive mutex twice.
    OpenerFailedHandler handler;
    {
      std::lock_guard lock(backendMutex);
      handler = openerFailedHandler;
    }
    if (handler)
      handler(kind, target, exitCode);
  };
}

} // namespace

bool RecordingDesktopBackend::OpenUrl(const QUrl &url, const OpenerFailed &) {
  // The failure callback is dropped, so recorded requests never reach the opener-failure handler.
  Requests.append({LaunchRequest::OpenUrl, url.toString(QUrl::FullyEncoded), {}});
  return Result;
}

bool RecordingDesktopBackend::StartProgram(const QString &program, const QStringList &arguments) {
  Requests.append({LaunchRequest::StartProgram, program, arguments});
  return Result;
}

bool RecordingDesktopBackend::ShowItem(const QString &path, const OpenerFailed &) {
  Requests.append({LaunchRequest::ShowItem, path, {}});
  return Result;
}

bool RecordingDesktopBackend::OpenFolder(const QString &folder, const OpenerFailed &) {
  Requests.append({LaunchRequest::OpenFolder, folder, {}});
  return Result;
}

std::shared_ptr<DesktopBackend> SetDesktopBackend(std::shared_ptr<DesktopBackend> backend) {
  std::lock_guard lock(backendMutex);
  // Hands back the backend it replaced, which is null if none had been built yet.
  std::shared_ptr<DesktopBackend> previous = std::move(installedBackend);
  installedBackend = std::move(backend);
  return previous;
}

OpenerFailedHandler SetOpenerFailedHandler(OpenerFailedHandler handler) {
  std::lock_guard lock(backendMutex);
  // After the swap, the parameter holds the old handler, and that is what is returned.
  std::swap(openerFailedHandler, handler);
  return handler;
}

bool AcceptsUrl(const QString &url) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.isRelative())
    return false;
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
    return !parsed.host().isEmpty();
  return scheme == QLatin1String("mailto");
}

bool OpenUrl(const QString &url) {
  if (!AcceptsUrl(url))
    return false;
  // The same trimmed text is parsed again in strict mode, so the backend gets exactly the URL that
  // AcceptsUrl checked.
  return Backend()->OpenUrl(QUrl(url.trimmed(), QUrl::StrictMode),
                            TellHandler(OpenerTarget::Address, url.trimmed()));
}

bool StartProgram(const QString &program, const QStringList &arguments) {
  if (program.isEmpty())
    return false;
  return Backend()->StartProgram(program, arguments);
}

bool ShowInFolder(const QString &path) {
  const QFileInfo info(path);
  // Folders are refused here and belong to OpenFolder. The backend gets the absolute path, and the
  // failure handler gets the path as the caller passed it.
  if (path.isEmpty() || !info.exists() || info.isDir())
    return false;
  return Backend()->ShowItem(info.absoluteFilePath(), TellHandler(OpenerTarget::Path, path));
}

bool OpenFolder(const QString &folder) {
  const QFileInfo info(folder);
  if (folder.isEmpty() || !info.isDir())
    return false;
  return Backend()->OpenFolder(info.absoluteFilePath(), TellHandler(OpenerTarget::Path, folder));
}

} // namespace Platform
