#pragma once

// What the player kernel agrees to open, decided on the name alone (and whether the named
// files exist). Only these reach libmpv, so a name from outside can never make it read
// another kind of source: an absolute path of a regular file; a song still downloading
// (the named file does not exist, its partial file "<name>.down" does), which is read
// through the program's stream events; or an rtsp or mms link. Every other name, web
// addresses included, is refused: songs on the web are downloaded by the program itself
// (GetCacheUsed) and fed through the stream events.

#include <QString>

enum class TVynPlaySourceKind {
  None,        // refused
  LocalFile,   // the path is handed to the player
  CacheStream, // read through the stream events while "<name>.down" grows
  StreamLink,  // an rtsp or mms link the player opens itself
};

TVynPlaySourceKind VynPlaySourceOf(const QString &fileName);

// The .down file of a download in progress.
QString VynPartialFileName(const QString &fileName);

// True for a song address the program downloads itself: http, https, ftp, and a web
// address without a scheme ("www."), all in any letter case.
bool VynIsCachedUrl(const QString &fileName);
