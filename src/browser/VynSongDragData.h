#pragma once

// The bytes a drag of library songs from the library window's paint box carries (the
// box's OnGetDragData, under kLayerDragMimeType). Little-endian: the process id (Int64),
// the song count (Integer), then that many SongIds (Integer each). A drop target reads the
// ids back and looks each song up again, so a song deleted meanwhile is skipped; bytes
// of another process, or whose count does not match their length, are refused.

#include <QByteArray>
#include <QtGlobal>
#include <vector>

class TVynMediaManager;
class TVynSongItem;

QByteArray EncodeSongDragData(const std::vector<qint32> &songIds);
// True with the ids when the bytes are this process's and whole; false (and no ids)
// otherwise.
bool DecodeSongDragData(const QByteArray &bytes, std::vector<qint32> &songIds);
// The songs of the bytes that the library still holds, in the drag's order; none for
// refused bytes or without a library.
std::vector<TVynSongItem *> SongsOfDragData(const QByteArray &bytes, TVynMediaManager *library);
