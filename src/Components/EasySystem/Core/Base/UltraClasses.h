#pragma once

// Small helpers the rest of the library shares: module registration, the silent trace
// call, callback targets (the hidden windows that hand their messages to a method), the
// file-name sanitisers and the safe join that every path built from outside text uses.

#include "Components/Platform/Messages.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// True when the module exists in the module factory; nothing is registered on this
// system. Takes a ProgID ("VynMediaFormatsModule.VynFormats") or a module file name with or
// without a folder ("VynMediaFormatsModule.dll"). Never fails with an error.
bool RegisterComServer(const QString &DllName);

// The core's debug trace: one line to the "zyd.trace" logging category (shown when
// QT_LOGGING_RULES enables it; the program keeps no log file) and to the handler that is
// installed. Callable from any thread.
void DebugTrace(const QString &Text);
using TUltraTraceHandler = std::function<void(const QString &Text)>;
// Installs a handler that sees every trace line (tests assert on it); answers the previous
// one. An empty handler removes it.
TUltraTraceHandler SetDebugTraceHandler(TUltraTraceHandler Handler);

// A hidden message target on the calling thread whose messages all go to Method; its
// object name is ClassName, or "TPUtilWindowEx" when that is empty. An empty Method leaves
// every message unhandled (result 0). Post and send to it by its Id().
std::unique_ptr<Platform::MessageTarget>
CreateCallbackWindow(const QString &ClassName, std::function<void(Platform::Message &)> Method);
// Destroys the target (on its own thread); nothing for none.
void DestroyCallbackWindow(std::unique_ptr<Platform::MessageTarget> &Window);

// Blanks each double quote and each of * \ < > ? | ; keeps "/" (the separator) and ":",
// so a full path stays a path. Works on characters.
QString SanitizePath(const QString &Text);
// Blanks each double quote and each of * / : < > ? \ | . Works on characters.
QString SanitizeFileName(const QString &Text);

// True when the text is empty or starts with a NUL character.
bool IsEmptyText(const QString &Text);

// BaseFolder joined with Components, one path component each, or none when that would not
// be a path strictly inside BaseFolder. Each component is cleaned with SanitizeFileName;
// a component that is then empty, "." or "..", or holds a NUL, is refused, as are an empty base
// folder and an empty component list. The result is normalised (no "//", no "./").
std::optional<QString> SafeJoinPath(const QString &BaseFolder, const QStringList &Components);
