/*
 * Clear sets every field back to its construction default. Assign copies every field of a source
 * record except Id, CoverId and Rate, which keep the target's values.
 */
#include "library/model/VynSongData.h"

void TVynSongData::Clear() {
  Id = 0;
  SongLength = 0;
  SongName.clear();
  ReleaseDate.clear();
  Genres.clear();
  ArtistName.clear();
  AlbumName.clear();
  CoverId = 0;
  TrackIndex = -1;
  ResArtistId = 0;
  ResAlbumId = 0;
  ResSongId = 0;
  ArtistId = 0;
  AlbumId = 0;
  SongId = 0;
  // The defaults are the MP3 song type and audio media.
  SongType = mafMP3;
  Rate = 6;
  MediaType = mctAudio;
}

void TVynSongData::Assign(const TVynSongData &source) {
  // Id, CoverId and Rate are left as the target had them.
  SongLength = source.SongLength;
  SongName = source.SongName;
  ReleaseDate = source.ReleaseDate;
  Genres = source.Genres;
  ArtistName = source.ArtistName;
  AlbumName = source.AlbumName;
  TrackIndex = source.TrackIndex;
  ResArtistId = source.ResArtistId;
  ResAlbumId = source.ResAlbumId;
  ResSongId = source.ResSongId;
  ArtistId = source.ArtistId;
  AlbumId = source.AlbumId;
  SongId = source.SongId;
  SongType = source.SongType;
  MediaType = source.MediaType;
}
