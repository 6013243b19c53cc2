#pragma once

// Readers of the playlist formats of the format table. Parsing works on decoded text and
// gives the entries as written; ResolvePlaylistEntry makes them full paths.

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class TVynPlaylistKind {
  None,
  M3U, // one entry per line, "#" lines are comments (M3U, M3U8)
  Pls, // [playlist] with FileN= keys
  Xml, // WPL media src, ASX ref href
  Ram, // RealMedia metafiles: one location per line
};

// The reader for a playlist: by the format of its extension, else by its first bytes.
TVynPlaylistKind VynPlaylistKindOf(const QString &fileName, const QByteArray &head);
// The entries of a playlist text, in playlist order, as written.
QStringList VynParsePlaylist(const QString &text, TVynPlaylistKind kind);
// An entry as a full path: URLs stay as they are, file URLs become paths, "\" becomes "/",
// and relative paths are taken from the playlist's folder.
QString VynResolvePlaylistEntry(const QString &entry, const QString &folder);
// Reads and parses a playlist file into resolved entries; false when the file cannot be
// read or is no playlist.
bool VynLoadPlaylistFile(const QString &fileName, QStringList &entries);
