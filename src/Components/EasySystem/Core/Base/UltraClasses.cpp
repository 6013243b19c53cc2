#include "Components/EasySystem/Core/Base/UltraClasses.h"

#include "Components/Platform/ModuleFactory.h"
#include "Components/Platform/Transfer.h"

#include <QDir>
#include <QLoggingCategory>
#include <mutex>

namespace {

// The module files the program names, by the ProgID of the object each one serves.
struct ModuleFile {
  const char *fileBase;
  const char *progId;
};
constexpr ModuleFile moduleFiles[] = {
    {"VynPlayerModule", "VynPlayerModule.VynPlayCenter"},
    {"VynMediaFormatsModule", "VynMediaFormatsModule.VynFormats"},
    {"P2PClientModule", "P2PClientModule.VynP2PClient"},
};

QString BlankCharacters(QString text, const QString &characters) {
  for (QChar &c : text)
    if (characters.contains(c))
      c = u' ';
  return text;
}

Q_LOGGING_CATEGORY(traceCategory, "zyd.trace", QtWarningMsg)

std::mutex traceMutex;
TUltraTraceHandler traceHandler; // guarded by traceMutex

} // namespace

// The transfers sit below the core: the faults they catch reach its trace from the start.
[[maybe_unused]] static const bool transferFaultsTraced = [] {
  Platform::SetTransferFaultHandler(&DebugTrace);
  return true;
}();

void DebugTrace(const QString &Text) {
  qCDebug(traceCategory).noquote() << Text;
  std::lock_guard lock(traceMutex);
  if (traceHandler)
    traceHandler(Text);
}

TUltraTraceHandler SetDebugTraceHandler(TUltraTraceHandler Handler) {
  std::lock_guard lock(traceMutex);
  std::swap(traceHandler, Handler);
  return Handler;
}

bool RegisterComServer(const QString &DllName) {
  QString name = DllName.trimmed();
  const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  name = name.mid(slash + 1);
  if (name.isEmpty())
    return false;
  if (name.endsWith(u".dll", Qt::CaseInsensitive)) {
    const QString base = name.chopped(4);
    for (const auto &module : moduleFiles)
      if (base.compare(QLatin1String(module.fileBase), Qt::CaseInsensitive) == 0)
        return Platform::ModuleExists(QLatin1String(module.progId));
    return false;
  }
  return Platform::ModuleExists(name);
}

std::unique_ptr<Platform::MessageTarget>
CreateCallbackWindow(const QString &ClassName, std::function<void(Platform::Message &)> Method) {
  auto window = std::make_unique<Platform::MessageTarget>(std::move(Method));
  window->setObjectName(ClassName.isEmpty() ? QStringLiteral("TPUtilWindowEx") : ClassName);
  return window;
}

void DestroyCallbackWindow(std::unique_ptr<Platform::MessageTarget> &Window) {
  Window.reset();
}

QString SanitizePath(const QString &Text) {
  return BlankCharacters(Text, QStringLiteral("\"*\\<>?|"));
}

QString SanitizeFileName(const QString &Text) {
  return BlankCharacters(Text, QStringLiteral("\"*/:<>?\\|"));
}

bool IsEmptyText(const QString &Text) {
  return Text.isEmpty() || Text.front().isNull();
}

std::optional<QString> SafeJoinPath(const QString &BaseFolder, const QStringList &Components) {
  if (BaseFolder.isEmpty() || Components.isEmpty())
    return std::nullopt;
  const QString base = QDir::cleanPath(BaseFolder);
  QString joined = base;
  for (const QString &component : Components) {
    const QString clean = SanitizeFileName(component);
    // The system cuts a file name at a NUL, so "..<NUL>" would name the parent folder.
    if (clean.isEmpty() || clean == u"." || clean == u".." || clean.contains(QChar(0)))
      return std::nullopt;
    joined += u'/' + clean;
  }
  joined = QDir::cleanPath(joined);
  // Cleaned components cannot climb out; this check holds the rule in one place anyway.
  const QString prefix = base.endsWith(u'/') ? base : base + u'/';
  if (!joined.startsWith(prefix) || joined.size() <= prefix.size())
    return std::nullopt;
  return joined;
}
