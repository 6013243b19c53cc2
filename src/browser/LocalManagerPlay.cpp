// The library window's selection and its play and queue commands. Every command that added
// songs tells the now-playing window.

#include "Components/EasySystem/Controls/UltraListShow.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "browser/LocalManager.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynCatalogShowPlus.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynShellServicesIntf.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynSelectedSongItem.h"
#include "library/model/VynSongItem.h"
#include "library/VynSongsManager.h"

#include <QAction>

// ---- the selection ----------------------------------------------------------------------

std::vector<TVynSongItem *> TfmLocalManager::SelectedSongList() {
  std::vector<TVynSongItem *> songs;
  GetSelectedSongs(&songs);
  return songs;
}

int TfmLocalManager::SelectedCount() {
  if (currentKind_ == lstArtists)
    return songsMan_ && songsMan_->SelectedSongs() ? songsMan_->SelectedSongs()->Count() : 0;
  return listShow_ ? listShow_->Selection().Count() : 0;
}

int TfmLocalManager::CurrentCatalogRow() const {
  if (currentKind_ == lstSearch)
    return 0;
  if (currentKind_ == lstArtists) {
    TVynArtistItem *artist = artistsBrowser_ ? artistsBrowser_->SelectedArtist() : nullptr;
    TVynMediaManager *library = Library();
    for (int i = 0; artist && library && i < library->GetArtists()->GetArtistCount(); ++i)
      if (library->GetArtists()->GetArtistItem(i) == artist)
        return i;
    return -1;
  }
  return listShow_ ? listShow_->CurrentCatalogIndex() : -1;
}

TVynSongItem *TfmLocalManager::FocusedSong() const {
  if (currentKind_ == lstArtists)
    return artistsBrowser_ ? artistsBrowser_->FocusedSong() : nullptr;
  if (!listShow_)
    return nullptr;
  // The presenter answers the song of a song row, whatever its level (the flat presenter's
  // rows are root rows, which Selected() counts as no item), and none for a catalogue row.
  TUltraListShowSelectedItemObject &focused = listShow_->Selection().FocusedItem();
  return focused.ItemData().Index() >= 0 ? listShow_->GetItemSong(&focused) : nullptr;
}

bool TfmLocalManager::SingleCatalogRowSelected() const {
  if (!listShow_ || listShow_->Selection().Count() != 1)
    return false;
  TUltraListShowSelectedItemObject *row = listShow_->Selection().Item(0);
  return row && row->ItemData().Level() == 0 && !listShow_->GetItemSong(row);
}

TVynMediaStandardItem *TfmLocalManager::ShownMediaGroup() const {
  auto *flat = listShow_ && IsExtraMediaKind(currentKind_)
                   ? dynamic_cast<TVynMediaShowStandardPlus *>(listShow_->CurrentPresenter())
                   : nullptr;
  return flat ? flat->MediaItems : nullptr;
}

// ---- wiring -------------------------------------------------------------------------------

void TfmLocalManager::On(const char *action, std::function<void()> handler) {
  connect(Action(QLatin1String(action)), &QAction::triggered, this,
          [handler = std::move(handler)] { handler(); });
}

void TfmLocalManager::Run(const char *action) {
  Action(QLatin1String(action))->trigger();
}

void TfmLocalManager::ClearNowPlayingFirst() {
  TVynLocalSettings *options = songsMan_ ? songsMan_->Options() : nullptr;
  if (options && options->PlaylistSet && options->PlaylistSet->PlayAllPlaylistCleared)
    songsMan_->DoClearNowPlayings();
}

// ---- adding the selection -----------------------------------------------------------------

namespace {

// The first index of 0 or more.
void Keep(int &first, int index) {
  if (first < 0 && index >= 0)
    first = index;
}

} // namespace

int TfmLocalManager::AddSelectedToNowPlaying() {
  int first = -1;
  if (!songsMan_ || !listShow_)
    return first;
  TVynMediaManager *library = Library();
  TUltraListShowSelectedItemsObject &selection = listShow_->Selection();
  for (int i = 0; i < selection.Count(); ++i) {
    TUltraListShowSelectedItemObject *row = selection.Item(i);
    if (!row)
      continue;
    if (auto *top = dynamic_cast<TVynTopHitsArtistsItem *>(HabitListOf(*row))) {
      TVynTopHitsArtistItem *entry = top->GetEntry(row->ItemData().Index());
      if (TVynArtistItem *artist =
              entry && library ? library->GetArtists()->FindById(entry->ArtistId) : nullptr)
        Keep(first, songsMan_->AddArtistToNowPlayings(artist));
      continue;
    }
    if (TVynSongItem *song = listShow_->GetItemSong(row))
      Keep(first, songsMan_->AddSongToNowPlayings(song));
  }
  return first;
}

int TfmLocalManager::AddSelectedTopArtists() {
  int first = -1;
  TVynMediaManager *library = Library();
  if (!songsMan_ || !listShow_ || !library || currentKind_ != lstMyHabits)
    return first;
  TUltraListShowSelectedItemsObject &selection = listShow_->Selection();
  for (int i = 0; i < selection.Count(); ++i) {
    TUltraListShowSelectedItemObject *row = selection.Item(i);
    auto *top = row ? dynamic_cast<TVynTopHitsArtistsItem *>(HabitListOf(*row)) : nullptr;
    TVynTopHitsArtistItem *entry = top ? top->GetEntry(row->ItemData().Index()) : nullptr;
    if (!entry || entry->ArtistId <= 0)
      continue;
    if (TVynArtistItem *artist = library->GetArtists()->FindById(entry->ArtistId))
      Keep(first, songsMan_->AddArtistToNowPlayings(artist));
  }
  if (first >= 0)
    songsMan_->NowPlayingsEdited();
  return first;
}

// ---- the commands -------------------------------------------------------------------------

void TfmLocalManager::ConnectPlayCommands() {
  const auto tell = [this] {
    if (songsMan_)
      songsMan_->NowPlayingsEdited();
  };
  const auto play = [this](int index) {
    if (index >= 0 && songsMan_)
      songsMan_->PlayNowPlayingIndex(index);
  };
  // A whole item: cleared first, added, told, its first song played.
  const auto playAll = [this, tell, play](const std::function<int()> &add) {
    ClearNowPlayingFirst();
    const int first = add();
    tell();
    play(first);
  };
  On("actPlayNow", [this] { Run("actPlaySongs"); });
  On("actPlaySongs", [this, tell, play] {
    if (!songsMan_)
      return;
    int first = -1;
    if (currentKind_ == lstArtists) {
      const std::vector<TVynSongItem *> songs = SelectedSongList();
      if (songs.empty())
        return Run("actPlayListCatalog");
      for (TVynSongItem *song : songs)
        Keep(first, songsMan_->AddSongToNowPlayings(song));
    } else {
      if (!SelectionHasSongs())
        return Run("actPlayListCatalog");
      first = AddSelectedToNowPlaying();
    }
    if (first < 0)
      return;
    play(first);
    tell();
  });
  On("actAddSongToPL", [this, tell] {
    if (!songsMan_)
      return;
    for (TVynSongItem *song : SelectedSongList())
      songsMan_->AddSongToNowPlayings(song);
    tell();
  });
  On("actAddAlbumToPL", [this, tell] {
    if (TVynAlbumItem *album = artistsBrowser_ ? artistsBrowser_->SelectedAlbum() : nullptr) {
      songsMan_->AddAlbumToNowPlayings(album);
      tell();
    }
  });
  On("actAddArtistToPL", [this, tell] {
    if (TVynArtistItem *artist = artistsBrowser_ ? artistsBrowser_->SelectedArtist() : nullptr) {
      songsMan_->AddArtistToNowPlayings(artist);
      tell();
    }
  });
  On("actPlayAlbum", [this, playAll] {
    TVynAlbumItem *album = artistsBrowser_ ? artistsBrowser_->SelectedAlbum() : nullptr;
    if (album && artistsBrowser_->SelectedArtist())
      playAll([this, album] { return songsMan_->AddAlbumToNowPlayings(album); });
  });
  On("actPlayArtist", [this, playAll] {
    if (TVynArtistItem *artist = artistsBrowser_ ? artistsBrowser_->SelectedArtist() : nullptr)
      playAll([this, artist] { return songsMan_->AddArtistToNowPlayings(artist); });
  });
  // The catalogue item of an extra media view is its whole group.
  On("actPlayListCatalog", [this, playAll] {
    const int row = CurrentCatalogRow();
    if (TVynMediaStandardItem *group = ShownMediaGroup())
      playAll([this, group] { return songsMan_->AddMediaGroupToNowPlayings(group); });
    else if (row >= 0 && songsMan_)
      playAll([this, row] { return songsMan_->AddCatalogItemToNowPlayings(row); });
  });
  On("actAddListCatalogToNowPlayings", [this, tell] {
    const int row = CurrentCatalogRow();
    if (TVynMediaStandardItem *group = ShownMediaGroup())
      songsMan_->AddMediaGroupToNowPlayings(group);
    else if (row >= 0 && songsMan_)
      songsMan_->AddCatalogItemToNowPlayings(row);
    tell();
  });
  On("actPlaySearchAll", [this, playAll] {
    if (songsMan_)
      playAll([this] { return songsMan_->AddSearchResultsToNowPlayings(); });
  });
  On("actPlaySongListsSelectedItems", [this, tell, play] {
    const int first = AddSelectedToNowPlaying();
    if (first >= 0)
      play(first);
    else if (SingleCatalogRowSelected())
      Run("actPlayListCatalog");
    tell();
  });
  On("actAddSongListsSelectedToNowPlayings", [this, tell] {
    if (AddSelectedToNowPlaying() < 0 && SingleCatalogRowSelected())
      Run("actAddListCatalogToNowPlayings");
    tell();
  });
  On("actPlayTopHitsArtistItem", [this, play] { play(AddSelectedTopArtists()); });
  On("actAddTopHitsArtistToNowPlaying", [this] { AddSelectedTopArtists(); });
  On("actPlayCurrentSong", [this, tell, play] {
    TVynSongItem *song = FocusedSong();
    const int index = song && songsMan_ ? songsMan_->AddSongToNowPlayings(song) : -1;
    if (index >= 0) {
      play(index);
      tell();
    }
  });
}
