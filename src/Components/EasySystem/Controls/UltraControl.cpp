/*
 * Implements the font, margin and client-area records, and the layer control that owns one of
 * each. Each record can load from an INI section or a stream. AssignTo copies a record onto
 * another of its own class. Each record writes its own fields before the TUltraItemObject block,
 * so load and save must keep the same order. TUltraControl recomputes its client area from its
 * size and margins on every Resize, then calls AdjustLayout for descendants. It swallows the mouse
 * press that follows a double click, and streams its margin and client records ahead of the
 * layer's own block.
 */
#include "Components/EasySystem/Controls/UltraControl.h"

#include "Components/EasySystem/Controls/UltraFonts.h"
#include "Components/EasySystem/Controls/UltraListShow.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"

#include <QMenu>

// ---- TUltraFont ----

void TUltraFont::ApplyTo(TBitmap32 &bitmap) const {
  // ToQFont maps the face through the font table. The colour is rebuilt from red, green and blue
  // only, so the alpha byte of FontColor never reaches the bitmap.
  bitmap.Font = ToQFont();
  bitmap.FontColor = QColor(qRed(FontColor), qGreen(FontColor), qBlue(FontColor));
}

QFont TUltraFont::ToQFont() const {
  // The size comes from GetPixelHeight, so a 10-point font asks for 14 pixels. The four style
  // flags are then set one by one from the set.
  QFont font = UltraFonts::FontOf(FontName, GetPixelHeight());
  font.setBold(FontStyles.Contains(fsBold));
  font.setItalic(FontStyles.Contains(fsItalic));
  font.setUnderline(FontStyles.Contains(fsUnderline));
  font.setStrikeOut(FontStyles.Contains(fsStrikeOut));
  return font;
}

void TUltraFont::LoadFromIni(TUltraRegIniFile *iniFile, const QString &section) {
  // Both guards return before SetSection, so a null file or an empty section leaves every field as
  // it was.
  if (!iniFile || section.isEmpty())
    return;
  iniFile->SetSection(section);
  FontName = iniFile->ReadStringValue("FontName", "MS Sans Serif");
  FontSize = iniFile->ReadIntegerValue("FontSize", 9);
  FontColor = TColor32(iniFile->ReadIntegerValue("FontColor", qint32(0xFF7F7F7F)));
  // -1 is the all-ones 32-bit pattern, the same value as BkColor's member default.
  BkColor = TColor32(iniFile->ReadIntegerValue("BkColor", -1));
  const QString styles = iniFile->ReadStringValue("FontStyles", QString());
  // An absent or empty key clears every style; otherwise the text is parsed against
  // kFontStyleNames.
  if (styles.isEmpty())
    FontStyles = {};
  else
    TUltraText::SetPropFromText(&FontStyles, kFontStyleNames, styles);
}

int TUltraFont::GetPixelHeight() const {
  return UltraFonts::PointsToPixels(FontSize);
}

void TUltraFont::AssignTo(TUltraComponent &dest) const {
  // The base part is copied first. The font fields are copied only when Dest is itself a font; any
  // other class gets just the base copy.
  TUltraItemObject::AssignTo(dest);
  if (auto *font = dynamic_cast<TUltraFont *>(&dest)) {
    font->FontName = FontName;
    font->FontSize = FontSize;
    font->FontColor = FontColor;
    font->BkColor = BkColor;
    font->FontStyles = FontStyles;
  }
}

void TUltraFont::LoadFromStream(TUltraStream &stream) {
  // Reads in the exact order SaveToStream writes, with the item block last.
  FontName = stream.ReadString();
  FontSize = stream.ReadInteger();
  FontColor = TColor32(stream.ReadInteger());
  BkColor = TColor32(stream.ReadInteger());
  // Only the low four style bits are kept, so a stored 0x13 becomes 0x3: bold and italic.
  FontStyles = TFontStyles::FromBits(quint32(stream.ReadInteger()) & 0xFu);
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraFont::SaveToStream(TUltraStream &stream) {
  stream.WriteString(FontName);
  stream.WriteInteger(FontSize);
  stream.WriteInteger(qint32(FontColor));
  stream.WriteInteger(qint32(BkColor));
  stream.WriteInteger(qint32(FontStyles.Bits() & 0xFu));
  TUltraItemObject::SaveToStream(stream);
}

// ---- TUltraMargin and TUltraClientArea ----

namespace {

// Both records are four Integers without a version.
constexpr auto MarginFields() {
  using R = TUltraMargin;
  // The field order is the stream order. Copy, load and save all walk this one tuple, so they
  // cannot fall out of step.
  return std::tuple{TUltraField{&R::Left}, TUltraField{&R::Top}, TUltraField{&R::Right},
                    TUltraField{&R::Bottom}};
}

constexpr auto ClientAreaFields() {
  using R = TUltraClientArea;
  return std::tuple{TUltraField{&R::Left}, TUltraField{&R::Top}, TUltraField{&R::Width},
                    TUltraField{&R::Height}};
}

} // namespace

void TUltraMargin::LoadFromIni(TUltraRegIniFile *iniFile, const QString &section) {
  // No file or no section changes nothing; a missing key reads as 0.
  if (!iniFile || section.isEmpty())
    return;
  iniFile->SetSection(section);
  Left = iniFile->ReadIntegerValue("Left", 0);
  Top = iniFile->ReadIntegerValue("Top", 0);
  Right = iniFile->ReadIntegerValue("Right", 0);
  Bottom = iniFile->ReadIntegerValue("Bottom", 0);
}

void TUltraMargin::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *margin = dynamic_cast<TUltraMargin *>(&dest))
    CopyRecordFields(*this, *margin, MarginFields());
}

void TUltraMargin::LoadFromStream(TUltraStream &stream) {
  // The four Integers come before the item block, as SaveToStream writes them.
  LoadRecordFields(stream, *this, MarginFields());
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraMargin::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, *this, MarginFields());
  TUltraItemObject::SaveToStream(stream);
}

void TUltraClientArea::GetRect(TRect &r) const {
  // Edges are inclusive: Left 10 with Width 5 gives Right 14, and a zero Width gives Right one
  // less than Left.
  r = {Left, Top, Left + Width - 1, Top + Height - 1};
}

void TUltraClientArea::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *area = dynamic_cast<TUltraClientArea *>(&dest))
    CopyRecordFields(*this, *area, ClientAreaFields());
}

void TUltraClientArea::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, *this, ClientAreaFields());
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraClientArea::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, *this, ClientAreaFields());
  TUltraItemObject::SaveToStream(stream);
}

// ---- TUltraControl ----

TUltraControl::TUltraControl(TUltraLinkObject *owner)
    : TCustomLayer32(owner), FFont(std::make_unique<TUltraFont>(this)),
      FMargin(std::make_unique<TUltraMargin>(this)),
      FClient(std::make_unique<TUltraClientArea>(this)), FWorkPath(ImagesPath) {}

TUltraControl::~TUltraControl() = default;

void TUltraControl::SetImagePath(const QString &value) {
  FImagePath = value;
}

void TUltraControl::SetWorkPath(const QString &value) {
  FWorkPath = value;
}

// Empty here. Resize calls it after Client is recomputed, so descendants place their parts in the
// new client area.
void TUltraControl::AdjustLayout() {}

void TUltraControl::AutoAdjustSize() {
  // Without SizeAutoAdjusted or a host nothing moves; otherwise the control fills the host from
  // (0, 0).
  if (!SizeAutoAdjusted || !Host())
    return;
  Left = 0;
  Top = 0;
  Width = Host()->width();
  Height = Host()->height();
  Resize();
  Invalidate();
}

void TUltraControl::Paint(TBitmap32 &buffer) {
  // PaintBuffer is set after the base paint and keeps pointing at the last buffer given.
  TCustomLayer32::Paint(buffer);
  PaintBuffer = &buffer;
}

void TUltraControl::Resize() {
  // The base Resize always runs. Only the client update and AdjustLayout are skipped while a
  // Resize is already under way.
  TCustomLayer32::Resize();
  if (FResizing)
    return;
  FResizing = true;
  // Guard clears FResizing on every exit, even when AdjustLayout throws, so a later Resize is
  // never blocked.
  struct Guard {
    bool &flag;
    ~Guard() { flag = false; }
  } guard{FResizing};
  FClient->Left = FMargin->Left;
  FClient->Top = FMargin->Top;
  // Width 200 with a left margin of 5 and a right margin of 7 gives a Client Width of 188. Margins
  // wider than the control give a negative size, which is not clamped.
  FClient->Width = Width - FMargin->Left - FMargin->Right;
  FClient->Height = Height - FMargin->Top - FMargin->Bottom;
  AdjustLayout();
}

void TUltraControl::DblClick() {
  TCustomLayer32::DblClick();
  // Marks the next MouseDown to be dropped.
  SkipNextMouseDown = true;
}

bool TUltraControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // One press consumes the flag and is answered false without reaching the base.
  if (SkipNextMouseDown) {
    SkipNextMouseDown = false;
    return false;
  }
  return TCustomLayer32::MouseDown(button, shift, x, y);
}

void TUltraControl::BeginDrag(bool immediate, int threshold) {
  // Without a host the drag request is dropped.
  if (Host())
    Host()->BeginLayerDrag(this, immediate, threshold);
}

// Ignores the wheel; descendants override it.
void TUltraControl::MouseWheel(int) {}

void TUltraControl::AssignTo(TUltraComponent &dest) const {
  // After the base copy, this override copies Margin, Client, both colours and Caption; the font,
  // the paths and the record string are left alone.
  TCustomLayer32::AssignTo(dest);
  if (auto *control = dynamic_cast<TUltraControl *>(&dest)) {
    control->Margin().Assign(*FMargin);
    control->Client().Assign(*FClient);
    control->BkColor = BkColor;
    control->BorderColor = BorderColor;
    control->Caption = Caption;
  }
}

void TUltraControl::LoadFromStream(TUltraStream &stream) {
  // The order is Margin, then Client, then the record string, then the layer's own block, matching
  // what SaveToStream writes.
  FMargin->LoadFromStream(stream);
  FClient->LoadFromStream(stream);
  FRecordText = stream.ReadString();
  TCustomLayer32::LoadFromStream(stream);
}

void TUltraControl::SaveToStream(TUltraStream &stream) {
  FMargin->SaveToStream(stream);
  FClient->SaveToStream(stream);
  stream.WriteString(FRecordText);
  TCustomLayer32::SaveToStream(stream);
}

void RegisterControlsClasses() {
  // Registers the three records, the control and the list-show classes, so streams can create them
  // by class.
  RegisterUltraClasses<TUltraMargin, TUltraClientArea, TUltraFont, TUltraControl,
                       TUltraListShowSelectedItemObject, TUltraListShowItemObject,
                       TUltraListShowObject>();
}
