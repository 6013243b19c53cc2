#pragma once

// The tips of the day: TUltraTipsData reads them from an INI file and picks the next one
// at random; TUltraTipsShow, a layer control, draws the current one (title and text at the
// left, a picture box at the right).
//
// Tips file (read-only, "/" paths relative to its own folder):
//   [General]  TipCount, DefaultTipImage
//   [TipItem<i>] for i from 0 to TipCount - 1: Title, Content, Image
// A missing tip section gives an empty tip.

#include "Components/EasySystem/Controls/UltraControl.h"

class TUltraTipsData;

// One tip; the root object of TUltraTipsData is also the list of tips (its children).
class TUltraTipItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraTipItem)
  explicit TUltraTipItem(TUltraLinkObject *owner = nullptr, TUltraTipsData *data = nullptr)
      : TUltraItemObject(owner), TipsData(data) {}

  TUltraTipsData *TipsData;
  QString Title, Content;
  // A full path when the file exists beside the tips file, else the value as written.
  QString Image;

  // A new tip bound to the same data object, appended.
  TUltraTipItem *AddNewItem();
  // nullptr out of range.
  TUltraTipItem *GetItem(int index) const;
};

class TUltraTipsData : public TUltraItemObject {
  ULTRA_CLASS(TUltraTipsData)
  explicit TUltraTipsData(TUltraLinkObject *owner = nullptr);
  ~TUltraTipsData() override;

  QString FileName;
  QString DefaultImageFile;
  TBitmap32 &DefaultImage() { return *FDefaultImage; }
  TUltraTipItem &Items() { return *FItems; }
  int CurrentIndex = 0;

  // Reads FileName, else ProgramPath + "Tips/Tips.ini"; false, and nothing changed, when
  // neither exists.
  bool LoadTips();
  // Another tip than the current one, at random; 0 with fewer than two tips.
  void NextTip();

private:
  std::unique_ptr<TBitmap32> FDefaultImage;
  std::unique_ptr<TUltraTipItem> FItems;
};

class TUltraTipsShow : public TUltraControl {
  ULTRA_CLASS(TUltraTipsShow)
  explicit TUltraTipsShow(TUltraLinkObject *owner = nullptr);
  ~TUltraTipsShow() override;

  TUltraTipsData *TipsData() const { return FTipsData; }
  // Not owned.
  void SetTipsData(TUltraTipsData *data) { FTipsData = data; }
  qint32 ImageWidth = 240, ImageHeight = 240;
  TUltraFont &TitleFont() { return *FTitleFont; }
  TUltraFont &ContentFont() { return *FContentFont; }
  // Inclusive rectangles in the layer's coordinates, from the last AdjustLayout.
  TRect PictureBox, TitleBox, ContentBox;

  void AdjustLayout() override;
  void Paint(TBitmap32 &buffer) override;

private:
  TUltraTipsData *FTipsData = nullptr;
  std::unique_ptr<TUltraFont> FTitleFont, FContentFont;
  std::unique_ptr<TBitmap32> FPicture; // the current tip's own picture
};
