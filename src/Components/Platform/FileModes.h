#pragma once

// The program's own data files (its settings, lists, libraries, download records, some of
// which hold logins) are readable by the user alone, whatever folder holds them: new ones
// are made with UserOnlyFileMode, and an existing one loses its group and other bits
// before it is written again (an AtomicFile of it then keeps that mode).
//
// The program itself makes every new file and folder the user's alone from its start
// (MakeNewFilesUserOnly: the mask 077, which the web engine's files and processes take
// too) and takes group and other bits off what its folder already holds
// (MakeTreeUserOnly). What it makes for the user outside that folder (a downloaded song
// and the folders it lies in) keeps the user's own mask: UserMaskedMode.

#include <QString>

namespace Platform {

inline constexpr int UserOnlyFileMode = 0600;

// Clears the group and other permission bits of the file at Path (not following a link);
// nothing when there is no file.
void MakeUserOnly(const QString &Path);

// Clears the group and other bits of Folder and of every file and folder below it. Links
// are neither followed nor changed; what cannot be changed is passed over.
void MakeTreeUserOnly(const QString &Folder);

// The process's file-creation mask (read from /proc: umask() itself can only be read by
// changing it, which races with other threads creating files).
int CurrentUmask();

// Sets the process's file-creation mask to 077; the mask in force before is kept as the
// user's own (the first call's, when called again).
void MakeNewFilesUserOnly();

// Mode less the bits the user's own mask takes away (the mask before MakeNewFilesUserOnly,
// else the current one).
int UserMaskedMode(int Mode);

// Creates Folder and its missing parents, each with the mode the user's own mask gives
// (UserMaskedMode(0777)); true when Folder is a folder then.
bool MakeUserMaskedPath(const QString &Folder);

} // namespace Platform
