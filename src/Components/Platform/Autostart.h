#pragma once

// Starting the program with the user's session: a per-user XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop) whose Exec line holds the quoted program
// path and its arguments.

#include <QString>
#include <QStringList>

namespace Platform {

// The entry file of a name; empty for a name that cannot be a file name.
QString AutostartEntryPath(const QString &name);

// Writes (or replaces) the entry atomically; false when it could not be written.
bool WriteAutostartEntry(const QString &name, const QString &program, const QStringList &arguments);
// Deletes the entry; true when it is gone afterwards.
bool RemoveAutostartEntry(const QString &name);
// True when the entry file exists.
bool AutostartEntryExists(const QString &name);
// The program and arguments of an entry that is not hidden; empty when there is none.
QStringList AutostartEntryCommand(const QString &name);

// The Exec line of a command (each argument quoted as the desktop entry rules ask) and
// its reading; they round-trip every argument vector.
QString ExecLineOf(const QStringList &command);
QStringList SplitExecLine(const QString &execLine);

} // namespace Platform
