/*
 * Paints song rows, the song column header, catalogue title rows and album detail bands into the
 * shared buffer, shifting content rectangles to buffer coordinates with ToView. Each painter fills
 * its TVynLayout chains in its constructor. Each paint sets the layout bounds from the row
 * rectangle and draws text, bitmaps and buttons into boxes read back by index. A click on a song
 * row rebuilds the same row layout from the item's shown rectangle, so hit boxes match the painted
 * ones. The hit goes either to the presenter's browser or to an event callback.
 */
#include "browser/VynMediaShowEx.h"

#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraListShow.h"
#include "Components/EasySystem/Controls/UltraScrollButtonsBar.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynMediaShowResource.h"
#include "browser/VynShowParams.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/model/VynSongItem.h"

#include <QFileInfo>
#include <cmath>

namespace {

// Single-line text, centred vertically, with ampersands drawn as they are.
constexpr unsigned kRowTextFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
constexpr int kStarSize = 16;
// Five 16-pixel stars span 80 pixels, inside the 100-wide rating box.
constexpr int kMaxStars = 5;

// Rounds a half to the even neighbour.
int RoundHalfEven(double value) {
  // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
  return int(std::nearbyint(value));
}

int BoxWidth(const TRect &box) {
  // A layout box from 297 to 397 measures 101 here.
  return box.Right - box.Left + 1;
}

int BoxHeight(const TRect &box) {
  return box.Bottom - box.Top + 1;
}

// The captions of the header boxes 0 to 6.
const char *const kHeaderCaptions[] = {
    "MediaShowSongItemHeader_Rate", "MediaShowSongItemHeader_Artist",
    "MediaShowSongItemHeader_Time", "MediaShowSongItemHeader_Play",
    "MediaShowSongItemHeader_Ring", "MediaShowSongItemHeader_Lyric",
    "MediaShowSongItemHeader_Title"};

} // namespace

TVynMediaShowExObject::~TVynMediaShowExObject() = default;

void TVynMediaShowExObject::DrawBoxText(const TRect &box, const QString &text, unsigned flags,
                                        bool fit) {
  // The ellipsis is fitted to the inclusive box width. Without fit, the text is passed on whole.
  const QString shown =
      fit ? TUltraGraphicUtils::EllipsisText(Buffer->Font, BoxWidth(box), text, 0) : text;
  Buffer->Textout(box, flags, shown);
}

void TVynMediaShowExObject::DrawRowFlag(const TBitmap32 &picture, const TRect &box) {
  // Example: a box from Top 0 to Bottom 26 is 27 high, so a 16-high flag lands at (27 - 16 + 1) /
  // 2 = 6.
  if (!picture.Empty())
    Buffer->Draw(box.Left, RoundHalfEven(box.Top + (BoxHeight(box) - picture.Height() + 1) / 2.0),
                 picture);
}

void TVynMediaShowExObject::ApplyRowFont(const TUltraFont &font, TColor32 focusColor) {
  font.ApplyTo(*Buffer);
  // Only red, green and blue are taken from the focus colour; its alpha is dropped.
  if (Selected)
    Buffer->FontColor = QColor(qRed(focusColor), qGreen(focusColor), qBlue(focusColor));
}

// ---- TVynMediaSongShowEx ----

TVynMediaSongShowEx::TVynMediaSongShowEx(const QString &fileName) {
  // The fonts get values before LoadFormats, so they stand when the format file is absent.
  SongTitleFont.FontName = QStringLiteral("Verdana");
  SongTitleFont.FontSize = 9;
  SongHeaderFont.FontName = QStringLiteral("Verdana");
  SongHeaderFont.FontSize = 10;
  SongHeaderFont.FontStyles.Include(fsBold);
  LoadFormats(fileName);
  // The layouts come after LoadFormats because their heights copy SongItemHeight and
  // SongHeaderHeight as read. Later changes to those fields do not resize the boxes.
  SetupRowLayout();
  SetupHeaderLayout();
}

void TVynMediaSongShowEx::LoadFormats(const QString &fileName) {
  TVynShowFormatsFile file(fileName, QStringLiteral("SongGeneral"));
  if (!file.Exists())
    return;
  file.Load(SongTitleFont, QStringLiteral("SongTitleFont"));
  file.Load(SongHeaderFont, QStringLiteral("SongHeaderFont"));
  // Each second argument equals the field's in-class initialiser.
  ItemFocusBkColor = file.Color("ItemFocusBkColor", 0xFF8F8FEF);
  ItemFocusFontColor = file.Color("ItemFocusFontColor", 0xFF000000);
  SongItemHeight = file.Integer("SongItemHeight", 26);
  SongHeaderHeight = file.Integer("SongHeaderHeight", 24);
  SongHeaderBkColor = file.Color("SongHeaderBkColor", 0xFFCFCFCF);
}

void TVynMediaSongShowEx::SetupRowLayout() {
  const qint32 h = SongItemHeight;
  // Trace with bounds 0 to 499: box 0 sits at 398 to 498, box 1 at 297 to 397 and box 2 at 236 to
  // 296. Boxes 3 to 5 start at 197, 158 and 119. Box 6 gets Left 26 and Width 119 - 26 = 93. Box 7
  // has no chaining bit, so it is placed from the bounds' left at 0, 24 wide.
  RowLayout.SetCount(8);
  *RowLayout.Item(0) = {.Width = 100, .Height = h, .Anchors = laTop | laStretchRight};
  *RowLayout.Item(1) = {.Width = 100, .Height = h, .Anchors = laLeftOf | laTop, .GapLeft = 2};
  *RowLayout.Item(2) = {.Width = 60, .Height = h, .Anchors = laLeftOf | laTop, .GapLeft = 2};
  // The three button boxes take no gap, so they sit side by side.
  for (int box = 3; box <= 5; ++box)
    *RowLayout.Item(box) = {.Width = 40, .Height = h, .Anchors = laLeftOf | laTop};
  *RowLayout.Item(6) = {
      .Height = h, .Anchors = laLeftOf | laTop | laLeft, .OffsetX = 26, .GapLeft = 2};
  *RowLayout.Item(7) = {.Width = 24, .Height = h, .Anchors = laLeft | laTop};
}

void TVynMediaSongShowEx::SetupHeaderLayout() {
  const qint32 h = SongHeaderHeight;
  // Widths follow row boxes 0 to 5. Here every header box from 1 to 5 takes a gap of 2, and the
  // title starts at OffsetX 2.
  const qint32 widths[] = {100, 100, 60, 40, 40, 40};
  HeaderLayout.SetCount(7);
  *HeaderLayout.Item(0) = {.Width = widths[0], .Height = h, .Anchors = laTop | laStretchRight};
  for (int box = 1; box <= 5; ++box)
    *HeaderLayout.Item(box) = {
        .Width = widths[box], .Height = h, .Anchors = laLeftOf | laTop, .GapLeft = 2};
  *HeaderLayout.Item(6) = {
      .Height = h, .Anchors = laLeftOf | laTop | laLeft, .OffsetX = 2, .GapLeft = 2};
}

void TVynMediaSongShowEx::PaintCatalogRow(const TRect &r, const QString &title, int count,
                                          const QString &fmt) {
  // The title band, its boxes, colours and fonts all come from the presenter's ItemsParams, so
  // nothing can be drawn without it.
  if (!Buffer || !ShowItem)
    return;
  const TVynItemsShowParams &params = *ShowItem->ItemsParams;
  const bool focused = ShowItem->IsItemFocused();
  const TRect view = ToView(r);
  // The whole row is filled first. The title band is then filled over it, each in its focused or
  // plain colour.
  Buffer->FillRectS(view.Left, view.Top, view.Right, view.Bottom,
                    focused ? params.ItemsFocusBkColor : params.ItemsBkColor);
  const TRect band = ToView(params.TitleRect);
  Buffer->FillRectS(band.Left, band.Top, band.Right, band.Bottom,
                    focused ? params.ItemsTitleFocusBkColor : params.ItemsTitleBkColor);

  if (CatalogButtonsUsed && CatalogButtons) {
    const TRect box = ToView(params.TitleLayout.GetItemRect(0));
    // The bar's canvas and bounds must be set before LayoutButtons, since it lays its buttons out
    // in title box 0 of this buffer.
    CatalogButtons->Canvas = Buffer;
    CatalogButtons->Left = box.Left;
    CatalogButtons->Top = box.Top;
    CatalogButtons->Width = BoxWidth(box);
    CatalogButtons->Height = BoxHeight(box);
    CatalogButtons->LayoutButtons();
    // The pressed button shows only in the row that holds the list's focus.
    TUltraListShowObject *list = ShowItem->ShowObject();
    const TUltraListShowItemData *row =
        ShowItem->ShowItemObject ? &ShowItem->ShowItemObject->ItemData() : &ShowItem->ItemData();
    bool down = false;
    if (list) {
      const TUltraListShowItemData &focus = list->Selection().FocusedItem().ItemData();
      // A focused item with Level above 0 and a valid parent and index counts as a child. Such an
      // item never presses this row's button.
      const bool child = focus.Level() > 0 && focus.ParentIndex() >= 0 && focus.Index() >= 0;
      down = !child && focus.SameAddress(row->Level(), row->ParentIndex(), row->Index());
    }
    CatalogButtons->SetDownId(down ? ShowItem->CatalogButtonDownIndex : -1);
    CatalogButtons->Paint();
  }

  // The format comes from a text file: only its one integer placeholder is filled in.
  QString countText =
      fmt.isEmpty() ? VynLibraryText(QStringLiteral("MediaShowSongItemHeaderFormat_SongCount"))
                    : fmt;
  // Only the first "%d" is replaced: "%d songs" with count 12 gives "12 songs". A format without
  // it is shown unchanged.
  const int at = countText.indexOf(QLatin1String("%d"));
  if (at >= 0)
    countText.replace(at, 2, QString::number(count));
  params.ItemsInfoFont.ApplyTo(*Buffer);
  // The count text is drawn whole; only the title below is fitted with an ellipsis.
  Buffer->Textout(ToView(params.TitleLayout.GetItemRect(1)), DT_VCENTER | DT_NOPREFIX, countText);
  params.ItemsTitleFont.ApplyTo(*Buffer);
  DrawBoxText(ToView(params.TitleLayout.GetItemRect(2)), title, DT_VCENTER | DT_NOPREFIX);
}

void TVynMediaSongShowEx::PaintSongHeader(const TRect &r) {
  if (!Buffer)
    return;
  const TRect view = ToView(r);
  Buffer->FillRectS(view.Left, view.Top, view.Right, view.Bottom, SongHeaderBkColor);
  // Bounds are already in view coordinates, so the header boxes need no ToView.
  HeaderLayout.SetBounds(view);
  SongHeaderFont.ApplyTo(*Buffer);
  // Draws from the title box down to the rating box.
  for (int box = 6; box >= 0; --box)
    DrawBoxText(HeaderLayout.GetItemRect(box), VynLibraryText(kHeaderCaptions[box]), kRowTextFlags);
}

void TVynMediaSongShowEx::PaintSongRow(const TRect &r, TVynSongItem *song, TVynFileItem *file) {
  if (!Buffer || (!song && !file))
    return;
  const TRect view = ToView(r);
  // Unselected rows get no fill here and keep what the buffer already holds.
  if (Selected)
    Buffer->FillRectS(view.Left, view.Top, view.Right, view.Bottom, ItemFocusBkColor);
  RowLayout.SetBounds(view);

  if (Res) {
    // Here file is non-null whenever song is null, because of the check at the top.
    const int kind =
        TVynMediaShowResource::GetFlagKind(song ? int(song->SongType) : int(file->FileType));
    DrawRowFlag(Res->GetFlagBitmap(kind), RowLayout.GetItemRect(7));
  }

  ApplyRowFont(SongTitleFont, ItemFocusFontColor);
  // File rows show the name without its last suffix: "a.b.mp3" gives "a.b".
  const QString title = song ? song->Title : QFileInfo(file->FileName()).completeBaseName();
  DrawBoxText(RowLayout.GetItemRect(6), title, kRowTextFlags);

  if (Res) {
    DrawButton(Res->Artist.SongLyricButton, RowLayout.GetItemRect(5));
    DrawButton(Res->Artist.SongRingButton, RowLayout.GetItemRect(4));
    DrawButton(Res->Artist.SongPlayButton, RowLayout.GetItemRect(3));
  }

  // Only songs have a length; file rows leave box 2 blank.
  const QString length =
      song ? TUltraSysUtils::DurationText(false, 0, song->SongLength) : QString();
  DrawBoxText(RowLayout.GetItemRect(2), length, kRowTextFlags);
  DrawBoxText(RowLayout.GetItemRect(1), song ? song->GetArtistName() : QString(), kRowTextFlags);
  // The rate is halved with integer division: 7 gives 3 stars. DrawRating clamps the result to 0
  // to 5.
  DrawRating(song ? song->Rate / 2 : 0, *Buffer, RowLayout.GetItemRect(0));
}

void TVynMediaSongShowEx::DrawButton(const TBitmap32 &picture, const TRect &box) {
  // A picture wider than its box is skipped, not clipped. A 40-wide box measures 41 here, so
  // pictures up to 41 wide are drawn.
  if (picture.Empty() || BoxWidth(box) < picture.Width())
    return;
  // A strip of three frames; the top one shows the button at rest.
  const int frame = picture.Height() / 3;
  // Example: a 27-high box and a 20-high frame give (27 + 1 - 20) / 2 = 4.
  const int y = RoundHalfEven(box.Top + (BoxHeight(box) + 1 - frame) / 2.0);
  // Copies only the top frame of the strip.
  Buffer->Draw({box.Left, y, box.Left + picture.Width(), y + frame}, {0, 0, picture.Width(), frame},
               picture);
}

void TVynMediaSongShowEx::DrawRating(int stars, TBitmap32 &buffer, const TRect &r) {
  stars = qBound(0, stars, kMaxStars);
  // A box from Top 0 to Bottom 26 puts the stars at y 5.
  const int y = r.Top + (r.Bottom - r.Top - kStarSize) / 2;
  if (!Res)
    return;
  const TBitmap32 &used = Res->Common.UsedStarIcon;
  const TBitmap32 &unused = Res->Common.UnusedStarIcon;
  for (int i = 0; i < kMaxStars; ++i) {
    // The first Stars positions take the used icon, the rest the unused one.
    const TBitmap32 &star = i < stars ? used : unused;
    if (!star.Empty())
      buffer.Draw(r.Left + kStarSize * i, y, star);
  }
}

void TVynMediaSongShowEx::ClickSongRow(int x, int y, TUltraListShowItemData &itemData) {
  // The shown rectangle is rebuilt as inclusive bounds without ToView, because X and Y are already
  // view points.
  RowLayout.SetBounds({itemData.ShowX, itemData.ShowY, itemData.ShowX + itemData.ShowWidth - 1,
                       itemData.ShowY + itemData.ShowHeight - 1});
  const auto holds = [&](int box) {
    const TRect r = RowLayout.GetItemRect(box);
    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
  };
  // Boxes 4 and 3 share a column (158 to 198 and from 197), so this test order decides ties.
  if (holds(5))
    DoSearchLyric(itemData);
  else if (holds(4))
    DoSetRing(itemData);
  else if (holds(3))
    DoPlaySong(itemData);
}

void TVynMediaSongShowEx::Fire(
    void (TVynMediaBrowserPlusShow::*operation)(TUltraListShowItemData *),
    const TSongItemEvent &event, TUltraListShowItemData &itemData) {
  // A presenter takes precedence. With a presenter but no browser, nothing happens and the event
  // is not fired.
  if (ShowItem) {
    if (TVynMediaBrowserPlusShow *browser = ShowItem->Browser())
      (browser->*operation)(&itemData);
  } else if (event) {
    // A DataObject that is not a song yields nullptr, and the event still fires with it.
    event(this, dynamic_cast<TVynSongItem *>(itemData.DataObject));
  }
}

void TVynMediaSongShowEx::DoPlaySong(TUltraListShowItemData &itemData) {
  Fire(&TVynMediaBrowserPlusShow::DoPlaySong, OnPlaySong, itemData);
}

void TVynMediaSongShowEx::DoSearchLyric(TUltraListShowItemData &itemData) {
  Fire(&TVynMediaBrowserPlusShow::DoSearchLyric, OnSearchLyric, itemData);
}

void TVynMediaSongShowEx::DoSetRing(TUltraListShowItemData &itemData) {
  Fire(&TVynMediaBrowserPlusShow::DoSetRing, OnSetRing, itemData);
}

// ---- album covers ----

const TBitmap32 *ChooseAlbumCover(const QImage *cover, bool smart, const TVynMediaShowResource *res,
                                  QRandomGenerator &random, TBitmap32 &scratch) {
  if (cover && !cover->isNull()) {
    // The own cover is converted into Scratch each call. The returned pointer refers to Scratch
    // and stays valid until Scratch is reused.
    scratch.Assign(*cover);
    scratch.DrawMode = dmBlend;
    return &scratch;
  }
  // Smart mode or an empty default list gives nullptr, which DrawAlbumCover draws as the
  // placeholder.
  if (smart || !res || res->Artist.DefAlbums.empty())
    return nullptr;
  const auto &defaults = res->Artist.DefAlbums;
  // bounded(n) gives 0 to n - 1, so each paint of a coverless album may show a different default
  // cover.
  return defaults[size_t(random.bounded(int(defaults.size())))].get();
}

void DrawAlbumCover(TBitmap32 &buffer, int x, int y, const TBitmap32 *picture,
                    const TVynMediaShowResource *res) {
  if (!picture || picture->Empty()) {
    // The placeholder matches the 100 x 100 cover box of DetailLayout.
    buffer.FrameRectTS(x, y, x + 100, y + 100, 0xFF7F7F7F);
    buffer.FillRect(x + 1, y + 1, x + 99, y + 99, 0xFFFFFFFF);
    return;
  }
  const TBitmap32 *border =
      res && !res->Artist.AlbumBorder.Empty() ? &res->Artist.AlbumBorder : nullptr;
  // Centres the picture in the frame: a 120-wide frame and a 100-wide picture give dx 10. The
  // frame is drawn over the picture afterwards.
  const int dx = border ? (border->Width() - picture->Width()) / 2 : 0;
  const int dy = border ? (border->Height() - picture->Height()) / 2 : 0;
  buffer.Draw(x + dx, y + dy, *picture);
  if (border)
    buffer.Draw(x, y, *border);
}

// ---- TVynMediaAlbumsShowEx ----

TVynMediaAlbumsShowEx::TVynMediaAlbumsShowEx() {
  DetailFont.FontName = QStringLiteral("Verdana");
  DetailFont.FontSize = 9;
  // The layout copies DetailMargin and DetailLineHeight now, so later changes to them do not move
  // the boxes.
  SetupDetailLayout();
}

void TVynMediaAlbumsShowEx::SetupDetailLayout() {
  // With the defaults the lines start at 120, past the 100-wide cover and a 20 margin.
  const qint32 left = DetailMargin + 100;
  DetailLayout.SetCount(4);
  *DetailLayout.Item(0) = {.Width = 100, .Height = 100, .Anchors = laLeft | laTop};
  *DetailLayout.Item(1) = {.Height = DetailLineHeight,
                           .Anchors = laLeft | laTop | laStretchRight,
                           .OffsetX = left,
                           .OffsetY = DetailLineHeight,
                           .RightMargin = DetailMargin};
  for (int box = 2; box <= 3; ++box)
    *DetailLayout.Item(box) = {.Height = DetailLineHeight,
                               .Anchors = laLeft | laBelow | laStretchRight,
                               .OffsetX = left,
                               .RightMargin = DetailMargin};
}

void TVynMediaAlbumsShowEx::PaintAlbumDetail(const TRect &r, TVynAlbumItem *album) {
  if (!album)
    return;
  TVynArtistItem *artist = album->GetArtistItem();
  // An invalid cover is passed as nullptr, which leads to a default cover or the placeholder.
  const QImage *cover = album->IsCoverValid() ? album->GetCoverImage() : nullptr;
  PaintDetail(r, cover, artist ? artist->ArtistName() : QString(), album->AlbumName(),
              album->ReleaseDate, true);
}

void TVynMediaAlbumsShowEx::PaintCombineAlbumDetail(const TRect &r, TVynCombineAlbumItem *album) {
  if (!album)
    return;
  const QImage *cover = album->IsCoverValid() ? album->GetCoverImage() : nullptr;
  PaintDetail(r, cover, QString(), album->AlbumName(), album->ReleaseDate, false);
}

void TVynMediaAlbumsShowEx::PaintDetail(const TRect &r, const QImage *cover, const QString &artist,
                                        const QString &albumName, const QDate &releaseDate,
                                        bool artistLine) {
  if (!Buffer)
    return;
  DetailLayout.SetBounds(ToView(r));
  DrawCover(cover);
  DetailFont.ApplyTo(*Buffer);
  // Labels are measured after DetailFont is applied, so their widths are taken in that font.
  MeasureLabels();
  if (artistLine)
    DrawLine(1, QStringLiteral("AlbumArtistTitle"), artist, true);
  DrawLine(2, QStringLiteral("AlbumAlbumTitle"), albumName, true);
  // A release year of 1900 shows the library's NullReleaseDate text instead of the number.
  const QString year = releaseDate.year() == 1900
                           ? VynLibraryText(QStringLiteral("NullReleaseDate"))
                           : QString::number(releaseDate.year());
  DrawLine(3, QStringLiteral("AlbumReleaseDate"), year, false);
}

void TVynMediaAlbumsShowEx::DrawCover(const QImage *cover) {
  const TRect box = DetailLayout.GetItemRect(0);
  DrawAlbumCover(*Buffer, box.Left, box.Top,
                 ChooseAlbumCover(cover, CoverDrawSmarted, Res, random_, cover_), Res);
}

void TVynMediaAlbumsShowEx::MeasureLabels() {
  // LabelWidth starts at -1 and is measured on the first paint only, so later font changes do not
  // remeasure it.
  if (LabelWidth > 0)
    return;
  for (const char *key : {"AlbumArtistTitle", "AlbumAlbumTitle", "AlbumReleaseDate"})
    LabelWidth = qMax(LabelWidth, Buffer->TextWidth(VynLibraryText(QLatin1String(key))));
  // Example: labels 60, 72 and 85 wide give a LabelWidth of 105.
  LabelWidth += 20;
}

void TVynMediaAlbumsShowEx::DrawLine(int box, const QString &labelKey, const QString &value,
                                     bool fit) {
  TRect line = DetailLayout.GetItemRect(box);
  // Labels are drawn bold at the line's left without vertical centring. The value, regular and
  // centred, starts LabelWidth further right.
  Buffer->Font.setBold(true);
  Buffer->Textout(line, DT_NOPREFIX, VynLibraryText(labelKey));
  Buffer->Font.setBold(false);
  line.Left += LabelWidth;
  DrawBoxText(line, value, kRowTextFlags, fit);
}
