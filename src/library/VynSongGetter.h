#pragma once

// The tag reader: turns one media file into a song record (TVynSongData) through the
// media-formats module, takes a track number from the file name when asked, fills in the
// default names, and links the record to a library artist and album, making them when
// needed. The songs manager owns one and uses it for every file that enters the library.
// Everything here runs on the user-interface thread.
//
// The module is the connected link (VynMediaFormats); without it nothing is read and the
// record keeps what it held. The record's texts are the tag's, trimmed (characters up to
// the blank go at both ends) and without NUL characters; SongLength is in milliseconds,
// ReleaseDate is the tag's year as text, Genres the tag's genre text, TrackIndex the tag's
// track number unless the file name gave one; FrameData takes the file's channels (stereo
// for two or more), bit rate and sample rate where the read knows them.

#include "Modules/CommonLib/VynFormatsIntf.h"
#include "library/model/VynSongData.h"
#include "library/model/VynSongRecords.h"

#include <QString>
#include <QStringList>

class TVynAlbumItem;
class TVynArtistItem;
class TVynLocalManager;
class TVynMediaCenter;

class TVynSongGetter {
public:
  TVynSongGetter() = default;
  TVynSongGetter(const TVynSongGetter &) = delete;
  TVynSongGetter &operator=(const TVynSongGetter &) = delete;

  // Found or made by LinkArtistAlbum; nullptr before and when there is none.
  TVynArtistItem *ArtistItem = nullptr;
  TVynAlbumItem *AlbumItem = nullptr;
  bool ArtistAdded = false;      // LinkArtistAlbum made a new artist
  bool FileNameDetected = false; // take a track number from the file name

  const QString &FileName() const { return fileName_; }
  // A file that can be opened for reading is taken and read; any other name leaves
  // FileName empty and the record as it was.
  void SetFileName(const QString &name);

  TVynMediaCenter *MediaCenter() const { return mediaCenter_; }
  // Also takes the centre's local manager, which LinkArtistAlbum works on.
  void SetMediaCenter(TVynMediaCenter *center);
  // The local manager LinkArtistAlbum works on (the media centre's, or one set here).
  void SetLocalManager(TVynLocalManager *manager) { localMan_ = manager; }

  TVynSongData &Data() { return data_; }
  // Of the file read last (the defaults where its read knows none); handed to each new song.
  TVynSongFrameData &FrameData() { return frameData_; }

  // Reads the record from FileName (see the top of the file); a file without tags leaves
  // it cleared. A failed module call raises after the module's lock is released.
  void ReadSongData();
  // SetFileName with the file's tags read before, on any thread (IVynFormats::ReadFileTags):
  // the same record, and the same EUltraException for a playlist, without reading the file.
  // Existing: the caller has just found the file on disk, so it is not looked at again.
  void SetFileTags(const QString &name, const TVynFileTags &tags, bool existing = false);
  // Empty names become "Untitled Artist", "Untitled Album" (in the active language) and
  // the file's base name; then the three names are cleaned for searching
  // (TfmUltraGlobalRes::CleanTitle with the blank).
  void ApplyDefaults();
  // Links the record to the artist of its name (of the local-file kind), making one when
  // missing, and to that artist's album of its name, making one when missing. ArtistId
  // and AlbumId, when above 0, are given to what is made; what is found keeps its own
  // identifier (-1 leaves the choice to the library). A found album takes the record's
  // ReleaseDate when it has one. The artist's index in the Artists group; -1 without an
  // artist name (the record's ArtistId is then used as it is) and when no album could be
  // made (the record's ArtistId names no artist), which leaves the record's AlbumId as it
  // was.
  int LinkArtistAlbum(qint32 artistId, qint32 albumId);

private:
  // Sets the record's TrackIndex from the first all-digit part of the file's base name
  // (parts end at "," and "-"); an empty part counts as all-digit and gives -1.
  void ParseFileName();
  // The tag's fields into the record where it has none yet, and the audio facts into
  // FrameData.
  void TakeTagFields(const TVynFileTags &tags);
  // The record's texts trimmed and without NUL characters.
  void CleanTexts();

  QString fileName_;
  TVynMediaCenter *mediaCenter_ = nullptr;
  TVynLocalManager *localMan_ = nullptr;
  TVynSongData data_;
  TVynSongFrameData frameData_;
  QStringList nameParts_;
};
