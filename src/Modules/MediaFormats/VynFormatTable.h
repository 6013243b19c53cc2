#pragma once

// The table of the formats the program names: one entry per TVynSongType value, in
// ordinal order, with its extensions (the first one is the format's own), a description
// and its flags.

#include "Components/EasySystem/Core/Media/VynSongType.h"

#include <QString>
#include <QStringList>

struct TVynFormatInfo {
  TVynSongType Type;
  const char *Extensions; // with dots, lower case, separated by ";"
  const char *Description;
  bool Known;    // the program plays, imports or parses files of this format
  bool Playlist; // a list of other files
  bool Video;
};

// The entry of a format index; none outside 0..TVynSongTypeCount-1.
const TVynFormatInfo *VynFormatInfo(int index);
// The format index of an extension (with or without its dot, any case), -1 when unknown.
int VynFormatIndexOfExt(const QString &ext);
// The format index of a file name's extension, -1 when unknown.
int VynFormatIndexOfFile(const QString &fileName);
// The extensions of one format entry, each with its dot.
QStringList VynFormatExtensions(const TVynFormatInfo &info);
