/*
 * Builds the mini player strip and keeps it in step with the play queue. The constructor creates
 * the actions, then the frame's controls (which bind to those actions), then the context menu, and
 * finally resets the texts. The now-playing window's signals drive the title and time, and the
 * buttons and menu reuse that window's own playback actions. Anything that needs the main window
 * goes through the host interface. One event filter handles dragging and the clicks on the title
 * and address, and a timer folds the search row away again.
 */
#include "shell/nowplaying/MiniPlayCenter.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Controls/UltraComboBox.h"
#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraFormState.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "app/ZydServices.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/GlobalResource.h"
#include "shell/nowplaying/PlayCenter.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

// The section Init gives the form state; SaveBounds in SaveState writes the placement under it.
const QString kFormStateSection = QStringLiteral("MiniPlayerFormState");

// Null when the global resource or its media settings are missing. Each caller then treats
// translucency as off.
TVynMediaSetGeneral *GeneralSettings() {
  if (!fmGlobalResource || !fmGlobalResource->MediaSettings())
    return nullptr;
  return fmGlobalResource->MediaSettings()->GeneralSet;
}

// A transparent glyph button with the form's five-frame strip of the control's name.
TUltraTransButton *GlyphButton(QWidget *parent, const char *name) {
  auto *button = new TUltraTransButton(parent);
  button->setObjectName(QLatin1String(name));
  button->SetTransparent(true);
  button->setCursor(Qt::PointingHandCursor);
  // If the strip fails to load, the button keeps no glyph but is still created and clickable.
  QImage strip;
  if (TUltraGraphicUtils::LoadPicture(
          ImagesPath + QStringLiteral("Glyphs/TfmMiniPlayCenter_%1.png").arg(QLatin1String(name)), strip))
    button->SetGlyph(strip);
  return button;
}

// A position moved onto an edge of Area when it lies within the snap distance of it.
int Snapped(int value, int size, int low, int high) {
  // The low edge is tested first. Example with the distance at 10, a width of 360 and a high edge
  // of 1920: a value of 1555 gives 1555+360-1920 = -5, so it becomes 1560, flush with the right
  // edge; a value of 7 becomes 0.
  if (std::abs(value - low) <= TfmMiniPlayCenter::kSnapDistance)
    return low;
  if (std::abs(value + size - high) <= TfmMiniPlayCenter::kSnapDistance)
    return high - size;
  return value;
}

} // namespace

// The order matters: the frame binds buttons to actions that BuildActions made, the menu adds
// those actions and miSetAlpha, and Reset needs every control.
TfmMiniPlayCenter::TfmMiniPlayCenter(TZydServices &services, TfmPlayCenter *playCenter,
                                     IVynMiniPlayerHost &host, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      services_(services), playCenter_(playCenter), host_(&host) {
  setObjectName(QStringLiteral("fmMiniPlayCenter"));
  // With no now-playing window the signals stay unconnected, the transport buttons stay unbound
  // and the menu has no playback items.
  if (playCenter) {
    connect(playCenter, &TfmPlayCenter::PlayingSongShown, this, &TfmMiniPlayCenter::ShowPlayingSong);
    connect(playCenter, &TfmPlayCenter::PositionShown, this, &TfmMiniPlayCenter::ShowPosition);
    connect(playCenter, &TfmPlayCenter::PlayingCleared, this, &TfmMiniPlayCenter::ResetPlaying);
  }
  // Showing the strip leaves keyboard focus wherever it was.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0)); // silver
  setPalette(colours);
  BuildActions();
  BuildFrame();
  BuildMenu();
  lang_ = UltraNewTextStore(QStringLiteral("fmMiniPlayCenter"), this, this);
  tmHideSearchBar = new QTimer(this);
  tmHideSearchBar->setInterval(kHideInterval);
  connect(tmHideSearchBar, &QTimer::timeout, this, &TfmMiniPlayCenter::tmHideSearchBarTimer);
  // The window starts at the expanded height; Init collapses it later.
  resize(kWidth, kExpandedHeight);
  Reset();
}

TfmMiniPlayCenter::~TfmMiniPlayCenter() = default;

// ---- Building ------------------------------------------------------------------------------

void TfmMiniPlayCenter::BuildActions() {
  // A null handler leaves the action unconnected here; those actions get lambdas further down.
  const auto action = [this](QAction *&field, const char *name, void (TfmMiniPlayCenter::*handler)()) {
    field = new QAction(this);
    field->setObjectName(QLatin1String(name));
    if (handler)
      connect(field, &QAction::triggered, this, handler);
  };
  action(actClose, "actClose", nullptr);
  action(actRestore, "actRestore", nullptr);
  action(actMinimize, "actMinimize", nullptr);
  action(actSearch, "actSearch", &TfmMiniPlayCenter::actSearchExecute);
  action(actPlayKeyword, "actPlayKeyword", &TfmMiniPlayCenter::actPlayKeywordExecute);
  action(actSwitchToAlphaBlend, "actSwitchToAlphaBlend", &TfmMiniPlayCenter::actSwitchToAlphaBlendExecute);
  action(actSwitchToNormalBlend, "actSwitchToNormalBlend",
         &TfmMiniPlayCenter::actSwitchToNormalBlendExecute);
  action(actCallSongCreator, "actCallSongCreator", nullptr);
  // Restoring and closing both bring the main window back, which hides this one.
  for (QAction *restore : {actRestore, actClose})
    connect(restore, &QAction::triggered, this, [this] { host_->ShowMainWindow(); });
  connect(actMinimize, &QAction::triggered, this, &QWidget::hide);
  connect(actCallSongCreator, &QAction::triggered, this, [this] { host_->SendToRecorder(); });
  miSetAlpha = new QAction(this);
  miSetAlpha->setObjectName(QStringLiteral("miSetAlpha"));
  // It looks up the current blend action when clicked, so it always switches to the other state.
  connect(miSetAlpha, &QAction::triggered, this, [this] { CurrentBlendAction()->trigger(); });
}

void TfmMiniPlayCenter::BuildFrame() {
  dbPlayBar = new QWidget(this);
  dbPlayBar->setObjectName(QStringLiteral("dbPlayBar"));
  dbPlayBar->setCursor(Qt::SizeAllCursor);
  dbPlayBar->setMouseTracking(true);
  dbPlayBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(dbPlayBar, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pmMiniPlayer->popup(dbPlayBar->mapToGlobal(at)); });

  btnLogo = GlyphButton(dbPlayBar, "btnLogo");
  // The other glyph buttons get their actions in Reset, except close, which binds just below.
  btnLogo->OnClick = [this](TUltraTransButton *) { OpenHomePage(); };
  btnPrev = GlyphButton(dbPlayBar, "btnPrev");
  // Play and pause get the same rectangle in resizeEvent.
  btnPlay = GlyphButton(dbPlayBar, "btnPlay");
  btnPause = GlyphButton(dbPlayBar, "btnPause");
  btnNext = GlyphButton(dbPlayBar, "btnNext");
  btnClose = GlyphButton(dbPlayBar, "btnClose");
  btnClose->SetAction(actClose);

  pnlSongInfo = new QWidget(dbPlayBar);
  pnlSongInfo->setObjectName(QStringLiteral("pnlSongInfo"));
  pnlSongInfo->setAutoFillBackground(true);
  QPalette low = pnlSongInfo->palette();
  low.setColor(QPalette::Window, QColor(0xE8, 0xEC, 0xF0));
  pnlSongInfo->setPalette(low);
  pnlSongInfo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(pnlSongInfo, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pmMiniPlayer->popup(pnlSongInfo->mapToGlobal(at)); });
  lbSongTitle = new QLabel(pnlSongInfo);
  lbSongTitle->setObjectName(QStringLiteral("lbSongTitle"));
  lbSongTitle->setTextFormat(Qt::PlainText); // a title, a name or an address, as it stands
  lbSongTitle->setCursor(Qt::PointingHandCursor);
  lbSongTime = new QLabel(pnlSongInfo);
  lbSongTime->setObjectName(QStringLiteral("lbSongTime"));
  lbSongTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  pnlUrl = new QWidget(dbPlayBar);
  pnlUrl->setObjectName(QStringLiteral("pnlUrl"));
  pnlUrl->setCursor(Qt::PointingHandCursor);
  lbHomeUrl = new QLabel(pnlUrl);
  lbHomeUrl->setObjectName(QStringLiteral("lbHomeUrl"));
  lbHomeUrl->setTextFormat(Qt::PlainText); // a title, a name or an address, as it stands
  QPalette link = lbHomeUrl->palette();
  link.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
  lbHomeUrl->setPalette(link);
  // Clicks pass through the label to pnlUrl, whose filter opens the home page.
  lbHomeUrl->setAttribute(Qt::WA_TransparentForMouseEvents);

  cbSearch = new QComboBox(dbPlayBar);
  cbSearch->setObjectName(QStringLiteral("cbSearch"));
  cbSearch->setEditable(true);
  cbSearch->setInsertPolicy(QComboBox::NoInsert);
  cbSearch->setFocusPolicy(Qt::ClickFocus);
  // A keyword picked from the list or Enter searches; a focus move does not. The focused
  // box hands its keys to its line edit itself, past any filter there.
  UltraComboBox::PickOnlyFromList(cbSearch);
  // Picking from the list and pressing Enter both end in the same search.
  connect(cbSearch, &QComboBox::activated, this, [this] { actSearchExecute(); });
  connect(cbSearch->lineEdit(), &QLineEdit::returnPressed, this, [this] { actSearchExecute(); });

  // These buttons only carry an action. The four hidden below keep their actions reachable from
  // the menu without taking space.
  const auto hiddenButton = [this](QToolButton *&field, const char *name, QAction *action) {
    field = new QToolButton(dbPlayBar);
    field->setObjectName(QLatin1String(name));
    if (action)
      field->setDefaultAction(action);
  };
  hiddenButton(btnSearch, "btnSearch", actSearch);
  btnSearch->setFocusPolicy(Qt::NoFocus);
  btnSwitchAlpha = GlyphButton(dbPlayBar, "btnSwitchAlpha");
  hiddenButton(btnRestore, "btnRestore", actRestore);
  hiddenButton(btnMinize, "btnMinize", actMinimize);
  hiddenButton(btnPlayKeyword, "btnPlayKeyword", actPlayKeyword);
  hiddenButton(btnCallSongCreator, "btnCallSongCreator", actCallSongCreator);
  for (QToolButton *hidden : {btnRestore, btnMinize, btnPlayKeyword, btnCallSongCreator})
    hidden->hide();
  // The address panel's visibility is settled before the first show; ShowIfWanted refreshes it.
  ShowHomeLink();
  // Once every control exists: the drag bar's mouse, the clicks on the title and the
  // address.
  for (QObject *watched : {static_cast<QObject *>(dbPlayBar), static_cast<QObject *>(lbSongTitle),
                           static_cast<QObject *>(pnlUrl)})
    watched->installEventFilter(this);
}

void TfmMiniPlayCenter::BuildMenu() {
  pmMiniPlayer = new QMenu(this);
  pmMiniPlayer->setObjectName(QStringLiteral("pmMiniPlayer"));
  pmMiniPlayer->addAction(actRestore);
  pmMiniPlayer->addAction(actMinimize);
  pmMiniPlayer->addSeparator();
  // These are the now-playing window's own action objects, so their enabled state and texts follow
  // that window.
  if (playCenter_) {
    pmMiniPlayer->addActions({playCenter_->actPlay, playCenter_->actPause, playCenter_->actPrev,
                              playCenter_->actNext});
    pmMiniPlayer->addSeparator();
    pmMiniPlayer->addActions({playCenter_->actSetRepeat, playCenter_->actSetShuffle});
  }
  pmMiniPlayer->addSeparator();
  pmMiniPlayer->addAction(miSetAlpha);
  pmMiniPlayer->addSeparator();
  pmMiniPlayer->addAction(actClose);
}

void TfmMiniPlayCenter::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const int w = width();
  // The bar is always the expanded height. When collapsed, the 36-pixel window clips away the
  // second row.
  dbPlayBar->setGeometry(0, 0, w, kExpandedHeight);
  // First row, top 3 to 33.
  constexpr int kTop = 3, kButton = 30;
  btnLogo->setGeometry(4, kTop, kButton, kButton);
  btnPrev->setGeometry(38, kTop, kButton, kButton);
  btnPlay->setGeometry(68, kTop, kButton, kButton);
  btnPause->setGeometry(68, kTop, kButton, kButton);
  btnNext->setGeometry(98, kTop, kButton, kButton);
  btnClose->setGeometry(w - 20, kTop, 16, 16);
  // With the width at 360: close sits at 340, the song panel spans 132 to 336 (204 wide), the time
  // takes 160 to 200 inside it, and the title is 152 wide.
  pnlSongInfo->setGeometry(132, kTop, w - 132 - 24, kButton);
  lbSongTime->setGeometry(pnlSongInfo->width() - 44, 0, 40, kButton);
  lbSongTitle->setGeometry(4, 0, pnlSongInfo->width() - 52, kButton);
  // Second row, top 36 to 58, seen only when expanded.
  constexpr int kRow = 36, kRowHeight = 22;
  pnlUrl->setGeometry(4, kRow, 124, kRowHeight);
  lbHomeUrl->setGeometry(4, 0, 120, kRowHeight);
  // With the width at 360: the blend switch is at 334, search at 274, and the combo box is 138
  // wide from 132.
  btnSwitchAlpha->setGeometry(w - 4 - kRowHeight, kRow, kRowHeight, kRowHeight);
  btnSearch->setGeometry(btnSwitchAlpha->x() - 4 - 56, kRow, 56, kRowHeight);
  cbSearch->setGeometry(132, kRow, btnSearch->x() - 4 - 132, kRowHeight);
}

// ---- Operations ----------------------------------------------------------------------------

void TfmMiniPlayCenter::Reset() {
  SetTitleText(QString());
  lbSongTime->clear();
  lbSongTime->setToolTip(QString());
  // No completer, so typing never fills in text from the list.
  cbSearch->setCompleter(nullptr);
  // The buttons are bound again on every reset, including the one that PlayingCleared triggers.
  if (playCenter_) {
    btnPlay->SetAction(playCenter_->actPlay);
    btnPause->SetAction(playCenter_->actPause);
    btnPrev->SetAction(playCenter_->actPrev);
    btnNext->SetAction(playCenter_->actNext);
  }
  UpdateBlendSwitch();
}

void TfmMiniPlayCenter::Init(TUltraRegIniFile *store) {
  // Until Init runs, formState_ is null and SaveState does nothing.
  formState_ = std::make_unique<TUltraFormState>(this);
  formState_->SetSection(kFormStateSection);
  formState_->SetRegIniFile(store);
  visibleWanted_ = true;
  MoveToDefaultPlace();
  ApplySettings();
  SetCollapsed(true);
}

void TfmMiniPlayCenter::MoveToDefaultPlace() {
  const QScreen *display = screen() ? screen() : QGuiApplication::primaryScreen();
  const int screenWidth = display ? display->geometry().width() : 0;
  // Example: on a 1920-wide screen with the window 360 wide, x is 1460.
  move(screenWidth - width() - 100, 0);
}

void TfmMiniPlayCenter::ShowIfWanted() {
  if (!visibleWanted_) {
    hide();
    return;
  }
  // An empty title shows the entry ready to play: the playing one, or the first when none plays
  // (index -1 with 3 items gives 0). An empty queue leaves the title empty.
  if (lbSongTitle->text().isEmpty()) {
    TVynSimplePlaylistManager &queue = services_.Queue();
    const int count = queue.Items()->Count();
    int index = queue.PlayingIndex();
    if (index < 0 && count > 0)
      index = 0;
    if (index >= 0 && index < count) {
      QString text = lang_->GetText(QStringLiteral("ReadyPlayFmtStr"));
      // Only the literal "%s" in the language text is replaced by the title.
      text.replace(QStringLiteral("%s"), queue.Items()->GetItem(index)->Title);
      SetTitleText(text);
    }
  }
  // An empty search box takes the first keyword in its list.
  if (cbSearch->currentText().isEmpty() && cbSearch->count() > 0)
    cbSearch->setEditText(cbSearch->itemText(0));
  ShowHomeLink();
  // Raised but never activated, in keeping with the show-without-activating attribute.
  show();
  raise();
}

void TfmMiniPlayCenter::ShowPlayingSong() {
  const TVynSimplePlaylistItem *entry = services_.Queue().PlayingItem();
  if (!entry)
    return;
  // Example: title "Song" with artist "Band" shows "Song - Band"; with no artist, just "Song".
  SetTitleText(entry->Artist.isEmpty() ? entry->Title
                                       : entry->Title + QStringLiteral(" - ") + entry->Artist);
  // The time stays empty until the next position arrives.
  lbSongTime->clear();
}

void TfmMiniPlayCenter::ShowPosition() {
  TVynSimplePlaylistManager &queue = services_.Queue();
  if (!queue.PlayingItem())
    return;
  TVynPlayCenter &core = *queue.PlayCore();
  const int position = core.GetPosition();
  // A duration of zero or less leaves the label as it was.
  if (core.GetDuration() > 0)
    lbSongTime->setText(queue.FormatPlayTime(position));
}

void TfmMiniPlayCenter::ResetPlaying() {
  Reset();
}

void TfmMiniPlayCenter::ApplySettings() {
  const TVynMediaSetGeneral *settings = GeneralSettings();
  if (settings && settings->MiniPlayerAlphaBlendWindowUsed)
    setWindowOpacity(double(quint8(settings->MiniPlayerAlphaBlendValue)) / 255.0);
  else
    setWindowOpacity(1.0);
  UpdateBlendSwitch();
}

QAction *TfmMiniPlayCenter::CurrentBlendAction() const {
  const TVynMediaSetGeneral *settings = GeneralSettings();
  // It returns the action that leads away from the current state, so the switch always offers the
  // change.
  return settings && settings->MiniPlayerAlphaBlendWindowUsed ? actSwitchToNormalBlend
                                                              : actSwitchToAlphaBlend;
}

void TfmMiniPlayCenter::UpdateBlendSwitch() {
  QAction *current = CurrentBlendAction();
  btnSwitchAlpha->SetAction(current);
  miSetAlpha->setText(current->text());
  miSetAlpha->setToolTip(current->toolTip());
  // The button's tooltip falls back to the action's text when the action has no tooltip.
  btnSwitchAlpha->setToolTip(current->toolTip().isEmpty() ? current->text() : current->toolTip());
}

void TfmMiniPlayCenter::SetBlendUsed(bool used) {
  // Without settings nothing is stored, and ApplySettings then leaves the window opaque.
  if (TVynMediaSetGeneral *settings = GeneralSettings()) {
    settings->MiniPlayerAlphaBlendWindowUsed = used;
    // The choice is written out at once, not at shutdown.
    fmGlobalResource->MediaSettings()->SaveSettings();
  }
  ApplySettings();
}

void TfmMiniPlayCenter::actSwitchToAlphaBlendExecute() {
  SetBlendUsed(true);
}

void TfmMiniPlayCenter::actSwitchToNormalBlendExecute() {
  SetBlendUsed(false);
}

void TfmMiniPlayCenter::actSearchExecute() {
  if (const QString text = cbSearch->currentText(); !text.isEmpty())
    host_->DoKeywordAction(text, 0, false);
}

void TfmMiniPlayCenter::actPlayKeywordExecute() {
  if (const QString text = cbSearch->currentText(); !text.isEmpty())
    host_->DoKeywordAction(text, 1, true);
}

QString TfmMiniPlayCenter::HomeAddress() {
  // The help menu's home page.
  return TfmGlobalResource::HelpAddress(QStringLiteral("ProductHomePage"), HomePageUrl);
}

void TfmMiniPlayCenter::OpenHomePage() {
  // With none set, nothing opens.
  if (const QString address = HomeAddress(); !address.isEmpty())
    UltraOpenUrlOrSay(address);
}

void TfmMiniPlayCenter::ShowHomeLink() {
  const QString address = HomeAddress();
  lbHomeUrl->setText(address);
  lbHomeUrl->setToolTip(TUltraGraphicUtils::PlainHint(address));
  pnlUrl->setVisible(!address.isEmpty());
  btnLogo->setCursor(address.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TfmMiniPlayCenter::SetTitleText(const QString &text) {
  // Cut with "..." to the label; the hint holds the whole text.
  lbSongTitle->setText(
      TUltraGraphicUtils::EllipsisText(lbSongTitle->font(), lbSongTitle->width(), text, 0));
  lbSongTitle->setToolTip(TUltraGraphicUtils::PlainHint(text));
}

void TfmMiniPlayCenter::SetCollapsed(bool collapsed) {
  expanded_ = !collapsed;
  // The width is always reset to kWidth, whatever it was.
  resize(kWidth, collapsed ? kCollapsedHeight : kExpandedHeight);
}

void TfmMiniPlayCenter::tmHideSearchBarTimer() {
  // While the cursor stays inside, the timer keeps ticking, and each tick checks again.
  if (geometry().contains(UltraInput::CursorPos()))
    return;
  SetCollapsed(true);
  // Stopped only here or on close. The next mouse move over the collapsed bar starts it again.
  tmHideSearchBar->stop();
}

void TfmMiniPlayCenter::SaveState() {
  if (!formState_)
    return;
  // Only maximised or normal is recorded.
  formState_->WindowState = isMaximized() ? wsMaximized : wsNormal;
  formState_->SaveBounds(this);
  if (TUltraRegIniFile *store = formState_->RegIniFile())
    store->WriteBool(QStringLiteral("MiniPlayer"), QStringLiteral("FirstShowed"), visibleWanted_);
}

// ---- Events --------------------------------------------------------------------------------

bool TfmMiniPlayCenter::DragBarMouse(QEvent *event) {
  // Only the press, release and move types reach here (see eventFilter), so the cast holds.
  const auto *mouse = static_cast<QMouseEvent *>(event);
  const QPoint cursor = mouse->globalPosition().toPoint();
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    if (mouse->button() != Qt::LeftButton)
      return false;
    dragging_ = true;
    // Example: a cursor at (500,10) over a window at (460,0) gives an offset of (40,10), which
    // keeps the grab point under the cursor while moving.
    dragOffset_ = cursor - pos();
    return true;
  case QEvent::MouseButtonRelease:
    if (mouse->button() == Qt::LeftButton)
      dragging_ = false;
    return false;
  case QEvent::MouseMove: {
    // Any move over the collapsed bar expands it, even with no button held.
    if (!expanded_) {
      SetCollapsed(false);
      tmHideSearchBar->start();
    }
    if (!dragging_ || !(mouse->buttons() & Qt::LeftButton))
      return false;
    QPoint target = cursor - dragOffset_;
    // The screen under the cursor, or the window's own screen when the cursor is over none.
    if (const QScreen *display = QGuiApplication::screenAt(cursor) ? QGuiApplication::screenAt(cursor)
                                                                   : screen()) {
      const QRect area = display->availableGeometry();
      // QRect's right and bottom are inclusive, so the edge is one past them: an area spanning 0
      // to 1919 gives 1920.
      target.setX(Snapped(target.x(), width(), area.left(), area.right() + 1));
      target.setY(Snapped(target.y(), height(), area.top(), area.bottom() + 1));
    }
    move(target);
    // The move is consumed so the bar does nothing more with it.
    return true;
  }
  default:
    return false;
  }
}

bool TfmMiniPlayCenter::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                     type == QEvent::MouseMove;
  // The bar's press, release and move all go to DragBarMouse, and its answer decides whether the
  // event is consumed.
  if (watched == dbPlayBar && mouse)
    return DragBarMouse(event);
  if (type == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    // Consumed even when the play button has no action.
    if (watched == lbSongTitle && playCenter_) {
      // The click runs whatever the play button stands for.
      if (QAction *play = btnPlay->Action())
        play->trigger();
      return true;
    }
    if (watched == pnlUrl) {
      OpenHomePage();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfmMiniPlayCenter::closeEvent(QCloseEvent *event) {
  tmHideSearchBar->stop();
  // Closed by the user it stays hidden until the show-mini-player action wants it again.
  if (!fmUltraGlobalRes || !fmUltraGlobalRes->Terminating())
    visibleWanted_ = false;
  event->accept();
}

void TfmMiniPlayCenter::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // Fires on every hide, whether from minimising, closing or the main window coming back.
  host_->MiniPlayerHidden();
}
