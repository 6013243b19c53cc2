#pragma once

// Reader of CUE sheets (decoded text). Positions are milliseconds from the start of the
// sheet's audio file; a frame is 1/75 s.

#include <QList>
#include <QString>

struct TVynCueTrackData {
  QString Title;
  QString Performer;
  int Start = 0; // INDEX 01, else INDEX 00
  int End = 0;   // the next track's start; 0 for the last track until the caller knows more
};

struct TVynCueSheetData {
  QString Title;
  QString Performer;
  QString FileName; // as written in the sheet's first FILE line
  QList<TVynCueTrackData> Tracks;
};

// Tracks without a valid index are dropped. Only the first FILE's tracks are read: the
// positions of a later file count from that file's start.
TVynCueSheetData VynParseCueSheet(const QString &text);
