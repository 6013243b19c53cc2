/*
 * Builds the library window: a toolbar, a quick-seek strip of letter buttons, a paint box that
 * holds two browser layers (the artists browser, and a list show with one presenter per catalog
 * kind) and a status bar. AttachSongsManager links the window to the songs manager and the local
 * manager. ShowCatalogKind switches the kind, and the kind picks the visible layer and presenter.
 * Library signals arrive on the UI thread. Scan events can come from the scan thread, so they are
 * posted as platform messages that HandleMessage dispatches. Timing gates (Refresh, InsertPost,
 * ScanPath, ScanInfoHide) and a make-up timer thin out bursts of redraws.
 */
#include "browser/LocalManager.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Controls/SkinManager.h"
#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "Components/EasySystem/Controls/UltraPanel.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/Graphic32/PaintBox32.h"
#include "browser/LocalGlobalResource.h"
#include "browser/ScanInfo.h"
#include "browser/ScanWizard.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynCatalogShowPlus.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynMediaShowResource.h"
#include "browser/VynShellServicesIntf.h"
#include "browser/VynSongDragData.h"
#include "library/scan/UltraScanFrame.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynGenres.h"
#include "library/VynLocalManager.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongSearcher.h"
#include "library/VynSongsManager.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using TGroupOf = TUltraLinkObject *(*)(TVynMediaManager &library);

// One row per catalog kind. Presenter is the list-show presenter index; the artists row has -1
// because it uses the artists browser. The two keys name the quick-seek title text and the root
// title text. ImageFile lies under ImageLists.
struct TKindInfo {
  int Presenter;
  const char *SeekTitleKey;
  const char *RootTitleKey;
  const char *ImageFile;
  // The group whose entries the kind's title counts; none when it counts otherwise.
  TGroupOf CountedGroup = nullptr;
};

// Turns a member getter into a plain function pointer so the table can hold it. For example,
// GroupOf<&TVynMediaManager::GetGenres> returns library.GetGenres().
template <auto Getter> TUltraLinkObject *GroupOf(TVynMediaManager &library) {
  return (library.*Getter)();
}

// By TVynMediaGroupType.
const TKindInfo kKinds[] = {
    {2, "QuickSeekTitle_Folders", "MyFoldersRootTitle", "ilCatalog_Folders.bmp",
     GroupOf<&TVynMediaManager::GetDirectories>},
    {-1, "QuickSeekTitle_Artists", "MyArtistsRootTitle", "ilCatalog_Artists.bmp",
     GroupOf<&TVynMediaManager::GetArtists>},
    {0, "QuickSeekTitle_CombineAlbums", "CombineAlbumsRootTitle", "ilCatalog_CombineAlbums.bmp",
     GroupOf<&TVynMediaManager::GetCombineAlbums>},
    {3, "QuickSeekTitle_Genres", "GenresRootTitle", "ilCatalog_Genres.bmp",
     GroupOf<&TVynMediaManager::GetGenres>},
    {4, "QuickSeekTitle_Playlists", "PlaylistsRootTitle", "ilCatalog_Playlists.bmp",
     GroupOf<&TVynMediaManager::GetPlaylists>},
    {5, "QuickSeekTitle_MyHabits", "MyHabitsRootTitle", "ilCatalog_MyHabits.bmp"},
    {6, "QuickSeekTitle_MyVideo", "MyVideoRootTitle", "ilCatalog_MyVideo.bmp"},
    {7, "QuickSeekTitle_MyAccompaniment", "RootTitle_MyAccompaniment",
     "ilCatalog_MyAccompaniment.bmp"},
    {8, "QuickSeekTitle_MyCreatedSongs", "RootTitle_MyCreatedSongs",
     "ilCatalog_MyCreatedSongs.bmp"},
    {9, "QuickSeekTitle_Search", "SearchRootTitle", "ilCatalog_Search.bmp"},
};
// Bounds the table lookups below. A kind outside 0 to kKindCount - 1 gets presenter -1 or an empty
// key.
constexpr int kKindCount = int(std::size(kKinds));

// The commands of the window, by the names their texts are kept under.
const char *const kActionNames[] = {"actPlayNow",
                                    "actPlaySongs",
                                    "actAddSongToPL",
                                    "actAddAlbumToPL",
                                    "actAddArtistToPL",
                                    "actPlayAlbum",
                                    "actPlayArtist",
                                    "actPlayListCatalog",
                                    "actAddListCatalogToNowPlayings",
                                    "actPlaySearchAll",
                                    "actPlaySongListsSelectedItems",
                                    "actAddSongListsSelectedToNowPlayings",
                                    "actPlayTopHitsArtistItem",
                                    "actAddTopHitsArtistToNowPlaying",
                                    "actPlayCurrentSong",
                                    "actShowSongProperties",
                                    "actShowItemProperties",
                                    "actRenameArtist",
                                    "actRenameAlbum",
                                    "actRenameSong",
                                    "actRenameBrowserItem",
                                    "actRenameCatalogItem",
                                    "actChangeAlbumPic",
                                    "actDelSong",
                                    "actDelAlbum",
                                    "actDelArtist",
                                    "actDeleteCatalogItem",
                                    "actDeleteMyFavoriteSongs",
                                    "actSaveSongsAsNewPlaylist",
                                    "actSaveCatalogItemAsNewPlaylist",
                                    "actAddSongsToMyFavoriteSongs",
                                    "ActImportFiles",
                                    "actImportDirectory",
                                    "actImportLocalSongToSongItem",
                                    "actImportAny",
                                    "actLocSong",
                                    "actLocateFolder",
                                    "actSearchSongRing",
                                    "actSearchSongLyric",
                                    "actRescanMyComputer",
                                    "actCreateMySong",
                                    "actDownloadSong",
                                    "actSendSelectedToPortableDevice",
                                    "actSendAllToPortableDevice",
                                    "actSendAlbumToPortableDevice",
                                    "actOnlineGetAlbumArt",
                                    "actSearchByKey",
                                    "actSearchLocalSongs",
                                    "actOnlineSearch"};

// The text of a key with its "%s" (the stored texts' one argument) filled in.
QString Format(const QString &text, const QString &argument) {
  // Only the first "%s" is replaced, and a text without one comes back unchanged. For example,
  // "Scanning %s" with "/music" becomes "Scanning /music".
  QString result = text;
  const qsizetype at = result.indexOf(QLatin1String("%s"));
  return at < 0 ? result : result.replace(at, 2, argument);
}

// A strip of Height pixels with a row layout.
QHBoxLayout *NewBar(QWidget *parent, QWidget *&field, const char *name, int height, int margin,
                    int spacing) {
  // The strip is handed back through Field, so the caller holds both the widget and its row
  // layout. Margins apply to the left and right only, so the height stays exactly Height.
  field = new QWidget(parent);
  field->setObjectName(QLatin1String(name));
  field->setFixedHeight(height);
  auto *row = new QHBoxLayout(field);
  row->setContentsMargins(margin, 0, margin, 0);
  row->setSpacing(spacing);
  return row;
}

// A quick-seek button: bold exactly while enabled (lit). It keeps to that whatever sets its
// font: the style sheet puts back the font a widget had when first polished (plain, as the
// skin section polishes the button at its making) when the window is shown or hosted.
class TQuickSeekButton : public QToolButton {
public:
  using QToolButton::QToolButton;

protected:
  void changeEvent(QEvent *event) override {
    QToolButton::changeEvent(event);
    // The test against isEnabled() ends the recursion. The setFont below sends another FontChange,
    // and that event finds the weight already matching and does nothing.
    if ((event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) &&
        font().bold() != isEnabled()) {
      QFont weighted = font();
      weighted.setBold(isEnabled());
      setFont(weighted);
    }
  }
};

// A quick-seek button is as wide as its design, or as its caption needs when lit (bold)
// inside the button's frame.
int QuickSeekButtonWidth(const QToolButton &button, int designed) {
  // The width is measured bold because a lit button is bold. For example, a frame of 1 and a
  // caption advance of 20 give 24, which beats the designed 16.
  QFont bold = button.font();
  bold.setBold(true);
  const int frame = button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
  return qMax(designed, QFontMetrics(bold).horizontalAdvance(button.text()) + 2 * frame + 2);
}

template <class T = QToolButton> T *NewToolButton(QWidget *parent, const QString &name) {
  // The buttons never take the keyboard focus, so a click leaves the focus where it was, such as
  // on the browser's paint box.
  auto *button = new T(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

} // namespace

// ---- the quick-seek menu ---------------------------------------------------------------

TQuickSeekPopup::TQuickSeekPopup(QWidget *parent) : QWidget(parent, Qt::Popup) {
  // As a Qt::Popup it closes itself when the user clicks outside it.
  setObjectName(QStringLiteral("pmQuickSeek"));
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(0);
}

void TQuickSeekPopup::Clear() {
  // Deleting a button also takes it out of the grid, so the next AddEntry starts again at row 0,
  // column 0.
  for (QToolButton *entry : entries_)
    delete entry;
  entries_.clear();
}

void TQuickSeekPopup::AddEntry(const QString &title, int index) {
  // The limit is at least 1, which keeps the modulo and the division below defined. Entries fill
  // each column top to bottom: with a RowLimit of 10, entry 12 goes to row 2 of column 1.
  const int limit = qMax(1, RowLimit);
  const int at = int(entries_.size());
  auto *entry = NewToolButton(this, QString());
  entry->setText(title);
  // EntryOf finds a button by this property.
  entry->setProperty("catalogIndex", index);
  entry->setIcon(Picture);
  entry->setIconSize(QSize(16, 16));
  // Without a picture the entry shows its text alone, with no empty icon slot.
  entry->setToolButtonStyle(Picture.isNull() ? Qt::ToolButtonTextOnly
                                             : Qt::ToolButtonTextBesideIcon);
  entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The popup hides first, then the catalog index goes to OnSelect.
  connect(entry, &QToolButton::clicked, this, [this, index] {
    hide();
    if (OnSelect)
      OnSelect(index);
  });
  static_cast<QGridLayout *>(layout())->addWidget(entry, at % limit, at / limit);
  entries_.push_back(entry);
}

// Reads the positions back from the grid and groups the titles by column, in the order the entries
// were added.
QList<QStringList> TQuickSeekPopup::Columns() const {
  QList<QStringList> columns;
  auto *grid = static_cast<QGridLayout *>(layout());
  for (QToolButton *entry : entries_) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(entry), &row, &column, &rowSpan, &columnSpan);
    while (columns.size() <= column)
      columns.append(QStringList());
    columns[column].append(entry->text());
  }
  return columns;
}

// Answers the first entry with that catalog index, or nullptr when none has it.
QToolButton *TQuickSeekPopup::EntryOf(int index) const {
  for (QToolButton *entry : entries_)
    if (entry->property("catalogIndex").toInt() == index)
      return entry;
  return nullptr;
}

void TQuickSeekPopup::PopupAt(const QPoint &globalPos) {
  // adjustSize fits the popup to the grid as it is now before it moves. ShowCount counts each
  // popup.
  adjustSize();
  move(globalPos);
  ++ShowCount;
  show();
}

// ---- the scan frame's folder, handed over from the scan thread --------------------------

struct TfmLocalManager::TPendingFolder {
  // Shared by the scan thread's callback and the UI thread under Lock. Path holds only the newest
  // folder. Posted stays true while a message is on its way, so a burst of folders posts one
  // message and the UI reads the latest path.
  QMutex Lock;
  QString Path;
  bool Posted = false;
};

// ---- creation -----------------------------------------------------------------------------

TfmLocalManager::TfmLocalManager(QWidget *parent)
    : QWidget(parent), ilCatalog(16, 16), ilBrowser(16, 16), ilQuickSeek(16, 16),
      pendingFolder_(std::make_shared<TPendingFolder>()) {
  setObjectName(QStringLiteral("fmLocalManager"));
  // Posted messages reach HandleMessage through this target. The scan callbacks hold only the
  // target's id, never the window itself.
  target_ = std::make_unique<Platform::MessageTarget>(
      [this](Platform::Message &message) { HandleMessage(message); });
  // Each name is registered once and gets its own message number, which HandleMessage compares
  // against.
  insertFileMsg_ = Platform::RegisterWindowMessage(QStringLiteral("LocalMan_InsertLocalFile"));
  scanDoneMsg_ = Platform::RegisterWindowMessage(QStringLiteral("LocalMan_ScanDone"));
  scanFolderMsg_ = Platform::RegisterWindowMessage(QStringLiteral("LocalMan_ScanFolder"));

  // The actions and menus come first: BuildToolbar binds buttons to actions by name through
  // Action(), and hands them pmRating and pmFunctions.
  BuildActionsAndMenus();
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pcViews = new QStackedWidget(this);
  pcViews->setObjectName(QStringLiteral("pcViews"));
  tsMusic = new QWidget(pcViews);
  tsMusic->setObjectName(QStringLiteral("tsMusic"));
  pcViews->addWidget(tsMusic);
  layout->addWidget(pcViews);
  auto *page = new QVBoxLayout(tsMusic);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  // The toolbar's strip is a child of tsMusic, so the page has to exist before it.
  BuildToolbar();
  page->addWidget(pnlToolbar);
  QHBoxLayout *seekLayout = NewBar(tsMusic, pnlQuickSeekBar, "pnlQuickSeekBar", 18, 4, 0);
  lbSeekTitle = new QLabel(pnlQuickSeekBar);
  lbSeekTitle->setObjectName(QStringLiteral("lbSeekTitle"));
  seekLayout->addWidget(lbSeekTitle);
  seekLayout->addSpacing(4);
  page->addWidget(pnlQuickSeekBar);
  BuildMediaBrowser();
  page->addWidget(pnlMediaBrowser, 1);
  pnlStatusBar = new QWidget(tsMusic);
  pnlStatusBar->setObjectName(QStringLiteral("pnlStatusBar"));
  auto *status = new QHBoxLayout(pnlStatusBar);
  lbSongCount = new QLabel(pnlStatusBar);
  lbSongCount->setObjectName(QStringLiteral("lbSongCount"));
  lbPrompt = new QLabel(pnlStatusBar);
  lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
  lbPrompt->setTextFormat(Qt::PlainText); // a title, a name or an address, as it stands
  status->addWidget(lbSongCount);
  status->addWidget(lbPrompt, 1);
  page->addWidget(pnlStatusBar);

  // A single-shot timer: each start runs SearchLocalSongs once, one second later.
  tmAutoSearchLocalSongs = new QTimer(this);
  tmAutoSearchLocalSongs->setInterval(1000);
  tmAutoSearchLocalSongs->setSingleShot(true);
  connect(tmAutoSearchLocalSongs, &QTimer::timeout, this, [this] { SearchLocalSongs(); });
  // Polls the cursor every kTimerInterval so that hovering over the quick-seek strip opens a
  // letter's popup (AutoQuickSeekTick).
  tmAutoQuickSeek = new QTimer(this);
  tmAutoQuickSeek->setInterval(kTimerInterval);
  connect(tmAutoQuickSeek, &QTimer::timeout, this, [this] { AutoQuickSeekTick(); });
  tmScanInfoAutoHide = new QTimer(this);
  tmScanInfoAutoHide->setInterval(kTimerInterval);
  connect(tmScanInfoAutoHide, &QTimer::timeout, this, [this] { ScanInfoAutoHideTick(); });
  // Its interval is set at every start from Refresh.Remaining, so it fires when the refresh gate
  // opens.
  tmRefreshMakeUp = new QTimer(this);
  tmRefreshMakeUp->setSingleShot(true);
  connect(tmRefreshMakeUp, &QTimer::timeout, this, [this] { RefreshMakeUpTick(); });

  // The image lists come after BuildActionsAndMenus because they set pmQuickSeek's picture.
  LoadImageLists();
  // The strip's row layout already exists here, made by NewBar above, and the buttons go into it.
  BuildQuickSeekBar();
  lbPrompt->clear();
  lbSongCount->clear();
  tmAutoQuickSeek->start();
  MenuEntry(pmListCatalog, QStringLiteral("actPlaySearchAll"))->setVisible(false);
  // Nothing is built while the shared resource is absent; the language-change handler tries again.
  BuildRatingMenus();
  pnlStatusBar->hide();
  pcViews->setCurrentWidget(tsMusic);

  // Text() reads slMain, so nothing above this line may ask for a text.
  slMain = UltraNewTextStore(QStringLiteral("fmLocalManager"), this, this);
  // The shared library texts switched first (their store is older): menus, list titles
  // and rows show them again.
  slMain->OnChangeLanguage = [this](TUltraTextStore *) {
    // The habit lists take their titles from texts, so each list rebuilds its title before the
    // redraw.
    BuildRatingMenus();
    if (TVynMediaManager *library = localMan_ ? localMan_->MediaManager() : nullptr)
      for (int i = 0; i < library->GetMyHabits()->GetHabitListCount(); ++i)
        library->GetMyHabits()->GetHabitList(i)->UpdateTitle();
    RefreshAll();
  };
  connect(Action(QStringLiteral("actSearchLocalSongs")), &QAction::triggered, this,
          [this] { SearchLocalSongs(); });
  connect(Action(QStringLiteral("actOnlineSearch")), &QAction::triggered, this,
          [this] { OnlineSearch(); });
  // Language is counted from 1 against LanguageNames. For example, Language 3 looks up names[2],
  // and 0 always hides the command.
  Action(QStringLiteral("actOnlineSearch"))
      ->setVisible(slMain->Language() >= 1 &&
                   TUltraLangDispatcher::LanguageNames()
                           .value(slMain->Language() - 1)
                           .compare(QLatin1String("ChineseGB"), Qt::CaseInsensitive) == 0);
  LoadSearchHistory();
  ConnectPlayCommands();
  ConnectEditCommands();
  ConnectDeleteCommands();
  ConnectPlaylistCommands();
  ConnectFileCommands();
  // The keyboard's commands act while the window or a child has the focus.
  for (const auto &[name, key] :
       {std::pair{"actDelSong", QKeySequence(Qt::Key_Delete)},
        std::pair{"actShowSongProperties", QKeySequence(Qt::SHIFT | Qt::Key_Return)},
        std::pair{"actShowItemProperties", QKeySequence(Qt::ALT | Qt::Key_Return)}}) {
    // An action's shortcut fires only from a widget it was added to. addAction ties it to this
    // window, and the context limits it to the window's focus.
    QAction *action = Action(QLatin1String(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
  }
}

// Groups 1, 2 and 3 keep the three menus' groups apart, and only pmRating shows pictures. Each
// click rates the selection with the item's step, 0 to 5.
void TfmLocalManager::BuildRatingMenus() {
  TfmLocalGlobalResource *shared = LocalGlobalResource();
  if (!shared)
    return;
  const auto rate = [this](QAction *item) { RateSelected(item->data().toInt()); };
  shared->BuildRatingMenu(siSongRating, 1, false, rate);
  shared->BuildRatingMenu(siBrowserRating, 2, false, rate);
  shared->BuildRatingMenu(pmRating, 3, true, rate);
}

TfmLocalManager::~TfmLocalManager() {
  // The search history is saved while the search box still holds it.
  SaveSearchHistory();
  // The strip, a window of its own, goes with this one.
  const QPointer<TfmScanInfo> strip = scanInfo_;
  HideScanInfo();
  delete strip.data();
  if (songsMan_) {
    // The library outlives the window in the loader's order; its events let go of it.
    disconnect(songsMan_, nullptr, this, nullptr);
    // These callbacks capture this, and the searcher outlives the window.
    if (TVynSongSearcher *searcher = songsMan_->LocalSongSearcher()) {
      searcher->OnFound = nullptr;
      searcher->OnSearchDone = nullptr;
    }
  }
  if (localMan_) {
    // The scan-done callback holds only the target id. It is cleared here so it posts no more
    // messages to a target that is gone.
    localMan_->OnScanDone = nullptr;
    if (localMan_->ScanFrame())
      localMan_->ScanFrame()->OnScanFolder = nullptr;
  }
}

QAction *TfmLocalManager::Action(const QString &name) const {
  // Only the actions BuildActionsAndMenus made, which are direct children of this window. An
  // unknown name gives nullptr, and the callers use the result directly.
  return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

void TfmLocalManager::BuildActionsAndMenus() {
  // Each action gets only its name here. Its text is stored under that same name.
  for (const char *name : kActionNames) {
    auto *action = new QAction(this);
    action->setObjectName(QLatin1String(name));
  }
  const auto menu = [this](QMenu *&field, const char *name) {
    field = new QMenu(this);
    field->setObjectName(QLatin1String(name));
  };
  menu(pmListBrowser, "pmListBrowser");
  menu(pmListCatalog, "pmListCatalog");
  menu(pmSong, "pmSong");
  menu(pmArtists, "pmArtists");
  menu(pmAlbums, "pmAlbums");
  menu(pmFunctions, "pmFunctions");
  menu(pmCatalogList, "pmCatalogList");
  menu(pmRating, "pmRating");
  menu(siSongRating, "siSongRating");
  menu(siBrowserRating, "siBrowserRating");
  menu(siSaveSongsToPlaylists, "siSaveSongsToPlaylists");
  menu(siSendSelected, "siSendSelected");
  menu(siSendAll, "siSendAll");
  menu(siSendAlbum, "siSendAlbum");
  FillPopupMenus();
  pmFunctions->addAction(Action(QStringLiteral("actImportDirectory")));
  pmFunctions->addAction(Action(QStringLiteral("ActImportFiles")));
  pmQuickSeek = new TQuickSeekPopup(this);
  // A chosen popup entry selects that catalog item in the browser.
  pmQuickSeek->OnSelect = [this](int index) { SelectCatalogItem(index); };
}

void TfmLocalManager::BuildToolbar() {
  QHBoxLayout *bar = NewBar(tsMusic, pnlToolbar, "pnlToolbar", 26, 2, 2);
  btnSelectLibraries = NewToolButton(pnlToolbar, QStringLiteral("btnSelectLibraries"));
  // The library button's caption is bold from the start.
  QFont bold = btnSelectLibraries->font();
  bold.setBold(true);
  btnSelectLibraries->setFont(bold);
  connect(btnSelectLibraries, &QToolButton::clicked, this, [this] {
    // The catalog list opens just below the button.
    pmCatalogList->popup(btnSelectLibraries->mapToGlobal(btnSelectLibraries->rect().bottomLeft()));
  });
  // setDefaultAction makes the button follow the action's text, enabled state and trigger.
  const auto bound = [this](QToolButton *&field, const char *name, const char *action) {
    field = NewToolButton(pnlToolbar, QLatin1String(name));
    field->setDefaultAction(Action(QLatin1String(action)));
    field->setToolButtonStyle(Qt::ToolButtonTextOnly);
  };
  bound(btnImport, "btnImport", "ActImportFiles");
  bound(btnPlayNow, "btnPlayNow", "actPlayNow");
  bound(btnCreateMySong, "btnCreateMySong", "actCreateMySong");
  // The record button shows only while its command does (a tool button would only grey).
  QAction *record = Action(QStringLiteral("actCreateMySong"));
  connect(record, &QAction::visibleChanged, btnCreateMySong,
          [this, record] { btnCreateMySong->setVisible(record->isVisible()); });
  for (QToolButton *button : {btnSelectLibraries, btnImport, btnPlayNow, btnCreateMySong})
    bar->addWidget(button);
  bar->addStretch(1);
  auto *divider = new QFrame(pnlToolbar);
  divider->setFrameShape(QFrame::VLine);
  bar->addWidget(divider);
  lbSearch = new QLabel(pnlToolbar);
  lbSearch->setObjectName(QStringLiteral("lbSearch"));
  bar->addWidget(lbSearch);
  cbSearch = new QComboBox(pnlToolbar);
  cbSearch->setObjectName(QStringLiteral("cbSearch"));
  cbSearch->setEditable(true);
  cbSearch->setCompleter(nullptr);
  cbSearch->setInsertPolicy(QComboBox::NoInsert);
  ConnectSearchBox();
  cbSearch->setFixedWidth(145);
  bar->addWidget(cbSearch);
  // Loads Glyphs/TfmLocalManager_<name>.png. When the file is missing, the button keeps its
  // default glyph and size.
  const auto glyphButton = [this, bar](TUltraTransButton *&field, const char *name, QMenu *menu) {
    field = new TUltraTransButton(pnlToolbar);
    field->setObjectName(QLatin1String(name));
    QImage strip;
    if (TUltraGraphicUtils::LoadPicture(
            ImagesPath + QStringLiteral("Glyphs/TfmLocalManager_%1.png").arg(QLatin1String(name)),
            strip))
      field->SetGlyph(strip);
    // The layout keeps the size the glyph gave (one frame of the strip).
    field->setFixedSize(field->size());
    // Clicking drops the button's menu just below it.
    field->OnClick = [menu](TUltraTransButton *sender) {
      menu->popup(sender->mapToGlobal(sender->rect().bottomLeft()));
    };
    bar->addWidget(field);
  };
  glyphButton(btnRating, "btnRating", pmRating);
  glyphButton(btnFunctions, "btnFunctions", pmFunctions);
}

void TfmLocalManager::BuildMediaBrowser() {
  pnlMediaBrowser = new TUltraPanel(tsMusic);
  pnlMediaBrowser->setObjectName(QStringLiteral("pnlMediaBrowser"));
  auto *row = new QHBoxLayout(pnlMediaBrowser);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The paint box draws the browser layers. StrongFocus lets it take the keyboard focus for the
  // layers' keys.
  paintMediaBrowser = new TImage32(pnlMediaBrowser);
  paintMediaBrowser->setObjectName(QStringLiteral("paintMediaBrowser"));
  paintMediaBrowser->setFocusPolicy(Qt::StrongFocus);
  // Every resize fits both layers to the paint box again (PaintBoxResize).
  paintMediaBrowser->OnResize = [this](TCustomPaintBox32 *) { PaintBoxResize(); };
  sbMediaBrowser = new TSkinScrollBar(Qt::Vertical, pnlMediaBrowser);
  sbMediaBrowser->setObjectName(QStringLiteral("sbMediaBrowser"));
  row->addWidget(paintMediaBrowser, 1);
  row->addWidget(sbMediaBrowser);
  // A drag from either browser carries the SongIds of the selected songs.
  paintMediaBrowser->OnGetDragData = [this](TCustomPaintBox32 *) {
    // The drag data lists the selected songs' ids, so the drop end looks the songs up again.
    std::vector<TVynSongItem *> songs;
    GetSelectedSongs(&songs);
    std::vector<qint32> ids;
    for (TVynSongItem *song : songs)
      ids.push_back(song->SongId);
    return EncodeSongDragData(ids);
  };
}

void TfmLocalManager::LoadImageLists() {
  const QString folder = ImagesPath + QStringLiteral("ImageLists/");
  // Without the images folder, no picture loads and the quick-seek popup shows its entries as text
  // only.
  if (!QDir(ImagesPath).exists())
    return;
  for (const TKindInfo &kind : kKinds) {
    const QString file = folder + QLatin1String(kind.ImageFile);
    // A missing kind picture is skipped; the next one found takes the next index.
    if (!QFileInfo::exists(file))
      continue;
    TUltraGraphicUtils::AddImageFile(ilCatalog, file);
    TUltraGraphicUtils::AddImageFile(ilBrowser, file);
  }
  // AddImageFile answers the new picture's index, or a negative number on failure. Only after
  // success does the popup get picture 0.
  if (TUltraGraphicUtils::AddImageFile(ilQuickSeek, folder + QStringLiteral("ilQuickSeek.bmp")) >= 0)
    pmQuickSeek->Picture = ilQuickSeek.Icon(0);
}

// ---- browsers and the library -------------------------------------------------------------

void TfmLocalManager::BuildBrowsers() {
  // The browsers are made once; later calls do nothing.
  if (artistsBrowser_)
    return;
  // Both layers cover the whole paint box and share one scroll bar. ShowActiveBrowser shows one of
  // them at a time and hands it the scroll bar.
  artistsBrowser_ = paintMediaBrowser->CreateLayer<TVynArtistsBrowser>();
  artistsBrowser_->SetScrollBar(sbMediaBrowser);
  artistsBrowser_->Left = 0;
  artistsBrowser_->Top = 0;
  artistsBrowser_->Width = paintMediaBrowser->width();
  artistsBrowser_->Height = paintMediaBrowser->height();
  artistsBrowser_->SetWorkPath(ImagesPath);
  listShow_ = paintMediaBrowser->CreateLayer<TVynMediaBrowserPlusShow>();
  listShow_->SetScrollBar(sbMediaBrowser);
  listShow_->DragEnabled = true;
  listShow_->PopupMenu = pmListBrowser;
  listShow_->Left = 0;
  listShow_->Top = 0;
  listShow_->Width = paintMediaBrowser->width();
  listShow_->Height = paintMediaBrowser->height();
  listShow_->OnContentPopup = [this](TUltraControl *, QPoint, bool &handled) {
    // Handled is true when ChoosePopupMenu answers nullptr, so the layer's own PopupMenu is then
    // not shown.
    handled = ChoosePopupMenu() == nullptr;
  };
  ConnectArtistsBrowserMenus();
}

TVynMediaManager *TfmLocalManager::Library() const {
  return localMan_ ? localMan_->MediaManager() : nullptr;
}

void TfmLocalManager::AttachSongsManager(TVynSongsManager *songsMan) {
  // A null manager leaves the window unattached.
  if (!songsMan)
    return;
  songsMan_ = songsMan;
  mediaCenter_ = songsMan->MediaCenter();
  localMan_ = songsMan->LocalMan();
  faceMan_ = songsMan->FaceMan();
  // Res is nullptr when the resource is of another type. The artists browser still gets it, while
  // the list show keeps its own.
  auto *res = dynamic_cast<TVynMediaShowResource *>(songsMan->Res());
  if (listShow_)
    if (auto *search = dynamic_cast<TVynSearchShowPlus *>(
            listShow_->GetPresenter(PresenterIndexOf(lstSearch))))
      search->Searcher = songsMan->LocalSongSearcher();
  if (artistsBrowser_) {
    artistsBrowser_->SetRes(res);
    artistsBrowser_->SetMediaManager(Library());
    artistsBrowser_->SetSelectedSongs(songsMan->SelectedSongs());
  }
  // Answers true when the current kind is one of Kinds.
  const auto inView = [this](std::initializer_list<TVynMediaGroupType> kinds) {
    return std::find(kinds.begin(), kinds.end(), currentKind_) != kinds.end();
  };
  // The window's own connections, dropped again when it goes (its destructor).
  disconnect(songsMan, nullptr, this, nullptr);
  // A habits change redraws only while the habits view shows.
  connect(songsMan, &TVynSongsManager::MyHabitsChanged, this, [this, inView] {
    if (inView({lstMyHabits}) && listShow_) {
      listShow_->Resize();
      listShow_->Invalidate();
    }
  });
  // The refresh is posted, not run, so it happens once the signal has returned.
  connect(songsMan, &TVynSongsManager::BeforeSongChanged, this, [this, inView] {
    if (inView({lstMyHabits}))
      PostDeferredRefresh();
  });
  connect(songsMan, &TVynSongsManager::BeforeAlbumChanged, this, [this, inView] {
    if (inView({lstFolders, lstMyHabits}))
      PostDeferredRefresh();
    else if (inView({lstArtists}) && artistsBrowser_) {
      artistsBrowser_->Resize();
      artistsBrowser_->Invalidate();
    }
  });
  connect(songsMan, &TVynSongsManager::BeforeArtistChanged, this, [this, inView] {
    if (inView({lstFolders, lstMyHabits}))
      PostDeferredRefresh();
  });
  connect(songsMan, &TVynSongsManager::InsertLocalFile, this, &TfmLocalManager::InsertLocalFile);
  connect(songsMan, &TVynSongsManager::RefreshMediaBrowser, this,
          &TfmLocalManager::RefreshMediaBrowser);
  if (TVynSongSearcher *searcher = songsMan->LocalSongSearcher()) {
    // Results stream in: the list repaints after six new ones, at most once per
    // kSearchRepaintInterval (each repaint lays out every album group so far), and once at the
    // end.
    searcher->OnFound = [this](TVynSongSearcher *, const TVynSongResult &,
                               TVynSongSearcherAlbumItem *) {
      // The counter keeps rising past the threshold until a repaint is due; it is reset only when
      // a repaint happens.
      if (++searchFoundCount_ < kSearchRepaintEvery)
        return;
      const qint64 now = UltraTickCount();
      if (!SearchRepaint.Due(now, false))
        return;
      SearchRepaint.Last = now;
      searchFoundCount_ = 0;
      RepaintSearchResults();
    };
    // Last repaint, then the quick-seek strip lights the letters the new result groups use.
    searcher->OnSearchDone = [this](TVynSongSearcher *) {
      RepaintSearchResults();
      UpdateQuickSeekBar();
      searchFoundCount_ = 0;
    };
  }
  if (listShow_) {
    if (res)
      listShow_->SetRes(res);
    if (Library())
      listShow_->SetMediaManager(Library());
  }
  // The scan events may come on the scan thread: they only post to the window's target,
  // by its id, and hold nothing of the window.
  if (localMan_) {
    // The id and the message numbers are copied by value: the callbacks may run after the window
    // is gone.
    const Platform::TargetId target = Target();
    const quint32 scanDone = scanDoneMsg_, scanFolder = scanFolderMsg_;
    localMan_->OnScanDone = [target, scanDone](TVynLocalManager *) {
      Platform::PostMessage(target, scanDone);
    };
    if (TUltraScanFrame *frame = localMan_->ScanFrame()) {
      // The shared pointer keeps the folder record alive for the callback even after the window is
      // freed.
      std::shared_ptr<TPendingFolder> pending = pendingFolder_;
      frame->OnScanFolder = [target, scanFolder, pending](void *, const QString &path) {
        QMutexLocker lock(&pending->Lock);
        pending->Path = path;
        // Posted takes the post's result. A failed post leaves it false, so the next folder tries
        // again.
        if (!pending->Posted)
          pending->Posted = Platform::PostMessage(target, scanFolder);
      };
    }
  }
}

void TfmLocalManager::ShowInitialView() {
  // The two halves in one call, for a window whose library is already loaded.
  PrepareInitialView();
  ShowFirstView();
}

void TfmLocalManager::PrepareInitialView() {
  // Sets the folders kind and builds the catalog menu without drawing the view; ShowFirstView
  // draws it.
  currentKind_ = lstFolders;
  pcViews->setCurrentWidget(tsMusic);
  if (songsMan_)
    songsMan_->SwitchShowType(lstFolders);
  BuildCatalogListMenu();
  // The toolbar button follows this visibility through its visibleChanged connection.
  Action(QStringLiteral("actCreateMySong"))->setVisible(VynShellMainWindow().RecorderExists());
}

void TfmLocalManager::ShowFirstView() {
  // Shows the current kind, then selects its first item.
  ShowCatalogKind(currentKind_);
  SelectCatalogItem(0);
}

TCustomLayer32 *TfmLocalManager::ActiveBrowser() const {
  // The artists kind uses the artists layer; every other kind uses the list show.
  if (currentKind_ == lstArtists)
    return artistsBrowser_;
  return listShow_;
}

int TfmLocalManager::PresenterIndexOf(TVynMediaGroupType kind) {
  // The table's row is the kind's value. For example, the genres row gives presenter 3 and the
  // artists row gives -1.
  return kind >= 0 && kind < kKindCount ? kKinds[kind].Presenter : -1;
}

QString TfmLocalManager::SeekTitleKeyOf(TVynMediaGroupType kind) {
  return kind >= 0 && kind < kKindCount ? QLatin1String(kKinds[kind].SeekTitleKey) : QString();
}

QString TfmLocalManager::RootTitleKeyOf(TVynMediaGroupType kind) {
  return kind >= 0 && kind < kKindCount ? QLatin1String(kKinds[kind].RootTitleKey) : QString();
}

bool TfmLocalManager::IsExtraMediaKind(TVynMediaGroupType kind) {
  return kind == lstMyVideos || kind == lstMyAccompaniments || kind == lstMyCreatedSongs;
}

QString TfmLocalManager::FillArgument(const QString &text, const QString &argument) {
  return Format(text, argument);
}

QString TfmLocalManager::Text(const QString &key) const {
  return slMain->GetText(key);
}

void TfmLocalManager::ShowCatalogKind(TVynMediaGroupType kind) {
  // The kind is stored first, because ShowActiveBrowser and RefreshView both read currentKind_.
  // OnCatalogKindShown comes last, after the view is drawn.
  currentKind_ = kind;
  pcViews->setCurrentWidget(tsMusic);
  if (songsMan_)
    songsMan_->SwitchShowType(kind);
  ShowActiveBrowser();
  RefreshView();
  if (OnCatalogKindShown)
    OnCatalogKindShown(this);
}

void TfmLocalManager::ShowSongCount() {
  TVynMediaManager *library = Library();
  lbSongCount->setText(QString::number(library ? library->GetSongs()->GetSongCount() : 0));
}

void TfmLocalManager::ShowActiveBrowser() {
  if (!listShow_ || !artistsBrowser_)
    return;
  // Only one layer is visible. The visible layer takes the shared scroll bar last, so the bar
  // shows that layer's range.
  if (currentKind_ == lstArtists) {
    listShow_->Visible = false;
    artistsBrowser_->SetScrollBar(sbMediaBrowser);
    artistsBrowser_->Visible = true;
  } else {
    artistsBrowser_->Visible = false;
    listShow_->SetScrollBar(sbMediaBrowser);
    listShow_->Visible = true;
  }
  sbMediaBrowser->setVisible(true);
  // The search view's count is not the library's song count, so it is left as it was.
  if (currentKind_ != lstSearch)
    ShowSongCount();
}

void TfmLocalManager::RefreshView() {
  if (songsMan_)
    songsMan_->SwitchShowType(currentKind_);
  UpdateQuickSeekBar();
  // An empty text keeps the title shown before.
  if (const QString title = Text(SeekTitleKeyOf(currentKind_)); !title.isEmpty())
    lbSeekTitle->setText(title);
  if (currentKind_ == lstSearch)
    RegroupSearchResults();
  if (currentKind_ != lstArtists) {
    if (!listShow_)
      return;
    // Every kind except artists has a presenter of 0 or more, so the narrowing keeps its value.
    listShow_->SetCurrentIndex(quint8(PresenterIndexOf(currentKind_)));
    // Points the flat presenter at its library group, but only for the three extra media kinds.
    ShowExtraMediaGroup();
    listShow_->Resize();
    listShow_->Invalidate();
  } else if (artistsBrowser_) {
    artistsBrowser_->Resize();
    artistsBrowser_->Invalidate();
  }
}

// The three extra media kinds show their library group in the flat presenter.
void TfmLocalManager::ShowExtraMediaGroup() {
  // Each of the three extra kinds, paired with the library group it shows.
  static constexpr std::pair<TVynMediaGroupType, TVynExtendMediaGroupId> groups[] = {
      {lstMyVideos, emgMyVideos},
      {lstMyAccompaniments, emgMyAccompaniments},
      {lstMyCreatedSongs, emgMyCreatedSongs}};
  for (const auto &[kind, group] : groups)
    if (kind == currentKind_)
      if (auto *flat = dynamic_cast<TVynMediaShowStandardPlus *>(listShow_->CurrentPresenter())) {
        TVynMediaManager *library = Library();
        // Without a library the presenter gets no items.
        flat->MediaItems = library ? library->FindMediaGroup(group) : nullptr;
      }
}

void TfmLocalManager::SelectCatalogItem(int index) {
  // A negative index selects nothing.
  if (index < 0 || !listShow_)
    return;
  // When attached, the songs manager's show type decides the kind, not the window's own.
  const TVynMediaGroupType kind = songsMan_ ? songsMan_->LocalShowType() : currentKind_;
  if (kind != lstArtists) {
    // List kinds scroll to row Index of group 0, then select it.
    listShow_->ScrollToItem(0, -1, index, 1);
    listShow_->SelectItem(0, -1, index);
    return;
  }
  TVynMediaManager *library = Library();
  // An index past the last artist selects nothing.
  if (!library || index >= library->GetArtists()->GetArtistCount())
    return;
  TVynArtistItem *artist = library->GetArtists()->GetArtistItem(index);
  artistsBrowser_->SelectArtist(artist);
  // The artist's first album is selected when it has any.
  if (artist->GetAlbumCount() > 0)
    artistsBrowser_->SelectAlbum(artist->GetAlbumItem(0));
  artistsBrowser_->ScrollTo(artistsBrowser_->GetTopOf(index));
  artistsBrowser_->Invalidate();
}

bool TfmLocalManager::DoMouseWheel(int wheelSteps) {
  // The wheel acts only while the cursor is over the visible layer's screen rectangle. False lets
  // the caller handle the wheel.
  TCustomLayer32 *browser = ActiveBrowser();
  if (!browser)
    return false;
  QPoint topLeft;
  browser->LayerToScreen(QPoint(0, 0), topLeft);
  const QRect onScreen(topLeft, QSize(browser->Width, browser->Height));
  if (!onScreen.contains(UltraInput::CursorPos()))
    return false;
  browser->MouseWheel(wheelSteps);
  return true;
}

QString TfmLocalManager::GetCatalogTitle(TVynMediaGroupType kind, int mode) const {
  const QString root = Text(RootTitleKeyOf(kind));
  // Mode 1 asks for a count, except for the extra media kinds, which always answer their root
  // title. Any other mode answers the root title.
  if (mode != 1 || IsExtraMediaKind(kind))
    return root;
  TVynMediaManager *library = Library();
  int count = 0;
  // Search counts its results, habits add the sizes of all their lists, and the other kinds count
  // their table group. For example, 12 genres give "12". A kind with no group gives "0".
  if (kind == lstSearch) {
    if (songsMan_ && songsMan_->LocalSongSearcher())
      count = songsMan_->LocalSongSearcher()->GetSongResultCount();
  } else if (kind == lstMyHabits) {
    for (int i = 0; library && i < library->GetMyHabits()->GetHabitListCount(); ++i)
      count += library->GetMyHabits()->GetHabitList(i)->Count();
  } else if (library && kKinds[kind].CountedGroup) {
    count = kKinds[kind].CountedGroup(*library)->Count();
  }
  return QString::number(count);
}

// Appends to List; the list branch skips songs already in it. Answers true only when something was
// added. A null list does nothing.
bool TfmLocalManager::GetSelectedSongs(std::vector<TVynSongItem *> *list) {
  if (!list || !listShow_)
    return false;
  const size_t before = list->size();
  if (currentKind_ == lstArtists) {
    artistsBrowser_->GetSelectedSongs(*list);
  } else {
    TUltraListShowSelectedItemsObject &selection = listShow_->Selection();
    for (int i = 0; i < selection.Count(); ++i) {
      TUltraListShowSelectedItemObject *row = selection.Item(i);
      TVynSongItem *song = row ? listShow_->GetItemSong(row) : nullptr;
      if (song && std::find(list->begin(), list->end(), song) == list->end())
        list->push_back(song);
    }
  }
  return list->size() > before;
}

void TfmLocalManager::RefreshBrowser() {
  // The active layer redraws, then the strip updates. The counter counts the calls.
  ++browserRefreshes_;
  if (TCustomLayer32 *browser = ActiveBrowser()) {
    browser->Resize();
    browser->Invalidate();
  }
  UpdateQuickSeekBar();
}

void TfmLocalManager::RefreshAll() {
  // The same work as RefreshBrowser, but the strip updates before the redraw, and it keeps its own
  // counter.
  ++allRefreshes_;
  UpdateQuickSeekBar();
  if (TCustomLayer32 *browser = ActiveBrowser()) {
    browser->Resize();
    browser->Invalidate();
  }
}

void TfmLocalManager::ResetBrowsers() {
  if (!artistsBrowser_)
    return;
  // The artists layer drops its state, and then both layers are laid out and redrawn.
  artistsBrowser_->Clear();
  for (TCustomLayer32 *browser :
       {static_cast<TCustomLayer32 *>(artistsBrowser_), static_cast<TCustomLayer32 *>(listShow_)}) {
    browser->Resize();
    browser->Invalidate();
  }
}

void TfmLocalManager::PaintBoxResize() {
  // Both layers are resized, even the hidden one, so a kind switch finds it already fitted. Only
  // the visible layer redraws.
  for (TCustomLayer32 *browser :
       {static_cast<TCustomLayer32 *>(artistsBrowser_), static_cast<TCustomLayer32 *>(listShow_)}) {
    if (!browser)
      continue;
    browser->Left = 0;
    browser->Top = 0;
    browser->Width = paintMediaBrowser->width();
    browser->Height = paintMediaBrowser->height();
  }
  if (TCustomLayer32 *browser = ActiveBrowser()) {
    browser->Resize();
    browser->Invalidate();
  }
}

void TfmLocalManager::BuildCatalogListMenu() {
  // One entry per kind, in table order. Habits become a submenu of their lists when there are any;
  // otherwise a plain entry.
  pmCatalogList->clear();
  for (int kind = 0; kind < kKindCount; ++kind) {
    const auto shown = TVynMediaGroupType(kind);
    QAction *item = nullptr;
    TVynMediaManager *library = Library();
    if (shown == lstMyHabits && library && library->GetMyHabits()->GetHabitListCount() > 0) {
      QMenu *habits = pmCatalogList->addMenu(GetCatalogTitle(shown, 0));
      item = habits->menuAction();
      TVynAllMyHabitsLinks *lists = library->GetMyHabits();
      for (int i = 0; i < lists->GetHabitListCount(); ++i) {
        QAction *sub = habits->addAction(lists->GetHabitList(i)->GetTitle());
        sub->setData(i);
        // A habit list entry shows the habits view and selects that list by its index.
        connect(sub, &QAction::triggered, this, [this, i] {
          ShowCatalogKind(lstMyHabits);
          SelectCatalogItem(i);
        });
      }
    } else {
      item = pmCatalogList->addAction(GetCatalogTitle(shown, 0));
      connect(item, &QAction::triggered, this, [this, shown] {
        ShowCatalogKind(shown);
        SelectCatalogItem(0);
      });
    }
    // Every entry, the submenu's included, carries its kind.
    item->setData(kind);
  }
}

void TfmLocalManager::PostDeferredRefresh() {
  // RefreshAll runs when the message is handled, not inside the signal that asked for it.
  Platform::PostMessage(Target(), kDeferredRefreshMsg);
}

// ---- quick seek ---------------------------------------------------------------------------

void TfmLocalManager::BuildQuickSeekBar() {
  // Rebuilding deletes the old buttons first.
  for (QToolButton *button : QuickSeekButtons)
    delete button;
  QuickSeekButtons.clear();
  for (int i = 0; i < kQuickSeekButtonCount; ++i) {
    QToolButton *button = NewToolButton<TQuickSeekButton>(pnlQuickSeekBar, QString());
    TSkinManager::SetSkinSection(button, QStringLiteral("TOOLBUTTON"));
    button->setEnabled(false);
    // Button 0 is "0-9". Button i is the letter with code 64 + i, so 1 is 'A' and 26 is 'Z'.
    button->setText(i == 0 ? QStringLiteral("0-9") : QString(QChar(64 + i)));
    // Designed widths: 22 px for "0-9", 16 px for a letter.
    button->setFixedWidth(QuickSeekButtonWidth(*button, i == 0 ? 22 : 16));
    button->setProperty("tag", i);
    connect(button, &QToolButton::clicked, this, [this, i] { QuickSeekButtonClick(i); });
    pnlQuickSeekBar->layout()->addWidget(button);
    QuickSeekButtons.push_back(button);
  }
  static_cast<QHBoxLayout *>(pnlQuickSeekBar->layout())->addStretch(1);
}

QChar TfmLocalManager::InitialOf(const QString &title) {
  // An empty title gives the null character, code 0, which QuickSeekButtonOf puts on button 0.
  if (title.isEmpty())
    return QChar();
  // IsGB2312Char answers an ASCII initial without converting it to the code page.
  if (TUltraSysUtils::IsGB2312Char(title))
    return TUltraSysUtils::PinyinInitial(title).toUpper();
  // Any other first character as it is ("É" of "Élodie" counts, above "Z", as "Z").
  return title.at(0).toUpper();
}

int TfmLocalManager::QuickSeekButtonOf(QChar initial) {
  // Codes up to 64 (digits, punctuation) map to button 0. 'A' (65) maps to 1 and 'Z' (90) to 26.
  // Anything higher, such as 'É' (201), also maps to 26.
  const ushort code = initial.unicode();
  if (code <= 64)
    return 0;
  return qMin<int>(code - 64, 26);
}

void TfmLocalManager::ForEachCatalogTitle(
    const std::function<void(int, const QString &)> &visit) const {
  // Visits the current group's catalog items in order, skipping items that are not catalog objects
  // and titles that are empty.
  TVynMediaGroupObject *group = songsMan_ ? songsMan_->GetCurrentGroup() : nullptr;
  const int count = group ? group->GetCatalogCount() : 0;
  for (int i = 0; i < count; ++i) {
    auto *item = dynamic_cast<TVynMediaCatalogObject *>(group->GetCatalogItem(i));
    if (const QString title = item ? item->GetTitle() : QString(); !title.isEmpty())
      visit(i, title);
  }
}

void TfmLocalManager::UpdateQuickSeekBar() {
  // Each button is set once: a font set for each of ten thousand search groups held the
  // window up for milliseconds.
  std::vector<bool> lit(QuickSeekButtons.size(), false);
  ForEachCatalogTitle([&lit](int, const QString &title) {
    lit[size_t(QuickSeekButtonOf(InitialOf(title)))] = true;
  });
  for (size_t i = 0; i < QuickSeekButtons.size(); ++i)
    QuickSeekButtons[i]->setEnabled(lit[i]);
}

// Ignores an index outside the buttons and a button with no caption. Button 0 asks for '0', the
// key that collects the digits.
void TfmLocalManager::QuickSeekButtonClick(int index) {
  if (index < 0 || index >= int(QuickSeekButtons.size()))
    return;
  const QString caption = QuickSeekButtons[size_t(index)]->text();
  if (caption.isEmpty())
    return;
  const QChar letter = index == 0 ? QLatin1Char('0') : caption.at(0);
  // The popup opens at the cursor's x, just under the strip.
  QuickSeekPopupPoint =
      QPoint(UltraInput::CursorPos().x(),
             pnlQuickSeekBar->mapToGlobal(QPoint(0, pnlQuickSeekBar->height())).y());
  PopupQuickSeekMenu(letter);
}

void TfmLocalManager::PopupQuickSeekMenu(QChar letter) {
  // The old entries go first.
  pmQuickSeek->Clear();
  // A null point (never set) falls back to the cursor.
  const QPoint at = QuickSeekPopupPoint.isNull() ? UltraInput::CursorPos() : QuickSeekPopupPoint;
  // The height of one menu item in the style.
  QMenu probe;
  QAction *item = probe.addAction(QStringLiteral("0-9"));
  probe.ensurePolished();
  probe.adjustSize();
  const int itemHeight = probe.actionGeometry(item).height();
  QScreen *screen = QGuiApplication::screenAt(at);
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  // Without any screen, the bottom is the point itself, which gives the minimum of 10 rows.
  const int screenBottom = screen ? screen->geometry().bottom() + 1 : at.y();
  // Rows are what fits below the point, kept between 10 and 20. For example, items 22 px high with
  // 300 px of room give 13 rows; with no item height it is 20.
  pmQuickSeek->RowLimit =
      itemHeight <= 0 ? 20 : qBound(10, (screenBottom - at.y()) / itemHeight, 20);

  ForEachCatalogTitle([this, letter](int index, const QString &title) {
    const QChar initial = InitialOf(title);
    // Matches the grouping of QuickSeekButtonOf: '0' collects initials of code 64 or less, and 'Z'
    // also collects any initial above 'Z'.
    const bool matches = initial == letter ||
                         (letter == QLatin1Char('0') && initial.unicode() <= 64) ||
                         (letter == QLatin1Char('Z') && initial.unicode() > 'Z');
    if (matches)
      pmQuickSeek->AddEntry(title, index);
  });
  // With no matching title, no popup opens.
  if (pmQuickSeek->EntryCount() > 0)
    pmQuickSeek->PopupAt(at);
}

void TfmLocalManager::AutoQuickSeekTick() {
  // Polls only while the application is active and the strip shows.
  if (!UltraInput::ApplicationActive() || !pnlQuickSeekBar->isVisible())
    return;
  const QPoint local = pnlQuickSeekBar->mapFromGlobal(UltraInput::CursorPos());
  if (pnlQuickSeekBar->rect().contains(local)) {
    // One popup per entry into the strip: it opens once as the cursor arrives, and leaving the
    // strip arms it again.
    if (quickSeekHovering_)
      return;
    quickSeekHovering_ = true;
    quickSeekHoverIndex_ = 0;
    if (auto *button = qobject_cast<QToolButton *>(pnlQuickSeekBar->childAt(local)))
      button->click();
  } else if (quickSeekHovering_) {
    quickSeekHovering_ = false;
    quickSeekHoverIndex_ = -1;
  }
}

// ---- notifications ------------------------------------------------------------------------

void TfmLocalManager::HandleMessage(Platform::Message &message) {
  if (message.Msg == insertFileMsg_) {
    // WParam carries the song's id; the song is looked up again on this thread.
    ShowInsertedFile(qint32(message.WParam));
  } else if (message.Msg == kDeferredRefreshMsg) {
    RefreshAll();
  } else if (message.Msg == kDeferredArtistMenuMsg) {
    if (artistsBrowser_ && artistsBrowser_->SelectedArtist())
      pmArtists->popup(UltraInput::CursorPos());
  } else if (message.Msg == scanDoneMsg_) {
    ScanDone();
  } else if (message.Msg == scanFolderMsg_) {
    QString path;
    {
      // The lock is held only to copy the path and clear Posted, so the scan thread's next folder
      // posts a new message.
      QMutexLocker lock(&pendingFolder_->Lock);
      path = pendingFolder_->Path;
      pendingFolder_->Posted = false;
    }
    ScanFolder(path);
  }
}

int TfmLocalManager::InsertLocalFile(TVynSongItem *song) {
  const qint64 now = UltraTickCount();
  // At most one message per opening of the InsertPost gate. Always answers -1.
  if (song && InsertPost.Due(now, false)) {
    Platform::PostMessage(Target(), insertFileMsg_, quintptr(song->SongId));
    InsertPost.Last = now;
  }
  return -1;
}

void TfmLocalManager::ShowInsertedFile(qint32 songId) {
  TVynMediaManager *library = Library();
  // A song gone since the message was posted shows nothing.
  TVynSongItem *song = library ? library->GetSongs()->FindById(songId) : nullptr;
  if (!song)
    return;
  const qint64 now = UltraTickCount();
  const QString path = song->GetFileName();
  if (!path.isEmpty()) {
    const QFileInfo file(path);
    const QString name = file.fileName();
    QString folder = file.path();
    QString prompt = Format(Text(QStringLiteral("PromptInsertLocalFile")), folder);
    const QFontMetrics metrics(lbPrompt->font());
    // The room is the label's width minus the file name's width. When it is 0 or less, the folder
    // prompt stays whole.
    const int room = lbPrompt->width() - metrics.horizontalAdvance(name);
    if (room > 0)
      prompt = TUltraGraphicUtils::EllipsisText(lbPrompt->font(), room, prompt, 0);
    // A '/' joins the folder prompt and the name once, also after an elided prompt.
    if (!prompt.endsWith(QLatin1Char('/')))
      prompt += QLatin1Char('/');
    prompt += name;
    lbPrompt->setText(prompt);
    lbPrompt->setToolTip(TUltraGraphicUtils::PlainHint(prompt));
    TfmScanInfo &strip = OpenScanInfo();
    // Every inserted file restarts the strip's hide delay, so the strip stays while files keep
    // coming.
    ScanInfoHide.Last = now;
    TVynFileItem *fileItem = song->GetFileItem();
    strip.SongType = fileItem ? fileItem->FileType : song->SongType;
    strip.SongTitle = song->Title;
    strip.FileName = name;
    strip.RefreshInfo();
  }
  // The costlier refresh of space, layer, count and strip happens only when the Refresh gate
  // opens.
  if (Refresh.Due(now, true)) {
    if (songsMan_)
      songsMan_->UpdateMediaFilesSpace();
    RefreshBrowser();
    ShowSongCount();
    UpdateQuickSeekBar();
    Refresh.Last = now;
  }
}

void TfmLocalManager::RefreshMediaBrowser() {
  // Search results are regrouped first, so a redraw shows the new groups.
  if (currentKind_ == lstSearch)
    RegroupSearchResults();
  const qint64 now = UltraTickCount();
  // Refresh now when the gate is open; otherwise arm one make-up refresh for when it opens.
  // Further calls in the same interval add nothing.
  if (Refresh.Due(now, true)) {
    RefreshBrowser();
    Refresh.Last = now;
    refreshPending_ = false;
    tmRefreshMakeUp->stop();
  } else if (!refreshPending_) {
    // Held back: one refresh when the interval ends.
    refreshPending_ = true;
    tmRefreshMakeUp->start(int(Refresh.Remaining(now)));
  }
  if (OnBrowserRefreshed)
    OnBrowserRefreshed(this);
}

void TfmLocalManager::RefreshMakeUpTick() {
  // Runs only when a refresh is pending. If the gate is still shut, the timer is started again for
  // what remains.
  if (!refreshPending_)
    return;
  const qint64 now = UltraTickCount();
  if (!Refresh.Due(now, false)) {
    tmRefreshMakeUp->start(int(Refresh.Remaining(now)));
    return;
  }
  refreshPending_ = false;
  tmRefreshMakeUp->stop();
  RefreshBrowser();
  Refresh.Last = now;
}

TfmScanInfo *TfmLocalManager::ScanInfo() const {
  return scanInfo_;
}

TfmScanWizard *TfmLocalManager::ScanWizard() const {
  return scanWizard_;
}

TfmScanInfo &TfmLocalManager::OpenScanInfo() {
  // The strip is made once and reused while scanInfo_ holds it. Each open restarts the hide timer.
  if (!scanInfo_)
    scanInfo_ = new TfmScanInfo;
  scanInfo_->ShowStrip(true);
  tmScanInfoAutoHide->start();
  return *scanInfo_;
}

void TfmLocalManager::CloseScanInfo() {
  // The pointer is dropped after the strip hides, so the next OpenScanInfo makes a new strip.
  tmScanInfoAutoHide->stop();
  if (scanInfo_) {
    scanInfo_->ShowStrip(false);
    scanInfo_ = nullptr;
  }
}

void TfmLocalManager::ScanDone() {
  // The scan prompt is cleared, the tray tells that the scan is done, and a visible strip closes.
  // Then the space, the browser, the count and the strip are refreshed.
  lbPrompt->clear();
  VynShellTrayNotice().ShowTrayNotice(Text(QStringLiteral("PromptScanDone")));
  if (scanInfo_ && scanInfo_->isVisible())
    CloseScanInfo();
  if (songsMan_)
    songsMan_->UpdateMediaFilesSpace();
  RefreshMediaBrowser();
  ShowSongCount();
  UpdateQuickSeekBar();
}

void TfmLocalManager::ScanFolder(const QString &path) {
  const qint64 now = UltraTickCount();
  // The ScanPath gate skips folders that come too fast; a skipped folder is simply not shown.
  if (!ScanPath.Due(now, false))
    return;
  lbPrompt->setText(Format(Text(QStringLiteral("PromptScanLocalPath")), path));
  ScanPath.Last = now;
}

void TfmLocalManager::ScanInfoAutoHideTick() {
  // No strip, so the timer stops until OpenScanInfo starts it again.
  if (!scanInfo_) {
    tmScanInfoAutoHide->stop();
    return;
  }
  const qint64 now = UltraTickCount();
  // Closes the strip once kScanInfoHideDelay has passed since the last file it showed. It needs
  // one file shown first: with no Last set, it stays.
  if (scanInfo_->isVisible() && ScanInfoHide.Last &&
      now - *ScanInfoHide.Last > kScanInfoHideDelay) {
    CloseScanInfo();
    ScanInfoHide.Last = now;
  }
}

void TfmLocalManager::HideScanInfo() {
  // The same as CloseScanInfo, for the loader's shutdown and the destructor.
  CloseScanInfo();
}
