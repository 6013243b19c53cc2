// The library window's edit commands: properties, renames, the album cover and ratings.

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/LocalGlobalResource.h"
#include "browser/LocalManager.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynSongPropertiesIntf.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongItem.h"
#include "library/VynSongsManager.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

// Asks for a text with the application title as caption; false when cancelled.
bool AskText(const QString &prompt, QString &value) {
  // The dialog edits value in place, so callers put the current name in it to have it offered as
  // the default, and read the answer back from the same variable.
  return TDialogService::Instance().InputQuery(ApplicationTitle, prompt, value);
}

// The library threads paused for the life of the object.
class TPausedThreads {
public:
  // With a null manager both the constructor and the destructor do nothing, so callers need not
  // check the manager first.
  explicit TPausedThreads(TVynSongsManager *songs) : songs_(songs) {
    if (songs_)
      songs_->PauseAllThreads();
  }
  ~TPausedThreads() {
    if (songs_)
      songs_->ResumeAllThreads();
  }
  // Copying is deleted so that each pause is matched by exactly one resume, from the same object
  // that made it.
  TPausedThreads(const TPausedThreads &) = delete;
  TPausedThreads &operator=(const TPausedThreads &) = delete;

private:
  TVynSongsManager *songs_;
};

} // namespace

QString TfmLocalManager::Shared(const QString &key) {
  TfmLocalGlobalResource *shared = LocalGlobalResource();
  // With no shared resource the key itself comes back, so a prompt shows its raw key rather than
  // an empty caption.
  return shared ? shared->Text(key) : key;
}

bool TfmLocalManager::Confirm(const QString &text) {
  return TDialogService::Instance().MessageDlg(text, TMsgDlgType::mtConfirmation, mbYes | mbNo) ==
         mrYes;
}

void TfmLocalManager::RenameSongTitle(TVynSongItem *song) {
  if (!song || !songsMan_)
    return;
  // The current title seeds the prompt. A cancelled dialog returns before anything is renamed.
  QString title = song->Title;
  if (!AskText(Shared(QStringLiteral("PromptRenameSong")), title))
    return;
  songsMan_->RenameSong(song, title);
  songsMan_->DoRefreshMediaBrowser();
}

bool TfmLocalManager::RenameSongFile(TVynSongItem *song, const QString &newName) {
  TVynFileItem *file = song ? song->GetFileItem() : nullptr;
  if (!file || !songsMan_)
    return false;
  const QFileInfo old(file->FileName());
  // Example: for "/music/a.b.mp3" the suffix is ".mp3" and the path "/music", so newName "x" gives
  // "/music/x.mp3". A file with no suffix gets none added.
  const QString suffix = old.suffix().isEmpty() ? QString() : QLatin1Char('.') + old.suffix();
  const QString target = old.path() + QLatin1Char('/') + newName + suffix;
  QString why;
  // A slash, a NUL, "." or ".." would leave the folder or break the path, so such a name is
  // refused before any rename is tried.
  if (newName.isEmpty() || newName.contains(QLatin1Char('/')) ||
      newName.contains(QChar(u'\0')) || newName == QLatin1String(".") ||
      newName == QLatin1String("..")) {
    why = FillArgument(Text(QStringLiteral("PromptRenameFileInvalid")), newName);
  } else if (::renameat2(AT_FDCWD, QFile::encodeName(old.filePath()).constData(), AT_FDCWD,
                         QFile::encodeName(target).constData(), RENAME_NOREPLACE) != 0) {
    // RENAME_NOREPLACE makes renameat2 fail instead of overwriting an existing target. The text
    // for errno is appended to the warning.
    why = FillArgument(Text(QStringLiteral("PromptRenameFileFailed")), target) +
          QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
  }
  if (!why.isEmpty()) {
    TDialogService::Instance().MessageDlg(why, TMsgDlgType::mtWarning, mbOK);
    return false;
  }
  // The model takes the new path only after the rename on disk succeeded, so a refused or failed
  // rename leaves the file and the model as they were.
  file->SetFileName(target);
  if (TVynMediaManager *library = Library())
    library->MarkObjectChanged(file);
  songsMan_->SetGroupsModified(0);
  return true;
}

void TfmLocalManager::RenameCatalogItem() {
  // Declared first so the library threads stay paused through the prompt and the rename, and
  // resume on every return path.
  TPausedThreads paused(songsMan_);
  const int row = CurrentCatalogRow();
  TVynMediaGroupObject *group = songsMan_ ? songsMan_->GetCurrentGroup() : nullptr;
  // The row is checked against the catalogue count, so a stale row or -1 gives no item and the
  // command does nothing.
  TVynMediaItemObject *item =
      group && row >= 0 && row < group->GetCatalogCount() ? group->GetCatalogItem(row) : nullptr;
  if (!item)
    return;
  QString title;
  // Each branch pairs the item's current name with a closure that renames that same object. The
  // prompt and the call below then need not know the type.
  std::function<void(const QString &)> rename;
  if (auto *folder = dynamic_cast<TVynDirectoryItem *>(item)) {
    title = folder->DirTitle();
    rename = [folder](const QString &name) { folder->Rename(name); };
  } else if (auto *artist = dynamic_cast<TVynArtistItem *>(item)) {
    title = artist->ArtistName();
    rename = [artist](const QString &name) { artist->Rename(name); };
  } else if (auto *album = dynamic_cast<TVynCombineAlbumItem *>(item)) {
    title = album->AlbumName();
    rename = [album](const QString &name) { album->Rename(name); };
  } else if (auto *playlist = dynamic_cast<TVynPlaylistItems *>(item)) {
    title = playlist->Title();
    rename = [playlist](const QString &name) { playlist->Rename(name); };
  } else {
    return; // genres, habit lists and the extra media kinds are not renamed here
  }
  if (!AskText(Text(QStringLiteral("PromptRenameCatalogItem")), title))
    return;
  rename(title);
  // After the rename the item is marked changed in the library, the groups are flagged modified,
  // and the browser is redrawn.
  if (TVynMediaManager *library = Library())
    library->MarkObjectChanged(item);
  songsMan_->SetGroupsModified(0);
  songsMan_->DoRefreshMediaBrowser();
}

void TfmLocalManager::ShowSongProperties() {
  if (!faceMan_ || !songsMan_)
    return;
  faceMan_->CreateSongProperties();
  auto *dialog = dynamic_cast<IVynSongPropertiesDialog *>(faceMan_->SongProperties());
  if (!dialog)
    return;
  dialog->ClearSongs();
  TVynSongItem *song = nullptr;
  // With one selected song or none, the focused song goes to Execute. With two or more, the
  // selection is loaded into the dialog and Execute gets null.
  if (SelectedCount() < 2) {
    song = FocusedSong();
    if (!song)
      return;
  } else {
    for (TVynSongItem *selected : SelectedSongList())
      dialog->AddSong(selected);
  }
  // Threads are paused only while the dialog runs, not while it is being filled.
  TPausedThreads paused(songsMan_);
  dialog->Execute(song);
}

void TfmLocalManager::RateSelected(int tag) {
  if (!songsMan_)
    return;
  // The tag is doubled and clamped to 0..10. Tag 3 gives 6, tag 7 gives 14 clamped to 10, and a
  // negative tag gives 0.
  const int rate = qBound(0, 2 * tag, 10);
  int changed = 0;
  for (TVynSongItem *song : SelectedSongList())
    changed += songsMan_->SetSongRate(song, rate);
  if (changed > 0)
    RefreshAll();
}

void TfmLocalManager::ConnectEditCommands() {
  On("actShowSongProperties", [this] { ShowSongProperties(); });
  On("actShowItemProperties", [this] {
    // Item properties open the song dialog only in the artists view. In any other view the command
    // does nothing.
    if (currentKind_ == lstArtists)
      ShowSongProperties();
  });
  On("actRenameArtist", [this] {
    TVynArtistItem *artist = artistsBrowser_ ? artistsBrowser_->SelectedArtist() : nullptr;
    QString name = artist ? artist->ArtistName() : QString();
    // The compare ignores case, so renaming "abba" to "ABBA" counts as no change and is skipped,
    // as is an unchanged name.
    if (!artist || !AskText(Shared(QStringLiteral("PromptRenameArtist")), name) ||
        name.compare(artist->ArtistName(), Qt::CaseInsensitive) == 0)
      return;
    songsMan_->RenameArtist(artist, name);
    songsMan_->DoRefreshMediaBrowser();
  });
  On("actRenameAlbum", [this] {
    TVynAlbumItem *album = artistsBrowser_ ? artistsBrowser_->SelectedAlbum() : nullptr;
    QString name = album ? album->AlbumName() : QString();
    if (!album || !AskText(Shared(QStringLiteral("PromptRenameAlbum")), name) ||
        name.compare(album->AlbumName(), Qt::CaseInsensitive) == 0)
      return;
    // The album is renamed under the selected artist, and the whole window is refreshed rather
    // than only the media browser.
    songsMan_->RenameAlbum(artistsBrowser_->SelectedArtist(), album, name);
    RefreshAll();
  });
  On("actRenameSong", [this] {
    RenameSongTitle(artistsBrowser_ ? artistsBrowser_->FocusedSong() : nullptr);
  });
  On("actRenameBrowserItem", [this] {
    TVynSongItem *song = FocusedSong();
    // Outside the folders view, or with no focused song, the command renames the song's title
    // instead of its file.
    if (!song || currentKind_ != lstFolders)
      return RenameSongTitle(song);
    TVynFileItem *file = song->GetFileItem();
    if (!file)
      return;
    // The prompt offers the name without its last suffix, e.g. "a.b" for "a.b.mp3", and
    // RenameSongFile adds the suffix back.
    QString name = QFileInfo(file->FileName()).completeBaseName();
    if (!AskText(Text(QStringLiteral("PromptRenameFile")), name))
      return;
    if (RenameSongFile(song, name))
      songsMan_->DoRefreshMediaBrowser();
  });
  On("actRenameCatalogItem", [this] { RenameCatalogItem(); });
  On("actChangeAlbumPic", [this] {
    TVynAlbumItem *album = artistsBrowser_ ? artistsBrowser_->SelectedAlbum() : nullptr;
    if (!album || !songsMan_)
      return;
    TOpenFilesOptions options;
    options.Filter = QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.gif)");
    const QStringList files = TDialogService::Instance().OpenFiles(options);
    if (files.isEmpty())
      return;
    // Only the first chosen picture is used.
    songsMan_->SetAlbumCover(album, files.first()); // marks the album and its combined album
    songsMan_->DoRefreshMediaBrowser();
  });
}
