#pragma once

// Tells a media file's real format from its first bytes, through a table of signatures.
// Some containers the program does not name (FLAC, MP4, Matroska, MIDI) are recognised
// too, so that they are neither taken for MPEG audio nor opened with the wrong tag
// reader; they have no format index.

#include <QByteArray>
#include <QByteArrayView>

enum class TVynContentKind {
  Unknown,
  MpegAudio, // MPEG-1/2/2.5 audio frames, layer in TVynSniffResult::FormatIndex
  Asf,
  RealAudio,
  RealMedia,
  OggVorbis,
  OggOpus,
  OggFlac,
  OggSpeex,
  OggOther,
  Flac,
  Ape,
  Wav,
  Avi,
  VideoCd,
  Midi,
  Mp4,
  MpegProgram,
  MpegVideo,
  Matroska,
  Aiff,
  Au,
  Flash,
  M3U,
  Pls,
  Wpl,
};

struct TVynSniffResult {
  TVynContentKind Kind = TVynContentKind::Unknown;
  int FormatIndex = -1; // a TVynSongType ordinal, -1 when the content has none
};

// Bytes to look at from the start of a file (after any ID3v2 tags).
inline constexpr qsizetype VynSniffWindow = 64 * 1024;

// Sniffs the first bytes of a file. An ID3v2 tag in front is skipped when the bytes hold
// all of it.
TVynSniffResult VynSniffContent(QByteArrayView head);
// Size of a whole ID3v2 tag (header, body, footer) at the start of the bytes, 0 when
// there is none. Tags may be stacked: a file's content starts after the last one.
qint64 VynId3v2TagSize(QByteArrayView head);
