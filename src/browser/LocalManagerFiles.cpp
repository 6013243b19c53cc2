// The library window's playlist and favourites commands, and its file, shell and web
// commands.

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraListShow.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/VynFormatsIntf.h"
#include "browser/LocalManager.h"
#include "browser/ScanWizard.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynShellServicesIntf.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSelectedSongItem.h"
#include "library/VynShellIntf.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongSearcher.h"
#include "library/VynSongsManager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>

// ---- playlists and favourites -------------------------------------------------------------

bool TfmLocalManager::AskPlaylistTitle(const QString &defaultTitle, QString &title) {
  // Cleared first so that a cancelled prompt leaves the caller with an empty title.
  title.clear();
  QString value = defaultTitle;
  // An empty default is replaced by the manager's suggested title for a new playlist.
  if (value.isEmpty() && songsMan_)
    value = songsMan_->GetNewPlaylistTitle();
  if (!TDialogService::Instance().InputQuery(
          ApplicationTitle, Text(QStringLiteral("PromptNewPlaylistTitle")), value))
    return false;
  title = value;
  return true;
}

void TfmLocalManager::SaveSongsAsNewPlaylist() {
  if (!songsMan_)
    return;
  bool made = false;
  QString title;
  // In the artists view the manager's own set of selected songs is saved. Any other view saves the
  // list view's selection.
  if (currentKind_ == lstArtists) {
    TVynSelectedSongItem *selected = songsMan_->SelectedSongs();
    if (selected && selected->Count() > 0 && AskPlaylistTitle(QString(), title) &&
        !title.isEmpty()) {
      songsMan_->NewPlaylistFromSelection(selected, title);
      made = true;
    }
  } else if (listShow_) {
    TUltraListShowSelectedItemsObject &selection = listShow_->Selection();
    // A lone selected catalogue row is not a song selection, so it is left to the catalogue save
    // below.
    if (selection.Count() > 0 && !SingleCatalogRowSelected() && AskPlaylistTitle(QString(), title) &&
        !title.isEmpty()) {
      songsMan_->NewPlaylistFromBrowser(listShow_, &selection, title);
      made = true;
    }
  }
  // Whenever no playlist was made here, whether from an empty selection, a cancelled prompt or an
  // empty title, the current catalogue item is offered as a playlist instead.
  if (made)
    songsMan_->DoRefreshMediaBrowser();
  else
    SaveCatalogItemAsNewPlaylist();
}

void TfmLocalManager::SaveCatalogItemAsNewPlaylist() {
  TVynMediaManager *library = Library();
  const int row = CurrentCatalogRow();
  if (!songsMan_ || !library)
    return;
  QString title;
  // An extra media view's catalogue item is its whole group.
  if (TVynMediaStandardItem *shown = ShownMediaGroup()) {
    if (AskPlaylistTitle(QString(), title) && !title.isEmpty()) {
      songsMan_->NewPlaylistFromMediaGroup(shown, title);
      songsMan_->DoRefreshMediaBrowser();
    }
    return;
  }
  // A negative row means no catalogue item is current.
  if (row < 0)
    return;
  TVynMediaGroupObject *group = songsMan_->GetCurrentGroup();
  TVynMediaItemObject *item =
      group && row < group->GetCatalogCount() ? group->GetCatalogItem(row) : nullptr;
  QString defaultTitle;
  // Each view kind sets a default title and a closure only when the current item has the matching
  // type. A mismatch leaves make empty, and then no title is asked for.
  std::function<void(const QString &)> make;
  switch (songsMan_->LocalShowType()) {
  case lstFolders:
    if (auto *folder = dynamic_cast<TVynDirectoryItem *>(item)) {
      defaultTitle = folder->DirTitle();
      make = [this, folder](const QString &t) { songsMan_->NewPlaylistFromDirectory(folder, t); };
    }
    break;
  case lstArtists:
    if (auto *artist = dynamic_cast<TVynArtistItem *>(item)) {
      defaultTitle = artist->ArtistName();
      make = [this, artist](const QString &t) { songsMan_->NewPlaylistFromArtist(artist, t); };
    }
    break;
  case lstCombineAlbums:
    if (auto *album = dynamic_cast<TVynCombineAlbumItem *>(item)) {
      defaultTitle = album->AlbumName();
      make = [this, album](const QString &t) { songsMan_->NewPlaylistFromCombineAlbum(album, t); };
    }
    break;
  case lstGenres:
    if (auto *genre = dynamic_cast<TVynGenreItems *>(item)) {
      defaultTitle = genre->Title();
      make = [this, genre](const QString &t) { songsMan_->NewPlaylistFromGenre(genre, t); };
    }
    break;
  case lstMyHabits:
    if (auto *list = dynamic_cast<TVynMyHabitsItemsObject *>(item)) {
      defaultTitle = list->Title();
      make = [this, list](const QString &t) { songsMan_->NewPlaylistFromHabitList(list, t); };
    }
    break;
  case lstSearch:
    // Search results are saved only when the search found at least one song. Their default title
    // is a fixed text.
    if (songsMan_->LocalSongSearcher() && songsMan_->LocalSongSearcher()->GetSongResultCount() > 0) {
      defaultTitle = Text(QStringLiteral("SearchResultTitle"));
      make = [this](const QString &t) { songsMan_->NewPlaylistFromSearch(t); };
    }
    break;
  // No default title is set for a playlist, so AskPlaylistTitle proposes the manager's suggested
  // title.
  case lstPlaylists:
    // A copy under a free title: under its own title the songs would join the playlist
    // itself (the group holds a title once).
    if (auto *playlist = dynamic_cast<TVynPlaylistItems *>(item))
      make = [this, playlist](const QString &t) { songsMan_->NewPlaylistFromPlaylist(playlist, t); };
    break;
  default:
    break;
  }
  // A save needs both a closure and a non-empty answer. The browser is refreshed only after an
  // actual save.
  if (make && AskPlaylistTitle(defaultTitle, title) && !title.isEmpty()) {
    make(title);
    songsMan_->DoRefreshMediaBrowser();
  }
}

void TfmLocalManager::ConnectPlaylistCommands() {
  On("actSaveSongsAsNewPlaylist", [this] { SaveSongsAsNewPlaylist(); });
  On("actSaveCatalogItemAsNewPlaylist", [this] { SaveCatalogItemAsNewPlaylist(); });
  On("actAddSongsToMyFavoriteSongs", [this] {
    // The selection is read once, so the same list drives both the additions and the emptiness
    // check.
    const std::vector<TVynSongItem *> songs = SelectedSongList();
    for (TVynSongItem *song : songs)
      songsMan_->AddToFavorites(song);
    // Habit listeners are told once per command, and only if any songs were added.
    if (!songs.empty())
      songsMan_->DoMyHabitsChanged();
  });
}

// ---- files, the shell and the web ---------------------------------------------------------

void TfmLocalManager::ImportFiles() {
  // No lock is held: the filter keeps no state, and each added file locks the module.
  if (!VynMediaFormats || !songsMan_)
    return;
  TOpenFilesOptions options;
  options.Title = Text(QStringLiteral("ImportFiles"));
  options.Filter = VynMediaFormats->GetFilter();
  options.MultiSelect = true;
  const QStringList files = TDialogService::Instance().OpenFiles(options);
  if (files.isEmpty())
    return;
  {
    // The busy cursor lives only for this block, so it is gone before the refresh.
    TUltraBusyCursor hourglass;
    songsMan_->ImportFiles(files);
  }
  RefreshAll();
}

bool TfmLocalManager::SearchLyricFor(const QString &title) {
  IVynMediaFunctionEx *web = songsMan_ ? songsMan_->MediaFuncEx() : nullptr;
  // Returns false when there is no web helper or no lyric site, so callers switch views only after
  // a search has started.
  if (!web || !web->CheckLyricSite())
    return false;
  // The album and the artist are cleared so that only the title drives the search.
  web->ClearSong();
  web->Title = title;
  web->Album.clear();
  web->Artist.clear();
  // The lyric page goes to the now-playing window's lyric pane for this search only.
  auto previous = web->OnOpenUrl;
  web->OnOpenUrl = [](IVynMediaFunctionEx *, const QString &url, const QString &) {
    VynShellMainWindow().ShowLyricPage(url);
  };
  // The guard puts the previous handler back when the function leaves, also if SearchLyric throws.
  // It is declared after previous, so it is destroyed first while its reference still points at a
  // live object.
  struct TRestore {
    IVynMediaFunctionEx *Web;
    decltype(previous) &Previous;
    ~TRestore() { Web->OnOpenUrl = Previous; }
  } restore{web, previous};
  web->SearchLyric();
  return true;
}

void TfmLocalManager::ConnectFileCommands() {
  On("ActImportFiles", [this] { ImportFiles(); });
  On("actImportDirectory", [this] {
    const QString folder = TDialogService::Instance().SelectFolder(
        Text(QStringLiteral("ImportFiles")), QString());
    // A cancelled choice or a folder that does not exist is ignored.
    if (folder.isEmpty() || !QDir(folder).exists() || !songsMan_)
      return;
    songsMan_->ImportFolder(folder);
    songsMan_->DoRefreshMediaBrowser();
  });
  On("actImportLocalSongToSongItem", [this] {
    TVynSongItem *song = artistsBrowser_ ? artistsBrowser_->FocusedSong() : nullptr;
    // Only a song of kind 1 with no downloaded online copy can be linked to a local file.
    // UpdateSongMenu shows this entry on the same test.
    if (!song || song->SongKind != 1 || (song->OnlineData && song->OnlineData->Downloaded) ||
        !VynMediaFormats)
      return;
    TOpenFilesOptions options;
    options.Title = Text(QStringLiteral("ImportFiles"));
    options.Filter = VynMediaFormats->GetFilter();
    const QStringList files = TDialogService::Instance().OpenFiles(options);
    if (files.isEmpty())
      return;
    {
      TUltraBusyCursor hourglass;
      // Only the first chosen file is linked.
      songsMan_->LinkLocalFile(song, files.first());
    }
    // The browser is repainted only while the window is visible.
    if (isVisible() && artistsBrowser_)
      artistsBrowser_->Invalidate();
  });
  On("actLocSong", [this] {
    TVynSongItem *song = FocusedSong();
    TVynFileItem *file = song ? song->GetFileItem() : nullptr;
    if (!file)
      return;
    // A file that went is named as not there; no folder stands in for it.
    if (!QFileInfo::exists(file->FileName()) || !songsMan_->LocateFile(file->FileName()))
      UltraSayNotShown(file->FileName());
  });
  On("actLocateFolder", [this] {
    TVynMediaManager *library = Library();
    const int row = CurrentCatalogRow();
    // The catalogue row is used directly as an index into the library's directory list.
    TVynDirectoryItem *folder =
        library && row >= 0 ? library->GetDirectories()->GetDirectoryItem(row) : nullptr;
    // A folder that the shell could not open is reported by its path.
    if (folder && !songsMan_->ExploreFolder(folder->Directory()))
      UltraSayNotShown(folder->Directory());
  });
  On("actSearchSongRing", [this] {
    IVynMediaFunctionEx *web = songsMan_ ? songsMan_->MediaFuncEx() : nullptr;
    if (!web || !web->CheckRingSite())
      return;
    web->ClearSong();
    // With no focused song, the ring search runs on the cleared song data.
    if (TVynSongItem *song = artistsBrowser_ ? artistsBrowser_->FocusedSong() : nullptr)
      web->Title = song->Title;
    web->SearchRing();
  });
  On("actSearchSongLyric", [this] {
    TVynSongItem *song = artistsBrowser_ ? artistsBrowser_->FocusedSong() : nullptr;
    if (SearchLyricFor(song ? song->Title : QString()))
      VynShellMainWindow().ShowPlayCenterView();
  });
  On("actRescanMyComputer", [this] {
    // The wizard is created once, as a child of this window, and reused. The managers are set on
    // every run before it executes.
    if (!scanWizard_)
      scanWizard_ = new TfmScanWizard(this);
    scanWizard_->SetLocalManager(localMan_);
    scanWizard_->SetSongsManager(songsMan_);
    scanWizard_->Execute();
  });
  On("actCreateMySong", [this] { VynShellMainCommands().SendToRecorder(FocusedSong()); });
}
