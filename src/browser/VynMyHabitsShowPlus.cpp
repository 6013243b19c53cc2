/*
 * Draws the listening-habits lists through the two-level catalogue presenter. Its
 * TVynCatalogShowPlusObject overrides fetch the habit lists and their entries from the media
 * manager. PaintCatalog and PaintChild then choose how to draw each list or entry by its dynamic
 * type. Top songs and top artists get their own header and rows from TVynMyHabitsShowEx, placed
 * with four layouts built once in the constructor from the song painter's heights. Other lists go
 * to the shared song painter. Both painters get the presenter's paint context before each
 * catalogue or entry is drawn.
 */
#include "browser/VynMyHabitsShowPlus.h"

#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "browser/VynMediaShowResource.h"
#include "browser/VynShowParams.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynSongItem.h"

namespace {

// Windows DrawText flags: one line, centred vertically, with an ampersand drawn as itself rather
// than as an underline mark.
constexpr unsigned kRowTextFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

// Shown in every language: the list's count is of artists, not songs.
const QString kArtistCountFormat = QStringLiteral("Artist Count: %d");

// A chain of boxes of one height at the top of the bounds.
void SetupChain(TVynLayout &layout, qint32 height, std::initializer_list<TVynLayoutItem> boxes) {
  // The layout gets exactly as many boxes as the list has, so box i is the i-th entry.
  layout.SetCount(int(boxes.size()));
  int i = 0;
  for (TVynLayoutItem box : boxes) {
    // Each box is a copy whose height is overwritten, so the lists leave Height out and one chain
    // serves both a row and its header.
    box.Height = height;
    *layout.Item(i++) = box;
  }
}

// Rating, artist, length, hit count, title, format flag, from the right edge leftwards.
void SetupTopSongChain(TVynLayout &layout, qint32 height) {
  // The title box begins 26 pixels in, which is the 24-wide flag box plus a gap of 2.
  SetupChain(layout, height,
             {{.Width = 100, .Anchors = laTop | laStretchRight},
              {.Width = 100, .Anchors = laLeftOf | laTop, .GapLeft = 2},
              {.Width = 60, .Anchors = laLeftOf | laTop, .GapLeft = 2},
              {.Width = 100, .Anchors = laLeftOf | laTop, .GapLeft = 2},
              {.Anchors = laLeftOf | laTop | laLeft, .OffsetX = 26, .GapLeft = 2},
              {.Width = 24, .Anchors = laLeft | laTop}});
}

} // namespace

// ---- TVynMyHabitsShowEx ----

void TVynMyHabitsShowEx::PaintHeader(TVynLayout &layout, const TRect &r,
                                     std::initializer_list<const char *> captions) {
  // With no buffer there is nothing to draw on; StartRow relies on its callers making this check.
  if (!Buffer)
    return;
  const TRect view = ToView(r);
  Buffer->FillRectS(view.Left, view.Top, view.Right, view.Bottom, songShow_.SongHeaderBkColor);
  layout.SetBounds(view);
  songShow_.SongHeaderFont.ApplyTo(*Buffer);
  // Caption k goes to box k. The top-songs header has six boxes and five captions, so box 5, the
  // format flag column, gets no caption.
  for (int box = int(captions.size()) - 1; box >= 0; --box)
    DrawBoxText(layout.GetItemRect(box), VynLibraryText(captions.begin()[box]), kRowTextFlags);
}

void TVynMyHabitsShowEx::StartRow(TVynLayout &layout, const TRect &r) {
  const TRect view = ToView(r);
  // Only a selected row is filled here, with the focus colour.
  if (Selected)
    Buffer->FillRectS(view.Left, view.Top, view.Right, view.Bottom, songShow_.ItemFocusBkColor);
  layout.SetBounds(view);
}

void TVynMyHabitsShowEx::PaintTopSongRow(TVynLayout &layout, const TRect &r, TVynSongItem &song,
                                         qint32 hitCount) {
  if (!Buffer)
    return;
  StartRow(layout, r);
  // Without the show resource the flag box stays empty while the texts are still drawn.
  if (Res)
    DrawRowFlag(Res->GetFlagBitmap(TVynMediaShowResource::GetFlagKind(int(song.SongType))),
                layout.GetItemRect(5));
  ApplyRowFont(songShow_.SongTitleFont, songShow_.ItemFocusFontColor);
  DrawBoxText(layout.GetItemRect(4), song.Title, kRowTextFlags);
  DrawBoxText(layout.GetItemRect(3), QString::number(hitCount), kRowTextFlags);
  DrawBoxText(layout.GetItemRect(2), TUltraSysUtils::DurationText(false, 0, song.SongLength),
              kRowTextFlags);
  DrawBoxText(layout.GetItemRect(1), song.GetArtistName(), kRowTextFlags);
  // The rating is halved by integer division, so a Rate of 7 draws 3.
  songShow_.DrawRating(song.Rate / 2, *Buffer, layout.GetItemRect(0));
}

void TVynMyHabitsShowEx::PaintArtistRow(TVynLayout &layout, const TRect &r,
                                        const QString &artistName, qint32 hitCount) {
  if (!Buffer)
    return;
  StartRow(layout, r);
  if (Res)
    DrawRowFlag(Res->Common.ArtistFlag, layout.GetItemRect(2));
  ApplyRowFont(songShow_.SongTitleFont, songShow_.ItemFocusFontColor);
  DrawBoxText(layout.GetItemRect(1), artistName, kRowTextFlags);
  DrawBoxText(layout.GetItemRect(0), QString::number(hitCount), kRowTextFlags);
}

// ---- TVynMyHabitsShowPlus ----

TVynMyHabitsShowPlus::TVynMyHabitsShowPlus(TUltraListShowObject *owner, const QString &formatsFile)
    : TVynCatalogShowPlusObject(owner, formatsFile, {}),
      habitsShow_(std::make_unique<TVynMyHabitsShowEx>(*SongShow)) {
  // The helper painter is built from *SongShow, which the base constructor has already made;
  // ShowItem ties it back to this presenter.
  habitsShow_->ShowItem = this;
  // The layouts take the song painter's row and header heights once, here; a later change to those
  // heights does not reach them.
  SetupLayouts();
}

TVynMyHabitsShowPlus::~TVynMyHabitsShowPlus() = default;

void TVynMyHabitsShowPlus::SetupLayouts() {
  SetupTopSongChain(TopSongRowLayout, SongShow->SongItemHeight);
  SetupTopSongChain(TopSongHeaderLayout, SongShow->SongHeaderHeight);
  SetupChain(ArtistRowLayout, SongShow->SongItemHeight,
             {{.Width = 100, .Anchors = laTop | laStretchRight},
              {.Anchors = laLeftOf | laTop | laLeft, .OffsetX = 26, .GapLeft = 2},
              {.Width = 24, .Anchors = laLeft | laTop}});
  // The artist header has no flag box, so its artist caption begins 2 pixels in, while the row's
  // name begins at 26.
  SetupChain(ArtistHeaderLayout, SongShow->SongHeaderHeight,
             {{.Width = 100, .Anchors = laTop | laStretchRight},
              {.Anchors = laLeftOf | laTop | laLeft, .OffsetX = 2, .GapLeft = 2}});
}

int TVynMyHabitsShowPlus::CatalogCount() {
  // Without a media manager the view has no catalogues.
  return MediaManager ? MediaManager->GetMyHabits()->GetHabitListCount() : 0;
}

TVynMediaItemObject *TVynMyHabitsShowPlus::Catalog(int index) {
  return MediaManager ? MediaManager->GetMyHabits()->GetHabitList(index) : nullptr;
}

int TVynMyHabitsShowPlus::ChildCount(TVynMediaItemObject &catalog) {
  return catalog.Count();
}

TVynMediaItemObject *TVynMyHabitsShowPlus::Child(TVynMediaItemObject &catalog, int index) {
  // The static casts here and in ChildSong assume lists and entries that came from GetHabitList,
  // which is where Catalog gets them.
  return static_cast<TVynMyHabitsItemsObject &>(catalog).GetHabitItem(index);
}

TVynSongItem *TVynMyHabitsShowPlus::ChildSong(TVynMediaItemObject &child) {
  return static_cast<TVynMyHabitsItemObject &>(child).GetSong();
}

std::optional<qint64> TVynMyHabitsShowPlus::EntryKey(TVynMediaItemObject &catalog, int index) {
  // A null child fails the cast too and falls through to the base key.
  if (auto *artist = dynamic_cast<TVynTopHitsArtistItem *>(Child(catalog, index)))
    return artist->ArtistId;
  return TVynCatalogShowPlusObject::EntryKey(catalog, index);
}

QString TVynMyHabitsShowPlus::CatalogTitle(TVynMediaItemObject &catalog) {
  return static_cast<TVynMyHabitsItemsObject &>(catalog).GetTitle();
}

void TVynMyHabitsShowPlus::PaintCatalog(TVynMediaItemObject &catalog, const TRect &row) {
  AssignPaintContext(*SongShow);
  // Both painters get the same paint context before drawing, since the headers and rows below use
  // either one.
  AssignPaintContext(*habitsShow_);
  const QString title = CatalogTitle(catalog);
  const int count = ChildCount(catalog);
  // HeaderRect is running state: the header band of the catalogue row being painted.
  const TRect &header = ItemsParams->HeaderRect;
  if (dynamic_cast<TVynTopHitsSongsItem *>(&catalog)) {
    SongShow->PaintCatalogRow(row, title, count, QString());
    habitsShow_->PaintHeader(TopSongHeaderLayout, header,
                             {"MediaShowSongItemHeader_Rate", "MediaShowSongItemHeader_Artist",
                              "MediaShowSongItemHeader_Time", "MediaShowSongItemHeader_HitCount",
                              "MediaShowSongItemHeader_Title"});
  } else if (dynamic_cast<TVynTopHitsArtistsItem *>(&catalog)) {
    // Only the top artists pass a count format, so their count reads as artists; the other lists
    // pass an empty format.
    SongShow->PaintCatalogRow(row, title, count, kArtistCountFormat);
    habitsShow_->PaintHeader(
        ArtistHeaderLayout, header,
        {"MediaShowSongItemHeader_HitCount", "MediaShowSongItemHeader_Artist"});
  } else {
    SongShow->PaintCatalogRow(row, title, count, QString());
    SongShow->PaintSongHeader(header);
  }
}

void TVynMyHabitsShowPlus::PaintChild(TVynMediaItemObject &child, const TRect &row) {
  AssignPaintContext(*SongShow);
  AssignPaintContext(*habitsShow_);
  if (auto *top = dynamic_cast<TVynTopHitsSongItem *>(&child)) {
    if (TVynSongItem *song = top->GetSong())
      habitsShow_->PaintTopSongRow(TopSongRowLayout, row, *song, top->HitCount);
  } else if (auto *artist = dynamic_cast<TVynTopHitsArtistItem *>(&child)) {
    // An ArtistId of 0 or less, a missing media manager or an artist that is not found gives no
    // item, and the row is left undrawn.
    TVynArtistItem *item = artist->ArtistId > 0 && MediaManager
                               ? MediaManager->GetArtists()->FindById(artist->ArtistId)
                               : nullptr;
    if (item)
      habitsShow_->PaintArtistRow(ArtistRowLayout, row, item->ArtistName(), artist->HitCount);
  } else {
    // Every other entry, as in the favourites and recent lists, is drawn as a plain song row.
    SongShow->PaintSongRow(row, ChildSong(child), nullptr);
  }
}
