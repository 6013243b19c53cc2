#pragma once

// The song metadata record passed between the tag reader, the library and the windows.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"

#include <QString>

class TVynSongData {
public:
  TVynSongData() { Clear(); }
  virtual ~TVynSongData() = default;
  TVynSongData(const TVynSongData &) = delete;
  TVynSongData &operator=(const TVynSongData &) = delete;

  qint32 Id; // free for the caller
  quint32 SongLength;
  QString SongName;
  QString ReleaseDate; // as the tag held it
  QString Genres;
  QString ArtistName;
  QString AlbumName;
  qint32 CoverId;     // free for the caller
  qint32 TrackIndex;  // -1 for none
  qint32 ResArtistId; // identifiers of an outside song database, carried as they are
  qint32 ResAlbumId;
  qint32 ResSongId;
  qint32 ArtistId; // library identifiers
  qint32 AlbumId;
  qint32 SongId;
  TVynSongType SongType;
  qint32 Rate;
  TVynMediaClassifiedType MediaType;

  // Every field to its value after construction.
  virtual void Clear();
  // Every field of Source but Id, CoverId and Rate.
  void Assign(const TVynSongData &source);
};
