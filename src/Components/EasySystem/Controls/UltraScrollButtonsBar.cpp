/*
 * Lays out, paints and hit-tests a row of buttons held in a TUltraScrollButtonItems list that the
 * bar owns. LayoutButtons must run first: it writes each button's Left, Width and Height through
 * Measure, and Paint and HitTest read them, offset by the bar's Left and Top. The mouse handlers
 * change the hot and down ids that Paint reads and call Repaint, which only forwards to OnRepaint,
 * so the owner decides when to redraw.
 */
#include "Components/EasySystem/Controls/UltraScrollButtonsBar.h"

#include "Components/EasySystem/Core/Text/UltraGBK.h"

TUltraScrollButtonItems *TUltraScrollButtonItem::Buttons() const {
  return dynamic_cast<TUltraScrollButtonItems *>(Parent);
}

TUltraScrollButtonsBar *TUltraScrollButtonItems::Bar() const {
  return dynamic_cast<TUltraScrollButtonsBar *>(Parent);
}

TUltraScrollButtonItem *TUltraScrollButtonItems::AddButton() {
  auto button = std::make_unique<TUltraScrollButtonItem>(this);
  TUltraScrollButtonItem *result = button.get();
  Add(button);
  return result;
}

TUltraScrollButtonItem *TUltraScrollButtonItems::Items(int index) const {
  // The cast relies on the list holding only buttons, as AddButton adds them.
  return static_cast<TUltraScrollButtonItem *>(TUltraItemObject::Items(index));
}

TUltraScrollButtonsBar::TUltraScrollButtonsBar(TUltraLinkObject *owner)
    : TUltraItemObject(owner), FFont(std::make_unique<TUltraFont>(this)),
      FButtons(std::make_unique<TUltraScrollButtonItems>(this)) {
  FFont->FontName = QStringLiteral("宋体");
  FFont->FontSize = 9;
  FFont->FontColor = 0xFF000000;
}

TUltraScrollButtonsBar::~TUltraScrollButtonsBar() = default;

// Run before each measure and draw, so a hot button is measured with the bold or underline it
// paints with. Every style is cleared first, so no style carries over from the previous button.
void TUltraScrollButtonsBar::ApplyFont(bool hot) {
  FFont->ApplyTo(*Canvas);
  QFont &font = Canvas->Font;
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  if (!hot)
    return;
  // Underline wins: HotStyle 3 gives underline only, 1 gives bold, and 0 leaves a hot button
  // plain.
  if (HotStyle & 2)
    font.setUnderline(true);
  else if (HotStyle & 1)
    font.setBold(true);
}

void TUltraScrollButtonsBar::Measure(TUltraScrollButtonItem &button) {
  button.Width = 0;
  button.Height = 0;
  // Without a Canvas a four-character Chinese caption at pixel height 12 estimates 8 × 12 = 96.
  // Four pixels are added in both cases.
  if (ButtonKind == 0) {
    if (Canvas) {
      ApplyFont(button.ItemId == FHotId);
      button.Width = Canvas->TextWidth(button.Caption);
    } else {
      button.Width = int(UltraToGBK(button.Caption).size()) * FFont->GetPixelHeight();
    }
    button.Width += 4;
  } else if (!button.NormalBitmap.Empty()) {
    button.Width = button.NormalBitmap.Width();
    button.Height = button.NormalBitmap.Height();
  }
}

void TUltraScrollButtonsBar::LayoutButtons() {
  const int count = FButtons->Count();
  // Each button starts Gap after the previous one. The loop stops once the next start passes Width
  // − 1, leaving later buttons at their old positions.
  if (Direction == 0) {
    int x = 0;
    for (int i = 0; i < count; ++i) {
      TUltraScrollButtonItem &button = *FButtons->Items(i);
      button.Left = x;
      button.Top = 0;
      Measure(button);
      // Every button takes the bar's full height, overriding a bitmap's own height.
      button.Height = Height;
      x += Gap + button.Width;
      if (x > Width - 1)
        break;
    }
  } else {
    // Right to left from the last button: with Width 100, Gap 2 and widths 30 and 40, the last
    // button goes at 60 and the one before at 28.
    int x = Width;
    for (int i = count - 1; i >= 0; --i) {
      TUltraScrollButtonItem &button = *FButtons->Items(i);
      button.Top = 0;
      Measure(button);
      button.Height = Height;
      x -= button.Width;
      button.Left = x;
      x -= Gap;
      if (x < 0)
        break;
    }
  }
}

void TUltraScrollButtonsBar::Paint() {
  if (!Canvas)
    return;
  for (int i = 0; i < FButtons->Count(); ++i) {
    const TUltraScrollButtonItem &button = *FButtons->Items(i);
    // TRect here holds the last pixel in Right and Bottom, hence the − 1.
    TRect r{button.Left + Left, button.Top + Top, button.Left + Left + button.Width - 1,
            button.Top + Top + button.Height - 1};
    const bool down = button.ItemId == FDownId;
    const bool hot = button.ItemId == FHotId;
    if (ButtonKind == 0) {
      // A down button draws hot; hover shows only while no button is down.
      ApplyFont(down || (FDownId == -1 && hot));
      if (down)
        r = {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
      Canvas->Textout(r, DT_LEFT | DT_TOP | DT_NOPREFIX, button.Caption);
    } else if (!button.NormalBitmap.Empty()) {
      // Down wins over hot, and hot over normal, but only when the normal bitmap is present.
      const TBitmap32 &picture = down  ? button.DownBitmap
                                 : hot ? button.ActiveBitmap
                                       : button.NormalBitmap;
      Canvas->Draw(r.Left, r.Top, picture);
    }
  }
}

TUltraScrollButtonItem *TUltraScrollButtonsBar::HitTest(QPoint p) const {
  for (int i = 0; i < FButtons->Count(); ++i) {
    TUltraScrollButtonItem *button = FButtons->Items(i);
    const int x = button->Left + Left, y = button->Top + Top;
    // Half-open, like the layout: Left 10 and Width 20 covers x 10 to 29.
    if (p.x() >= x && p.x() < x + button->Width && p.y() >= y && p.y() < y + button->Height)
      return button;
  }
  return nullptr;
}

void TUltraScrollButtonsBar::Repaint() {
  if (OnRepaint)
    OnRepaint(this);
}

bool TUltraScrollButtonsBar::MouseDown(TMouseButton button, TShiftState, int x, int y) {
  Pressed = true;
  PressedButton = button;
  TUltraScrollButtonItem *hit = HitTest(QPoint(x, y));
  const qint32 id = hit ? hit->ItemId : -1;
  // Radio mode only reports the press (−1 on empty space) and leaves FDownId alone; otherwise a
  // press on empty space clears it.
  if (RadioMode) {
    if (OnSelect)
      OnSelect(this, id);
  } else {
    FDownId = id;
  }
  if (hit) {
    Repaint();
    if (OnButtonClick)
      OnButtonClick(this, hit);
  }
  return false;
}

void TUltraScrollButtonsBar::MouseMove(TShiftState, int x, int y) {
  // Hover is frozen in radio mode or while a button is down; a repaint follows only a change of
  // hot button.
  if (RadioMode || FDownId != -1)
    return;
  TUltraScrollButtonItem *hit = HitTest(QPoint(x, y));
  const qint32 id = hit ? hit->ItemId : -1;
  if (id == FHotId)
    return;
  FHotId = id;
  Repaint();
}

void TUltraScrollButtonsBar::MouseUp(TMouseButton, TShiftState, int, int) {
  Pressed = false;
  // Any release ends the press, whatever button or position.
  FDownId = -1;
  Repaint();
}
