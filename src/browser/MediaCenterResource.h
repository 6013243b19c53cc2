#pragma once

// The format pictures every song list shows: 16-pixel icons in an image list, and
// 48-pixel pictures, each chosen by song type (TVynSongType).
//
// One TfmMediaCenterResource exists, made on first use by MediaCenterResource() (after the
// application object) and freed by FreeMediaCenterResource() (UninstallMediaBrowser calls
// it). Its icons are read from the images folder when it is made; the 48-pixel pictures on
// the first request. User-interface thread only.

#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/Graphic32/Bitmap32.h"

#include <QString>
#include <array>

// The 16-pixel icon of a song type in an attached image list: 0 mp3 (and every type not
// named below), 1 wma, 2 rm, 3 ogg, 4 swf.
class TVynMediaFormatImages {
public:
  void SetImageList(TImageList *imageList) { imageList_ = imageList; }
  TImageList *ImageList() const { return imageList_; }
  // The icon index; -1 while no image list is attached.
  int GetImageIndex(int songType) const;

private:
  TImageList *imageList_ = nullptr;
};

class TfmMediaCenterResource {
public:
  // Fills ilMediaFormats from "FormatIcons/fmt16_*.bmp" of ImagesPath (mp3, wma, rm, ogg,
  // swf). A missing file adds nothing, so the icons after it move down one place.
  TfmMediaCenterResource();
  TfmMediaCenterResource(const TfmMediaCenterResource &) = delete;
  TfmMediaCenterResource &operator=(const TfmMediaCenterResource &) = delete;

  TImageList ilMediaFormats{16, 16};
  TVynMediaFormatImages FormatImages;

  // The 48-pixel picture of a song type. On each call until the pictures are loaded, they
  // are read from "FormatIcons/format48_*.png" of ImagesPath; they count as loaded only
  // when all five decode, and nullptr is answered until then. Without the images folder
  // they count as loaded at once and stay empty.
  TBitmap32 *GetFormatBitmap(int songType);
  // The 16-pixel icon index of a file by its extension; the mp3 icon for a file without
  // extension, an unknown extension, or when the media-formats module is missing.
  int GetFileImageIndex(const QString &fileName) const;

  bool FormatsLoaded() const { return loaded_; }

private:
  void LoadFormatBitmaps();

  std::array<TBitmap32, 5> formats48_;
  bool loaded_ = false;
};

// The one resource, made on first use.
TfmMediaCenterResource &MediaCenterResource();
// Frees it; the next MediaCenterResource() makes it again.
void FreeMediaCenterResource();
