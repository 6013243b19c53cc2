/*
 * Reads tips of the day from an INI file and paints the current one in a layer control.
 * TUltraTipsData::LoadTips fills a root TUltraTipItem with one child per tip, loads the shared
 * default picture and resets CurrentIndex to 0; NextTip then moves CurrentIndex to a random other
 * tip. TUltraTipsShow holds a non-owned pointer to that data and draws the tip at CurrentIndex.
 * AdjustLayout must run before Paint, because Paint draws into the PictureBox, TitleBox and
 * ContentBox rectangles that AdjustLayout computes.
 */
#include "Components/EasySystem/Controls/UltraTipsShow.h"

#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"

#include <QFileInfo>
#include <cstdlib>

namespace {

// Loads a picture into Bitmap, which stays empty when the file cannot be read.
void LoadInto(TBitmap32 &bitmap, const QString &fileName) {
  QImage picture;
  if (TUltraGraphicUtils::LoadPicture(fileName, picture))
    bitmap.Assign(picture);
}

// Right and bottom edges one further out, as the bitmap's drawing takes them.
TRect Exclusive(const TRect &r) {
  return {r.Left, r.Top, r.Right + 1, r.Bottom + 1};
}

// Shifts a rectangle by dx and dy. Paint uses it with the control's Left and Top to turn the
// client-relative boxes into the buffer's coordinates.
TRect Moved(const TRect &r, int dx, int dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

} // namespace

// The raw pointer is taken before Add receives the owning pointer, so the caller still gets the
// new item.
TUltraTipItem *TUltraTipItem::AddNewItem() {
  auto item = std::make_unique<TUltraTipItem>(this, TipsData);
  TUltraTipItem *result = item.get();
  Add(item);
  return result;
}

TUltraTipItem *TUltraTipItem::GetItem(int index) const {
  return static_cast<TUltraTipItem *>(Items(index));
}

TUltraTipsData::TUltraTipsData(TUltraLinkObject *owner)
    : TUltraItemObject(owner), FDefaultImage(std::make_unique<TBitmap32>()),
      FItems(std::make_unique<TUltraTipItem>(this, this)) {}

TUltraTipsData::~TUltraTipsData() = default;

// A file that names no tips still succeeds: the list is cleared and CurrentIndex reset, but
// DefaultImageFile and the default picture keep their earlier values.
bool TUltraTipsData::LoadTips() {
  QString path = FileName;
  if (!TUltraSysUtils::FileExists(path)) {
    path = ProgramPath + QStringLiteral("Tips/Tips.ini");
    if (!TUltraSysUtils::FileExists(path))
      return false;
  }
  // Image paths are joined to this folder, which ends in a slash.
  const QString folder = QFileInfo(path).path() + u'/';
  FItems->Clear();
  const TUltraIniFile ini(path);
  const qint32 count =
      StoredListCount(ini.ReadInteger(QStringLiteral("General"), QStringLiteral("TipCount"), 0),
                      ini.ReadSections().size());
  if (count > 0) {
    DefaultImageFile =
        folder + ini.ReadString(QStringLiteral("General"), QStringLiteral("DefaultTipImage"), {});
    // Emptied first, so a default image file that is missing or unreadable leaves no picture from
    // an earlier load.
    FDefaultImage->SetSize(0, 0);
    if (TUltraSysUtils::FileExists(DefaultImageFile))
      LoadInto(*FDefaultImage, DefaultImageFile);
    for (qint32 i = 0; i < count; ++i) {
      const QString section = QStringLiteral("TipItem%1").arg(i);
      TUltraTipItem *tip = FItems->AddNewItem();
      tip->Title = ini.ReadString(section, QStringLiteral("Title"), {});
      tip->Content = ini.ReadString(section, QStringLiteral("Content"), {});
      const QString image = ini.ReadString(section, QStringLiteral("Image"), {});
      // The folder-joined path is kept only when that file exists; an empty or unmatched value is
      // stored as written.
      tip->Image =
          !image.isEmpty() && TUltraSysUtils::FileExists(folder + image) ? folder + image : image;
    }
  }
  CurrentIndex = 0;
  return true;
}

// With three tips and CurrentIndex 1, a draw of 1 is rejected and the loop ends on 0 or 2. With
// two or more tips another index always exists, so the loop ends.
void TUltraTipsData::NextTip() {
  const int count = FItems->Count();
  if (count < 2) {
    CurrentIndex = 0;
    return;
  }
  int next;
  do
    next = std::rand() % count;
  while (next == CurrentIndex);
  CurrentIndex = next;
}

TUltraTipsShow::TUltraTipsShow(TUltraLinkObject *owner)
    : TUltraControl(owner), FTitleFont(std::make_unique<TUltraFont>(this)),
      FContentFont(std::make_unique<TUltraFont>(this)), FPicture(std::make_unique<TBitmap32>()) {
  FTitleFont->FontName = QStringLiteral("新宋体");
  FTitleFont->FontSize = 12;
  FTitleFont->FontStyles = {fsBold};
  FTitleFont->FontColor = 0xFF7F7F7F;
  FContentFont->FontName = QStringLiteral("新宋体");
  FContentFont->FontSize = 9;
  FContentFont->FontColor = 0xFF3F3F3F;
  BkColor = 0xFFFFFFFF;
}

TUltraTipsShow::~TUltraTipsShow() = default;

// With a client of (0,0,599,399) and a 240-pixel image, PictureBox is (360,0,599,239), 240 pixels
// each way inclusive. TitleBox runs from 16 to 344 and is the title font's text height plus 16
// pixels tall. ContentBox starts 24 pixels below it and keeps a 24-pixel margin on the other
// sides.
void TUltraTipsShow::AdjustLayout() {
  TUltraControl::AdjustLayout();
  TRect c;
  Client().GetRect(c);
  PictureBox = {c.Right - ImageWidth + 1, c.Top, c.Right, c.Top + ImageHeight - 1};
  TitleBox = {c.Left + 16, c.Top, PictureBox.Left - 16,
              c.Top + FontTextHeight(FTitleFont->ToQFont()) + 16 - 1};
  ContentBox = {c.Left + 24, TitleBox.Bottom + 24, PictureBox.Left - 24, c.Bottom - 24};
}

void TUltraTipsShow::Paint(TBitmap32 &buffer) {
  TUltraControl::Paint(buffer);
  if (!FTipsData)
    return;
  // An empty list or an out-of-range CurrentIndex gives no tip, and then nothing is painted past
  // the base control.
  const TUltraTipItem *tip = FTipsData->Items().GetItem(FTipsData->CurrentIndex);
  if (!tip)
    return;
  TRect client;
  Client().GetRect(client);
  // Client coordinates are relative to the control; adding Left and Top places them in the shared
  // buffer.
  client = Moved(client, Left, Top);
  buffer.FillRectS(client.Left, client.Top, client.Right, client.Bottom, BkColor);

  // Each paint reads the tip's own picture from disk again, and falls back to the default image
  // when the file is missing or cannot be read.
  const TBitmap32 *picture = &FTipsData->DefaultImage();
  FPicture->SetSize(0, 0);
  if (TUltraSysUtils::FileExists(tip->Image)) {
    LoadInto(*FPicture, tip->Image);
    if (!FPicture->Empty())
      picture = FPicture.get();
  }
  if (!picture->Empty()) {
    const TRect box = Moved(PictureBox, Left, Top);
    // The picture is drawn unscaled from its top-left corner and clipped to the box: a 300x200
    // picture in a 240x240 box draws 240x200.
    const int w = std::min(picture->Width(), box.Right - box.Left + 1);
    const int h = std::min(picture->Height(), box.Bottom - box.Top + 1);
    buffer.Draw({box.Left, box.Top, box.Left + w, box.Top + h}, {0, 0, w, h}, *picture);
  }

  if (!tip->Title.isEmpty()) {
    FTitleFont->ApplyTo(buffer);
    buffer.Textout(Exclusive(Moved(TitleBox, Left, Top)), DT_SINGLELINE | DT_VCENTER, tip->Title);
  }
  const TRect content = Moved(ContentBox, Left, Top);
  // Two one-pixel lines, 4 pixels in from each side, form a separator in the 24-pixel gap between
  // the title and the content.
  buffer.LineTS(content.Left + 4, content.Top - 8, content.Right - 4, content.Top - 8, 0xFF7F7F7F);
  buffer.LineTS(content.Left + 4, content.Top - 9, content.Right - 4, content.Top - 9, 0xFFFFFFFF);
  if (!tip->Content.isEmpty()) {
    FContentFont->ApplyTo(buffer);
    buffer.Textout(Exclusive(content), DT_WORDBREAK, tip->Content);
  }
}
