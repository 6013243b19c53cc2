/*
 * Packs the ids of dragged songs into bytes that start with the process id and a count, and
 * unpacks them on drop after checking both. SongsOfDragData then turns the ids back into the songs
 * the library still finds and skips any it no longer holds.
 */
#include "browser/VynSongDragData.h"

#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSongItem.h"

#include <QDataStream>
#include <QIODevice>
#include <unistd.h>

namespace {

// The header is an 8-byte process id and a 4-byte count, so three songs make 12 + 3 * 4 = 24
// bytes.
constexpr int kHeaderSize = 8 + 4;

} // namespace

QByteArray EncodeSongDragData(const std::vector<qint32> &songIds) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out << qint64(::getpid()) << qint32(songIds.size());
  for (qint32 id : songIds)
    out << id;
  return bytes;
}

bool DecodeSongDragData(const QByteArray &bytes, std::vector<qint32> &songIds) {
  songIds.clear();
  if (bytes.size() < kHeaderSize)
    return false;
  QDataStream in(bytes);
  in.setByteOrder(QDataStream::LittleEndian);
  qint64 pid = 0;
  qint32 count = 0;
  in >> pid >> count;
  // Each id takes 4 bytes, so the rest must be exactly count * 4 bytes long. The product is taken
  // in 64 bits so that a huge count cannot overflow.
  if (pid != qint64(::getpid()) || count < 0 || qint64(count) * 4 != bytes.size() - kHeaderSize)
    return false;
  songIds.resize(size_t(count));
  for (qint32 &id : songIds)
    in >> id;
  return true;
}

std::vector<TVynSongItem *> SongsOfDragData(const QByteArray &bytes, TVynMediaManager *library) {
  std::vector<TVynSongItem *> songs;
  std::vector<qint32> ids;
  if (!library || !DecodeSongDragData(bytes, ids))
    return songs;
  for (qint32 id : ids)
    if (TVynSongItem *song = library->GetSongs()->FindById(id))
      songs.push_back(song);
  return songs;
}
