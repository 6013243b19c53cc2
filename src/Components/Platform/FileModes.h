#pragma once

// The program's own data files (its settings, lists, libraries, download records, some of
// which hold logins) are readable by the user alone, whatever folder holds them: new ones
// are made with UserOnlyFileMode, and an existing one loses its group and other bits
// before it is written again (an AtomicFile of it then keeps that mode).

#include <QString>

namespace Platform {

inline constexpr int UserOnlyFileMode = 0600;

// Clears the group and other permission bits of the file at Path (not following a link);
// nothing when there is no file.
void MakeUserOnly(const QString &Path);

} // namespace Platform
