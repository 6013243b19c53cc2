#include "browser/VynArtistsBrowser.h"

#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "library/VynAlbumItems.h"
#include "library/VynMediaGroups.h"
#include "library/VynMediaManager.h"
#include "library/VynSelectedSongItem.h"
#include "library/VynShellIntf.h"
#include "library/VynSongItem.h"

#include <cmath>

namespace {

constexpr TColor32 kBandColor = 0xFFEFEFEF;
constexpr TColor32 kFocusBandColor = 0xFFFFFFFF;
constexpr TColor32 kAlbumColor = 0xFFDFDFDF;
constexpr TColor32 kFocusAlbumColor = 0xFFC8C0FF;
constexpr int kTitleHeight = 50;
constexpr int kBorderWidth = 2;

} // namespace

TVynArtistsBrowser::TVynArtistsBrowser(TUltraLinkObject *owner)
    : TUltraControl(owner), FOwnSelection(std::make_unique<TVynSelectedSongItem>()),
      FSelectedSongs(FOwnSelection.get()) {
  WheelLength = kWheelLength;
  if (IVynLibraryShell *shell = VynLibraryShell())
    FMediaFunction = shell->CreateMediaFunctionEx();
}

TVynArtistsBrowser::~TVynArtistsBrowser() = default;

void TVynArtistsBrowser::SetScrollBar(TSkinScrollBar *bar) {
  FScrollBar = bar;
  if (bar)
    bar->OnChange = [this](TSkinScrollBar *sender) { ScrollBarChange(sender); };
}

void TVynArtistsBrowser::SetSelectedSongs(TVynSelectedSongItem *list) {
  FSelectedSongs = list ? list : FOwnSelection.get();
}

void TVynArtistsBrowser::GetSelectedSongs(std::vector<TVynSongItem *> &songs) const {
  for (int i = 0; i < FSelectedSongs->Count(); ++i)
    if (TVynSongItem *song = FSelectedSongs->GetEntry(i)->SongItem();
        song && std::find(songs.begin(), songs.end(), song) == songs.end())
      songs.push_back(song);
}

void TVynArtistsBrowser::AddSelectedSong(TVynSongItem *song) {
  if (!song || FSelectedSongs->IndexOfSongId(song->SongId) >= 0)
    return;
  std::unique_ptr<TVynSelectedSongItem> entry = FSelectedSongs->NewEntry();
  entry->SetSongItem(song);
  FSelectedSongs->AddEntry(entry);
}

void TVynArtistsBrowser::ClearSelection() {
  FSelectedSongs->Clear();
}

TVynArtistItem *TVynArtistsBrowser::SelectedArtist() const {
  return FMediaMan && FSelectedArtistId ? FMediaMan->GetArtists()->FindById(FSelectedArtistId)
                                        : nullptr;
}

TVynAlbumItem *TVynArtistsBrowser::SelectedAlbum() const {
  return FMediaMan && FSelectedAlbumId ? FMediaMan->GetAlbums()->FindById(FSelectedAlbumId)
                                       : nullptr;
}

void TVynArtistsBrowser::SelectArtist(TVynArtistItem *artist) {
  FSelectedArtistId = artist ? artist->ArtistId : 0;
}

void TVynArtistsBrowser::SelectAlbum(TVynAlbumItem *album) {
  FSelectedAlbumId = album ? album->AlbumId : 0;
}

int TVynArtistsBrowser::AlbumHeight(TVynAlbumItem *album) {
  return album ? kAlbumBaseHeight + kSongRowHeight * album->GetSongCount() : 0;
}

int TVynArtistsBrowser::ArtistHeight(TVynArtistItem *artist) {
  if (!artist)
    return 0;
  int height = kArtistBaseHeight;
  for (int i = 0; i < artist->GetAlbumCount(); ++i)
    height += AlbumHeight(artist->GetAlbumItem(i));
  return height;
}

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
  return qMax(0, FContentHeight - ViewHeight());
}

void TVynArtistsBrowser::ScrollTo(int y) {
  if (!FMediaMan)
    return;
  y = qMax(0, y);
  if (y != 0 && FContentHeight > 0 && y + ViewHeight() > FContentHeight)
    y = FContentHeight - ViewHeight();
  FTopY = qMax(0, y);
  if (FScrollBar && FScrollBar->Position() != FTopY)
    FScrollBar->SetPosition(FTopY);
  else
    Invalidate();
}

void TVynArtistsBrowser::ScrollBarChange(TSkinScrollBar *sender) {
  if (FInLayout || !sender)
    return;
  FTopY = qMax(0, qMin(sender->Position(), MaxTop()));
  Invalidate();
}

void TVynArtistsBrowser::Clear() {
  TUltraControl::Clear();
  FContentHeight = 0;
  FTopY = 0;
  if (FScrollBar)
    FScrollBar->SetPosition(0);
  ClearSelection();
  FSelectedArtistId = FSelectedAlbumId = 0;
}

void TVynArtistsBrowser::AdjustLayout() {
  FInLayout = true;
  TUltraControl::AdjustLayout();
  FContentHeight = GetTopOf(FMediaMan ? FMediaMan->GetArtists()->GetArtistCount() : 0);
  if (FScrollBar) {
    FScrollBar->SetPageSize(0);
    FScrollBar->SetPosition(0);
    FScrollBar->SetMin(0);
    FScrollBar->SetMax(FContentHeight > 0 ? FContentHeight : 1);
    FScrollBar->SetSmallChange(16);
    FScrollBar->SetLargeChange(int(std::lround(0.8 * Height)));
    FScrollBar->SetPageSize(Height);
  }
  FTopY = qMax(0, qMin(FTopY, MaxTop()));
  if (FScrollBar)
    FScrollBar->SetPosition(FTopY);
  FInLayout = false;
}

void TVynArtistsBrowser::MouseWheel(int steps) {
  ScrollTo(FTopY - steps * WheelLength);
}

void TVynArtistsBrowser::Paint(TBitmap32 &buffer) {
  TUltraControl::Paint(buffer);
  buffer.FillRect(Left, Top, Left + Width, Top + Height, BkColor32);
  if (!FMediaMan)
    return;
  TVynAllArtistLinks *artists = FMediaMan->GetArtists();
  TVynArtistItem *selectedArtist = SelectedArtist();
  TVynAlbumItem *selectedAlbum = SelectedAlbum();
  int top = Top - FTopY;
  buffer.Font = Font().ToQFont();
  for (int i = 0; i < artists->GetArtistCount() && top < Top + Height; ++i) {
    TVynArtistItem *artist = artists->GetArtistItem(i);
    const int height = ArtistHeight(artist);
    if (top + height > Top) {
      buffer.FillRect(Left, top, Left + Width, top + height,
                      artist == selectedArtist ? kFocusBandColor : kBandColor);
      buffer.FontColor = QColor(0x7F, 0x7F, 0x7F);
      buffer.Textout({Left + 20, top + kBorderWidth, Left + Width, top + kTitleHeight},
                     DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, artist->ArtistName());
      int albumTop = top + kTitleHeight + kBorderWidth;
      for (int j = 0; j < artist->GetAlbumCount(); ++j) {
        TVynAlbumItem *album = artist->GetAlbumItem(j);
        const int albumHeight = AlbumHeight(album);
        buffer.FillRect(Left + kBorderWidth, albumTop, Left + Width - kBorderWidth,
                        albumTop + albumHeight - 1,
                        album == selectedAlbum ? kFocusAlbumColor : kAlbumColor);
        buffer.FontColor = Qt::black;
        buffer.Textout({Left + 22, albumTop + 8, Left + Width, albumTop + 28},
                       DT_SINGLELINE | DT_NOPREFIX, album->AlbumName());
        albumTop += albumHeight;
      }
    }
    top += height;
  }
}
