/*
 * Builds the search window's controls in code, then lets a bound TfmSearchCenter drive them.
 * BindSearchCenter ties Try Play to the centre's action, and SetSearchKind picks which of the
 * centre's actions and menus the download button carries. UpdateDownloadButton recomputes that
 * button whenever its menu reports an action added, removed or changed, which eventFilter sees.
 * The hidden check boxes are reread from MediaSettings on show and on close, and closeEvent writes
 * them back. The folder buttons do nothing until a centre is bound.
 */
#include "shell/search/DownloadSelector.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "shell/common/GlobalResource.h"
#include "shell/search/SearchCenter.h"
#include "app/VynTargetFolderHistory.h"
#include "shell/common/TargetFolderCombo.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The result tree's column widths.
constexpr int kColumnWidths[TfmSearchCenter::kColumnCount] = {120, 80, 80, 60, 40, 40, 40,
                                                              40,  40, 60, 80, 80, 80, 200};

} // namespace

// A null parent with Qt::Window makes this a top-level window. lang_ must exist before
// BuildControls and UltraBindTexts, because ApplyTexts reads it.
TfmDownloadSelector::TfmDownloadSelector() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("fmDownloadSelector"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  lang_ = UltraNewTextStore(QStringLiteral("fmDownloadSelector"), this);
  BuildControls();
  resize(kWidth, kHeight);
  // Centring uses rect() after resize, so the offset matches kWidth x kHeight. With no primary
  // screen, no move is made.
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  UltraBindTexts(lang_, this, [this] { ApplyTexts(); });
}

TfmDownloadSelector::~TfmDownloadSelector() = default;

QString TfmDownloadSelector::Text(const QString &key) const {
  return lang_->GetText(key);
}

void TfmDownloadSelector::BuildControls() {
  auto *layout = new QVBoxLayout(this);
  auto *searchLine = new QHBoxLayout;
  cbSearchSong = new QComboBox(this);
  cbSearchSong->setObjectName(QStringLiteral("cbSearchSong"));
  cbSearchSong->setEditable(true);
  // With no completer, typed text stays exactly as typed and is not filled out from earlier
  // entries.
  cbSearchSong->setCompleter(nullptr);
  cbSearchSong->setMinimumWidth(240);
  // eventFilter turns Enter in this box into SearchClicked.
  cbSearchSong->installEventFilter(this);
  btnSearch = new QPushButton(this);
  btnSearch->setObjectName(QStringLiteral("btnSearch"));
  connect(btnSearch, &QPushButton::clicked, this, &TfmDownloadSelector::SearchClicked);
  searchLine->addWidget(cbSearchSong, 1);
  searchLine->addWidget(btnSearch);
  // Buttons are laid out as songs, accompaniments, music videos, but the tags follow
  // OnSearchType's numbering: songs 0, music videos 1, accompaniments 2.
  const std::pair<QRadioButton **, int> kinds[] = {
      {&rbSearchSongMP3, 0}, {&rbSearchSongAccompaniment, 2}, {&rbSearchSongMV, 1}};
  for (const auto &[button, tag] : kinds) {
    *button = new QRadioButton(this);
    (*button)->setProperty("Tag", tag);
    searchLine->addWidget(*button);
    // The tag is copied into the capture because a structured binding cannot be captured by a
    // lambda before C++20.
    connect(*button, &QRadioButton::clicked, this, [this, tag = tag] {
      if (OnSearchType)
        OnSearchType(tag);
    });
  }
  rbSearchSongMP3->setObjectName(QStringLiteral("rbSearchSongMP3"));
  rbSearchSongAccompaniment->setObjectName(QStringLiteral("rbSearchSongAccompaniment"));
  rbSearchSongMV->setObjectName(QStringLiteral("rbSearchSongMV"));
  rbSearchSongMP3->setChecked(true);
  layout->addLayout(searchLine);

  pcSearchModules = new QStackedWidget(this);
  pcSearchModules->setObjectName(QStringLiteral("pcSearchModules"));
  tsMusicSearch = new QWidget(pcSearchModules);
  tsMusicSearch->setObjectName(QStringLiteral("tsMusicSearch"));
  auto *pageLayout = new QVBoxLayout(tsMusicSearch);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  treeSearchResult = new TUltraVirtualTree(tsMusicSearch);
  treeSearchResult->setObjectName(QStringLiteral("treeSearchResult"));
  QList<TUltraTreeColumn> columns;
  // Every column starts untitled and left-aligned; the centre's ApplyTexts sets the titles.
  // kColumnWidths has kColumnCount entries, so indices match the centre's column constants.
  for (int width : kColumnWidths)
    columns.append({QString(), width, Qt::AlignLeft | Qt::AlignVCenter});
  columns[TfmSearchCenter::colDownload].Alignment = Qt::AlignCenter;
  treeSearchResult->SetColumns(columns);
  treeSearchResult->SetDefaultNodeHeight(24);
  treeSearchResult->header()->setFixedHeight(22);
  treeSearchResult->header()->setSectionsMovable(true);
  treeSearchResult->setSelectionMode(QAbstractItemView::ExtendedSelection);
  treeSearchResult->setSelectionBehavior(QAbstractItemView::SelectRows);
  treeSearchResult->setRootIsDecorated(false);
  treeSearchResult->setStyleSheet(QStringLiteral("QTreeView { background: rgb(232, 232, 255); }"));
  treeSearchResult->setDragEnabled(true);
  pageLayout->addWidget(treeSearchResult);
  pcSearchModules->addWidget(tsMusicSearch);
  layout->addWidget(pcSearchModules, 1);

  auto *folderLine = new QHBoxLayout;
  lbTargetFolder = new QLabel(this);
  lbTargetFolder->setObjectName(QStringLiteral("lbTargetFolder"));
  cbTargetFolder = new QComboBox(this);
  cbTargetFolder->setObjectName(QStringLiteral("cbTargetFolder"));
  cbTargetFolder->setEditable(true);
  cbTargetFolder->setCompleter(nullptr);
  btnBrowserTargetFolder = new QPushButton(this);
  btnBrowserTargetFolder->setObjectName(QStringLiteral("btnBrowserTargetFolder"));
  btnOpenTargetFolder = new QPushButton(this);
  btnOpenTargetFolder->setObjectName(QStringLiteral("btnOpenTargetFolder"));
  // Browse picks the download folder, Open shows it in the file manager.
  connect(btnBrowserTargetFolder, &QPushButton::clicked, this, [this] {
    // OffTopWhile checks centre_ before running the lambda, so this dereference only happens once
    // a centre is bound.
    OffTopWhile([this] { centre_->actSelectTargetFolderExecute(); });
  });
  connect(btnOpenTargetFolder, &QPushButton::clicked, this, [this] {
    OffTopWhile([this] { centre_->actBrowserTargetFolderExecute(); });
  });
  folderLine->addWidget(lbTargetFolder);
  folderLine->addWidget(cbTargetFolder, 1);
  folderLine->addWidget(btnBrowserTargetFolder);
  folderLine->addWidget(btnOpenTargetFolder);
  layout->addLayout(folderLine);

  auto *buttonLine = new QHBoxLayout;
  btnDirectPlay = new QPushButton(this);
  btnDirectPlay->setObjectName(QStringLiteral("btnDirectPlay"));
  btnDownload = new QToolButton(this);
  btnDownload->setObjectName(QStringLiteral("btnDownload"));
  btnDownload->setPopupMode(QToolButton::MenuButtonPopup);
  btnDownload->setToolButtonStyle(Qt::ToolButtonTextOnly);
  connect(btnDownload, &QToolButton::clicked, this, &TfmDownloadSelector::DownloadClicked);
  btnClose = new QPushButton(this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  cbStopSearchWhenCloseWindow = new QCheckBox(this);
  cbStopSearchWhenCloseWindow->setObjectName(QStringLiteral("cbStopSearchWhenCloseWindow"));
  // Both check boxes stay hidden; they only carry the two search settings between
  // ReadHiddenSettings and closeEvent.
  cbStopSearchWhenCloseWindow->hide();
  cbStopSearchAfterAction = new QCheckBox(this);
  cbStopSearchAfterAction->setObjectName(QStringLiteral("cbStopSearchAfterAction"));
  cbStopSearchAfterAction->hide();
  buttonLine->addStretch(1);
  buttonLine->addWidget(btnDirectPlay);
  buttonLine->addWidget(btnDownload);
  buttonLine->addWidget(btnClose);
  layout->addLayout(buttonLine);
}

void TfmDownloadSelector::ApplyTexts() {
  // Runs on every language change. It replaces any keyword caption set by ShowForKeyword.
  setWindowTitle(Text(QStringLiteral("TfmDownloadSelector")));
}

void TfmDownloadSelector::StartUp(TVynTargetFolderHistoryItem *history) {
  if (history)
    FillTargetFolderCombo(*history, cbTargetFolder);
  ReadHiddenSettings();
  // Visibility is fixed by whether VynP2PClient exists at this call; later changes are not
  // followed.
  rbSearchSongMV->setVisible(VynP2PClient != nullptr);
}

void TfmDownloadSelector::ReadHiddenSettings() {
  if (const TVynMediaSettings *settings = MediaSettings()) {
    cbStopSearchWhenCloseWindow->setChecked(settings->SearchSet->StopSearchWhenCloseWindow);
    cbStopSearchAfterAction->setChecked(settings->SearchSet->StopSearchAfterDownload);
  }
}

void TfmDownloadSelector::showEvent(QShowEvent *event) {
  ReadHiddenSettings();
  QWidget::showEvent(event);
}

void TfmDownloadSelector::BindSearchCenter(TfmSearchCenter *centre) {
  centre_ = centre;
  // disconnect() with no arguments drops every connection from the button, so rebinding to another
  // centre never triggers two actions. The old enabled-state link is dropped separately.
  btnDirectPlay->disconnect();
  disconnect(tryPlayEnabled_);
  connect(btnDirectPlay, &QPushButton::clicked, centre->actTryPlayNow, &QAction::trigger);
  // The push button keeps its own caption and follows the action's state, as the download
  // button does through its default action.
  btnDirectPlay->setEnabled(centre->actTryPlayNow->isEnabled());
  tryPlayEnabled_ = connect(centre->actTryPlayNow, &QAction::enabledChanged, btnDirectPlay,
                            &QWidget::setEnabled);
  // Binds the download button to this centre's action and menu for its current media class.
  SetSearchKind(centre->MediaClass);
}

void TfmDownloadSelector::ShowForKeyword(const QString &keyword) {
  cbSearchSong->setEditText(keyword);
  const QString caption = Text(QStringLiteral("Caption_Window"));
  // For keyword "abc" the title is "abc - " followed by the caption; for an empty keyword it is
  // the caption alone.
  setWindowTitle(keyword.isEmpty() ? caption : keyword + QStringLiteral(" - ") + caption);
  if (const TVynMediaSettings *settings = MediaSettings())
    cbTargetFolder->setEditText(settings->DownloadSet->DownloadTargetFolder);
  show();
  // raise brings the window forward when it was already showing.
  raise();
}

void TfmDownloadSelector::SetSearchKind(TVynMediaClassifiedType mediaType) {
  // mctVideo checks the music-video button, mctAccompaniment the accompaniment button, and any
  // other type the song button.
  const bool video = mediaType == mctVideo;
  (video ? rbSearchSongMV
         : mediaType == mctAccompaniment ? rbSearchSongAccompaniment : rbSearchSongMP3)
      ->setChecked(true);
  // Without a centre only the kind buttons, Try Play's visibility and the page change. The
  // download button keeps whatever it was bound to.
  if (centre_)
    BindDownloadButton(video ? centre_->actP2P_Download : centre_->actDownload,
                       video ? centre_->Popup_search : centre_->pmSearchResult);
  btnDirectPlay->setVisible(!video);
  pcSearchModules->setCurrentWidget(tsMusicSearch);
}

void TfmDownloadSelector::BindDownloadButton(QAction *command, QMenu *menu) {
  // The old menu's filter is removed so its action events stop updating this button. menu must not
  // be null, since a filter is installed on it next.
  if (QMenu *old = btnDownload->menu())
    old->removeEventFilter(this);
  downloadCommand_ = command;
  btnDownload->setMenu(menu);
  menu->installEventFilter(this);
  UpdateDownloadButton();
}

// The button is offered while its menu offers a command; its caption shows the download
// command greyed while that command is.
void TfmDownloadSelector::UpdateDownloadButton() {
  // Example: Download is greyed and Stop Search is enabled in the menu, so offered is true. The
  // button stays clickable with a greyed caption. Hidden items such as actLuckDownload and
  // separators never count.
  const bool download = downloadCommand_ && downloadCommand_->isEnabled();
  bool offered = download;
  if (const QMenu *menu = btnDownload->menu())
    for (const QAction *item : menu->actions())
      offered = offered || (item->isVisible() && !item->isSeparator() && item->isEnabled());
  if (downloadCommand_) {
    btnDownload->setText(downloadCommand_->text());
    btnDownload->setToolTip(downloadCommand_->toolTip());
  }
  btnDownload->setEnabled(offered);
  // The caption takes the greyed text colour; an empty palette gives the inherited one back.
  QPalette palette;
  if (!download) {
    palette = btnDownload->palette();
    const QColor greyed = palette.color(QPalette::Disabled, QPalette::ButtonText);
    // Both Active and Inactive groups take the grey, so the caption stays grey when the window
    // loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      palette.setColor(group, QPalette::ButtonText, greyed);
  }
  btnDownload->setPalette(palette);
}

// With the download command greyed, a click on the caption opens the menu, which shows it
// greyed beside what can be done.
void TfmDownloadSelector::DownloadClicked() {
  // Uses the same test as UpdateDownloadButton's caption, so the click matches what the caption
  // shows.
  if (downloadCommand_ && downloadCommand_->isEnabled())
    downloadCommand_->trigger();
  else if (btnDownload->menu())
    btnDownload->showMenu();
}

void TfmDownloadSelector::SearchClicked() {
  if (OnSearch)
    OnSearch(cbSearchSong->currentText());
}

bool TfmDownloadSelector::eventFilter(QObject *watched, QEvent *event) {
  // While no menu is bound this compares against null and never matches. Menu events are observed,
  // never consumed.
  if (watched == btnDownload->menu()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ActionChanged || type == QEvent::ActionAdded ||
        type == QEvent::ActionRemoved)
      UpdateDownloadButton();
    return QWidget::eventFilter(watched, event);
  }
  if (watched == cbSearchSong && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      SearchClicked();
      // Returning true stops the press here after the search is started.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The folder dialog or the file manager opens beside the window, which stops being always
// on top meanwhile.
void TfmDownloadSelector::OffTopWhile(const std::function<void()> &work) {
  if (!centre_)
    return;
  // The guard's destructor restores always-on-top even if work throws.
  struct TOnTopAgain {
    TfmDownloadSelector *Window;
    ~TOnTopAgain() { Window->SetStayOnTop(true); }
  } again{this};
  SetStayOnTop(false);
  work();
}

void TfmDownloadSelector::SetStayOnTop(bool on) {
  // Skips the flag change when it already matches; setting a window flag hides a visible widget.
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
    return;
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  // The window is shown again only if it was visible before the flag change.
  if (shown)
    show();
}

void TfmDownloadSelector::closeEvent(QCloseEvent *event) {
  // The options dialog may have changed the settings while the window showed.
  ReadHiddenSettings();
  if (TVynMediaSettings *settings = MediaSettings()) {
    settings->SearchSet->StopSearchWhenCloseWindow = cbStopSearchWhenCloseWindow->isChecked();
    settings->SearchSet->StopSearchAfterDownload = cbStopSearchAfterAction->isChecked();
    settings->SaveSettings();
  }
  // The check box mirrors the setting just reread, so the stop follows the current setting.
  if (cbStopSearchWhenCloseWindow->isChecked() && OnStopSearch)
    OnStopSearch();
  event->accept();
  // Accepting the close only hides the window. It is deleted only while fmUltraGlobalRes reports
  // the program is terminating.
  if (fmUltraGlobalRes && fmUltraGlobalRes->Terminating())
    deleteLater();
}
