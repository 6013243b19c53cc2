// The library window's popup menus: their entries, and which of them each view shows.

#include "Components/EasySystem/Controls/UltraListShow.h"
#include "browser/LocalManager.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynMediaShowEx.h"
#include "browser/VynShellServicesIntf.h"
#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "Components/Graphic32/PaintBox32.h"
#include "Components/Platform/Messages.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongRecords.h"
#include "library/VynSongsManager.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

// Actions that stay hidden: the device copies (done by the device sync window), the album
// art and "import any" of the form, the keyword search and the download entry, which has
// nothing to do.
const char *const kHiddenActions[] = {
    "actSendSelectedToPortableDevice", "actSendAllToPortableDevice",
    "actSendAlbumToPortableDevice",    "actOnlineGetAlbumArt",
    "actImportAny",                    "actSearchByKey",
    "actDownloadSong"};

// A linear scan of the fixed table. Names compare exactly, including case.
bool IsHiddenAction(const QString &name) {
  return std::any_of(std::begin(kHiddenActions), std::end(kHiddenActions),
                     [&name](const char *hidden) { return name == QLatin1String(hidden); });
}

// Pairs a view kind with the text keys for its rename-file caption and its rename-catalogue
// caption.
struct TRenameKeys {
  TVynMediaGroupType Kind;
  const char *File, *Catalog;
};
const TRenameKeys kRenameKeys[] = {
    {lstFolders, "RenameFileMenu_Folders", "RenameCatalogMenu_Folders"},
    {lstArtists, "RenameFileMenu_Artists", "RenameCatalogMenu_Artists"},
    {lstCombineAlbums, "RenameFileMenu_CombineAlbums", "RenameCatalogMenu_CombineAlbums"},
    {lstGenres, "RenameFileMenu_Genres", "RenameCatalogMenu_Genres"},
    {lstPlaylists, "RenameFileMenu_Playlists", "RenameCatalogMenu_Playlists"},
    {lstMyHabits, "RenameFileMenu_MyHabits", "RenameCatalogMenu_MyHabits"},
    {lstMyVideos, "RenameFileMenu_MyVideo", "RenameCatalogMenu_MyVideo"},
    {lstMyAccompaniments, "RenameFileMenu_MyAccompaniment", "RenameCatalogMenu_MyAccompaniment"},
    {lstMyCreatedSongs, "RenameFileMenu_MyCreatedSongs", "RenameCatalogMenu_MyCreatedSongs"},
    {lstSearch, "RenameFileMenu_Search", "RenameCatalogMenu_Search"},
};

// A kind missing from the table gives null, which the two key functions turn into an empty key.
const TRenameKeys *RenameKeysOf(TVynMediaGroupType kind) {
  for (const TRenameKeys &keys : kRenameKeys)
    if (keys.Kind == kind)
      return &keys;
  return nullptr;
}

} // namespace

void TfmLocalManager::FillPopupMenus() {
  // Entries in menu order: an action's name, "-" a separator, "@name" a submenu.
  const auto fill = [this](QMenu *menu, std::initializer_list<const char *> entries) {
    // Submenus are found by object name among this window's direct children. Every other name
    // becomes an entry tied to the window's action of that name.
    for (const char *entry : entries) {
      const QString name = QLatin1String(entry);
      if (name == QLatin1String("-"))
        menu->addSeparator();
      else if (name.startsWith(QLatin1Char('@')))
        menu->addMenu(findChild<QMenu *>(name.mid(1), Qt::FindDirectChildrenOnly));
      else
        AddMenuEntry(menu, name);
    }
  };
  // The send-to submenus hold the window's actions themselves rather than menu entries.
  siSendSelected->addAction(Action(QStringLiteral("actSendSelectedToPortableDevice")));
  siSendAll->addAction(Action(QStringLiteral("actSendAllToPortableDevice")));
  siSendAlbum->addAction(Action(QStringLiteral("actSendAlbumToPortableDevice")));
  // An action can appear in several menus, and each menu gets its own entry for it.
  fill(pmSong, {"actPlaySongs", "actAddSongToPL", "actSaveSongsAsNewPlaylist",
                "@siSaveSongsToPlaylists", "-", "actAddSongsToMyFavoriteSongs", "actDownloadSong",
                "actImportLocalSongToSongItem", "@siSendSelected", "@siSongRating",
                "actSearchSongRing", "actSearchSongLyric", "-", "actRenameSong", "actLocSong",
                "actShowSongProperties", "-", "actDelSong"});
  fill(pmArtists, {"actPlayArtist", "actAddArtistToPL", "actSaveCatalogItemAsNewPlaylist",
                   "@siSendAll", "-", "actRenameArtist", "actDelArtist"});
  fill(pmAlbums, {"actPlayAlbum", "actAddAlbumToPL", "@siSendAlbum", "actChangeAlbumPic",
                  "actOnlineGetAlbumArt", "actRenameAlbum", "-", "actDelAlbum"});
  fill(pmListBrowser,
       {"actPlaySongListsSelectedItems", "actPlayTopHitsArtistItem",
        "actAddSongListsSelectedToNowPlayings", "actAddTopHitsArtistToNowPlaying",
        "actSaveSongsAsNewPlaylist", "actAddSongsToMyFavoriteSongs", "-", "actCreateMySong",
        "@siSendSelected", "@siBrowserRating", "-", "actRenameBrowserItem", "actLocSong",
        "actShowSongProperties", "-", "actDelSong", "actDeleteMyFavoriteSongs"});
  fill(pmListCatalog, {"actSearchByKey", "actPlayListCatalog", "actPlaySearchAll",
                       "actAddListCatalogToNowPlayings", "actSaveCatalogItemAsNewPlaylist",
                       "@siSendAll", "-", "actLocateFolder", "actRenameCatalogItem", "-",
                       "actDeleteCatalogItem"});
  // The window's actions themselves are hidden, not only the entries created above.
  for (const char *name : kHiddenActions)
    Action(QLatin1String(name))->setVisible(false);
  // The send-to submenus hold only hidden entries; the playlists submenu is never filled.
  for (QMenu *sub : {siSendSelected, siSendAll, siSendAlbum, siSaveSongsToPlaylists})
    sub->menuAction()->setVisible(false);
  // Each time a menu opens, its entries are refreshed from their commands, so a caption set later,
  // as ChoosePopupMenu does, shows up.
  for (QMenu *menu : {pmSong, pmArtists, pmAlbums, pmListBrowser, pmListCatalog})
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { SyncMenuEntries(menu); });
  // Connected after the sync, and Qt calls slots in the order they were connected, so the song
  // menu's visibility is set after its entries are refreshed.
  connect(pmSong, &QMenu::aboutToShow, this, [this] { UpdateSongMenu(); });
}

// A menu's own entry for a command: it runs the command and, once the menu is about to
// show, shows the command's caption, picture and key. What a menu hides is its own entry,
// so the command stays in the other menus, on the toolbar and on its key (Qt fires no
// shortcut of a hidden action). The entry's key is only shown: a popup menu that no menu
// bar holds is never a shortcut's context, so the window's action alone takes the key.
void TfmLocalManager::AddMenuEntry(QMenu *menu, const QString &name) {
  QAction *command = Action(name);
  auto *entry = new QAction(menu);
  // The object name is the action's name. MenuEntry and SyncMenuEntries find the entry, and its
  // command, by this name.
  entry->setObjectName(name);
  entry->setShortcutContext(Qt::WidgetShortcut);
  entry->setVisible(!IsHiddenAction(name));
  // The entry forwards to the command's trigger, so the handlers connected to the command run.
  connect(entry, &QAction::triggered, command, [command] { command->trigger(); });
  menu->addAction(entry);
}

QAction *TfmLocalManager::MenuEntry(QMenu *menu, const QString &name) const {
  return menu->findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

void TfmLocalManager::SyncMenuEntries(QMenu *menu) {
  for (QAction *entry : menu->actions()) {
    // Separators and submenu entries have no command of their own and are skipped.
    QAction *command =
        entry->isSeparator() || entry->menu() ? nullptr : Action(entry->objectName());
    if (!command)
      continue;
    entry->setText(command->text());
    entry->setIcon(command->icon());
    entry->setShortcut(command->shortcut());
  }
}

void TfmLocalManager::ShowEntries(QMenu *menu, std::initializer_list<const char *> names,
                                  bool visible) {
  // Each name must be an entry of this menu, because MenuEntry searches only the menu's direct
  // children.
  for (const char *name : names)
    MenuEntry(menu, QLatin1String(name))->setVisible(visible);
}

// Shows or hides every action entry of the menu and its rating submenu; the hidden actions
// and the hidden submenus stay hidden.
void TfmLocalManager::ShowMenuEntries(QMenu *menu, bool visible) {
  for (QAction *entry : menu->actions()) {
    if (entry->isSeparator())
      continue;
    // Of the submenus, only the two rating ones follow the visible flag. The send-to and playlist
    // submenus keep the hidden state set in FillPopupMenus.
    if (QMenu *sub = entry->menu()) {
      if (sub == siBrowserRating || sub == siSongRating)
        entry->setVisible(visible);
      continue;
    }
    if (!IsHiddenAction(entry->objectName()))
      entry->setVisible(visible);
  }
}

QString TfmLocalManager::RenameFileKeyOf(TVynMediaGroupType kind) {
  const TRenameKeys *keys = RenameKeysOf(kind);
  return keys ? QLatin1String(keys->File) : QString();
}

QString TfmLocalManager::RenameCatalogKeyOf(TVynMediaGroupType kind) {
  const TRenameKeys *keys = RenameKeysOf(kind);
  return keys ? QLatin1String(keys->Catalog) : QString();
}

TVynMyHabitsItemsObject *
TfmLocalManager::HabitListOf(const TUltraListShowSelectedItemObject &row) const {
  TVynMediaManager *library = Library();
  // Only rows below the top level in the habits view, with a non-negative index, can belong to a
  // habit list.
  if (currentKind_ != lstMyHabits || !library || row.ItemData().Level() == 0 ||
      row.ItemData().Index() < 0)
    return nullptr;
  TVynAllMyHabitsLinks *habits = library->GetMyHabits();
  // The row's parent index picks the list, and the row's own index must fall inside that list.
  const int parent = row.ItemData().ParentIndex();
  if (!habits || parent < 0 || parent >= habits->GetHabitListCount())
    return nullptr;
  TVynMyHabitsItemsObject *list = habits->GetHabitList(parent);
  return list && row.ItemData().Index() < list->Count() ? list : nullptr;
}

// True as soon as one selected row lies in a habit list of type T. Outside the habits view
// HabitListOf gives null, so the result is false.
template <class T> bool TfmLocalManager::AnySelectedIn() {
  TUltraListShowSelectedItemsObject &selection = listShow_->Selection();
  for (int i = 0; i < selection.Count(); ++i)
    if (TUltraListShowSelectedItemObject *row = selection.Item(i);
        row && dynamic_cast<T *>(HabitListOf(*row)))
      return true;
  return false;
}

template <class T> bool TfmLocalManager::AllSelectedIn() {
  TUltraListShowSelectedItemsObject &selection = listShow_->Selection();
  // An empty selection gives false, so it never switches UpdateListMenu into a layout for one list
  // type.
  if (selection.Count() == 0)
    return false;
  for (int i = 0; i < selection.Count(); ++i) {
    TUltraListShowSelectedItemObject *row = selection.Item(i);
    if (!row || !dynamic_cast<T *>(HabitListOf(*row)))
      return false;
  }
  return true;
}

bool TfmLocalManager::SelectionHasSongs() {
  if (!listShow_)
    return false;
  TUltraListShowSelectedItemsObject &selection = listShow_->Selection();
  for (int i = 0; i < selection.Count(); ++i) {
    TUltraListShowSelectedItemObject *row = selection.Item(i);
    if (!row)
      continue;
    // In the habits view a row counts when it maps into a habit list. In any other view it counts
    // when the list view yields a song for it.
    if (currentKind_ == lstMyHabits ? HabitListOf(*row) != nullptr
                                    : listShow_->GetItemSong(row) != nullptr)
      return true;
  }
  return false;
}

void TfmLocalManager::UpdateSongMenu() {
  // Every entry is made visible first, because an earlier showing may have hidden some.
  ShowMenuEntries(pmSong, true);
  ShowEntries(pmSong, {"actImportLocalSongToSongItem", "actDownloadSong"}, false);
  TVynSongItem *song = artistsBrowser_ ? artistsBrowser_->FocusedSong() : nullptr;
  // This is the same test the link command uses, so the entry appears only where the command would
  // act.
  if (song && song->SongKind == 1 && !(song->OnlineData && song->OnlineData->Downloaded))
    ShowEntries(pmSong, {"actImportLocalSongToSongItem"}, true);
}

void TfmLocalManager::UpdateListMenu() {
  QMenu *menu = pmListBrowser;
  // Starts with every entry visible, then hides the habit-only and recorder entries before the
  // choices for each view.
  ShowMenuEntries(menu, true);
  ShowEntries(menu, {"actDeleteMyFavoriteSongs", "actPlayTopHitsArtistItem", "actCreateMySong"},
              false);
  // Adding an artist acts only on top-artists entries.
  ShowEntries(menu, {"actAddTopHitsArtistToNowPlaying"}, AnySelectedIn<TVynTopHitsArtistsItem>());
  // Example: in the habits view, with every selected row in favourite songs, rename,
  // remove-from-favourites, locate and properties show and add-to-favourites is hidden. With every
  // row a top artist, only the two top-artist entries remain. A mixed selection keeps the four
  // song entries hidden.
  if (currentKind_ == lstMyHabits) {
    ShowEntries(menu, {"actRenameBrowserItem", "actDelSong", "actLocSong", "actShowSongProperties"},
                false);
    if (AllSelectedIn<TVynMyFavoriteSongsItem>()) {
      ShowEntries(menu,
                  {"actRenameBrowserItem", "actDeleteMyFavoriteSongs", "actLocSong",
                   "actShowSongProperties"},
                  true);
      ShowEntries(menu, {"actAddSongsToMyFavoriteSongs"}, false);
    } else if (AllSelectedIn<TVynTopHitsArtistsItem>()) {
      ShowMenuEntries(menu, false);
      ShowEntries(menu, {"actPlayTopHitsArtistItem", "actAddTopHitsArtistToNowPlaying"}, true);
    }
  } else if (currentKind_ == lstMyAccompaniments) {
    // Recording needs the companion program.
    ShowEntries(menu, {"actCreateMySong"}, VynShellMainWindow().RecorderExists());
  }
}

void TfmLocalManager::UpdateCatalogMenu() {
  QMenu *menu = pmListCatalog;
  // Resets to all visible, then hides the two entries that are each needed by a single view.
  ShowMenuEntries(menu, true);
  ShowEntries(menu, {"actLocateFolder", "actPlaySearchAll"}, false);
  switch (currentKind_) {
  case lstFolders:
    ShowEntries(menu, {"actLocateFolder"}, true);
    break;
  case lstGenres:
    ShowEntries(menu, {"actRenameCatalogItem"}, false);
    break;
  case lstMyHabits:
    ShowEntries(menu, {"actRenameCatalogItem", "actDeleteCatalogItem"}, false);
    break;
  case lstSearch:
    ShowEntries(menu, {"actPlaySearchAll"}, true);
    ShowEntries(menu, {"actPlayListCatalog", "actRenameCatalogItem"}, false);
    break;
  default:
    // An extra media view's group is neither renamed nor deleted here.
    if (IsExtraMediaKind(currentKind_))
      ShowEntries(menu, {"actRenameCatalogItem", "actDeleteCatalogItem"}, false);
    break;
  }
}

QMenu *TfmLocalManager::ChoosePopupMenu() {
  // The artists view opens its own menus through the browser callbacks, so no list menu is chosen
  // there.
  if (currentKind_ == lstArtists || !listShow_)
    return nullptr;
  // A selection holding songs gets the song list menu, with the rename caption for the current
  // view. Anything else, including an empty selection, gets the catalogue menu.
  if (SelectionHasSongs()) {
    UpdateListMenu();
    Action(QStringLiteral("actRenameBrowserItem"))->setText(Text(RenameFileKeyOf(currentKind_)));
    listShow_->PopupMenu = pmListBrowser;
    return pmListBrowser;
  }
  UpdateCatalogMenu();
  Action(QStringLiteral("actRenameCatalogItem"))->setText(Text(RenameCatalogKeyOf(currentKind_)));
  listShow_->PopupMenu = pmListCatalog;
  return pmListCatalog;
}

void TfmLocalManager::ConnectArtistsBrowserMenus() {
  const auto popup = [](QMenu *menu) {
    // Each menu opens at the cursor position read when the callback fires.
    return [menu](TVynArtistsBrowser *) { menu->popup(UltraInput::CursorPos()); };
  };
  // The song menu acts on the focused song: none, no menu.
  artistsBrowser_->OnSongMenu = [this](TVynArtistsBrowser *browser) {
    if (browser->FocusedSong())
      pmSong->popup(UltraInput::CursorPos());
  };
  artistsBrowser_->OnArtistTitleMenu = popup(pmArtists);
  artistsBrowser_->OnAlbumTitleMenu = popup(pmAlbums);
  artistsBrowser_->OnAlbumPictureMenu = popup(pmAlbums);
  // The artist band's action button: the artist menu once the press is over.
  artistsBrowser_->OnArtistAction = [this](TVynArtistsBrowser *) {
    // Posting the message delays the menu until the button press has been handled.
    Platform::PostMessage(Target(), kDeferredArtistMenuMsg);
  };
  // The buttons drawn in a song row of either browser.
  const auto playSong = [this](TVynSongItem *song) {
    // The song is added to the now-playing list, and the index it lands at is played.
    if (songsMan_)
      songsMan_->PlayNowPlayingIndex(songsMan_->AddSongToNowPlayings(song));
  };
  const auto searchLyric = [this](TVynSongItem *song) {
    if (SearchLyricFor(song ? song->Title : QString()))
      VynShellMainWindow().ShowPlayCenterView();
  };
  // The web browser view is shown only when the ring search reports success.
  const auto setRing = [](TVynSongItem *song) {
    if (VynShellMainCommands().SearchRing(song ? song->Title : QString(), QString()))
      VynShellMainWindow().ShowWebBrowserView();
  };
  // The same three closures serve both the artists browser's song painter and the list view, so
  // the buttons in a song row act alike in both.
  TVynMediaSongShowEx &painter = artistsBrowser_->SongPainter();
  painter.OnPlaySong = [playSong](TVynMediaSongShowEx *, TVynSongItem *song) { playSong(song); };
  painter.OnSearchLyric = [searchLyric](TVynMediaSongShowEx *, TVynSongItem *song) {
    searchLyric(song);
  };
  painter.OnSetRing = [setRing](TVynMediaSongShowEx *, TVynSongItem *song) { setRing(song); };
  listShow_->OnPlaySong = [playSong](TVynMediaBrowserPlusShow *, TVynSongItem *song) {
    playSong(song);
  };
  listShow_->OnSearchLyric = [searchLyric](TVynMediaBrowserPlusShow *, TVynSongItem *song) {
    searchLyric(song);
  };
  listShow_->OnSetRing = [setRing](TVynMediaBrowserPlusShow *, TVynSongItem *song) {
    setRing(song);
  };
  // A double click: on a cover the picture dialog, on a song the play command.
  artistsBrowser_->OnDblClick = [this](TCustomLayer32 *) { ArtistsBrowserDblClick(); };
  // In the list view a double click plays only when a song is focused.
  listShow_->OnDblClick = [this](TCustomLayer32 *) {
    if (FocusedSong())
      Run("actPlayCurrentSong");
  };
}

void TfmLocalManager::ArtistsBrowserDblClick() {
  // A double click on any other part of the browser does nothing.
  if (artistsBrowser_->HitPart() == TVynArtistsBrowser::hpAlbumPicture)
    Run("actChangeAlbumPic");
  else if (artistsBrowser_->HitPart() == TVynArtistsBrowser::hpSong)
    Run("actPlayCurrentSong");
}
