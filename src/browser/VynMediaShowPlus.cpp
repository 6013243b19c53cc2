/*
 * Implements the library list browser, its row renderer and the base presenter. The browser holds
 * ten presenter slots and sends counts, levels, layout, painting and mouse input to the slot
 * chosen by its current index. Before each forwarded call, the renderer makes itself the
 * presenter's ShowItemObject and loads the row address into the presenter's single ItemData, and
 * the presenter reads the row from there. The base presenter returns empty answers except for
 * placing and driving the action button bar and passing song-row clicks to its song painter. The
 * browser keys its selection after each change and, once the library lists' generation moves,
 * follows each key to its new address.
 */
#include "browser/VynMediaShowPlus.h"

#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "Components/EasySystem/Controls/UltraScrollButtonsBar.h"
#include "browser/VynCatalogShowPlus.h"
#include "browser/VynMediaShowEx.h"
#include "browser/VynShowParams.h"
#include "library/model/VynMediaItem.h"

namespace {

// A child row has a level above the root, a catalogue index and its own index. For example, (1, 3,
// 0) is entry 0 of catalogue 3, while the catalogue row itself, (0, -1, 3), is not a song row.
bool IsSongRow(qint32 level, qint32 parentIndex, qint32 index) {
  return level > 0 && parentIndex >= 0 && index >= 0;
}

} // namespace

// ---- TVynMediaShowPlusObject ----

TVynMediaShowPlusObject::TVynMediaShowPlusObject(TUltraListShowObject *owner,
                                                 const QString &formatsFile)
    : ItemsParams(std::make_unique<TVynItemsShowParams>(formatsFile)),
      ItemParams(std::make_unique<TVynBaseItemShowParams>()),
      SongShow(std::make_unique<TVynMediaSongShowEx>(formatsFile)),
      AlbumShow(std::make_unique<TVynMediaAlbumsShowEx>()), FShowObject(owner),
      FBrowser(dynamic_cast<TVynMediaBrowserPlusShow *>(owner)),
      FCatalogButtons(std::make_unique<TUltraScrollButtonsBar>()),
      FMouseItemData(std::make_unique<TUltraListShowItemData>()),
      FItemData(std::make_unique<TUltraListShowItemData>()) {
  // Both painters point back at this presenter, and AssignPaintContext sets the same link again
  // before a paint.
  SongShow->ShowItem = this;
  AlbumShow->ShowItem = this;
  // In radio mode the bar reports its selected button through OnSelect, and that id is stored in
  // CatalogButtonDownIndex.
  FCatalogButtons->RadioMode = true;
  FCatalogButtons->OnSelect = [this](TUltraScrollButtonsBar *bar, qint32 id) {
    CatalogButtonSelect(bar, id);
  };
  // The song painter gets the same bar, not its own; the bar stays owned by this presenter.
  SongShow->CatalogButtons = FCatalogButtons.get();
  // Uses the setter so that the song painter's flag matches this presenter's flag from the start.
  SetCatalogButtonsUsed(true);
}

TVynMediaShowPlusObject::~TVynMediaShowPlusObject() = default;

void TVynMediaShowPlusObject::SetRes(TVynMediaShowResource *value) {
  FRes = value;
  // The button bar is rebuilt at every SetRes, so resources given again still leave a single
  // button.
  SetupCatalogButtons();
}

void TVynMediaShowPlusObject::SetCatalogButtonsUsed(bool value) {
  FCatalogButtonsUsed = value;
  SongShow->CatalogButtonsUsed = value;
}

void TVynMediaShowPlusObject::SetupCatalogButtons() {
  TUltraScrollButtonsBar &bar = *FCatalogButtons;
  bar.ButtonKind = 0;
  bar.Direction = 1;
  bar.Font().FontColor = 0x00800000;
  bar.OnButtonClick = [this](TUltraScrollButtonsBar *sender, TUltraScrollButtonItem *button) {
    CatalogButtonClick(sender, button);
  };
  // Clearing before AddButton keeps exactly one button, however often this runs.
  bar.Buttons().Clear();
  TUltraScrollButtonItem *action = bar.Buttons().AddButton();
  // CatalogButtonClick matches this name without regard to case; renaming the button here stops
  // the menu from opening.
  action->Name = QStringLiteral("Action");
  action->Caption = VynLibraryText(QStringLiteral("ActionButtonTitle"));
}

void TVynMediaShowPlusObject::AssignPaintContext(TVynMediaShowExObject &showEx) {
  showEx.ShowItem = this;
  // Without an owner list, the painter gets no buffer and zero scroll offsets.
  showEx.Buffer = FShowObject ? FShowObject->PaintBuffer : nullptr;
  showEx.ShowX = FShowObject ? FShowObject->ScrollX() : 0;
  showEx.ShowY = FShowObject ? FShowObject->ScrollY() : 0;
  // This is false until some renderer has called, because ShowItemObject starts as nullptr.
  showEx.Selected = ShowItemObject && ShowItemObject->IsSelected();
  showEx.Res = FRes;
}

qint32 TVynMediaShowPlusObject::GetCurrentCatalogIndex() {
  return FBrowser ? FBrowser->CurrentCatalogIndex() : -1;
}

bool TVynMediaShowPlusObject::IsItemFocused() {
  if (!ShowItemObject)
    return false;
  if (ShowItemObject->IsSelected())
    return true;
  const qint32 index = ShowItemObject->ItemData().Index();
  // An unselected row is also focused when it is the browser's current catalogue. The index check
  // comes first, so -1 never matches, even when there is no current catalogue.
  return index >= 0 && index == GetCurrentCatalogIndex();
}

bool TVynMediaShowPlusObject::IsRectVisible(TRect r) {
  if (!FShowObject)
    return false;
  // Converts content coordinates to view coordinates. For example, with ScrollY 200 and Height
  // 100, the rows 250..260 become 50..60 and are visible, while 320..330 become 120..130, and 120
  // > 99 hides them.
  r.Top -= FShowObject->ScrollY();
  r.Bottom -= FShowObject->ScrollY();
  // A rectangle that only partly overlaps the view counts as visible.
  return !(r.Top > FShowObject->Height - 1 || r.Bottom < 0);
}

void TVynMediaShowPlusObject::PaintBackground() {}

// The base presenter shows an empty list; the presenters of each kind supply the rows.
qint32 TVynMediaShowPlusObject::GetLevelCount() {
  return 0;
}

qint32 TVynMediaShowPlusObject::GetItemCount(qint32, qint32, qint32) {
  return 0;
}

void TVynMediaShowPlusObject::GetItemRect(qint32, qint32, qint32, TRect &r) {
  r = {};
}

void TVynMediaShowPlusObject::LayoutItem(qint32, qint32, qint32) {}

TVynSongItem *TVynMediaShowPlusObject::GetSong(qint32, qint32, qint32) {
  return nullptr;
}

qint32 TVynMediaShowPlusObject::GetSongCount(qint32, qint32, qint32) {
  return 0;
}

TVynSongItem *TVynMediaShowPlusObject::GetChildSong(qint32, qint32, qint32, qint32) {
  return nullptr;
}

void TVynMediaShowPlusObject::BeforeLayoutItem(qint32, qint32, qint32) {}

bool TVynMediaShowPlusObject::MeasureItem() {
  // Only checks that ItemData holds an address; the base sizes nothing.
  return FItemData->Level() >= 0 && FItemData->Index() >= 0;
}

bool TVynMediaShowPlusObject::PaintItem() {
  return false;
}

bool TVynMediaShowPlusObject::ResetLayout() {
  return false;
}

bool TVynMediaShowPlusObject::PlaceCatalogButtons(int x, int y, qint32 &level, qint32 &parentIndex,
                                                  qint32 &index, TRect &r) {
  // HitTest fills the address and the row rectangle in content coordinates; on a miss the bar
  // stays where it was last placed.
  if (!FShowObject || !FShowObject->HitTest(QPoint(x, y), level, parentIndex, index, r))
    return false;
  // The hit test has put the row's bands back into ItemsParams.
  const TRect box = ItemsParams->TitleLayout.GetItemRect(0);
  TUltraScrollButtonsBar &bar = *FCatalogButtons;
  // The title box is in content coordinates and is moved into the view. Right is inclusive, so
  // Left 10 and Right 49 give a width of 40.
  bar.Left = box.Left - FShowObject->ScrollX();
  bar.Width = box.Right - box.Left + 1;
  // TitleTop is the title band's offset inside the row, added to the row's top in the view.
  bar.Top = r.Top - FShowObject->ScrollY() + ItemsParams->TitleTop;
  return true;
}

bool TVynMediaShowPlusObject::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!FCatalogButtonsUsed)
    return false;
  // Cleared before the bar gets the press, so a select it reports during this press sets a fresh
  // id.
  CatalogButtonDownIndex = -1;
  qint32 level, parentIndex, index;
  TRect r;
  if (PlaceCatalogButtons(x, y, level, parentIndex, index, r))
    FCatalogButtons->MouseDown(button, shift, x, y);
  // Always returns false, because the browser ignores the presenter's result.
  return false;
}

bool TVynMediaShowPlusObject::MouseMove(TShiftState shift, int x, int y) {
  if (!FCatalogButtonsUsed)
    return false;
  qint32 level, parentIndex, index;
  TRect r;
  if (PlaceCatalogButtons(x, y, level, parentIndex, index, r))
    FCatalogButtons->MouseMove(shift, x, y);
  return false;
}

bool TVynMediaShowPlusObject::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  qint32 level, parentIndex, index;
  TRect r;
  // Song-row clicks are not gated by FCatalogButtonsUsed; only catalogue rows check it below.
  if (!FShowObject || !FShowObject->HitTest(QPoint(x, y), level, parentIndex, index, r))
    return false;
  // Stores the row's rectangle in view coordinates. With r.Left 0, r.Top 300 and ScrollY 200, for
  // example, ShowY is 100 and ShowHeight is r.Bottom - 300 + 1.
  if (HoldsSongRow(level, parentIndex, index)) {
    TUltraListShowItemData &row = *FMouseItemData;
    row.SetAddress(level, parentIndex, index);
    row.ShowX = r.Left - FShowObject->ScrollX();
    row.ShowY = r.Top - FShowObject->ScrollY();
    row.ShowWidth = r.Right - r.Left + 1;
    row.ShowHeight = r.Bottom - r.Top + 1;
    SongShow->ClickSongRow(x, y, row);
  } else if (level == 0 && parentIndex < 0 && index >= 0 && FCatalogButtonsUsed) {
    if (PlaceCatalogButtons(x, y, level, parentIndex, index, r))
      FCatalogButtons->MouseUp(button, shift, x, y);
  }
  return false;
}

void TVynMediaShowPlusObject::MouseEnter() {}

bool TVynMediaShowPlusObject::HoldsSongRow(qint32 level, qint32 parentIndex, qint32 index) {
  return IsSongRow(level, parentIndex, index);
}

const void *TVynMediaShowPlusObject::LayoutSource() const {
  return nullptr;
}

std::optional<TVynRowKey> TVynMediaShowPlusObject::RowKey(qint32, qint32, qint32) {
  return std::nullopt;
}

bool TVynMediaShowPlusObject::FindRow(const TVynRowKey &, qint32 &, qint32 &, qint32 &) {
  return false;
}

void TVynMediaShowPlusObject::MouseLeave() {}

void TVynMediaShowPlusObject::CatalogButtonSelect(TUltraScrollButtonsBar *, qint32 id) {
  CatalogButtonDownIndex = id;
}

void TVynMediaShowPlusObject::CatalogButtonClick(TUltraScrollButtonsBar *,
                                                 TUltraScrollButtonItem *button) {
  // Only the "Action" button reacts; any other button, or a missing list, is ignored.
  if (!FShowObject || !button ||
      button->Name.compare(QLatin1String("Action"), Qt::CaseInsensitive) != 0)
    return;
  QPoint cursor, p;
  // The current cursor position is used, not the click point; it is turned into layer coordinates
  // and clamped into the client area before the hit test.
  FShowObject->ScreenToLayer(UltraInput::CursorPos(), cursor);
  FShowObject->ClampToClient(cursor, p);
  qint32 level, parentIndex, index;
  TRect r;
  // The list's pending press is cancelled only when a row lies under the cursor and the context
  // menu actually opened.
  if (FShowObject->HitTest(p, level, parentIndex, index, r) && FShowObject->PopupContextMenu())
    FShowObject->CancelMouseDown();
}

// ---- TVynMediaBrowserPlusShowItem ----

TVynMediaBrowserPlusShow *TVynMediaBrowserPlusShowItem::GetBrowser() const {
  // Returns nullptr when the renderer belongs to a list of another kind.
  return dynamic_cast<TVynMediaBrowserPlusShow *>(ShowObject());
}

TVynMediaShowPlusObject *TVynMediaBrowserPlusShowItem::Presenter() {
  TVynMediaBrowserPlusShow *browser = GetBrowser();
  TVynMediaShowPlusObject *presenter = browser ? browser->CurrentPresenter() : nullptr;
  if (presenter) {
    presenter->ShowItemObject = this;
    // Copies this renderer's whole item data into the presenter's one shared ItemData, overwriting
    // whatever the last renderer left there.
    ItemData().AssignTo(presenter->ItemData());
  }
  return presenter;
}

TVynMediaShowPlusObject *TVynMediaBrowserPlusShowItem::Presenter(qint32 level, qint32 parentIndex,
                                                                 qint32 index) {
  TVynMediaBrowserPlusShow *browser = GetBrowser();
  TVynMediaShowPlusObject *presenter = browser ? browser->CurrentPresenter() : nullptr;
  if (presenter) {
    presenter->ShowItemObject = this;
    // This overload sets only the address, so the other fields of ItemData keep what the last call
    // left.
    presenter->ItemData().SetLevel(level);
    presenter->ItemData().SetParentIndex(parentIndex);
    presenter->ItemData().SetIndex(index);
  }
  return presenter;
}

void TVynMediaBrowserPlusShowItem::LayoutItem(qint32 level, qint32 parentIndex, qint32 index) {
  // The base does its own layout first, then the presenter lays out the same address.
  TUltraListShowItemObject::LayoutItem(level, parentIndex, index);
  if (TVynMediaShowPlusObject *presenter = Presenter(level, parentIndex, index))
    presenter->LayoutItem(level, parentIndex, index);
}

void TVynMediaBrowserPlusShowItem::Paint() {
  TUltraListShowItemObject::Paint();
  if (TVynMediaShowPlusObject *presenter = Presenter())
    presenter->PaintItem();
}

void TVynMediaBrowserPlusShowItem::ResetLayout() {
  TUltraListShowItemObject::ResetLayout();
  TVynMediaBrowserPlusShow *browser = GetBrowser();
  // Does not go through Presenter(), so ShowItemObject and ItemData keep their last values.
  if (TVynMediaShowPlusObject *presenter = browser ? browser->CurrentPresenter() : nullptr)
    presenter->ResetLayout();
}

void TVynMediaBrowserPlusShowItem::GetItemRect(qint32 level, qint32 parentIndex, qint32 index,
                                               TRect &r) {
  if (TVynMediaShowPlusObject *presenter = Presenter(level, parentIndex, index))
    presenter->GetItemRect(level, parentIndex, index, r);
  else
    r = {};
}

void TVynMediaBrowserPlusShowItem::Measure() {
  TUltraListShowItemObject::Measure();
  if (TVynMediaShowPlusObject *presenter = Presenter()) {
    // The result of MeasureItem is ignored; the row is laid out at once with its own address.
    presenter->MeasureItem();
    presenter->LayoutItem(ItemData().Level(), ItemData().ParentIndex(), ItemData().Index());
  }
}

void TVynMediaBrowserPlusShowItem::BeforeMeasure() {
  TUltraListShowItemObject::BeforeMeasure();
  if (TVynMediaShowPlusObject *presenter = Presenter())
    presenter->BeforeLayoutItem(ItemData().Level(), ItemData().ParentIndex(), ItemData().Index());
}

// ---- TVynMediaBrowserPlusShow ----

TVynMediaBrowserPlusShow::TVynMediaBrowserPlusShow(TUltraLinkObject *owner)
    : TUltraListShowObject(owner) {
  // The renderer is installed first, then InstallCatalogPresenters fills the presenter slots.
  SetItemRenderer(std::make_unique<TVynMediaBrowserPlusShowItem>(this));
  InstallCatalogPresenters(*this);
}

TVynMediaBrowserPlusShow::~TVynMediaBrowserPlusShow() = default;

void TVynMediaBrowserPlusShow::SetCurrentIndex(quint8 index) {
  // Picking the same index does nothing and keeps the selection.
  if (index == FCurrentIndex)
    return;
  FCurrentIndex = index;
  // Uses the base Selection to skip following, because the stored keys belong to the previous
  // presenter.
  TUltraListShowObject::Selection().Clear();
  // Keys whatever remains, such as the focused row, under the new presenter and the current
  // generation.
  KeySelectedRows();
}

void TVynMediaBrowserPlusShow::SetMediaManager(TVynMediaManager *manager) {
  FMediaManager = manager;
  // A null manager is stored here but not passed on, so the presenters keep the one they had.
  if (manager)
    for (auto &presenter : FPresenters)
      presenter->MediaManager = manager;
}

void TVynMediaBrowserPlusShow::SetRes(TVynMediaShowResource *res) {
  FRes = res;
  if (res)
    for (auto &presenter : FPresenters)
      presenter->SetRes(res);
}

TVynMediaShowPlusObject *TVynMediaBrowserPlusShow::GetPresenter(int index) const {
  // The index is cast to size_t only after the range check.
  return index >= 0 && index < kPresenterCount ? FPresenters[size_t(index)].get() : nullptr;
}

void TVynMediaBrowserPlusShow::SetPresenter(int index,
                                            std::unique_ptr<TVynMediaShowPlusObject> presenter) {
  // When the index is out of range or the presenter is null, the slot is unchanged and the given
  // presenter is destroyed on return.
  if (index < 0 || index >= kPresenterCount || !presenter)
    return;
  if (FMediaManager)
    presenter->MediaManager = FMediaManager;
  if (FRes)
    presenter->SetRes(FRes);
  // Replacing a slot destroys the presenter that held it.
  FPresenters[size_t(index)] = std::move(presenter);
}

TUltraListShowSelectedItemsObject &TVynMediaBrowserPlusShow::Selection() {
  // Following first means callers see addresses that are valid for the current lists.
  FollowSelectedRows();
  return TUltraListShowObject::Selection();
}

const TVynMediaBrowserPlusShow::TKeyedRow *
TVynMediaBrowserPlusShow::KeyedRowAt(const TUltraListShowItemData &data) const {
  // A linear search that returns the first keyed row with the same address.
  for (const TKeyedRow &row : FSelectedKeys)
    if (data.SameAddress(row.Level, row.ParentIndex, row.Index))
      return &row;
  return nullptr;
}

void TVynMediaBrowserPlusShow::KeySelectedRows() {
  FSelectedKeys.clear();
  FFocusedKey.reset();
  // The generation is recorded with the keys, because the addresses stored below are valid only
  // for it.
  FKeyedGeneration = VynListGeneration();
  TVynMediaShowPlusObject *presenter = CurrentPresenter();
  if (!presenter)
    return;
  const auto keyed = [presenter](const TUltraListShowItemData &data) -> std::optional<TKeyedRow> {
    // Unaddressed rows and rows whose presenter gives no key are not stored, so they are kept by
    // address alone.
    if (data.Level() < 0 || data.Index() < 0)
      return std::nullopt;
    std::optional<TVynRowKey> key =
        presenter->RowKey(data.Level(), data.ParentIndex(), data.Index());
    if (!key)
      return std::nullopt;
    return TKeyedRow{data.Level(), data.ParentIndex(), data.Index(), *key};
  };
  TUltraListShowSelectedItemsObject &selection = TUltraListShowObject::Selection();
  for (int i = 0; i < selection.Count(); ++i)
    if (std::optional<TKeyedRow> row = keyed(selection.Item(i)->ItemData()))
      FSelectedKeys.push_back(*row);
  FFocusedKey = keyed(selection.FocusedItem().ItemData());
}

void TVynMediaBrowserPlusShow::FollowSelectedRows() {
  // Nothing has changed since keying, so every address still holds.
  if (FKeyedGeneration == VynListGeneration())
    return;
  // Without a presenter every follow fails, so every keyed row leaves the selection.
  TVynMediaShowPlusObject *presenter = CurrentPresenter();
  // Where the keyed row's entry stands now; false when it is gone.
  const auto follow = [presenter](TUltraListShowItemData &data, const TKeyedRow &row) {
    qint32 level = row.Level, parentIndex = row.ParentIndex, index = row.Index;
    if (!presenter || !presenter->FindRow(row.Key, level, parentIndex, index))
      return false;
    data.SetAddress(level, parentIndex, index);
    return true;
  };
  TUltraListShowSelectedItemsObject &selection = TUltraListShowObject::Selection();
  // Walks backwards so that Delete(i) does not shift rows that have not been visited yet.
  for (int i = selection.Count() - 1; i >= 0; --i) {
    TUltraListShowItemData &data = selection.Item(i)->ItemData();
    // Only keyed rows move or leave; selected rows without a key stay where they are.
    if (const TKeyedRow *row = KeyedRowAt(data); row && !follow(data, *row))
      selection.Delete(i);
  }
  TUltraListShowItemData &focused = selection.FocusedItem().ItemData();
  // The focused row is followed only while it still stands where it was keyed; if its entry is
  // gone, it is reset.
  if (FFocusedKey &&
      focused.SameAddress(FFocusedKey->Level, FFocusedKey->ParentIndex, FFocusedKey->Index) &&
      !follow(focused, *FFocusedKey))
    focused.Reset();
  // Keying again records the current generation, so later calls return early until the lists
  // change again.
  KeySelectedRows();
}

const TUltraListShowItemData *TVynMediaBrowserPlusShow::RowData(TUltraItemObject *row) {
  // A null row means the focused row, reached through Selection() so that it has been followed
  // first.
  if (!row)
    return &Selection().FocusedItem().ItemData();
  auto *selected = dynamic_cast<TUltraListShowSelectedItemObject *>(row);
  // Items of other types yield nullptr, so the callers below give 0 or nullptr.
  return selected ? &selected->ItemData() : nullptr;
}

int TVynMediaBrowserPlusShow::GetItemSongCount(TUltraItemObject *row) {
  const TUltraListShowItemData *d = RowData(row);
  return d ? CurrentPresenter()->GetSongCount(d->Level(), d->ParentIndex(), d->Index()) : 0;
}

TVynSongItem *TVynMediaBrowserPlusShow::GetItemSong(TUltraItemObject *row) {
  const TUltraListShowItemData *d = RowData(row);
  return d ? CurrentPresenter()->GetSong(d->Level(), d->ParentIndex(), d->Index()) : nullptr;
}

TVynSongItem *TVynMediaBrowserPlusShow::GetItemChildSong(TUltraItemObject *row, int songIndex) {
  const TUltraListShowItemData *d = RowData(row);
  return d ? CurrentPresenter()->GetChildSong(d->Level(), d->ParentIndex(), d->Index(), songIndex)
           : nullptr;
}

bool TVynMediaBrowserPlusShow::IsDragItem(qint32 level, qint32 parentIndex, qint32 index) {
  // A negative index is never dragged, whatever the presenter says.
  return index >= 0 && CurrentPresenter()->HoldsSongRow(level, parentIndex, index);
}

void TVynMediaBrowserPlusShow::FireSongEvent(const TSongItemEvent &event,
                                             const TUltraListShowItemData *itemData) {
  // Events need a library, an address and a song row under the current presenter.
  if (!FMediaManager || !itemData ||
      !CurrentPresenter()->HoldsSongRow(itemData->Level(), itemData->ParentIndex(),
                                        itemData->Index()))
    return;
  TVynSongItem *song =
      CurrentPresenter()->GetSong(itemData->Level(), itemData->ParentIndex(), itemData->Index());
  // An unset event or a missing song does nothing.
  if (song && event)
    event(this, song);
}

void TVynMediaBrowserPlusShow::DoPlaySong(TUltraListShowItemData *itemData) {
  FireSongEvent(OnPlaySong, itemData);
}

void TVynMediaBrowserPlusShow::DoSearchLyric(TUltraListShowItemData *itemData) {
  FireSongEvent(OnSearchLyric, itemData);
}

void TVynMediaBrowserPlusShow::DoSetRing(TUltraListShowItemData *itemData) {
  FireSongEvent(OnSetRing, itemData);
}

bool TVynMediaBrowserPlusShow::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // A press selects its row, or clears the selection on empty space.
  FollowSelectedRows();
  const bool handled = TUltraListShowObject::MouseDown(button, shift, x, y);
  KeySelectedRows();
  // The presenter sees only input that the list handled.
  if (handled)
    CurrentPresenter()->MouseDown(button, shift, x, y);
  return handled;
}

bool TVynMediaBrowserPlusShow::MouseMove(TShiftState shift, int x, int y) {
  // A move with the button down may draw a rubber band, which changes the selection.
  FollowSelectedRows();
  const bool handled = TUltraListShowObject::MouseMove(shift, x, y);
  // The selection can change only while a button is down, so only then is it keyed again.
  if (ButtonDown())
    KeySelectedRows();
  if (handled)
    CurrentPresenter()->MouseMove(shift, x, y);
  return handled;
}

bool TVynMediaBrowserPlusShow::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // A release changes no selection, so there is no following or keying here.
  const bool handled = TUltraListShowObject::MouseUp(button, shift, x, y);
  if (handled)
    CurrentPresenter()->MouseUp(button, shift, x, y);
  return handled;
}

void TVynMediaBrowserPlusShow::AdjustLayout() {
  // Order matters: follow the selection, reset the presenter's layout, then let the base lay out.
  FollowSelectedRows();
  CurrentPresenter()->ResetLayout();
  TUltraListShowObject::AdjustLayout();
}

std::optional<TUltraListShowObject::TLayoutKey> TVynMediaBrowserPlusShow::ItemLayoutKey() {
  const TVynMediaShowPlusObject *presenter = CurrentPresenter();
  const void *source = presenter ? presenter->LayoutSource() : nullptr;
  // Without a data source there is no key, so the rows are measured at every layout.
  if (!source)
    return std::nullopt;
  // A change in the lists' generation, the data source or the presenter index makes the layout
  // measure the rows again.
  return TLayoutKey{VynListGeneration(), quint64(quintptr(source)), FCurrentIndex};
}

void TVynMediaBrowserPlusShow::PaintBackground() {
  TUltraListShowObject::PaintBackground();
  CurrentPresenter()->PaintBackground();
}

qint32 TVynMediaBrowserPlusShow::GetItemCount(qint32 level, qint32 parentIndex, qint32 index) {
  return CurrentPresenter()->GetItemCount(level, parentIndex, index);
}

qint32 TVynMediaBrowserPlusShow::GetLevelCount() {
  return CurrentPresenter()->GetLevelCount();
}

void TVynMediaBrowserPlusShow::SelectItem(qint32 level, qint32 parentIndex, qint32 index) {
  FollowSelectedRows();
  TUltraListShowObject::SelectItem(level, parentIndex, index);
  KeySelectedRows();
  // Selection() returns early here, since KeySelectedRows has just recorded the current
  // generation.
  const TUltraListShowItemData &focused = Selection().FocusedItem().ItemData();
  const qint32 l = focused.Level(), p = focused.ParentIndex(), i = focused.Index();
  // For a focused song row, its catalogue becomes current. Focusing (1, 4, 2) makes catalogue 4
  // current, and focusing (0, -1, 4) afterwards returns without a repaint.
  if (l >= 0 && p >= 0 && i >= 0) {
    if (p == FCurrentCatalogIndex)
      return;
    FCurrentCatalogIndex = p;
    Invalidate();
  } else if (l >= 0 && p < 0 && i >= 0) {
    if (i == FCurrentCatalogIndex)
      return;
    FCurrentCatalogIndex = i;
    Invalidate();
  } else if (FCurrentCatalogIndex != -1) {
    FCurrentCatalogIndex = -1;
    Invalidate();
  }
}
