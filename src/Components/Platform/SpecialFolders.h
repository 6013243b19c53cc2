#pragma once

// The user's special folders: the XDG base folders and the xdg-user-dirs folders
// (desktop, documents, music, ...), read from $XDG_CONFIG_HOME/user-dirs.dirs at every
// call so a changed setting or environment is seen at once.

#include <QString>

namespace Platform {

enum class UserFolder {
  Desktop,
  Documents,
  Download,
  Music,
  Pictures,
  Videos,
  Templates,
  PublicShare
};

// The folder's path without a trailing "/": the user-dirs.dirs entry, else the usual
// default below the home folder.
QString UserFolderPath(UserFolder folder);

// $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_CACHE_HOME, or their defaults below the home.
QString ConfigHome();
QString DataHome();
QString CacheHome();

} // namespace Platform
