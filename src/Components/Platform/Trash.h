#pragma once

// Deleting to the recycle bin: the freedesktop trash of the user (or of the file's own
// volume), so the user can restore the file.

#include <QString>

namespace Platform {

// Moves a file or folder to the trash. False, with the reason in Error when given, when
// the path does not exist or the trash cannot take it; the path then stays where it was.
bool MoveToTrash(const QString &path, QString *error = nullptr);

} // namespace Platform
