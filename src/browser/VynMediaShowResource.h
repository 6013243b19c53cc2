#pragma once

// The pictures the media browser draws with: the skin pictures of the list and artists
// browsers, loaded from a work folder, and the cache of album-cover thumbnails; and the
// flag drawn beside a song of each type.
//
// The songs manager makes one TVynMediaShowResource through the browser's factory and owns
// it; the browser's parts reach it with ShowResourceOf. Setting a non-empty WorkPath loads
// every picture of the table in VynMediaShowResource.cpp from that folder. A file that is
// missing or does not decode leaves its bitmap as it was (empty on the first load); nothing
// is reported. Everything lives on the user-interface thread.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/Graphic32/Bitmap32.h"
#include "library/model/VynMediaBrowserIntf.h"

#include <map>
#include <memory>
#include <vector>

class TVynSongsManager;

// Pictures shared by every browser.
class TVynArtistsBrowserCommonResource : public TUltraItemObject {
  ULTRA_CLASS(TVynArtistsBrowserCommonResource)
  explicit TVynArtistsBrowserCommonResource(TUltraLinkObject *owner = nullptr);

  TBitmap32 DirActBtn, AlbumActBtn;
  TBitmap32 MP3Flag, RMFlag, WMAFlag, FlashFlag, ArtistFlag, SongFlag, OggFlag;
  TBitmap32 UsedStarIcon, UnusedStarIcon;
  TBitmap32 ArtistSmallIcon, QuestionMarkSmallIcon, PlayingSmallIcon;
};

// Pictures of the artists browser: the song flag, the album frame, the default covers and
// the three buttons of a song row.
class TVynArtistsBrowserArtistResource : public TUltraItemObject {
  ULTRA_CLASS(TVynArtistsBrowserArtistResource)
  explicit TVynArtistsBrowserArtistResource(TUltraLinkObject *owner = nullptr);

  TBitmap32 SongFlag, AlbumBorder;
  std::vector<std::unique_ptr<TBitmap32>> DefAlbums;
  TBitmap32 SongPlayButton, SongRingButton, SongLyricButton;
};

// One cover file of the cache: its name and its thumbnail once loaded.
class TVynMediaCoverImageItem : public TUltraItemObject {
  ULTRA_CLASS(TVynMediaCoverImageItem)
  explicit TVynMediaCoverImageItem(TUltraLinkObject *owner = nullptr);

  QString FileName;
  // 100 x 100; null until a load succeeded.
  std::unique_ptr<TBitmap32> Bitmap;
};

// The album-cover thumbnails, by exact file name: on Linux two names that differ only in
// letter case are two files, so they are two entries. An entry is made on the first
// request for a name and stays while the cache lives, also when its load failed; a failed
// load is tried again on the next request.
class TVynMediaCoverImagesResource : public TUltraItemObject, public IVynMediaCoverImages {
  ULTRA_CLASS(TVynMediaCoverImagesResource)
  explicit TVynMediaCoverImagesResource(TUltraLinkObject *owner = nullptr);
  ~TVynMediaCoverImagesResource() override;

  static constexpr int kCoverSize = 100;

  // The thumbnail of the file: a picture of exactly 100 x 100 as it is, any other size
  // scaled (smoothly, the aspect ratio not kept) to 100 x 100; nullptr for an empty name,
  // a missing file or one that does not decode.
  TBitmap32 *GetCoverBitmap(const QString &fileName);
  // The thumbnail's image (Format_ARGB32), owned by the cache.
  const QImage *GetCover(const QString &fileName) override;

  int EntryCount() const { return int(items_.size()); }

private:
  std::map<QString, std::unique_ptr<TVynMediaCoverImageItem>> items_;
};

class TVynMediaShowResource : public TUltraItemObject, public IVynMediaShowResource {
  ULTRA_CLASS(TVynMediaShowResource)
  explicit TVynMediaShowResource(TUltraLinkObject *owner = nullptr);
  ~TVynMediaShowResource() override;

  TVynArtistsBrowserCommonResource Common;
  TVynArtistsBrowserArtistResource Artist;
  TVynMediaCoverImagesResource Covers;

  QString WorkPath() const { return workPath_; }
  // Stores the folder ("/"-terminated) and, when it is not empty, empties the default
  // covers and loads every picture from it.
  void SetWorkPath(const QString &path) override;
  IVynMediaCoverImages *CoverImages() override { return &Covers; }

  // The flag kind of a song type: 2 mp3, 3 RealMedia, 4 Windows Media and the other
  // formats of that family, 5 Flash, 6 Ogg, 0 every other type. Kind 1 (the artist flag)
  // is never answered; callers pass it themselves.
  static int GetFlagKind(int songType);
  // The flag bitmap of a kind (the common resource's own bitmap): 1 artist, 2 mp3, 3 rm,
  // 4 wma, 5 flash, 6 ogg, any other the plain song flag.
  TBitmap32 &GetFlagBitmap(int kind);

private:
  QString workPath_;
};

// Registers the browser's persistent classes with the class registry.
void RegisterBrowserClasses();

// The drawing resources of a songs manager as this browser made them; nullptr when the
// manager has none (no factory was installed) or another factory made them.
TVynMediaShowResource *ShowResourceOf(const TVynSongsManager *songs);
