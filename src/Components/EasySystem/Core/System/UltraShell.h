#pragma once

// Shell and file-system operations: starting a program or opening an address, deleting
// to the trash, showing a folder or a file in the file manager, the autostart entry, and
// a file finder with attribute rules.
// Listings follow the rules of UltraFolderWalk.h.

#include "Components/EasySystem/Core/System/UltraFolderWalk.h"

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// ShowCmd of RunProgram: how a started program's window is shown (the desktop decides).
inline constexpr int UltraShowNormal = 1;

// Starts a program or opens an address. An http, https or mailto address goes to the
// user's default handler; an executable file is started detached with Params as its
// argument vector (no shell, no variable expansion). Anything else (a document, another
// scheme, a missing file) is refused with false. Verb and ShowCmd are not used here.
bool RunProgram(const QString &FileName, const QStringList &Params = {},
                const QString &Verb = QString(), int ShowCmd = UltraShowNormal);

// Decides a FindFiles match of MatchMode 4.
using TUltraFindFilter = std::function<bool(int Attr, const TUltraSearchRec &Entry)>;

// Adds the files of Mask's folder whose names match Mask's name part ("*" and "?"; "*.*"
// is every name) to List. Attr 63 stands for 39 (files only). MatchMode: 0 attributes
// share a bit with Attr, 1 equal it, 2 hold all of it, 3 hold nothing outside it, 4 the
// Filter decides. Options: 1 full names, 2 every subfolder too (breadth first), 4 only
// folders that match FolderMask. A missing List raises EUltraException. Always true.
bool FindFiles(const QString &Mask, int Attr, QStringList *List, int MatchMode, int Options,
               const QString &FolderMask = QString(), const TUltraFindFilter &Filter = {});

class TUltraShell {
public:
  TUltraShell() = delete;

  // Options: 1 silent, 2 allow undo (to the trash), 4 files only. With 2 the path goes to
  // the freedesktop trash; without it a file is unlinked and a folder deleted as a tree.
  // True when the path is gone; false (the path stays) on failure. Wnd is not used.
  static bool DeleteToRecycleBin(QObject *Wnd, const QString &Path, int Options);
  // Opens an existing folder in the file manager.
  static bool ExploreFolder(const QString &Folder, QObject *Wnd = nullptr);
  // Shows an existing file selected in the file manager.
  static bool ShowInExplorer(const QString &FileName, QObject *Wnd = nullptr);

  // Autorun is the user's XDG autostart entry named ValueName. IsAutorun is true when the
  // entry exists, is not hidden and starts ExeName (this program's path).
  static bool IsAutorun(const QString &ValueName, const QString &ExeName,
                        const QString &Params = QString());
  // Enabled: writes the entry "ExeName" Params (Params split at blanks into arguments)
  // and answers whether it exists; disabled: deletes it and answers whether it is gone.
  static bool SetAutorun(const QString &ValueName, const QString &ExeName, bool Enabled,
                         const QString &Params);
  static bool SetAutorun(const QString &ValueName, const QString &ExeName, const QString &Params,
                         bool Enabled) {
    return SetAutorun(ValueName, ExeName, Enabled, Params);
  }
};
