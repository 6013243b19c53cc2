#pragma once

// The base of the owner-drawn layer controls and its three records (font, margins, client
// area), which the media browser's presenters also fill from INI sections.
//
// Stream records (no version number; each ends with the TUltraItemObject block):
//   TUltraMargin      Integer Left, Top, Right, Bottom
//   TUltraClientArea  Integer Left, Top, Width, Height
//   TUltraFont        String FontName; Integer FontSize, FontColor, BkColor, style bits
//                     (bit 0 bold, 1 italic, 2 underline, 3 strike-out; others ignored)
//   TUltraControl     the Margin record, the Client record, a String kept for the record
// A colour in an INI file is its 32-bit pattern read as a signed integer.

#include "Components/EasySystem/Core/Text/UltraEnumNames.h"
#include "Components/Graphic32/PaintBox32.h"

#include <QPointer>

class QMenu;
class TUltraRegIniFile;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TUltraSet<TFontStyle>;
inline constexpr const char *kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline",
                                                  "fsStrikeOut"};

class TUltraFont : public TUltraItemObject {
  ULTRA_CLASS(TUltraFont)
  using TUltraItemObject::TUltraItemObject;

  QString FontName = QStringLiteral("MS Sans Serif");
  qint32 FontSize = 10; // points
  TColor32 FontColor = 0xFF7F7F7F;
  TColor32 BkColor = 0xFFFFFFFF;
  TFontStyles FontStyles;

  // The bitmap's font becomes this one; the colour's alpha byte is not used.
  virtual void ApplyTo(TBitmap32 &bitmap) const;
  // The face through the font map at GetPixelHeight pixels, with the styles.
  QFont ToQFont() const;
  // Reads the section's keys; nothing happens without a file or a section.
  void LoadFromIni(TUltraRegIniFile *iniFile, const QString &section);
  // FontSize / 0.72, a half to even (9 -> 12, 10 -> 14).
  int GetPixelHeight() const;

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

class TUltraMargin : public TUltraItemObject {
  ULTRA_CLASS(TUltraMargin)
  using TUltraItemObject::TUltraItemObject;

  qint32 Left = 0, Top = 0, Right = 0, Bottom = 0;

  void LoadFromIni(TUltraRegIniFile *iniFile, const QString &section);
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

class TUltraClientArea : public TUltraItemObject {
  ULTRA_CLASS(TUltraClientArea)
  using TUltraItemObject::TUltraItemObject;

  qint32 Left = 0, Top = 0, Width = 0, Height = 0;

  // Inclusive edges: (Left, Top, Left + Width - 1, Top + Height - 1).
  void GetRect(TRect &r) const;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

class TUltraControl : public TCustomLayer32 {
  ULTRA_CLASS(TUltraControl)
  using TContentPopupEvent =
      std::function<void(TUltraControl *sender, QPoint mousePos, bool &handled)>;

  explicit TUltraControl(TUltraLinkObject *owner = nullptr);
  ~TUltraControl() override;

  QString Caption;
  TUltraFont &Font() { return *FFont; }
  TColor32 BkColor = 0, BorderColor = 0;
  QPointer<QMenu> PopupMenu; // not owned
  // The buffer of the last Paint (the host's back buffer); descendants draw into it.
  TBitmap32 *PaintBuffer = nullptr;
  TUltraMargin &Margin() { return *FMargin; }
  // Relative to the control: (Margin.Left, Margin.Top, Width - left and right margins,
  // Height - top and bottom margins) after every Resize.
  TUltraClientArea &Client() { return *FClient; }
  bool SkipNextMouseDown = false;
  qint32 WheelLength = 1;
  QString WorkPath() const { return FWorkPath; }
  QString ImagePath() const { return FImagePath; }
  bool VisualParamsLoaded = true; // kept only
  bool SizeAutoAdjusted = false;
  TContentPopupEvent OnContentPopup;

  virtual void SetImagePath(const QString &value);
  // Descendants that load pictures from WorkPath reload them here.
  virtual void SetWorkPath(const QString &value);
  virtual void AdjustLayout();
  // With SizeAutoAdjusted: the host's whole client area, then Resize and Invalidate.
  virtual void AutoAdjustSize();

  void Paint(TBitmap32 &buffer) override;
  void Resize() override;
  void DblClick() override;
  // Swallows the press that comes with a double click (answers false then).
  bool MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void BeginDrag(bool immediate, int threshold) override;
  void MouseWheel(int steps) override;

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  QString FRecordText; // kept only for the stream record
  std::unique_ptr<TUltraFont> FFont;
  std::unique_ptr<TUltraMargin> FMargin;
  std::unique_ptr<TUltraClientArea> FClient;
  bool FResizing = false;
  QString FWorkPath;
  QString FImagePath;
};

// Registers the persistent classes of the controls with the class registry.
void RegisterControlsClasses();
