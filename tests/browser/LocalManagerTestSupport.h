#pragma once

// The library window over a real songs manager and media centre, with the media browser
// installed, the core's languages (English), the recording shell services and the test
// input source; the window is shown at 800 x 600. Helpers make catalogues of fixture
// titles and artists with albums and songs.

#include "BrowserRows.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "ShellServiceFakes.h"
#include "browser/LocalManager.h"
#include "browser/ScanInfo.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynBrowserStart.h"
#include "browser/VynMediaShowPlus.h"
#include "library/SongsManagerLibrary.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMyHabits.h"
#include "shell/ShellTestSupport.h"
#include "support/GuiTest.h"

#include <memory>

namespace ZydTest {

class LocalManagerTest : public SongsManagerLibraryTest {
protected:
  void SetUp() override {
    previousInput_ = UltraInput::SetSource(&input);
    InstallMediaBrowser();
    TUltraTextStore::ClearAllMisses();
    SongsManagerLibraryTest::SetUp();
    Window = std::make_unique<TfmLocalManager>();
    Window->resize(800, 600);
    Window->BuildBrowsers();
    Window->AttachSongsManager(Songs.get());
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  }
  void TearDown() override {
    Window.reset();
    SongsManagerLibraryTest::TearDown();
    UninstallMediaBrowser();
    UltraInput::SetSource(previousInput_);
  }

  // Folders of these titles (and nothing else) make the folders catalogue.
  void MakeFolders(const QStringList &titles) {
    for (const QString &title : titles) {
      std::unique_ptr<TVynDirectoryItem> folder = Library().NewDirectoryItem();
      folder->SetDirTitle(title);
      folder->SetDirectory("/music/" + title);
      Library().GetDirectories()->AddDirectory(folder);
    }
  }
  // An artist with one album of SongCount songs.
  TVynArtistItem *MakeArtist(const QString &name, int songCount) {
    std::unique_ptr<TVynArtistItem> owned = Library().NewArtistItem(0);
    owned->SetArtistName(name);
    TVynArtistItem *artist = owned.get();
    Library().GetArtists()->AddArtist(owned);
    std::unique_ptr<TVynAlbumItem> album = Library().GetAlbums()->NewAlbumItem(0);
    album->SetAlbumName(name + " album");
    album->ArtistId = artist->ArtistId;
    TVynAlbumItem *rawAlbum = album.get();
    Library().GetAlbums()->AddAlbum(album);
    std::unique_ptr<TVynRefAlbumItem> ref = artist->NewAlbumRef();
    ref->SetAlbumId(rawAlbum->AlbumId);
    artist->AddAlbumRef(ref);
    for (int i = 0; i < songCount; ++i) {
      std::unique_ptr<TVynSongItem> song = Library().GetSongs()->NewSongItem(0);
      song->Title = QString("%1 song %2").arg(name).arg(i + 1);
      song->SetArtistId(artist->ArtistId);
      song->SetAlbumId(rawAlbum->AlbumId);
      const qint32 id = song->SongId;
      Library().GetSongs()->AddSong(song);
      std::unique_ptr<TVynRefSongItem> songRef = rawAlbum->NewSongRef();
      songRef->SetSongId(id);
      rawAlbum->AddSongRef(songRef);
    }
    return artist;
  }
  // A fixture presenter in the folders slot: one catalogue row per title, each with Songs.
  TRowsPresenter *FolderRows(const QStringList &titles, std::vector<TVynSongItem *> songs = {}) {
    auto presenter =
        std::make_unique<TRowsPresenter>(Window->ListShow(), formats_.File("MediaShowFormats.ini"));
    for (const QString &title : titles)
      presenter->Catalogs.push_back({title, songs});
    TRowsPresenter *raw = presenter.get();
    Window->ListShow()->SetPresenter(2, std::move(presenter));
    Window->ListShow()->Resize();
    return raw;
  }

  // The point of song row Index of catalogue row Parent in the list browser, in paint box
  // coordinates.
  QPoint ListRowPoint(int parent, int index) {
    TRect r;
    Window->ListShow()->Resize();
    Window->ListShow()->GetItemRect(1, parent, index, r);
    return QPoint(r.Left + 40, r.Top + 5 - Window->ListShow()->ScrollY());
  }

  // The index of the habit list of type T in the habits group; -1 when there is none.
  template <class T> int HabitIndex() {
    TVynAllMyHabitsLinks *habits = Library().GetMyHabits();
    for (int i = 0; i < habits->GetHabitListCount(); ++i)
      if (dynamic_cast<T *>(habits->GetHabitList(i)))
        return i;
    return -1;
  }

  TestGlobalRes GlobalRes;
  ShellServiceFakes ShellServices;
  TestInputSource input;
  std::unique_ptr<TfmLocalManager> Window;

private:
  TUltraInputSource *previousInput_ = nullptr;
  TempDir formats_;
};

} // namespace ZydTest
