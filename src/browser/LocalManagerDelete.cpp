// The library window's delete commands. The selection is resolved to songs (and
// favourites entries) before the first delete, since deleting shifts the rows after it;
// each is then deleted by identity, and one that went meanwhile is skipped.

#include "Components/EasySystem/Controls/UltraListShow.h"
#include "browser/LocalManager.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynMediaShowPlus.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongSearcher.h"
#include "library/VynSongsManager.h"

#include <QAction>

// Does nothing without a song, a library or a songs manager. When the local show type is a media
// group, the song leaves that group first, then the songs manager deletes it.
void TfmLocalManager::DeleteOneSong(TVynSongItem *song) {
  TVynMediaManager *library = Library();
  if (!song || !library || !songsMan_)
    return;
  if (TVynSongsManager::IsMediaGroupShowType(songsMan_->LocalShowType()))
    library->RemoveFromMediaGroup(songsMan_->LocalShowType(), song);
  songsMan_->DeleteSong(song, false);
}

// Any count other than one, zero included, gets the several-songs question. One selected row gets
// the song's own question only with a focused song; without one there is no question, and callers
// then delete nothing.
std::optional<QString> TfmLocalManager::DeleteQuestion() {
  if (SelectedCount() != 1)
    return Text(QStringLiteral("PromptDeleteMultiSong"));
  if (TVynSongItem *focused = FocusedSong())
    return FillArgument(Text(QStringLiteral("PromptDelSong")), focused->Title);
  return std::nullopt;
}

// The count and the focused song are read before the question, while the selection is unchanged.
void TfmLocalManager::DeleteSongs() {
  if (!songsMan_)
    return;
  const int count = SelectedCount();
  TVynSongItem *focused = FocusedSong();
  const std::optional<QString> question = DeleteQuestion();
  if (!question)
    return;
  if (Confirm(*question)) {
    std::vector<qint32> ids;
    // The question exists for one row only with a focused song, so focused is non-null here.
    if (count == 1)
      ids.push_back(focused->SongId);
    else if (count > 1)
      for (TVynSongItem *song : SelectedSongList())
        ids.push_back(song->SongId);
    // Ids are collected first and deleted from the last back, each looked up again by id. A song
    // that went meanwhile gives nullptr, which DeleteOneSong skips, and the library is fetched
    // anew each time.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id)
      if (TVynMediaManager *library = Library())
        DeleteOneSong(library->GetSongs()->FindById(*id));
  }
  // Runs after a declined question too, but not when no question was made.
  RefreshAll();
}

// Row is the playlists' index. A missing playlist or a declined question changes nothing.
void TfmLocalManager::DeletePlaylist(int row) {
  TVynMediaManager *library = Library();
  TVynPlaylistItems *playlist = library ? library->GetPlaylists()->GetPlaylist(row) : nullptr;
  if (!playlist ||
      !Confirm(FillArgument(Text(QStringLiteral("PromptDeletePlaylistItems")), playlist->Title())))
    return;
  // The playlist is marked changed while it is still in the list, and only then deleted by row.
  library->MarkObjectChanged(playlist);
  library->GetPlaylists()->Delete(row);
  songsMan_->SetGroupsModified(0);
  songsMan_->DoRefreshMediaBrowser();
}

void TfmLocalManager::DeleteCatalogItem() {
  TVynMediaManager *library = Library();
  const int row = CurrentCatalogRow();
  if (!songsMan_ || !library || row < 0)
    return;
  // The case follows the songs manager's local show type, not the window's current kind.
  switch (songsMan_->LocalShowType()) {
  case lstFolders:
    if (TVynDirectoryItem *folder = library->GetDirectories()->GetDirectoryItem(row))
      if (Confirm(FillArgument(Text(QStringLiteral("PromptDelDir")), folder->DirTitle()))) {
        songsMan_->DeleteDirectory(folder);
        songsMan_->DoRefreshMediaBrowser();
      }
    break;
  case lstArtists:
    // The artists view uses the artist command, which asks its own question about the artists
    // browser's selected artist.
    Run("actDelArtist");
    break;
  case lstCombineAlbums:
    if (TVynCombineAlbumItem *album = library->GetCombineAlbums()->GetCombineAlbumItem(row))
      if (Confirm(FillArgument(Text(QStringLiteral("PromptDelAlbum")), album->AlbumName()))) {
        songsMan_->DeleteCombineAlbum(album);
        songsMan_->DoRefreshMediaBrowser();
      }
    break;
  case lstGenres:
    if (TVynGenreItems *genre = library->GetGenres()->GetGenreItem(row))
      if (Confirm(FillArgument(Text(QStringLiteral("PromptDelGenre")), genre->Title()))) {
        library->MarkObjectChanged(genre);
        library->GetGenres()->Delete(row);
        songsMan_->SetGroupsModified(0);
        songsMan_->DoRefreshMediaBrowser();
      }
    break;
  case lstPlaylists:
    DeletePlaylist(row);
    break;
  case lstMyHabits:
    if (TVynMyHabitsItemsObject *list = library->GetMyHabits()->GetHabitList(row))
      if (Confirm(FillArgument(Text(QStringLiteral("PromptClearMyHabitsItems")), list->Title()))) {
        // A habit list is emptied, not removed, so its catalogue row stays.
        list->Clear();
        songsMan_->SetGroupsModified(lgMyHabits);
        songsMan_->DoRefreshMediaBrowser();
      }
    break;
  case lstSearch:
    // The search view deletes no songs: it only drops the results, and only when there are some,
    // repainting just the browser.
    if (TVynSongSearcher *searcher = songsMan_->LocalSongSearcher();
        searcher && searcher->GetSongResultCount() > 0) {
      searcher->ClearResults();
      RefreshBrowser();
    }
    break;
  default:
    break;
  }
}

void TfmLocalManager::ConnectDeleteCommands() {
  On("actDelSong", [this] { DeleteSongs(); });
  // The album comes from the artists browser's selection, and its question uses the shared texts.
  On("actDelAlbum", [this] {
    TVynAlbumItem *album = artistsBrowser_ ? artistsBrowser_->SelectedAlbum() : nullptr;
    if (!album || !Confirm(FillArgument(Shared(QStringLiteral("PromptDelAlbum")), album->AlbumName())))
      return;
    songsMan_->DeleteAlbum(album, false);
    RefreshAll();
  });
  On("actDelArtist", [this] {
    TVynArtistItem *artist = artistsBrowser_ ? artistsBrowser_->SelectedArtist() : nullptr;
    if (!artist ||
        !Confirm(FillArgument(Shared(QStringLiteral("PromptDelArtist")), artist->ArtistName())))
      return;
    songsMan_->DeleteArtist(artist);
    RefreshAll();
  });
  On("actDeleteCatalogItem", [this] { DeleteCatalogItem(); });
  // Only selected rows whose habit list is a favourites list give entries; the rest of the
  // selection is ignored.
  On("actDeleteMyFavoriteSongs", [this] {
    if (!listShow_ || !songsMan_)
      return;
    const std::optional<QString> question = DeleteQuestion();
    if (!question)
      return;
    if (Confirm(*question)) {
      // The entries first; removing one shifts the rows after it.
      std::vector<TVynMyFavoriteSongItem *> entries;
      TUltraListShowSelectedItemsObject &selection = listShow_->Selection();
      for (int i = 0; i < selection.Count(); ++i)
        if (TUltraListShowSelectedItemObject *row = selection.Item(i))
          if (auto *favourites = dynamic_cast<TVynMyFavoriteSongsItem *>(HabitListOf(*row)))
            entries.push_back(favourites->GetEntry(row->ItemData().Index()));
      // Entries are removed from the last back, and a row whose entry lookup gave nullptr is
      // skipped.
      for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        if (*entry)
          songsMan_->RemoveFromFavorites(*entry);
    }
    // The refresh also follows a declined question.
    RefreshAll();
  });
}
