/*
 * Holds the browser's drawing pictures. SetWorkPath loads the artist pictures and the table of
 * common pictures from one folder into the bitmaps of the Common and Artist members. The cover
 * cache turns cover files into 100 x 100 thumbnails on request and keeps them by file name. The
 * flag functions map a song type to a flag kind, and a kind to a common bitmap. A picture replaces
 * its bitmap only when it loads, so where the new folder lacks a file, the previous folder's
 * picture stays.
 */
#include "browser/VynMediaShowResource.h"

#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "library/VynSongsManager.h"

namespace {

// Loads a picture file into Target; a missing or undecodable file leaves Target as it
// was. Blended pictures are drawn by their alpha.
bool LoadBitmap(TBitmap32 &target, const QString &fileName, bool blend) {
  // The draw mode is set before the load, so a blended target is in dmBlend even when its file
  // does not load.
  if (blend)
    target.DrawMode = dmBlend;
  QImage picture;
  if (!TUltraGraphicUtils::LoadPicture(fileName, picture))
    return false;
  target.Assign(picture);
  return true;
}

struct TPictureFile {
  const char *Name;
  // A pointer to a bitmap member of the common resource, applied to the Common object with .* in
  // SetWorkPath, so one table drives every load.
  TBitmap32 TVynArtistsBrowserCommonResource::*Target;
  bool Blend;
};

// The common pictures, in loading order.
constexpr TPictureFile kCommonFiles[] = {
    {"DirActBtn.png", &TVynArtistsBrowserCommonResource::DirActBtn, true},
    {"AlbumActBtn.png", &TVynArtistsBrowserCommonResource::AlbumActBtn, true},
    {"MP3Flag.png", &TVynArtistsBrowserCommonResource::MP3Flag, true},
    {"RMFlag.png", &TVynArtistsBrowserCommonResource::RMFlag, true},
    {"WMAFlag.png", &TVynArtistsBrowserCommonResource::WMAFlag, true},
    {"FlashFlag.png", &TVynArtistsBrowserCommonResource::FlashFlag, true},
    {"ArtistFlag.png", &TVynArtistsBrowserCommonResource::ArtistFlag, true},
    {"SongFlag.png", &TVynArtistsBrowserCommonResource::SongFlag, true},
    {"OggFlag.png", &TVynArtistsBrowserCommonResource::OggFlag, true},
    {"RateStarUsed.bmp", &TVynArtistsBrowserCommonResource::UsedStarIcon, true},
    {"RateStarUnused.bmp", &TVynArtistsBrowserCommonResource::UnusedStarIcon, true},
    {"PlaylistArtistSmall.png", &TVynArtistsBrowserCommonResource::ArtistSmallIcon, false},
    {"FailedSmallIcon.png", &TVynArtistsBrowserCommonResource::QuestionMarkSmallIcon, false},
    {"PlayingSmallIcon.png", &TVynArtistsBrowserCommonResource::PlayingSmallIcon, false},
};

} // namespace

TVynArtistsBrowserCommonResource::TVynArtistsBrowserCommonResource(TUltraLinkObject *owner)
    : TUltraItemObject(owner) {}

TVynArtistsBrowserArtistResource::TVynArtistsBrowserArtistResource(TUltraLinkObject *owner)
    : TUltraItemObject(owner) {}

TVynMediaCoverImageItem::TVynMediaCoverImageItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner) {}

// ---- TVynMediaCoverImagesResource ----

TVynMediaCoverImagesResource::TVynMediaCoverImagesResource(TUltraLinkObject *owner)
    : TUltraItemObject(owner) {}

TVynMediaCoverImagesResource::~TVynMediaCoverImagesResource() = default;

TBitmap32 *TVynMediaCoverImagesResource::GetCoverBitmap(const QString &fileName) {
  if (fileName.isEmpty())
    return nullptr;
  // operator[] inserts an empty entry for a new name, so the entry exists before the load is
  // tried, stays after a failure, and is counted by EntryCount.
  std::unique_ptr<TVynMediaCoverImageItem> &item = items_[fileName];
  if (!item) {
    item = std::make_unique<TVynMediaCoverImageItem>(this);
    item->FileName = fileName;
  }
  // Only a missing bitmap is loaded: a cached thumbnail is returned as it is, and an entry whose
  // earlier load failed is tried again here.
  if (!item->Bitmap) {
    QImage picture;
    if (!TUltraGraphicUtils::LoadPicture(fileName, picture))
      return nullptr;
    auto bitmap = std::make_unique<TBitmap32>();
    // A 100 x 100 picture is taken as it is; any other, say 200 x 150, is drawn with the spline
    // filter into a 100 x 100 bitmap, so it shrinks by half across and by two thirds down.
    if (picture.width() == kCoverSize && picture.height() == kCoverSize) {
      bitmap->Assign(picture);
    } else {
      TBitmap32 source;
      source.Assign(picture);
      source.StretchFilter = sfSpline;
      bitmap->SetSize(kCoverSize, kCoverSize);
      bitmap->StretchFilter = sfSpline;
      bitmap->Draw(bitmap->BoundsRect(), source.BoundsRect(), source);
    }
    // The bitmap is stored only after a successful load, so a failed load leaves Bitmap null.
    item->Bitmap = std::move(bitmap);
  }
  return item->Bitmap.get();
}

const QImage *TVynMediaCoverImagesResource::GetCover(const QString &fileName) {
  TBitmap32 *bitmap = GetCoverBitmap(fileName);
  return bitmap ? &bitmap->Image() : nullptr;
}

// ---- TVynMediaShowResource ----

TVynMediaShowResource::TVynMediaShowResource(TUltraLinkObject *owner)
    : TUltraItemObject(owner), Common(this), Artist(this), Covers(this) {}

TVynMediaShowResource::~TVynMediaShowResource() = default;

void TVynMediaShowResource::SetWorkPath(const QString &path) {
  // The path is stored as passed, also when empty; an empty path loads nothing and leaves every
  // bitmap as it was.
  workPath_ = path;
  if (path.isEmpty())
    return;
  const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');

  // Artist.SongFlag is read from the same SongFlag.png as Common.SongFlag in the table below; each
  // keeps its own bitmap.
  LoadBitmap(Artist.SongFlag, folder + QStringLiteral("SongFlag.png"), true);
  // The default covers are emptied first, so after this call the list holds DefAlbum1.png alone,
  // or nothing when that file does not load.
  Artist.DefAlbums.clear();
  auto cover = std::make_unique<TBitmap32>();
  if (LoadBitmap(*cover, folder + QStringLiteral("DefAlbum1.png"), true))
    Artist.DefAlbums.push_back(std::move(cover));
  LoadBitmap(Artist.AlbumBorder, folder + QStringLiteral("AlbumBorder.png"), true);
  LoadBitmap(Artist.SongPlayButton, folder + QStringLiteral("SongPlayButton.png"), false);
  LoadBitmap(Artist.SongRingButton, folder + QStringLiteral("SongRingButton.png"), false);
  LoadBitmap(Artist.SongLyricButton, folder + QStringLiteral("SongLyricButton.png"), false);

  for (const TPictureFile &file : kCommonFiles)
    LoadBitmap(Common.*file.Target, folder + QLatin1String(file.Name), file.Blend);
}

// Several types share a kind: for example mafWMV and mafAPE both give 4, which GetFlagBitmap draws
// with WMAFlag.
int TVynMediaShowResource::GetFlagKind(int songType) {
  switch (songType) {
  case mafMP3:
    return 2;
  case mafRA:
  case mafRM:
  case mafRAM:
  case mafRMVB:
    return 3;
  case mafWMA:
  case mafMPG:
  case mafMPEG:
  case mafMPA:
  case mafAVI:
  case mafWMV:
  case mafASF:
  case mafWM:
  case mafWMD:
  case mafAPE:
  case mafCUE:
    return 4;
  case mafSWF:
    return 5;
  case mafOgg:
    return 6;
  default:
    // Kind 0 has no case in GetFlagBitmap, so an unlisted type is drawn with the plain song flag.
    return 0;
  }
}

TBitmap32 &TVynMediaShowResource::GetFlagBitmap(int kind) {
  switch (kind) {
  case 1:
    return Common.ArtistFlag;
  case 2:
    return Common.MP3Flag;
  case 3:
    return Common.RMFlag;
  case 4:
    return Common.WMAFlag;
  case 5:
    return Common.FlashFlag;
  case 6:
    return Common.OggFlag;
  default:
    return Common.SongFlag;
  }
}

void RegisterBrowserClasses() {
  RegisterUltraClasses<TVynMediaShowResource, TVynArtistsBrowserCommonResource,
                       TVynArtistsBrowserArtistResource, TVynMediaCoverImagesResource,
                       TVynMediaCoverImageItem>();
}

TVynMediaShowResource *ShowResourceOf(const TVynSongsManager *songs) {
  // dynamic_cast gives nullptr when Res() returns an object of another class, just as a null songs
  // gives nullptr.
  return songs ? dynamic_cast<TVynMediaShowResource *>(songs->Res()) : nullptr;
}
