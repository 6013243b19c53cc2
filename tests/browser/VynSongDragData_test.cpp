/*
 * Checks the byte form of a song drag, its decoding, and the lookup of its songs. The block is a
 * little-endian qint64 process id, then a qint32 count, then one qint32 per song id. The last test
 * checks the shell services' answers when none is installed.
 */
#include "browser/VynShellServicesIntf.h"
#include "browser/VynSongDragData.h"
#include "library/LibraryTestSupport.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSongItem.h"
#include "support/QtPrinters.h"

#include <QDataStream>
#include <QIODevice>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace ZydTest;

namespace {

QByteArray Bytes(qint64 pid, qint32 count, const std::vector<qint32> &ids) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out << pid << count;
  for (qint32 id : ids)
    out << id;
  return bytes;
}

} // namespace

TEST(VynSongDragData, TheIdsReadBackAndForeignOrDamagedBytesAreRefused) {
  // The block carries the current process id, so a block made with self + 1 stands for a drag from
  // another process and is refused.
  const qint64 self = ::getpid();
  EXPECT_EQ(EncodeSongDragData({7, 3, 12}), Bytes(self, 3, {7, 3, 12}));
  struct Case {
    const char *What;
    QByteArray Bytes;
    bool Accepted;
    std::vector<qint32> Ids;
  };
  // The header is 12 bytes, so one cut to 10 is refused. A count that is negative or differs from
  // the ids that follow is refused too.
  const Case cases[] = {
      {"three ids", EncodeSongDragData({7, 3, 12}), true, {7, 3, 12}},
      {"no ids", EncodeSongDragData({}), true, {}},
      {"another process", Bytes(self + 1, 1, {7}), false, {}},
      {"a count above the ids", Bytes(self, 2, {7}), false, {}},
      {"a count below the ids", Bytes(self, 1, {7, 3}), false, {}},
      {"a negative count", Bytes(self, -1, {}), false, {}},
      {"a cut header", Bytes(self, 0, {}).left(10), false, {}},
      {"nothing", QByteArray(), false, {}},
  };
  for (const Case &c : cases) {
    // Seeded with 99 to show that decoding replaces the vector's content and leaves it empty on
    // refusal.
    std::vector<qint32> ids = {99};
    EXPECT_EQ(DecodeSongDragData(c.Bytes, ids), c.Accepted) << c.What;
    EXPECT_EQ(ids, c.Ids) << c.What;
  }
}

TEST(VynSongDragData, ADropLooksEverySongUpAgainAndSkipsADeletedOne) {
  TVynMediaManager library;
  TVynSongItem *kept = AddSong(library, {.Id = 4, .Title = "Kept"});
  TVynSongItem *gone = AddSong(library, {.Id = 5, .Title = "Gone"});
  // The bytes keep naming song 5 after its removal. The drop looks each id up in the library again
  // and leaves the removed song out, and with no library it gives nothing.
  const QByteArray bytes = EncodeSongDragData({gone->SongId, kept->SongId});
  gone->RemoveFromParent();
  EXPECT_EQ(SongsOfDragData(bytes, &library), std::vector<TVynSongItem *>{kept});
  EXPECT_TRUE(SongsOfDragData(bytes, nullptr).empty());
}

// With no service installed, each call returns without effect and each query answers false or
// nullptr.
TEST(VynShellServices, AServiceNotInstalledDoesNothingAndAnswersFalseOrMinusOne) {
  EXPECT_FALSE(VynShellMainWindow().RecorderExists());
  VynShellMainWindow().ShowPlayCenterView();
  VynShellMainCommands().SearchRing("t", "a");
  VynShellMainWindow().ShowLyricPage("u");
  VynShellWebBrowser().VisitNewPage("u", "t");
  VynShellTrayNotice().ShowTrayNotice("x");
  EXPECT_EQ(VynShellWebBrowserService(), nullptr);
}
