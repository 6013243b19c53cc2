#pragma once

// The list browser with the presenters of every catalogue kind over a fixture library, in
// a window on the offscreen platform: the list 600 wide at the origin of its box, no
// "MediaShowFormats.ini" (the built-in values), the shared library texts installed.
//
// The fixture library: folders Alpha (3 songs), Beta (none) and Gamma (2 songs); albums
// Blue (Ann, 2001) and Red (Bob, no date); genres Jazz, Pop and Rock; playlists Mix, whose
// middle entry names a song that is gone, and Quiet; habit lists with one favourite, two recently
// played songs, two top songs (the second gone) and three top artists (Ann, one of
// ArtistId 0, one deleted); one song in each extra media group.

#include "BrowserPictures.h"
#include "BrowserWindow.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/VynCatalogShowPlus.h"
#include "browser/VynMediaShowResource.h"
#include "library/LibraryTable.h"
#include "library/model/VynLibraryClasses.h"
#include "support/GuiTest.h" // first: QTest's mouse input through the window system
#include "support/TextRecorder.h"

#include <QDir>
#include <QWidget>

namespace ZydTest {

// Slots of the browser's presenters.
enum CatalogSlot {
  kCombineAlbumsSlot = 0,
  kAlbumsSlot = 1,
  kFoldersSlot = 2,
  kGenresSlot = 3,
  kPlaylistsSlot = 4,
  kHabitsSlot = 5,
  kVideosSlot = 6,
  kAccompanimentsSlot = 7,
  kCreatedSongsSlot = 8,
  kSearchSlot = 9,
};

// Chinese: the fixture's own names in simplified Chinese, for the gallery.
inline LibraryTable CatalogTable(bool chinese = false) {
  static const QHash<QString, QString> zh = {{"Alpha", "甲 旅途"},
                                             {"Beta", "乙 空文件夹"},
                                             {"Gamma", "丙 夜晚"},
                                             {"Ann", "安"},
                                             {"Bob", "博"},
                                             {"Blue", "蓝"},
                                             {"Red", "红"},
                                             {"Jazz", "爵士"},
                                             {"Pop", "流行"},
                                             {"Rock", "摇滚"},
                                             {"Mix", "混合"},
                                             {"Quiet", "安静"},
                                             {"Song A1", "歌 公路之歌"},
                                             {"Song A2", "歌 晴空"},
                                             {"Song A3", "歌 屋顶上的雨"},
                                             {"Song G1", "歌 灯笼"},
                                             {"Song G2", "歌 慢慢的河"},
                                             {"Song G3", "歌 小夜曲"},
                                             {"Gone", "已删除"},
                                             {"Deleted", "已删除歌手"}};
  const auto n = [&](const char *english) {
    return chinese ? zh.value(english, english) : QString(english);
  };
  LibraryTable t;
  t.Folders = {n("Alpha"), n("Beta"), n("Gamma")};
  t.Artists = {n("Ann"), n("Bob")};
  t.Albums = {{n("Blue"), n("Ann"), QDate(2001, 5, 1)}, {n("Red"), n("Bob")}};
  t.Genres = {n("Jazz"), n("Pop"), n("Rock")};
  t.Songs = {{n("Song A1"), n("Alpha"), n("Blue"), n("Jazz"), mafMP3, 7, 125000},
             {n("Song A2"), n("Alpha"), n("Blue"), n("Pop"), mafWMA, 10, 241000},
             {n("Song A3"), n("Alpha"), n("Red"), n("Jazz"), mafOgg, 4, 3725000, mctMyCreatedSongs},
             {n("Song G1"), n("Gamma"), n("Red"), n("Pop"), mafMP3, 2, 59000, mctVideo},
             {n("Song G2"), n("Gamma"), n("Red"), n("Rock"), mafMP3, 8, 300000, mctAccompaniment},
             {n("Gone"), "", "", ""}};
  t.Playlists = {{n("Mix"), {n("Song A1"), n("Gone"), n("Song G2")}}, {n("Quiet"), {n("Song G1")}}};
  t.Favorites = {n("Song A2")};
  t.RecentlyPlayed = {n("Song G1"), n("Song A1")};
  t.TopSongs = {{n("Song A1"), 3}, {n("Gone"), 1}};
  t.TopArtists = {{n("Ann"), 5}, {"", 2}, {n("Deleted"), 1}};
  t.Deleted = {n("Gone")};
  return t;
}

// The library's count text of a catalogue row of Count songs.
inline QString SongCountText(int count) {
  return VynLibraryText("MediaShowSongItemHeaderFormat_SongCount")
      .replace("%d", QString::number(count));
}

// The texts drawn whose rectangles share a pixel with Rect (content coordinates, which
// are the view's while the list is not scrolled).
inline QStringList TextsIn(const TextRecorder &drawn, const QRect &rect) {
  QStringList texts;
  for (const TextRecorder::Drawn &t : drawn.Texts())
    if (rect.intersects(QRect(t.Rect.Left, t.Rect.Top, t.Rect.Width(), t.Rect.Height())))
      texts << t.Text;
  return texts;
}

class CatalogBrowserTest : public GuiTest, protected BrowserWindow {
protected:
  static void SetUpTestSuite() {
    InitGlobalPaths();
    RegisterLibraryClasses();
  }

  void SetUp() override {
    GuiTest::SetUp();
    InstallCatalogPresenters(*browser, dir.File("MediaShowFormats.ini"));
    browser->SetMediaManager(&manager);
    browser->SetRes(&res);
    search().Searcher = &searcher;
  }

  // The list and its box Height pixels high.
  void SetHeight(int height) { ResizeList(600, height); }

  // Builds the fixture library and runs a library search for "Song" over it.
  void Build(bool chinese = false) {
    built = BuildLibrary(manager, CatalogTable(chinese));
    ASSERT_TRUE(RunLibrarySearch(searcher, manager, chinese ? "歌" : "Song"));
  }

  // Shows the window (the back buffer takes the box's size then), makes the slot's
  // presenter current and runs a layout pass.
  void Show(int slot) {
    if (!window.isVisible()) {
      EXPECT_TRUE(ShowAndWait(window));
    }
    browser->SetCurrentIndex(quint8(slot));
    if (slot >= kVideosSlot && slot <= kCreatedSongsSlot)
      flat(slot).MediaItems =
          manager.FindMediaGroup(TVynExtendMediaGroupId(slot - kVideosSlot + 1));
    browser->Resize();
  }

  TBitmap32 &Paint() {
    TBitmap32 &buffer = box->BackBuffer();
    browser->Paint(buffer);
    return buffer;
  }

  // The song rows a click at x 100 meets, from the view's top to its bottom, each as
  // "level,parentIndex,index left top right bottom" (content coordinates) followed by the
  // song titles (or names of files without a song) drawn in it.
  QStringList RowsSeen() {
    TextRecorder drawn;
    Paint();
    QStringList rows;
    QList<QRect> met;
    for (int y = 0; y < browser->Height; ++y) {
      qint32 level = -1, parentIndex = -1, index = -1;
      TRect hit;
      if (!browser->HitTest(QPoint(100, y), level, parentIndex, index, hit) || level != 1)
        continue;
      const QRect row(QPoint(hit.Left, hit.Top), QPoint(hit.Right, hit.Bottom));
      if (met.contains(row))
        continue;
      met << row;
      QStringList line{QString("%1,%2,%3 %4 %5 %6 %7")
                           .arg(level)
                           .arg(parentIndex)
                           .arg(index)
                           .arg(row.left())
                           .arg(row.top())
                           .arg(row.right())
                           .arg(row.bottom())};
      for (const QString &text : TextsIn(drawn, row.translated(0, -browser->ScrollY())))
        if (built.Songs.contains(text) || looseFiles.contains(text))
          line << text;
      rows << line.join(' ');
    }
    return rows;
  }

  // A file named Title in the folder, as a scan adds it (after the folder's files), with a
  // song of that title unless Loose.
  void AddFileTo(const QString &folderName, const QString &title, bool loose = false) {
    TVynDirectoryItem *folder = built.Folders.value(folderName);
    ASSERT_TRUE(folder);
    std::unique_ptr<TVynFileItem> file = manager.GetFiles()->NewFileItem();
    file->SetFileName(folder->Directory() + "/" + title + ".mp3");
    file->DirId = folder->DirId;
    const qint32 fileId = file->FileId;
    if (loose) {
      looseFiles << title;
    } else {
      std::unique_ptr<TVynSongItem> song = manager.GetSongs()->NewSongItem(0);
      song->Title = title;
      song->SetFileId(file->FileId);
      file->SongId = song->SongId;
      built.Songs[title] = song.get();
      manager.GetSongs()->AddSong(song);
    }
    manager.GetFiles()->AddFile(file);
    std::unique_ptr<TVynRefFileItem> ref = folder->NewFileRef();
    ref->SetFileId(fileId);
    folder->AddFileRef(ref);
  }

  TVynSearchShowPlus &search() {
    return dynamic_cast<TVynSearchShowPlus &>(*browser->GetPresenter(kSearchSlot));
  }
  TVynMediaShowStandardPlus &flat(int slot) {
    return dynamic_cast<TVynMediaShowStandardPlus &>(*browser->GetPresenter(slot));
  }

  TempDir dir;
  InstalledSharedTexts texts;
  TVynMediaManager manager{dir.Path() + "/Librarys/"};
  TVynSongSearcher searcher;
  BuiltLibrary built;
  QStringList looseFiles; // the names of the files AddFileTo added without a song
  TVynMediaShowResource res;
};

} // namespace ZydTest

namespace ZydTest {

// Screenshots of the browser's views for the gallery, with the program's pictures.
class CatalogGallery : public CatalogBrowserTest {
protected:
  void SetUp() override {
    CatalogBrowserTest::SetUp();
    res.SetWorkPath(ImagesPath);
    SetHeight(620);
  }

  // The view of the slot with its second row selected, saved as
  // "<Name>_<Language>.png" in the gallery folder.
  void Shoot(int slot, const QString &name, const QString &language) {
    const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_FALSE(res.Artist.SongPlayButton.Empty()) << "the program's pictures";
    Show(slot);
    if (browser->GetLevelCount() == 2)
      browser->SelectItem(1, 0, 1);
    else
      browser->SelectItem(0, -1, 0);
    ASSERT_TRUE(ShowAndWait(window));
    const QImage shot = box->grab().toImage();
    ASSERT_TRUE(shot.save(folder + QString("/%1_%2.png").arg(name, language)));
  }
};

} // namespace ZydTest
