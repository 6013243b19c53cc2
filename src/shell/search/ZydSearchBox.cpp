/*
 * The main window's search box: it builds the keyword box, the kind buttons, the command actions
 * and their menus, and routes every search to the search centre, the queue, the downloads or the
 * web browser. Enter, a picked history row and the Search button all pass through SearchWithKeys
 * or actSearchSongExecute, which first asks CheckExistingSong whether the keyword can be played
 * from the queue or the downloads. A page's playlist is kept in musicTitles_ and musicArtists_ and
 * handled later from a posted message. Most commands dereference SearchCenter unchecked, so it
 * must be set before they run.
 */
#include "shell/search/ZydSearchBox.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraComboBox.h"
#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Platform/Messages.h"
#include "app/ZydDownloads.h"
#include "app/ZydQueue.h"
#include "app/ZydServices.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchManager.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/GlobalResource.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/common/VynWebWindows.h"
#include "shell/search/DownloadSelector.h"
#include "shell/search/SearchCenter.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Every keyword looked up in the queue or the downloads goes through this, so the lookups all use
// the same cleaned form.
QString Cleaned(const QString &text) {
  return TfmUltraGlobalRes::CleanTitle(text, QLatin1Char(' '));
}

// A tray notice with the application title.
void TrayNotice(const QString &text) {
  // Without the global resource the notice is dropped.
  if (fmGlobalResource)
    fmGlobalResource->ShowTrayNotice(text);
}

// A page's list of songs is named by its first songs, each title and artist cut short, and
// how many more there are: the question about a link of thousands of songs fits the
// screen with its buttons.
constexpr qsizetype kNamedPageSongs = 15;
// A 75-character title keeps its first 59 characters plus the ellipsis, 60 in all; one of 60
// characters or fewer stays whole.
constexpr qsizetype kNamedPartLength = 60;

QString CutShort(const QString &text) {
  return text.size() <= kNamedPartLength ? text : text.left(kNamedPartLength - 1) + QChar(0x2026);
}

} // namespace

TZydSearchBox::TZydSearchBox(TZydServices &services, TUltraTextStore &lang,
                             TVynMediaFunctionEx &webLinks, IVynSearchBoxHost &host,
                             QWidget *window)
    : QObject(window), services_(services), lang_(lang), webLinks_(webLinks), host_(host),
      searchKeys_(new TVynKeywordListModel(this)) {
  // Each music-centre playlist message is identified by the number the platform gives for this
  // name.
  musicCenterMsg_ =
      Platform::RegisterWindowMessage(QStringLiteral("ZydPlayer_PlayMusicCenterPlaylist"));
  // The target's callback reacts only to that number, so any other message reaching the target is
  // ignored.
  musicCenterTarget_ = std::make_unique<Platform::MessageTarget>([this](Platform::Message &message) {
    if (message.Msg == musicCenterMsg_)
      MusicCenterPlaylistMessage();
  });
  cbSearchSong = new QComboBox(window);
  cbSearchSong->setObjectName(QStringLiteral("cbSearchSong"));
  cbSearchSong->setEditable(true);
  cbSearchSong->setModel(searchKeys_);
  cbSearchSong->setGeometry(44, 8, 260, 24);
  // Typed keywords are not added to the model by the box itself; the rows come only from the
  // history model searchKeys_.
  cbSearchSong->setInsertPolicy(QComboBox::NoInsert);
  // Key presses reach eventFilter first, which takes Enter.
  cbSearchSong->installEventFilter(this);
  // A search starts on Enter, the Search button or a keyword picked from the list; a focus
  // move (the ▾ menu opening) leaves the box alone.
  UltraComboBox::PickOnlyFromList(cbSearchSong);
  connect(cbSearchSong, &QComboBox::activated, this, [this] { cbSearchSongSelect(); });
  // The third value is the kind code (0 songs, 2 accompaniments, 1 music videos), not the button's
  // order; SetSearchSongType matches buttons by this "Tag" property.
  const std::tuple<QRadioButton **, const char *, int> kinds[] = {
      {&rbSearchSongMP3, "rbSearchSongMP3", 0},
      {&rbSearchSongAccompaniment, "rbSearchSongAccompaniment", 2},
      {&rbSearchSongMV, "rbSearchSongMV", 1}};
  for (const auto &[button, name, tag] : kinds) {
    *button = new QRadioButton(window);
    (*button)->setObjectName(QLatin1String(name));
    (*button)->setProperty("Tag", tag);
    // The kind of the next search; the search centre is made.
    connect(*button, &QRadioButton::clicked, this, [this, tag = tag] {
      // Any tag outside 0..2 falls back to songs (0).
      searchSongType_ = tag == 0 || tag == 1 || tag == 2 ? tag : 0;
      // The search centre learns the new kind at once, not only at the next search.
      SearchCenter->MediaClass = TVynMediaClassifiedType(SearchTypeCode(searchSongType_));
    });
  }
  rbSearchSongMP3->setChecked(true);
  // Only songs and accompaniments are offered; SetSearchSongType(1) can still check the hidden
  // button.
  rbSearchSongMV->hide();
  BuildSearchCommands(window);
  // Queued: a notice the user must read is a dialog, which waits until the search's step
  // is over.
  connect(&services_, &TZydServices::SongNotFound, this, &TZydSearchBox::TellSongNotFound,
          Qt::QueuedConnection);
}

// The message target is released by its unique_ptr; the controls belong to the window.
TZydSearchBox::~TZydSearchBox() = default;

void TZydSearchBox::BuildSearchCommands(QWidget *window) {
  // Each action is parented to the window and calls the given member function when triggered.
  const auto command = [this, window](const char *name, void (TZydSearchBox::*handler)()) {
    auto *action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  actSearchSong = command("actSearchSong", &TZydSearchBox::actSearchSongExecute);
  actSearchTruly = command("actSearchTruly", &TZydSearchBox::actSearchTrulyExecute);
  actSearchLyric = command("actSearchLyric", &TZydSearchBox::actSearchLyricExecute);
  actSearchRing = command("actSearchRing", &TZydSearchBox::actSearchRingExecute);
  actPlayNow = command("actPlayNow", &TZydSearchBox::actPlayNowExecute);
  actDownloadNow = command("actDownloadNow", &TZydSearchBox::actDownloadNowExecute);
  actGlobalDownload = command("actGlobalDownload", &TZydSearchBox::actGlobalDownloadExecute);
  // The two mode actions share an exclusive group, so checking one unchecks the other.
  auto *modes = new QActionGroup(window);
  for (auto [field, name, mode] : {std::tuple{&actSwitchToAloneSearch, "actSwitchToAloneSearch", 0},
                                   std::tuple{&actSwitchToBatchSearch, "actSwitchToBatchSearch", 1}}) {
    QAction *action = *field = new QAction(window);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    modes->addAction(action);
    connect(action, &QAction::triggered, this, [this, mode = mode] { SetSearchMode(mode); });
  }
  actSwitchToAloneSearch->setChecked(true);

  btnSearch = new QToolButton(window);
  btnSearch->setObjectName(QStringLiteral("btnSearch"));
  btnSearch->setGeometry(308, 8, 64, 24);
  // The button shows and triggers actSearchSong, so it takes that action's text.
  btnSearch->setDefaultAction(actSearchSong);
  btnSearchMore = new QToolButton(window);
  btnSearchMore->setObjectName(QStringLiteral("btnSearchMore"));
  btnSearchMore->setGeometry(374, 8, 20, 24);
  btnSearchMore->setText(QStringLiteral("▾"));
  pmSearchMore = new QMenu(window);
  pmSearchMore->setObjectName(QStringLiteral("pmSearchMore"));
  pmSearchMore->addActions({actPlayNow, actDownloadNow});
  pmSearchMore->addSeparator();
  pmSearchMore->addActions({actSearchTruly, actSearchLyric, actSearchRing});
  pmSearchMore->addSeparator();
  pmSearchMore->addAction(actGlobalDownload);
  pmSearchMore->addSeparator();
  pmSearchMore->addActions({actSwitchToAloneSearch, actSwitchToBatchSearch});
  connect(btnSearchMore, &QToolButton::clicked, this, [this] {
    // The menu opens under the button's left edge.
    pmSearchMore->popup(btnSearchMore->mapToGlobal(QPoint(0, btnSearchMore->height())));
  });

  // Only the item for every format has a command.
  pmSearchMusicMimeType = new QMenu(window);
  pmSearchMusicMimeType->setObjectName(QStringLiteral("pmSearchMusicMimeType"));
  miSearchMusicMimeAll = pmSearchMusicMimeType->addAction(QString());
  miSearchMusicMimeMP3 = pmSearchMusicMimeType->addAction(QString());
  miSearchMusicMimeWMA = pmSearchMusicMimeType->addAction(QString());
  // The MP3 and WMA items stay disabled and have no handler; only the all-formats item calls
  // SearchMusicMimeTypeClick, with tag 0.
  miSearchMusicMimeMP3->setEnabled(false);
  miSearchMusicMimeWMA->setEnabled(false);
  connect(miSearchMusicMimeAll, &QAction::triggered, this, [this] { SearchMusicMimeTypeClick(0); });
  // Lets eventFilter see the double click that opens the format menu.
  rbSearchSongMP3->installEventFilter(this);
}

QString TZydSearchBox::Text(const QString &key) const {
  return lang_.GetText(key);
}

void TZydSearchBox::ApplyTexts() {
  // Texts are set before the kind buttons are placed because each button's width comes from its
  // size hint, which depends on its text.
  rbSearchSongMV->setText(Text(QStringLiteral("Search_MusicVideo")));
  rbSearchSongMP3->setText(Text(QStringLiteral("Search_Songs")));
  rbSearchSongAccompaniment->setText(Text(QStringLiteral("Search_Accompaniments")));
  // The kind buttons stand side by side, each as wide as its text needs.
  int kindX = btnSearchMore->geometry().right() + 9;
  for (QRadioButton *kind : {rbSearchSongMP3, rbSearchSongAccompaniment, rbSearchSongMV}) {
    kind->setGeometry(kindX, 8, kind->sizeHint().width(), 24);
    kindX += kind->width() + 4;
  }
  const std::pair<QAction *, const char *> texts[] = {
      {actSearchSong, "Button_Search"},          {actSearchTruly, "Menu_SearchTruly"},
      {actSearchLyric, "Menu_SearchLyric"},      {actSearchRing, "Menu_SearchRing"},
      {actPlayNow, "Menu_PlayNow"},              {actDownloadNow, "Menu_DownloadNow"},
      {actGlobalDownload, "Menu_GlobalDownload"}, {actSwitchToAloneSearch, "Menu_AloneSearch"},
      {actSwitchToBatchSearch, "Menu_BatchSearch"}, {miSearchMusicMimeAll, "Menu_SearchMimeAll"},
      {miSearchMusicMimeMP3, "Menu_SearchMimeMP3"}, {miSearchMusicMimeWMA, "Menu_SearchMimeWMA"}};
  for (const auto &[action, key] : texts)
    action->setText(Text(QLatin1String(key)));
  btnSearchMore->setToolTip(Text(QStringLiteral("Hint_SearchMore")));
}

bool TZydSearchBox::eventFilter(QObject *watched, QEvent *event) {
  // Enter is consumed (returns true), so the combo box does not handle it as well, and the search
  // uses the modifiers of this very key event.
  if (watched == cbSearchSong && event->type() == QEvent::KeyPress) {
    const auto *press = static_cast<QKeyEvent *>(event);
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
      SearchWithKeys(press->modifiers());
      return true;
    }
  }
  // A double click on the songs' kind button opens the format menu where the mouse is.
  if (watched == rbSearchSongMP3 && event->type() == QEvent::MouseButtonDblClick) {
    // Consumed, so the radio button never sees the double click.
    pmSearchMusicMimeType->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// ---- Keyword actions -----------------------------------------------------------------------

void TZydSearchBox::DoKeywordAction(const QString &keyword, int action, bool quiet) {
  // An empty cleaned keyword ends here without touching the box; an action other than 0 or 1 only
  // puts the keyword into the box.
  const QString cleaned = Cleaned(keyword);
  if (cleaned.isEmpty())
    return;
  cbSearchSong->setEditText(cleaned);
  if (action == 0) {
    cbSearchSong->setEditText(cleaned);
    actSearchSongExecute();
  } else if (action == 1 && !CheckExistingSong(cleaned, quiet) && EnginesReady()) {
    services_.QueueCommands().AddKeyword(cleaned, !quiet, quiet);
  }
}

void TZydSearchBox::PlayMusicCentrePlaylist(const QStringList &titles, const QStringList &artists) {
  // A second call before the message is handled replaces both lists; only one set of lists is ever
  // pending.
  musicTitles_ = titles;
  musicArtists_ = artists;
  Platform::PostMessage(musicCenterTarget_->Id(), musicCenterMsg_);
}

quint64 TZydSearchBox::MusicCenterTarget() const {
  return musicCenterTarget_->Id();
}

// A page asked to play a list of songs: nothing is queued unless the user agrees.
void TZydSearchBox::MusicCenterPlaylistMessage() {
  // Emptying the members means a second posted message finds no titles and returns at once.
  const QStringList titles = std::exchange(musicTitles_, {});
  const QStringList artists = std::exchange(musicArtists_, {});
  if (titles.isEmpty())
    return;
  QString songs;
  // With 40 titles, 15 are named and the "more" text reports 25.
  const qsizetype named = qMin(titles.size(), kNamedPageSongs);
  for (qsizetype i = 0; i < named; ++i)
    songs += TUltraText::FillText(Text(QStringLiteral("Prompt_PlayMusicCenterPlaylistItem")),
                      {CutShort(titles[i]), CutShort(artists.value(i))});
  if (titles.size() > named)
    songs += TUltraText::FillText(Text(QStringLiteral("Prompt_PlayMusicCenterPlaylistMore")),
                                  {QString::number(titles.size() - named)});
  // Anything but Yes ends here and nothing is queued.
  if (TDialogService::Instance().MessageDlg(
          TUltraText::FillText(Text(QStringLiteral("Prompt_AskPlayMusicCenterPlaylist")), {songs}),
          TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  TUltraBusyCursor busy;
  int start = -1;
  // A failure ends the queueing; what was queued stays and is saved.
  try {
    TVynSimplePlaylistManager *queue = &services_.Queue();
    const TVynMediaSettings *settings = MediaSettings();
    // start takes the first non-negative index returned, which belongs to the last title in the
    // list that produced one.
    for (qsizetype i = titles.size() - 1; i >= 0; --i) {
      // Title and artist joined by a space and trimmed; a row with both empty is skipped.
      const QString keyword = (titles[i] + QLatin1Char(' ') + artists.value(i)).trimmed();
      if (keyword.isEmpty())
        continue;
      int index = -1;
      bool queued = false;
      // A queue hit wins over a completed download; a queue hit without a library song counts as
      // queued but adds nothing, leaving index at -1.
      if (settings && settings->SearchSet->ExistSongsChecked) {
        const QString cleaned = Cleaned(keyword);
        const TZydDownloads &downloads = services_.Downloads();
        if (const int hit = queue->IndexOfKeyword(cleaned); hit >= 0) {
          queued = true;
          const TVynSimplePlaylistItem *entry = queue->Items()->GetItem(hit);
          if (TVynSongItem *song = entry ? entry->LibrarySong() : nullptr)
            index = services_.QueueCommands().AddLibrarySong(song);
        } else if (const int done = downloads.IndexOfCompletedKeyword(cleaned); done >= 0) {
          queued = true;
          const TVynLocalDownItemObject *item =
              downloads.DownloadCatalog()->CompleteNode->GetItem(done);
          if (item)
            index = services_.QueueCommands().AddDownloadedItem(item->DownloadItem());
        }
      }
      // Only songs not found in the queue or downloads are queued as online keywords, without
      // playing and quietly.
      if (!queued)
        index = services_.QueueCommands().AddKeyword(keyword, false, true);
      if (start < 0 && index >= 0)
        start = index;
    }
  } catch (...) {
  }
  services_.SaveQueue();
  TrayNotice(TUltraText::FillText(Text(QStringLiteral("Prompt_PlayMusicCenterPlaylist")), {songs}));
  // With no index obtained (start stays -1) nothing plays.
  if (start >= 0)
    services_.QueueCommands().PlayIndex(start);
}

// passedOver both chooses the singular or plural text through GetCountText and fills the count
// placeholder.
QString TZydSearchBox::SongNotFoundText(const QString &keyword, int failure, int passedOver) const {
  const QString count = QString::number(passedOver);
  switch (failure) {
  case scfTooSmall:
    return TUltraText::FillText(
        lang_.GetCountText(QStringLiteral("Prompt_SongsTooSmall"), passedOver), {keyword, count});
  case scfOutOfSizes: {
    const TVynSongSearchCaches &caches = *services_.SearchModules().SearchCaches();
    // Bytes to megabytes with four significant digits: 5242880 gives "5", 3670016 gives "3.5".
    const auto mb = [](qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'g', 4); };
    return TUltraText::FillText(
        lang_.GetCountText(QStringLiteral("Prompt_SongsOutOfSizes"), passedOver),
        {keyword, count, mb(caches.MiniSizes[astMP3]), mb(caches.LargeSizes[astMP3]),
         mb(caches.MiniSizes[astWMA]), mb(caches.LargeSizes[astWMA])});
  }
  case scfOtherFormats:
    return TUltraText::FillText(
        lang_.GetCountText(QStringLiteral("Prompt_SongsOfOtherFormats"), passedOver),
        {keyword, count});
  // Any other failure code gets the plain not-found text, naming only the keyword.
  default:
    return TUltraText::FillText(Text(QStringLiteral("Prompt_SongNotFound")), {keyword});
  }
}

// waited is handed to the notice, making it one the user reads also without a tray.
void TZydSearchBox::TellSongNotFound(const QString &keyword, int failure, int passedOver,
                                     bool waited) {
  if (fmGlobalResource)
    fmGlobalResource->Notifier()->ShowNotice({ApplicationTitle,
                                              SongNotFoundText(keyword, failure, passedOver),
                                              TUltraNotice::ikInformation,
                                              TUltraNotifier::kNoticeSeconds, waited});
}

// ---- Search history ------------------------------------------------------------------------

void TZydSearchBox::LoadSearchHistory() {
  TVynSearchHistoriesManager *histories = SearchCenter->SearchModules()->Histories();
  const QString presets = Text(QStringLiteral("PresetSearchKeyIniFileName"));
  // The preset file is named by the language file, relative to ProgramPath, with backslashes
  // turned into slashes; an empty key leaves no preset file.
  histories->PresetFileName =
      presets.isEmpty() ? QString() : ProgramPath + QString(presets).replace('\\', '/');
  // Loading refills the box's model, so the typed text is kept and put back with no row selected.
  const QString text = cbSearchSong->currentText();
  histories->Load(searchKeys_);
  cbSearchSong->setCurrentIndex(-1);
  cbSearchSong->setEditText(text);
  FillFromSearchHistory(host_.MiniPlayerSearchBox());
}

void TZydSearchBox::FillFromSearchHistory(QComboBox *box) const {
  if (!SearchCenter || !box)
    return;
  const TVynSearchHistoriesManager *histories = SearchCenter->SearchModules()->Histories();
  // Blocking the box's signals keeps the clearing and refilling from firing its handlers, such as
  // one that starts a search.
  const QSignalBlocker quiet(box);
  box->clear();
  // Empty keywords are skipped, so the box's rows need not line up with the history's indices.
  for (int i = 0; i < histories->GetCount(); ++i)
    if (const QString keyword = histories->GetKeyword(i); !keyword.isEmpty())
      box->addItem(keyword);
  const QString text = cbSearchSong->currentText();
  // MatchFixedString compares without regard to case; with no match the index is -1 and no row is
  // current.
  box->setCurrentIndex(box->findText(text, Qt::MatchFixedString));
  if (box->isEditable())
    box->setEditText(text);
}

void TZydSearchBox::ClearSearchHistory() {
  if (!SearchCenter)
    return;
  TVynSearchHistoriesManager *histories = SearchCenter->SearchModules()->Histories();
  // A negative HistoryCount means the whole model; otherwise rows past that count are left alone.
  // With a count of 3, rows 2, 1 and 0 are deleted, last first so the indices still to delete stay
  // valid.
  const int entries =
      histories->HistoryCount() < 0 ? searchKeys_->Count() : histories->HistoryCount();
  const QString text = cbSearchSong->currentText();
  for (int i = entries - 1; i >= 0; --i)
    searchKeys_->Delete(i);
  histories->SetHistoryCount(0);
  cbSearchSong->setCurrentIndex(-1);
  cbSearchSong->setEditText(text);
}

// The other search boxes list the history again.
void TZydSearchBox::RefillSearchBoxes() {
  // Either box may be missing: the mini player's is skipped inside FillFromSearchHistory, the
  // selector's here.
  FillFromSearchHistory(host_.MiniPlayerSearchBox());
  if (DownloadSelector)
    FillFromSearchHistory(DownloadSelector->cbSearchSong);
}

void TZydSearchBox::ShowNewestKeyword() {
  const int history = SearchCenter->SearchModules()->Histories()->HistoryCount();
  // A history count of 0 shows nothing even when presets fill the model; a negative count allows
  // any row.
  if (cbSearchSong->currentText().isEmpty() && (history < 0 ? searchKeys_->Count() : history) > 0)
    cbSearchSong->setEditText(searchKeys_->Item(0));
}

// ---- The commands ------------------------------------------------------------------------

void TZydSearchBox::ShowInputBalloon(TUltraBalloonPosition position) {
  if (!fmGlobalResource)
    return;
  TUltraBalloonHint *balloon = fmGlobalResource->BalloonHint();
  // The balloon's position is set on every call: the search uses bpLeftDown, the lyric search
  // bpRightDown.
  balloon->DefaultBalloonPosition = position;
  balloon->ActivateHint(cbSearchSong, Text(QStringLiteral("Prompt_InputKeywordToSearch")),
                        ApplicationTitle, TUltraBalloonHint::kDefaultVisibleTime, ikInformation);
}

void TZydSearchBox::ShowSearchResults() {
  // The selector shows the centre's last searched keyword, or the box's text when there is none.
  const QString searched = SearchCenter ? SearchCenter->Keyword : QString();
  DownloadSelector->ShowForKeyword(searched.isEmpty() ? cbSearchSong->currentText() : searched);
}

void TZydSearchBox::actSearchSongExecute() {
  const QString keyword = cbSearchSong->currentText();
  if (keyword.isEmpty()) {
    ShowInputBalloon(bpLeftDown);
    return;
  }
  // A keyword whose queue entry waits for links with no engine skips the existence check, so it is
  // searched instead of replayed; otherwise an existing song is played and no search starts.
  if (!WaitsWithoutEngine(keyword) && CheckExistingSong(keyword, false))
    return;
  SearchCenter->SetKeyword(keyword);
  // The kind is applied on every search, following the current radio button.
  SearchCenter->MediaClass = TVynMediaClassifiedType(SearchTypeCode(searchSongType_));
  // A search that begins shows the search window itself; without one (automatic download)
  // it shows here.
  if (!SearchCenter->SearchKeyword(SearchCenter->Keyword))
    ShowSearchResults();
}

void TZydSearchBox::actSearchTrulyExecute() {
  actSearchSongExecute();
}

void TZydSearchBox::actSearchLyricExecute() {
  const QString text = cbSearchSong->currentText();
  // keywordPlaying is true only when the box's text equals the centre's last keyword, ignoring
  // case, and the queue is playing.
  const bool same = text.compare(SearchCenter->Keyword, Qt::CaseInsensitive) == 0;
  if (host_.SearchNowPlayingLyric(same && services_.Queue().Playing()))
    return;
  bool done = false;
  if (!text.isEmpty()) {
    // No lyric site: the notice says so and the view stays.
    if (WebBrowser && !webLinks_.CheckLyricSite())
      return;
    done = WebBrowser && WebBrowser->SearchLyric(text, QString());
  }
  // Empty text, no browser or a failed lyric search all end in the balloon.
  if (done)
    host_.ShowWebBrowserView();
  else
    ShowInputBalloon(bpRightDown);
}

void TZydSearchBox::actSearchRingExecute() {
  const QString text = cbSearchSong->currentText();
  if (!text.isEmpty())
    SearchRing(text, QString());
}

bool TZydSearchBox::SearchRing(const QString &title, const QString &artist) {
  if (!webLinks_.CheckRingSite())
    return false;
  webLinks_.Title = title;
  webLinks_.Artist = artist;
  // The album is cleared so a previous song's album is not carried into this search.
  webLinks_.Album.clear();
  webLinks_.SearchRing();
  return true;
}

bool TZydSearchBox::EnginesReady() {
  // Only the background search's engines count here.
  if (SearchCenter->SearchCaches()->EngineCount() > 0)
    return true;
  if (fmGlobalResource)
    fmGlobalResource->ShowMessageDlg(SearchCenter->Text(QStringLiteral("NoEngineTip")),
                                     TMsgDlgType::mtInformation, mbOK);
  return false;
}

void TZydSearchBox::actPlayNowExecute() {
  const QString text = cbSearchSong->currentText();
  if (text.isEmpty() || !EnginesReady())
    return;
  // Queued to play, with its notices.
  services_.QueueCommands().AddKeyword(text, true, false);
}

// The background link search looks for the song to download it (its purpose 1).
void TZydSearchBox::actDownloadNowExecute() {
  const QString text = cbSearchSong->currentText();
  if (text.isEmpty() || !EnginesReady())
    return;
  // Purpose 1: the found song is downloaded, not played.
  SearchCenter->SearchCaches()->Start(text, 1, false, nullptr, false);
}

void TZydSearchBox::actGlobalDownloadExecute() {
  SearchCenter->actDownloadExecute();
}

void TZydSearchBox::SetSearchMode(int mode) {
  // Any mode other than 1 becomes 0.
  searchMode_ = mode == 1 ? 1 : 0;
  actSwitchToAloneSearch->setChecked(searchMode_ == 0);
  actSwitchToBatchSearch->setChecked(searchMode_ == 1);
}

void TZydSearchBox::SearchMusicMimeTypeClick(int tag) {
  // Without a search manager nothing changes; tags outside 0..4 become 0.
  if (TVynSongSearchManager *manager = SearchCenter->GetSearchManager())
    manager->SearchSongType = quint8(tag >= 0 && tag <= 4 ? tag : 0);
}

void TZydSearchBox::cbSearchSongSelect() {
  // The modifiers are read now, at the pick, not from an event.
  SearchWithKeys(UltraInput::KeyboardModifiers());
}

void TZydSearchBox::SearchWithKeys(Qt::KeyboardModifiers keys) {
  // Shift wins over Ctrl: Shift+Ctrl runs the lyric search.
  if (keys & Qt::ShiftModifier)
    actSearchLyricExecute();
  else if (keys & Qt::ControlModifier)
    actSearchTrulyExecute();
  else
    actSearchSongExecute();
}

bool TZydSearchBox::WaitsWithoutEngine(const QString &keyword) {
  const TVynSongSearchManager *manager = SearchCenter->GetSearchManager();
  // With any engine a search can find links, so this is false.
  if (manager && manager->EngineCount() > 0)
    return false;
  TVynSimplePlaylistManager &queue = services_.Queue();
  const TVynSimplePlaylistItem *entry = queue.Items()->GetItem(queue.IndexOfKeyword(Cleaned(keyword)));
  // True only for a queue entry of this keyword with no file and no link groups yet.
  return entry && entry->FileName.isEmpty() && entry->LinkGroups()->Count() == 0;
}

bool TZydSearchBox::CheckExistingSong(const QString &keyword, bool quiet) {
  const TVynMediaSettings *settings = MediaSettings();
  if (keyword.isEmpty() || !settings || !settings->SearchSet->ExistSongsChecked)
    return false;
  const QString cleaned = Cleaned(keyword);
  TVynSimplePlaylistManager *queue = &services_.Queue();
  const int queued = queue->IndexOfKeyword(cleaned);
  const TZydDownloads &downloads = services_.Downloads();
  const int running = downloads.IndexOfJobKeyword(cleaned);
  const int completed = downloads.IndexOfCompletedKeyword(cleaned);
  if (queued < 0 && running < 0 && completed < 0)
    return false;
  // Quiet callers get true with nothing played and no notice.
  if (quiet)
    return true;
  // Text priority: queued, then being downloaded, then downloaded; a running download plays
  // nothing and only gets the notice.
  const char *key = queued >= 0    ? "Prompt_SearchKeyExistInPlaylist"
                    : running >= 0 ? "Prompt_SearchKeyExistInDownloading"
                                   : "Prompt_SearchKeyExistInDownloaded";
  if (queued >= 0) {
    // A queued song that is already playing is not restarted.
    if (!(queue->Playing() && queue->PlayingIndex() == queued))
      services_.QueueCommands().PlayIndex(queued);
  } else if (completed >= 0) {
    services_.Downloads().PlayCompleted(completed);
  }
  // No search starts, and no window opens: the notice is the one word of why, so it is
  // read also without a tray (after the song has started).
  if (fmGlobalResource)
    fmGlobalResource->Notifier()->ShowNotice({ApplicationTitle,
                                              TUltraText::FillText(Text(QLatin1String(key)), {keyword}),
                                              TUltraNotice::ikInformation,
                                              TUltraNotifier::kNoticeSeconds, true});
  return true;
}

int TZydSearchBox::SearchTypeCode(int type) {
  // SearchTypeCode(2) gives 3; 5 or -1 gives 0.
  return type >= 0 && type <= 2 ? type + 1 : 0;
}

void TZydSearchBox::SetSearchSongType(int type) {
  // An unchanged type returns early, leaving the buttons and the centre as they are.
  if (type == searchSongType_)
    return;
  searchSongType_ = type;
  // A type matching no button's Tag checks none, yet is still stored and sent as code 0.
  for (QRadioButton *button : {rbSearchSongMP3, rbSearchSongMV, rbSearchSongAccompaniment})
    if (button->property("Tag").toInt() == type)
      button->setChecked(true);
  SearchCenter->MediaClass = TVynMediaClassifiedType(SearchTypeCode(searchSongType_));
}

void TZydSearchBox::SetSearchSong() {
  if (!SearchCenter)
    return;
  cbSearchSong->setEditText(SearchCenter->Keyword);
  // Only while the box has focus does the host take it away, through LeaveSearchBox.
  if (cbSearchSong->hasFocus())
    host_.LeaveSearchBox();
}
