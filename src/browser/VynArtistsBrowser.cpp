/*
 * Draws the library as a scrolling page of artist bands, each holding album panels (cover, three
 * info lines, a song header) followed by song rows, and turns mouse input into selection, lasso,
 * drag, menu and action-button events. One shared part object per level (artist, album, song) is
 * pointed at each item in turn and laid out again. ForEachVisibleItem walks the artists in FScope
 * this way, storing each item's LayoutRect, and painting, hit testing and the lasso all go through
 * that walk. AdjustLayout sums heights into FContentHeight and sets up the scroll bar, and
 * UpdateScope finds the artists that meet the view. Selected songs live in FSelectedSongs, which
 * is either the browser's own list or one set from outside, kept in SongId order. Hovered items
 * are kept between mouse events so their action bars can get the events.
 */
#include "browser/VynArtistsBrowser.h"

#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "browser/VynMediaShowEx.h"
#include "browser/VynMediaShowResource.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSelectedSongItem.h"
#include "library/VynShellIntf.h"
#include "library/model/VynSongItem.h"

#include <QPolygon>
#include <cmath>

namespace {

constexpr int kDragDistance = 5;  // a move farther than this starts a band or a drag
// Side of the cover area when the skin has no album border image and there is no usable cover.
constexpr int kPlaceholderSize = 100;
// Alpha of the lasso fill, laid over the RGB part of LassoColor in Paint.
constexpr TColor32 kLassoFillAlpha = 100;
constexpr TColor32 kLassoLineColor = 0xC8FFFFFF; // white at alpha 200
// Flags for the album title line, drawn as one vertically centred line.
constexpr unsigned kLineFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
// The one button each action bar gets; OnButtonClick matches it without regard to case.
const QString kActionButtonName = QStringLiteral("Action");

// Font size S in pixels: S / 0.72, a half to even.
int PixelHeight(int size) {
  // Example: size 12 gives 16.67, which rounds to 17.
  return int(std::nearbyint(size / 0.72));
}

// QRect::right() and bottom() are left+width-1 and top+height-1, so the TRect gets the last column
// and row, shifted by dx and dy.
TRect Moved(const QRect &r, int dx, int dy) {
  return {r.left() + dx, r.top() + dy, r.right() + dx, r.bottom() + dy};
}

void SetFont(TUltraFont &font, const char *name, int size, TColor32 colour) {
  font.FontName = QLatin1String(name);
  font.FontSize = size;
  font.FontColor = colour;
}

} // namespace

// ---- parts ----

void TVynArtistsBrowserObject::SetBounds(const QRect &r) {
  // Parts keep view-relative coordinates; the view's own Left and Top are added only when drawing
  // into the buffer.
  Left = r.left();
  Top = r.top();
  Width = r.width();
  Height = r.height();
}

bool TVynArtistsBrowserObject::IsVisibleInView() const {
  // A part counts as visible when it meets the box from 0,0 to the view's size, because its
  // coordinates are relative to the view.
  return Bounds().intersects(QRect(0, 0, FView->Width, FView->Height));
}

TVynArtistsBrowserAlbumPicture::TVynArtistsBrowserAlbumPicture(TVynArtistsBrowser *view)
    : TVynArtistsBrowserObject(view) {
  BorderWidth = 20;
}

// A skin border image fixes the cover area's size for every album. Without one, the cover's own
// size is used, or kPlaceholderSize when there is no cover.
int TVynArtistsBrowserAlbumPicture::CoverWidth() const {
  const TVynMediaShowResource *res = View()->Res();
  if (res && !res->Artist.AlbumBorder.Empty())
    return res->Artist.AlbumBorder.Width();
  return Cover && !Cover->isNull() ? Cover->width() : kPlaceholderSize;
}

int TVynArtistsBrowserAlbumPicture::CoverHeight() const {
  const TVynMediaShowResource *res = View()->Res();
  if (res && !res->Artist.AlbumBorder.Empty())
    return res->Artist.AlbumBorder.Height();
  return Cover && !Cover->isNull() ? Cover->height() : kPlaceholderSize;
}

void TVynArtistsBrowserAlbumPicture::Paint(TBitmap32 &buffer) {
  const TVynMediaShowResource *res = View()->Res();
  // ChooseAlbumCover may use FScratch as working space. When it picks nothing and smart drawing is
  // on, the album shows no cover at all.
  const TBitmap32 *picture =
      ChooseAlbumCover(Cover, CoverDrawSmarted, res, View()->Random(), FScratch);
  if (!picture && CoverDrawSmarted)
    return;
  DrawAlbumCover(buffer, Left + View()->Left, Top + View()->Top, picture, res);
}

TVynArtistsBrowserArtist::TVynArtistsBrowserArtist(TVynArtistsBrowser *view)
    : TVynArtistsBrowserObject(view) {
  BorderWidth = 2;
  // The artist title is a 50 px strip in grey Verdana 12; the whole band turns white when focused.
  SetFont(Title.Font, "Verdana", 12, 0xFF7F7F7F);
  Title.Height = 50;
  Title.BkColor = 0xFFEFEFEF;
  Title.FocusBkColor = 0xFFFFFFFF;
  Title.TextLeft = 20;
}

void TVynArtistsBrowserArtist::SetItem(TVynArtistItem *artist, const QRect &r) {
  Artist = artist;
  SetBounds(r);
  // A single ActionBar serves every artist, so each artist's saved button state is loaded back
  // into it. OnRepaint saves it again for the hovered artist.
  if (artist)
    artist->RestoreButtonsState(ActionBar);
}

void TVynArtistsBrowserArtist::Layout() {
  // Client is the band below the title, inside the border on all four sides.
  Client = QRect(Left + BorderWidth, Top + BorderWidth + Title.Height, Width - 2 * BorderWidth,
                 Height - 2 * BorderWidth - Title.Height);
  Title.Rect = QRect(Left + BorderWidth, Top + BorderWidth, Width, Title.Height);
  TextHeight = PixelHeight(Title.Font.FontSize);
  // Centres the text in the title strip. Example: a 50 px title with 17 px text gives (50-17)/2 =
  // 16.
  TextOffsetY = (Title.Height - TextHeight) / 2;
  const QRect &r = Title.Rect;
  // The cells are laid out from the title's right edge. Example: title rect at 0 with width 600
  // gives r.right() 599, so the action cell spans 494..573, the info cell spans 375..494 (sharing
  // column 494), and the name cell spans 4..375.
  ActionCell = QRect(r.right() - 24 - 80 - 1, r.top() + 8, 80, Title.Height);
  InfoCell = QRect(ActionCell.left() - 120 + 1, r.top() + 8, 120, Title.Height);
  NameCell = QRect(QPoint(r.left() + 4, InfoCell.top()),
                   QPoint(InfoCell.left(), InfoCell.top() + Title.Height - 1));
  // The bar is in buffer coordinates. It is pushed down by the text offset, and its height is cut
  // by the same amount so it ends with the cell.
  const int down = TextOffsetY + Title.TextTop;
  ActionBar.Left = ActionCell.left() + View()->Left;
  ActionBar.Top = ActionCell.top() + down + View()->Top;
  ActionBar.Width = ActionCell.width();
  ActionBar.Height = ActionCell.height() - down;
  ActionBar.LayoutButtons();
}

void TVynArtistsBrowserArtist::Paint(TBitmap32 &buffer) {
  const int dx = View()->Left, dy = View()->Top;
  const bool focused = Artist && Artist == View()->SelectedArtist();
  // The whole band is filled, so the focus colour marks the selected artist's band rather than
  // just its title.
  buffer.FillRectS(Left + dx, Top + dy, Left + Width - 1 + dx, Top + Height - 1 + dy,
                   focused ? Title.FocusBkColor : Title.BkColor);
  Title.Font.ApplyTo(buffer);
  const int textTop = NameCell.top() + TextOffsetY + Title.TextTop;
  const TRect name{NameCell.left() + Title.TextLeft + NameIndent + dx, textTop + dy,
                   NameCell.right() + dx, textTop + TextHeight + dy};
  buffer.Textout(name, DT_NOPREFIX, Artist ? Artist->ArtistName() : QString());
  buffer.Font.setPixelSize(PixelHeight(InfoFontSize));
  buffer.Font.setBold(false);
  QString info = VynLibraryText(QStringLiteral("ArtistInfoFmtStr"));
  // Only the first "%d" in the localized format is replaced with the album count. A format without
  // one is shown as it is.
  if (const int at = info.indexOf(QLatin1String("%d")); at >= 0)
    info.replace(at, 2, QString::number(Artist ? Artist->GetAlbumCount() : 0));
  buffer.Textout({InfoCell.left() + dx, textTop + dy, InfoCell.right() + dx,
                  textTop + TextHeight + dy},
                 DT_NOPREFIX, info);
  // The action bar is drawn last, on the same buffer, over the info cell's right.
  ActionBar.Canvas = &buffer;
  ActionBar.Paint();
}

TVynArtistsBrowserAlbum::TVynArtistsBrowserAlbum(TVynArtistsBrowser *view)
    : TVynArtistsBrowserObject(view), Picture(view) {
  BorderWidth = 2;
  FocusBkColor = 0xFFC8C0FF;
  // Places the cover 32 px in from the client edge: the picture adds its own 20 px border to this
  // 12.
  CoverIndent = 32 - Picture.BorderWidth;
  SetFont(Title.Font, "Verdana", 9, 0xFFEEEEEE);
  // Title height follows the font, with 4 px of padding.
  Title.Height = Title.Font.GetPixelHeight() + 4;
  Title.BkColor = 0xFFADB3E0;
  Title.FocusBkColor = 0xFF0000FF;
  Title.TextLeft = 2;
  Title.TextTop = 2;
  SetFont(YearFont, "Verdana", 9, 0xFF7F7F7F);
}

void TVynArtistsBrowserAlbum::SetItem(TVynArtistItem *artist, TVynAlbumItem *album,
                                      const QRect &r) {
  Artist = artist;
  Album = album;
  SetBounds(r);
}

void TVynArtistsBrowserAlbum::Layout() {
  // Album parts have a 2 px border all round, with no title strip taken from Client.
  Client = QRect(Left + BorderWidth, Top + BorderWidth, Width - 2 * BorderWidth,
                 Height - 2 * BorderWidth);
  const int titleLeft = Client.left() + Picture.BorderWidth;
  Title.Rect = QRect(titleLeft, Client.top() + 8, Client.width() - titleLeft, Title.Height);
  const int titleBottom = Title.Rect.top() + Title.Height;
  // The cover sits 20 px under the title, indented by the picture border plus CoverIndent.
  Picture.Left = Client.left() + Picture.BorderWidth + CoverIndent;
  Picture.Top = titleBottom + 20;
  Picture.Width = Picture.CoverWidth();
  Picture.Height = Picture.CoverHeight();

  // The info column starts InfoGap to the right of the cover's last column.
  InfoLeft = Picture.Left + Picture.Width - 1 + InfoGap;
  InfoRight = Client.right();
  InfoTop = Picture.Top + 8;
  InfoLineHeight = YearFont.GetPixelHeight() + 10;
  // The label column is as wide as the widest of the three localized labels in the bold year font,
  // plus 20 px.
  TBitmap32 measure;
  YearFont.ApplyTo(measure);
  measure.Font.setBold(true);
  LabelWidth = 0;
  for (const char *key : {"AlbumArtistTitle", "AlbumAlbumTitle", "AlbumReleaseDate"})
    LabelWidth = qMax(LabelWidth, measure.TextWidth(VynLibraryText(QLatin1String(key))));
  LabelWidth += 20;

  // The song header starts below the cover area. Its left edge is taken from the view's client
  // edge, not the album panel.
  const int headerTop = titleBottom + Picture.Height + 20 + RowGap - 1 + HeaderGap;
  const int viewLeft = View()->Client().Left;
  HeaderRect = QRect(QPoint(viewLeft + SongsLeft, headerTop),
                     QPoint(Client.right(), headerTop + View()->SongPainter().SongHeaderHeight));
  FirstSongTop = HeaderRect.bottom() + RowGap;
  SongsRight = Client.right();
  // Inclusive pixel count from the songs' left edge to SongsRight.
  SongWidth = SongsRight - (viewLeft + SongsLeft) + 1;

  const TVynMediaShowResource *res = View()->Res();
  if (res && !res->Common.AlbumActBtn.Empty()) {
    // With a skin action button image, the title text offsets are changed to centre that image
    // vertically and put it 16 px from the right. Example: a 16 px title with a 10 px image gives
    // TextTop 3.
    Title.TextTop = int(std::lround((Title.Height - res->Common.AlbumActBtn.Height()) / 2.0));
    Title.TextLeft = Title.Rect.width() - res->Common.AlbumActBtn.Width() - 16;
  }
  // The album bar lies along the bottom of the title strip and is 48 px narrower than it.
  const int barHeight = ActionBar.Font().GetPixelHeight() + 4;
  ActionBar.Left = Title.Rect.left() + 4 + View()->Left;
  ActionBar.Top = titleBottom - barHeight + 2 + View()->Top;
  ActionBar.Width = Title.Rect.width() - 48;
  ActionBar.Height = barHeight;
  ActionBar.LayoutButtons();
}

void TVynArtistsBrowserAlbum::Paint(TBitmap32 &buffer) {
  const int dx = View()->Left, dy = View()->Top;
  const bool focused = Album && Album == View()->SelectedAlbum();
  buffer.FillRectS(Left + dx, Top + dy, Left + Width - 1 + dx, Top + Height - 1 + dy,
                   focused ? FocusBkColor : BkColor);
  // The picture part is shared, so its cover is set again for every album painted. An album
  // without a valid cover gets none.
  Picture.Cover = Album && Album->IsCoverValid() ? Album->GetCoverImage() : nullptr;
  Picture.Paint(buffer);

  const TRect title = Moved(Title.Rect, dx, dy);
  buffer.FillRectS(title.Left, title.Top, title.Right, title.Bottom, Title.BkColor);
  Title.Font.ApplyTo(buffer);
  const QString name = Album ? Album->AlbumName() : QString();
  buffer.Textout({title.Left + 8, title.Top, title.Right, title.Bottom}, kLineFlags,
                 TUltraGraphicUtils::EllipsisText(buffer.Font, Title.Rect.width() - 8, name, 0));

  YearFont.ApplyTo(buffer);
  // A release year of 1900 is treated as no date, and the NullReleaseDate text is shown in its
  // place.
  const int year = Album ? Album->ReleaseDate.year() : 1900;
  const QString lines[][2] = {
      {QStringLiteral("AlbumArtistTitle"), Artist ? Artist->ArtistName() : QString()},
      {QStringLiteral("AlbumAlbumTitle"), name},
      {QStringLiteral("AlbumReleaseDate"), year == 1900
                                               ? VynLibraryText(QStringLiteral("NullReleaseDate"))
                                               : QString::number(year)}};
  int top = InfoTop + dy;
  // Each line is a bold label in its fixed-width column, followed by the value, cut with an
  // ellipsis to fit up to InfoRight.
  for (const auto &[key, value] : lines) {
    const TRect label{InfoLeft + dx, top, InfoLeft + LabelWidth + dx, top + InfoLineHeight};
    buffer.Font.setBold(true);
    buffer.Textout(label, DT_SINGLELINE | DT_NOPREFIX, VynLibraryText(key));
    buffer.Font.setBold(false);
    const TRect text{label.Right, top, InfoRight + dx, top + InfoLineHeight};
    buffer.Textout(text, DT_SINGLELINE | DT_NOPREFIX,
                   TUltraGraphicUtils::EllipsisText(buffer.Font, text.Right - text.Left, value, 0));
    top += InfoLineHeight;
  }

  // The shared song painter is reset before the header is drawn. ShowX and ShowY are zero because
  // the rect is already in buffer coordinates.
  TVynMediaSongShowEx &painter = View()->SongPainter();
  painter.Buffer = &buffer;
  painter.ShowX = 0;
  painter.ShowY = 0;
  painter.Res = View()->Res();
  painter.Selected = false;
  painter.PaintSongHeader(Moved(HeaderRect, dx, dy));
  ActionBar.Canvas = &buffer;
  ActionBar.Paint();
}

TVynArtistsBrowserSong::TVynArtistsBrowserSong(TVynArtistsBrowser *view)
    : TVynArtistsBrowserObject(view) {
  BorderWidth = 4;
}

void TVynArtistsBrowserSong::Paint(TBitmap32 &buffer) {
  TVynMediaSongShowEx &painter = View()->SongPainter();
  painter.Buffer = &buffer;
  painter.ShowX = 0;
  painter.ShowY = 0;
  painter.Res = View()->Res();
  // Each row's highlight comes from the current selection list, looked up by SongId.
  painter.Selected = View()->IsSongSelected(Song);
  painter.SongItemHeight = View()->Height;
  painter.PaintSongRow(Moved(Bounds(), View()->Left, View()->Top), Song, nullptr);
}

// ---- the browser ----

TVynArtistsBrowser::TVynArtistsBrowser(TUltraLinkObject *owner)
    : TUltraControl(owner), FSongPainter(std::make_unique<TVynMediaSongShowEx>()),
      FArtistShow(std::make_unique<TVynArtistsBrowserArtist>(this)),
      FAlbumShow(std::make_unique<TVynArtistsBrowserAlbum>(this)),
      FSongShow(std::make_unique<TVynArtistsBrowserSong>(this)),
      FOwnSelection(std::make_unique<TVynSelectedSongItem>()),
      FSelectedSongs(FOwnSelection.get()) {
  WheelLength = kWheelLength;
  // Without a library shell, no media function is created.
  if (IVynLibraryShell *shell = VynLibraryShell())
    FMediaFunction = shell->CreateMediaFunctionEx();
  // The artist bar's button text is dark blue, and the album bar's is white on the blue title
  // strip.
  SetupActionBar(FArtistShow->ActionBar, 0x00800000, true);
  SetupActionBar(FAlbumShow->ActionBar, 0xFFFFFFFF, false);
}

TVynArtistsBrowser::~TVynArtistsBrowser() = default;

void TVynArtistsBrowser::SetupActionBar(TUltraScrollButtonsBar &bar, TColor32 color,
                                        bool artistBar) {
  // Clears the bar and gives it exactly one button, named kActionButtonName, with a localized
  // caption.
  bar.ButtonKind = 0;
  // The album bar lies over the title bar from its left edge, where the album's name is
  // drawn: its button goes to the bar's right end so that the name stays readable.
  bar.Direction = artistBar ? 0 : 1;
  bar.Font().FontColor = color;
  bar.Buttons().Clear();
  TUltraScrollButtonItem *action = bar.Buttons().AddButton();
  action->Name = kActionButtonName;
  action->Caption = VynLibraryText(QStringLiteral("ActionButtonTitle"));
  // Clicks on any button other than the action button are ignored.
  bar.OnButtonClick = [this, artistBar](TUltraScrollButtonsBar *, TUltraScrollButtonItem *button) {
    if (button->Name.compare(kActionButtonName, Qt::CaseInsensitive) == 0)
      ActionClick(artistBar);
  };
  bar.OnRepaint = [this, artistBar](TUltraScrollButtonsBar *sender) {
    // Saves the shared artist bar's state into the hovered artist, so SetItem can bring it back
    // when that artist is laid out again.
    if (artistBar && FHoverArtist)
      FHoverArtist->SaveButtonsState(*sender);
    Invalidate();
  };
}

void TVynArtistsBrowser::SetWorkPath(const QString &value) {
  // Both bars are rebuilt after the work path changes, which reloads their captions.
  TUltraControl::SetWorkPath(value);
  SetupActionBar(FArtistShow->ActionBar, 0x00800000, true);
  SetupActionBar(FAlbumShow->ActionBar, 0xFFFFFFFF, false);
}

void TVynArtistsBrowser::SetRes(TVynMediaShowResource *res) {
  FRes = res;
}

void TVynArtistsBrowser::SetScrollBar(TSkinScrollBar *bar) {
  FScrollBar = bar;
  if (bar)
    bar->OnChange = [this](TSkinScrollBar *sender) { ScrollBarChange(sender); };
}

// ---- selection ----

void TVynArtistsBrowser::SetSelectedSongs(TVynSelectedSongItem *list) {
  // Null switches back to the browser's own list. A list set from outside is not owned here.
  FSelectedSongs = list ? list : FOwnSelection.get();
}

void TVynArtistsBrowser::GetSelectedSongs(std::vector<TVynSongItem *> &songs) const {
  // Appends to what songs already holds. Entries without a song and songs already present are
  // skipped.
  for (int i = 0; i < FSelectedSongs->Count(); ++i)
    if (TVynSongItem *song = FSelectedSongs->GetEntry(i)->SongItem();
        song && std::find(songs.begin(), songs.end(), song) == songs.end())
      songs.push_back(song);
}

bool TVynArtistsBrowser::IsSongSelected(const TVynSongItem *song) const {
  // Looks the song up by SongId, so another item with the same id also counts as selected.
  return song && FSelectedSongs->IndexOfSongId(song->SongId) >= 0;
}

void TVynArtistsBrowser::AddSelectedSong(TVynSongItem *song) {
  if (!song || IsSongSelected(song))
    return;
  // The new entry comes from the selection list itself.
  std::unique_ptr<TVynSelectedSongItem> entry = FSelectedSongs->NewEntry();
  entry->SetSongItem(song);
  // The list stays in SongId order, whatever order the songs were clicked in.
  int at = FSelectedSongs->Count();
  // Walks back from the end past entries whose SongId is not lower, or which have no song.
  // Example: ids 3,7,9 plus 5 steps past 9 and 7, stops at 3, and inserts at index 1, giving
  // 3,5,7,9.
  while (at > 0) {
    const TVynSongItem *before = FSelectedSongs->GetEntry(at - 1)->SongItem();
    if (before && before->SongId < song->SongId)
      break;
    --at;
  }
  FSelectedSongs->Insert(at, entry);
}

void TVynArtistsBrowser::RemoveSelected(int index) {
  // Out-of-range indexes are ignored.
  if (index >= 0 && index < FSelectedSongs->Count())
    FSelectedSongs->Delete(index);
}

void TVynArtistsBrowser::ClearSelection() {
  // Deletes entry by entry from the end before the final Clear.
  for (int i = FSelectedSongs->Count() - 1; i >= 0; --i)
    RemoveSelected(i);
  FSelectedSongs->Clear();
}

TVynArtistItem *TVynArtistsBrowser::SelectedArtist() const {
  // Items are resolved from stored ids on each call, so no pointer into the library is kept; an id
  // of 0 means none.
  return FMediaMan && FSelectedArtistId ? FMediaMan->GetArtists()->FindById(FSelectedArtistId)
                                        : nullptr;
}

TVynAlbumItem *TVynArtistsBrowser::SelectedAlbum() const {
  return FMediaMan && FSelectedAlbumId ? FMediaMan->GetAlbums()->FindById(FSelectedAlbumId)
                                       : nullptr;
}

TVynSongItem *TVynArtistsBrowser::FocusedSong() const {
  return FMediaMan && FFocusedSongId ? FMediaMan->GetSongs()->FindById(FFocusedSongId) : nullptr;
}

void TVynArtistsBrowser::SelectArtist(TVynArtistItem *artist) {
  // Null leaves the current artist selected.
  if (!artist)
    return;
  FSelectedArtistId = artist->ArtistId;
}

void TVynArtistsBrowser::SelectAlbum(TVynAlbumItem *album) {
  if (album)
    FSelectedAlbumId = album->AlbumId;
}

void TVynArtistsBrowser::SelectItems(TVynArtistItem *artist, TVynAlbumItem *album,
                                     TVynSongItem *song) {
  // An album is selected only together with its artist.
  if (artist) {
    SelectArtist(artist);
    if (album)
      SelectAlbum(album);
  }
  // The modifiers come from FDownShift, which the last mouse down or move stored.
  const bool toggle = FDownShift.Contains(ssCtrl) || FDownShift.Contains(ssShift);
  if (song && toggle) {
    // A Ctrl or Shift click toggles the song. Focus moves only when the song is added.
    if (const int at = FSelectedSongs->IndexOfSongId(song->SongId); at >= 0) {
      RemoveSelected(at);
    } else {
      FFocusedSongId = song->SongId;
      AddSelectedSong(song);
    }
  } else if (song) {
    // A plain click on a song that is already selected keeps the whole selection, so several songs
    // can be dragged together.
    if (!IsSongSelected(song)) {
      ClearSelection();
      AddSelectedSong(song);
    }
    FFocusedSongId = song->SongId;
  } else if (!toggle) {
    FFocusedSongId = 0;
    ClearSelection();
  }
}

// ---- geometry ----

int TVynArtistsBrowser::AlbumHeight(TVynAlbumItem *album) const {
  if (!album)
    return 0;
  const TVynArtistsBrowserAlbum &part = *FAlbumShow;
  const TVynArtistsBrowserAlbumPicture &picture = part.Picture;
  // When smart cover drawing is on and the album has no valid cover, the cover area adds no
  // height.
  const bool noCover = picture.CoverDrawSmarted && !album->IsCoverValid();
  const int coverArea =
      noCover ? 0 : picture.CoverHeight() + 2 * picture.BorderWidth + part.CoverGap;
  // Borders, bottom pad, one row plus gap per song, cover area, song header, title, picture
  // border, two more row gaps and 8 px. This must match the steps Layout and ForEachVisibleItem
  // take, or bands will overlap or leave gaps.
  return 2 * part.BorderWidth + part.BottomPad +
         album->GetSongCount() * (part.SongProperty.Height + part.RowGap) + coverArea +
         FSongPainter->SongHeaderHeight + part.Title.Height + picture.BorderWidth +
         2 * part.RowGap + 8;
}

int TVynArtistsBrowser::ArtistHeight(TVynArtistItem *artist) const {
  if (!artist)
    return 0;
  const TVynArtistsBrowserArtist &part = *FArtistShow;
  // Title, band gap and borders, plus the height of every album.
  int height = part.Title.Height + part.BandGap + 2 * part.BorderWidth;
  for (int i = 0; i < artist->GetAlbumCount(); ++i)
    height += AlbumHeight(artist->GetAlbumItem(i));
  return height;
}

// Sum of the heights of the first n artists. With n equal to the artist count, this is the full
// content height used by AdjustLayout.
int TVynArtistsBrowser::GetTopOf(int n) const {
  int top = 0;
  if (!FMediaMan)
    return top;
  TVynAllArtistLinks *artists = FMediaMan->GetArtists();
  for (int i = 0; i < n && i < artists->GetArtistCount(); ++i)
    top += ArtistHeight(artists->GetArtistItem(i));
  return top;
}

int TVynArtistsBrowser::MaxTop() const {
  // Never negative, so content shorter than the view gives 0.
  return qMax(0, FContentHeight - ViewHeight());
}

QRect TVynArtistsBrowser::ClientRect() const {
  // Client() is not const, hence the cast.
  TUltraClientArea &client = const_cast<TVynArtistsBrowser *>(this)->Client();
  return QRect(client.Left, client.Top, client.Width, client.Height);
}

QPoint TVynArtistsBrowser::ClampToClient(int x, int y) const {
  const QRect client = ClientRect();
  // Makes the point view-relative and clamps it into the client. qMax keeps the upper bound at
  // least the lower one when the client is empty.
  return QPoint(qBound(client.left(), x - Left, qMax(client.left(), client.right())),
                qBound(client.top(), y - Top, qMax(client.top(), client.bottom())));
}

void TVynArtistsBrowser::UpdateScope() {
  FScope = {};
  if (!FMediaMan)
    return;
  TVynAllArtistLinks *artists = FMediaMan->GetArtists();
  const int viewTop = FTopY, viewBottom = FTopY + ViewHeight();
  int c = 0;
  bool inView = false;
  for (int i = 0; i < artists->GetArtistCount(); ++i) {
    const int e = c + ArtistHeight(artists->GetArtistItem(i));
    // An artist meets the view if it starts inside it, ends inside it, or spans it entirely.
    // Example: heights 300,500,400 and a view from 350 to 750 give artist 1 only (300..800 spans),
    // and artist 2 at 800 ends the walk.
    const bool meets = (c >= viewTop && c < viewBottom) || (e > viewTop && e <= viewBottom) ||
                       (c < viewTop && e > viewBottom);
    if (meets) {
      if (!inView) {
        FScope.StartIndex = i;
        FScope.ShowTop = c;
      }
      FScope.EndIndex = i;
      FScope.ShowBottom = e;
      inView = true;
    } else if (inView) {
      break;
    }
    c = e;
  }
  if (!inView)
    FScope.ShowTop = c;
}

void TVynArtistsBrowser::ScrollTo(int y) {
  if (!FMediaMan)
    return;
  y = qMax(0, y);
  // Clamped so the view does not pass the content's end. Content shorter than the view still ends
  // at 0 through the qMax below.
  if (y != 0 && FContentHeight > 0 && y + ViewHeight() > FContentHeight)
    y = FContentHeight - ViewHeight();
  FTopY = qMax(0, y);
  // When the bar has to move, the scope and repaint are left to ScrollBarChange through the bar's
  // OnChange; otherwise they are done here.
  if (FScrollBar && FScrollBar->Position() != FTopY) {
    FScrollBar->SetPosition(FTopY);
  } else {
    UpdateScope();
    Invalidate();
  }
}

void TVynArtistsBrowser::ScrollBarChange(TSkinScrollBar *sender) {
  // Ignored during AdjustLayout, whose resets of the bar would otherwise move the view to the top.
  if (FInLayout || !sender)
    return;
  FTopY = qMax(0, qMin(sender->Position(), MaxTop()));
  UpdateScope();
  Invalidate();
}

void TVynArtistsBrowser::Clear() {
  TUltraControl::Clear();
  FContentHeight = 0;
  FTopY = 0;
  FScope = {};
  if (FScrollBar)
    FScrollBar->SetPosition(0);
  ClearSelection();
  FSelectedArtistId = FSelectedAlbumId = FFocusedSongId = 0;
  ResetHover();
  FPressedSong = nullptr;
}

void TVynArtistsBrowser::AdjustLayout() {
  // FInLayout stays set until the end, so the bar changes below do not feed back through
  // ScrollBarChange.
  FInLayout = true;
  TUltraControl::AdjustLayout();
  ResetHover();
  FPressedSong = nullptr;
  FContentHeight = GetTopOf(FMediaMan ? FMediaMan->GetArtists()->GetArtistCount() : 0);
  if (FScrollBar) {
    // Page size is cleared first and set again last, around the new range. The large change is 80%
    // of the height, e.g. 400 for a 500 px view.
    FScrollBar->SetPageSize(0);
    FScrollBar->SetPosition(0);
    FScrollBar->SetMin(0);
    FScrollBar->SetMax(FContentHeight > 0 ? FContentHeight : 1);
    FScrollBar->SetSmallChange(16);
    FScrollBar->SetLargeChange(int(std::lround(0.8 * Height)));
    FScrollBar->SetPageSize(Height);
  }
  // Keeps the old scroll position where the new content still allows it, then restores the bar to
  // match.
  FTopY = qMax(0, qMin(FTopY, MaxTop()));
  UpdateScope();
  if (FScrollBar)
    FScrollBar->SetPosition(FTopY);
  FInLayout = false;
}

void TVynArtistsBrowser::ForEachVisibleItem(const TVisitor &visitor) {
  // A visitor returning false ends the whole walk at artist level, the rest of that artist's
  // albums at album level, and the rest of that album's songs at song level. Before each call, the
  // matching shared part is laid out for that item.
  if (!FMediaMan || FScope.StartIndex < 0)
    return;
  TVynAllArtistLinks *artists = FMediaMan->GetArtists();
  const QRect client = ClientRect();
  const int bandLeft = client.left(), bandWidth = client.width();
  // Bands are placed relative to the view: the first visible artist's content top, minus the
  // scroll position.
  int top = FScope.ShowTop - FTopY;
  for (int i = FScope.StartIndex; i <= FScope.EndIndex; ++i) {
    TVynArtistItem *artist = artists->GetArtistItem(i);
    if (!artist)
      continue;
    const QRect band(bandLeft, top, bandWidth, ArtistHeight(artist));
    // The stored rect lets OfferToHovered lay the shared parts out again for hovered items without
    // another walk.
    artist->LayoutRect() = band;
    TVynArtistsBrowserArtist &artistPart = *FArtistShow;
    artistPart.SetItem(artist, band);
    artistPart.Layout();
    if (!visitor(artist, nullptr, nullptr))
      return;
    const QRect artistClient = artistPart.Client;
    int albumTop = artistClient.top() + artistPart.BorderWidth;
    for (int j = 0; j < artist->GetAlbumCount(); ++j) {
      TVynAlbumItem *album = artist->GetAlbumItem(j);
      if (!album)
        continue;
      const QRect panel(artistClient.left(), albumTop, artistClient.width(), AlbumHeight(album));
      album->LayoutRect() = panel;
      // The next album begins on this panel's last line, so panels share one line.
      albumTop = panel.bottom();
      // Albums outside the client are skipped, but they still advance albumTop.
      if (!panel.intersects(client))
        continue;
      TVynArtistsBrowserAlbum &albumPart = *FAlbumShow;
      albumPart.SetItem(artist, album, panel);
      albumPart.Layout();
      if (!visitor(artist, album, nullptr))
        break;
      const int rowHeight = albumPart.SongProperty.Height;
      int rowTop = albumPart.FirstSongTop;
      for (int k = 0; k < album->GetSongCount(); ++k) {
        const QRect row(QPoint(client.left() + albumPart.SongsLeft, rowTop),
                        QPoint(albumPart.SongsRight, rowTop + rowHeight - 1));
        TVynSongItem *song = album->GetSongItem(k);
        // Rows outside the client get no rect or visitor call, but they still advance rowTop
        // below.
        if (song && row.intersects(client)) {
          song->LayoutRect() = QRect(row.left(), row.top(), albumPart.SongWidth, row.height());
          FSongShow->Song = song;
          FSongShow->SetBounds(song->LayoutRect());
          FSongShow->Layout();
          if (!visitor(artist, album, song))
            break;
        }
        rowTop = albumPart.RowGap + row.bottom();
      }
    }
    top = band.bottom();
  }
}

// ---- painting ----

void TVynArtistsBrowser::Paint(TBitmap32 &buffer) {
  TUltraControl::Paint(buffer);
  // Guards against a repaint started from inside a paint.
  if (!PaintEnabled || FInPaint)
    return;
  FInPaint = true;
  buffer.Lock();
  // Unlocks the buffer and clears FInPaint on every return path below.
  struct Done {
    TVynArtistsBrowser &browser;
    TBitmap32 &buffer;
    ~Done() {
      buffer.Unlock();
      browser.FInPaint = false;
    }
  } done{*this, buffer};
  if (FTopY < 0)
    return;
  // Every band starts on the last line of the one before, so the drawn page ends a few
  // lines above the content's end: the whole view is cleared first.
  buffer.FillRect(Left, Top, Left + Width, Top + Height, BkColor32);
  if (FContentHeight <= 0)
    return;
  ForEachVisibleItem([&](TVynArtistItem *, TVynAlbumItem *album, TVynSongItem *song) {
    if (song)
      FSongShow->Paint(buffer);
    else if (album)
      FAlbumShow->Paint(buffer);
    else
      FArtistShow->Paint(buffer);
    return true;
  });
  if (FLassoing) {
    // Normalized because the lasso may be dragged up or left of its start; then moved into buffer
    // coordinates.
    const QRect band = FLassoRect.normalized().translated(Left, Top);
    const QPolygon corners({band.topLeft(), band.topRight(), band.bottomRight(),
                            band.bottomLeft()});
    // Fill with LassoColor's RGB at alpha 100, then a closed white outline.
    buffer.PolygonTS(corners, (LassoColor & 0x00FFFFFF) | (kLassoFillAlpha << 24));
    buffer.PolylineTS(corners, kLassoLineColor, true);
  }
}

// ---- mouse ----

void TVynArtistsBrowser::HitTest(QPoint p, TVynArtistItem *&artist, TVynAlbumItem *&album,
                                 TVynSongItem *&song) {
  artist = nullptr;
  album = nullptr;
  song = nullptr;
  // All three levels are tested in walk order, so the most specific hit wins: a song sets the
  // artist and album too, since its row lies inside both. FHitPart changes only on a hit.
  ForEachVisibleItem([&](TVynArtistItem *a, TVynAlbumItem *b, TVynSongItem *s) {
    if (s) {
      if (FSongShow->Bounds().contains(p)) {
        song = s;
        FHitPart = hpSong;
      }
    } else if (b) {
      const TVynArtistsBrowserAlbum &part = *FAlbumShow;
      if (part.Bounds().contains(p)) {
        album = b;
        // The title strip is tested before the cover.
        FHitPart = part.Title.Rect.contains(p)    ? hpAlbumTitle
                   : part.Picture.Bounds().contains(p) ? hpAlbumPicture
                                                       : hpAlbum;
      }
    } else if (FArtistShow->Bounds().contains(p)) {
      artist = a;
      FHitPart = FArtistShow->Title.Rect.contains(p) ? hpArtistTitle : hpArtist;
    }
    return true;
  });
}

bool TVynArtistsBrowser::CursorOnScrollBar() const {
  if (!FScrollBar || !FScrollBar->isVisible())
    return false;
  // Tests the global cursor against the visible bar, in the bar's own coordinates.
  return FScrollBar->rect().contains(FScrollBar->mapFromGlobal(UltraInput::CursorPos()));
}

void TVynArtistsBrowser::ResetHover() {
  FHoverArtist = nullptr;
  FHoverAlbum = nullptr;
  FHoverSong = nullptr;
}

void TVynArtistsBrowser::SetHover(TVynArtistItem *artist, TVynAlbumItem *album,
                                  TVynSongItem *song) {
  FHoverArtist = artist;
  FHoverAlbum = album;
  FHoverSong = song;
}

void TVynArtistsBrowser::HoverAt(QPoint p) {
  TVynArtistItem *artist;
  TVynAlbumItem *album;
  TVynSongItem *song;
  HitTest(p, artist, album, song);
  // Hover becomes exactly what is under the point, or nothing.
  ResetHover();
  SetHover(artist, album, song);
}

void TVynArtistsBrowser::OfferToHovered(TOffer what, TMouseButton button, TShiftState shift,
                                        int x, int y) {
  // A paint or a hit test may have left other items in the shared parts.
  if (FHoverArtist) {
    FArtistShow->SetItem(FHoverArtist, FHoverArtist->LayoutRect());
    FArtistShow->Layout();
  }
  if (FHoverAlbum) {
    FAlbumShow->SetItem(FHoverArtist, FHoverAlbum, FHoverAlbum->LayoutRect());
    FAlbumShow->Layout();
  }
  if (FHoverSong) {
    // Song rows only get the release, passed to the song painter as a click with the row's rect in
    // buffer coordinates; no action bar is offered.
    if (what != TOffer::Up)
      return;
    TUltraListShowItemData &row = FSongShow->ItemData;
    const QRect &r = FHoverSong->LayoutRect();
    row.ShowX = r.left() + Left;
    row.ShowY = r.top() + Top;
    row.ShowWidth = r.width();
    row.ShowHeight = r.height();
    row.DataObject = FHoverSong;
    FSongPainter->ClickSongRow(x, y, row);
    return;
  }
  // The album bar takes precedence over the artist bar when both are hovered.
  TUltraScrollButtonsBar *bar = FHoverAlbum    ? &FAlbumShow->ActionBar
                                : FHoverArtist ? &FArtistShow->ActionBar
                                               : nullptr;
  if (!bar)
    return;
  switch (what) {
  case TOffer::Down:
    bar->MouseDown(button, shift, x, y);
    break;
  case TOffer::Move:
    bar->MouseMove(shift, x, y);
    break;
  case TOffer::Up:
    bar->MouseUp(button, shift, x, y);
    break;
  }
}

void TVynArtistsBrowser::ActionClick(bool artistBar) {
  TVynArtistItem *artist;
  TVynAlbumItem *album;
  TVynSongItem *song;
  // Hit tests at the press point kept by MouseDown, not at the current cursor.
  HitTest(FActionPoint, artist, album, song);
  SelectArtist(artist);
  SelectAlbum(album);
  SelectItems(artist, album, song);
  // The artist bar raises OnArtistAction, and the album bar raises OnAlbumTitleMenu.
  Raise(artistBar ? OnArtistAction : OnAlbumTitleMenu);
  // Tells MouseDown the press was used, so it makes no selection of its own, and ends the press.
  FButtonHandled = true;
  FButtonDown = false;
  ReleaseMouse();
}

bool TVynArtistsBrowser::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!TUltraControl::MouseDown(button, shift, x, y))
    return false;
  if (CursorOnScrollBar())
    return false;
  // Consumes one pending skip, and the press is ignored.
  if (SkipNextMouseDown) {
    SkipNextMouseDown = false;
    return false;
  }
  FButtonHandled = false;
  FDragStarted = false;
  const QPoint p = ClampToClient(x, y);
  FDownPoint = p;
  FDownButton = button;
  // Capture is taken even for a press on empty space, so the lasso can follow the mouse.
  CaptureMouse();
  FButtonDown = true;
  FDownShift = shift;
  FHitPart = hpNothing;
  TVynArtistItem *artist;
  TVynAlbumItem *album;
  TVynSongItem *song;
  HitTest(p, artist, album, song);
  // A press on empty space changes no selection; it only prepares a lasso.
  if (!artist && !album && !song)
    return true;
  ResetHover();
  SetHover(artist, album, song);
  FActionPoint = p;
  // The action bars see the press first. A click on their button runs ActionClick, which sets
  // FButtonHandled.
  OfferToHovered(TOffer::Down, button, shift, x, y);
  if (FButtonHandled)
    return true;
  // Whether a song was pressed decides in MouseMove between a drag and a lasso.
  FPressedSong = song;
  switch (FHitPart) {
  case hpArtist:
  case hpArtistTitle:
    SelectItems(artist, nullptr, nullptr);
    Invalidate();
    break;
  case hpAlbum:
  case hpAlbumTitle:
  case hpAlbumPicture:
    SelectItems(artist, album, nullptr);
    Invalidate();
    break;
  case hpSong:
    SelectItems(artist, album, song);
    Invalidate();
    break;
  default:
    break;
  }
  return true;
}

void TVynArtistsBrowser::ApplyLasso() {
  // Only visible songs are touched. Those inside the band are added and the others are removed, so
  // shrinking the lasso deselects; songs scrolled out of view keep their state.
  const QRect band = FLassoRect.normalized();
  ForEachVisibleItem([&](TVynArtistItem *, TVynAlbumItem *, TVynSongItem *song) {
    if (!song)
      return true;
    if (FSongShow->Bounds().intersects(band))
      AddSelectedSong(song);
    else if (const int at = FSelectedSongs->IndexOfSongId(song->SongId); at >= 0)
      RemoveSelected(at);
    return true;
  });
}

bool TVynArtistsBrowser::MouseMove(TShiftState shift, int x, int y) {
  if (!TUltraControl::MouseMove(shift, x, y))
    return false;
  if (CursorOnScrollBar())
    return false;
  const QPoint p = ClampToClient(x, y);
  FDownShift = shift;
  HoverAt(p);
  // A drag's own loop eats the release: only a move with the button held goes on.
  if (FButtonDown && FDownButton == mbLeft && shift.Contains(ssLeft)) {
    const bool beyond = std::abs(p.x() - FDownPoint.x()) > kDragDistance ||
                        std::abs(p.y() - FDownPoint.y()) > kDragDistance;
    // A press off any song starts a lasso after moving more than kDragDistance. After that, every
    // move redraws it, even back near the start.
    if (!FPressedSong) {
      if (beyond)
        FLassoing = true;
      if (FLassoing) {
        FLassoRect = QRect(FDownPoint, p);
        ApplyLasso();
        Invalidate();
      }
    } else if (DragEnabled && !FDragStarted && beyond && !(Host() && Host()->DragLayer())) {
      FDragStarted = true;
      BeginDrag(true, -1);
    }
  }
  OfferToHovered(TOffer::Move, mbLeft, shift, x, y);
  return true;
}

bool TVynArtistsBrowser::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Capture is released before the base check, so it ends even when the release is refused.
  ReleaseMouse();
  if (!TUltraControl::MouseUp(button, shift, x, y))
    return false;
  if (CursorOnScrollBar())
    return false;
  // The items under the point again: the library may have changed since the last move.
  HoverAt(ClampToClient(x, y));
  OfferToHovered(TOffer::Up, button, shift, x, y);
  ResetHover();
  // Right-click menus follow the part of the last point that hit something. Songs, album and
  // artist bodies, and anything else get the song menu.
  if (button == mbRight) {
    switch (FHitPart) {
    case hpArtistTitle:
      Raise(OnArtistTitleMenu);
      break;
    case hpAlbumTitle:
      Raise(OnAlbumTitleMenu);
      break;
    case hpAlbumPicture:
      Raise(OnAlbumPictureMenu);
      break;
    default:
      Raise(OnSongMenu);
      break;
    }
  } else if (button == mbLeft && FLassoing) {
    FLassoing = false;
    FLassoRect = QRect();
    Invalidate();
  }
  FPressedSong = nullptr;
  if (FButtonDown) {
    Invalidate();
    FButtonDown = false;
  }
  return true;
}

void TVynArtistsBrowser::MouseEnter() {
  TUltraControl::MouseEnter();
  ResetHover();
}

void TVynArtistsBrowser::MouseLeave() {
  TUltraControl::MouseLeave();
  ResetHover();
}

void TVynArtistsBrowser::DragOver(QObject *, int, int, TDragState, bool &accept) {
  // Nothing can be dropped on the browser.
  accept = false;
}

void TVynArtistsBrowser::MouseWheel(int steps) {
  TUltraControl::MouseWheel(steps);
  // A positive step count scrolls up by WheelLength, and a negative one scrolls down; ScrollTo
  // clamps again.
  const int target = steps > 0 ? FTopY - WheelLength : FTopY + WheelLength;
  ScrollTo(qMax(0, qMin(target, FContentHeight - ViewHeight())));
}
