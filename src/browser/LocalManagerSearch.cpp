// The library window's search box: search as you type (one search an interval after the
// last key), a history of search words in the options file, and the web search of Enter.

#include "Components/EasySystem/Controls/UltraComboBox.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/LocalManager.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynMediaShowPlus.h"
#include "library/VynShellIntf.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongSearcher.h"
#include "library/VynSongsManager.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"

#include <QAction>
#include <algorithm>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

namespace {

const QString kHistorySection = QStringLiteral("LocalSearchHistories");

// A settings reader of the options file, made for one load or save.
std::unique_ptr<TUltraRegIniFile> OpenOptions() {
  auto file = std::make_unique<TUltraRegIniFile>();
  file->SetPath(OptionsIniName);
  file->SetSection(kHistorySection);
  return file;
}

} // namespace

void TfmLocalManager::LoadSearchHistory() {
  cbSearch->clear();
  cbSearch->setEditText(QString());
  std::unique_ptr<TUltraRegIniFile> file = OpenOptions();
  const int count = StoredListCount(file->ReadIntegerValue(QStringLiteral("Count"), 0),
                                    file->ReadSection(kHistorySection).size());
  for (int i = 0; i < count; ++i) {
    const QString item = file->ReadStringValue(QStringLiteral("Item%1").arg(i), QString());
    if (!item.isEmpty())
      cbSearch->addItem(item);
  }
  cbSearch->setEditText(QString());
}

void TfmLocalManager::SaveSearchHistory() {
  std::unique_ptr<TUltraRegIniFile> file = OpenOptions();
  file->BeginUpdate();
  file->WriteIntegerValue(QStringLiteral("Count"), cbSearch->count());
  for (int i = 0; i < cbSearch->count(); ++i)
    if (!cbSearch->itemText(i).isEmpty())
      file->WriteStringValue(QStringLiteral("Item%1").arg(i), cbSearch->itemText(i));
  file->EndUpdate();
}

int TfmLocalManager::IndexOfSearchHistory(const QString &text) const {
  for (int i = 0; i < cbSearch->count(); ++i)
    if (cbSearch->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void TfmLocalManager::AddSearchHistory(const QString &text) {
  if (text.isEmpty() || IndexOfSearchHistory(text) >= 0)
    return;
  // Adding keeps the box's text as typed.
  const QString typed = cbSearch->currentText();
  cbSearch->addItem(text);
  cbSearch->setEditText(typed);
}

void TfmLocalManager::RepaintSearchResults() {
  ++searchRepaints_;
  if (listShow_) {
    // Each repaint lays out every album group so far: the next one waits at least eight times as
    // long as this one took, so the repaints of a search with many results cost a share of
    // its time, not a pass over every result per interval.
    const qint64 start = UltraTickCount();
    listShow_->Resize();
    listShow_->Invalidate();
    SearchRepaint.Interval = std::max(kSearchRepaintInterval, 8 * (UltraTickCount() - start));
  }
}

void TfmLocalManager::SearchLocalSongs() {
  TVynSongSearcher *searcher = songsMan_ ? songsMan_->LocalSongSearcher() : nullptr;
  if (!searcher)
    return;
  const QString text = cbSearch->currentText();
  if (text.isEmpty()) {
    searcher->ClearResults();
    RepaintSearchResults();
    return;
  }
  searcher->Stop();
  searcher->ClearResults();
  ResetSearchRepaints();
  if (listShow_)
    listShow_->SetScrollY(0);
  ShowCatalogKind(lstSearch);
  searcher->Search(text);
}

void TfmLocalManager::ResetSearchRepaints() {
  searchFoundCount_ = 0;
  SearchRepaint.Last.reset();
  SearchRepaint.Interval = kSearchRepaintInterval;
}

namespace {

// The search's album groups no longer stand for its songs' albums: a song grouped under
// an album it has left or that has gone, or a song with an album in no group.
bool AlbumGroupsStale(TVynSongSearcher &searcher) {
  int withAlbum = 0;
  for (int i = 0; i < searcher.GetSongResultCount(); ++i)
    if (const TVynSongResult *result = searcher.GetSongResult(i);
        result && result->Song && result->Song->GetAlbumItem())
      ++withAlbum;
  int grouped = 0;
  const TVynSongSearcherAlbumItem &groups = *searcher.AlbumResults();
  for (int i = 0; i < groups.Count(); ++i) {
    const TVynSongSearcherAlbumItem *group = groups.GetAlbumResult(i);
    for (int j = 0; group && j < group->SongCount(); ++j)
      if (TVynSongItem *song = group->SongAt(j);
          !song || !group->Album() || song->GetAlbumItem() != group->Album())
        return true;
    grouped += group ? group->SongCount() : 0;
  }
  return grouped != withAlbum;
}

} // namespace

void TfmLocalManager::RegroupSearchResults() {
  TVynSongSearcher *searcher = songsMan_ ? songsMan_->LocalSongSearcher() : nullptr;
  if (!searcher || searcher->Keyword.isEmpty() || !AlbumGroupsStale(*searcher))
    return;
  ResetSearchRepaints();
  searcher->Search(searcher->Keyword);
}

void TfmLocalManager::OnlineSearch() {
  QString word = cbSearch->currentText();
  if (word.isEmpty())
    if (TVynSongItem *song = FocusedSong())
      word = song->Title + QLatin1Char('+') + song->GetArtistName();
  if (word.isEmpty())
    word = ApplicationTitle;
  if (!songsMan_ || !songsMan_->MediaFuncEx() || songsMan_->MediaFuncEx()->SearchKeywordWeb(word))
    return;
  if (!searchNotice_)
    searchNotice_ = std::make_unique<TUltraBalloonHint>();
  searchNotice_->ActivateHint(cbSearch, Text(QStringLiteral("Prompt_NoWebSearchSite")),
                              ApplicationTitle, TUltraBalloonHint::kDefaultVisibleTime * 2);
}

void TfmLocalManager::ConnectSearchBox() {
  // An editable combo box keeps the focus itself and hands its keys to its line edit
  // directly, past any filter on the line edit: the search follows the line edit's
  // signals, which every edit raises however its key arrived.
  QLineEdit *box = cbSearch->lineEdit();
  UltraComboBox::PickOnlyFromList(cbSearch);
  connect(box, &QLineEdit::textEdited, this, [this] { tmAutoSearchLocalSongs->start(); });
  connect(box, &QLineEdit::returnPressed, this, [this] { SearchBoxEnter(); });
  connect(cbSearch, qOverload<int>(&QComboBox::activated), this, [this] { SearchLocalSongs(); });
  cbSearch->installEventFilter(this);
}

// The type-ahead timer runs on: the word is searched in the library a moment after its
// last key, whenever Enter came.
void TfmLocalManager::SearchBoxEnter() {
  paintMediaBrowser->setFocus();
  QCoreApplication::processEvents();
  AddSearchHistory(cbSearch->currentText());
  // Enter searches the web also while the action is hidden.
  OnlineSearch();
}

bool TfmLocalManager::eventFilter(QObject *watched, QEvent *event) {
  if (watched == cbSearch && event->type() == QEvent::FocusOut)
    AddSearchHistory(cbSearch->currentText());
  return QWidget::eventFilter(watched, event);
}
