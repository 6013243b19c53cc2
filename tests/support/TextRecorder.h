#pragma once

#include "Components/Graphic32/Bitmap32.h"

#include <QList>

namespace ZydTest {

// Records every text a TBitmap32 draws while it lives (user-interface thread). Tests
// assert these texts, never their glyph pixels.
class TextRecorder {
public:
  struct Drawn {
    QString Text;
    TRect Rect;
    unsigned Flags = 0;
    QFont Font;
    QColor Color;
  };

  TextRecorder() {
    previous_ = TBitmap32::SetTextHook(
        [this](const TBitmap32 &bitmap, const TRect &rect, unsigned flags, const QString &text) {
          texts_.append({text, rect, flags, bitmap.Font, bitmap.FontColor});
        });
  }
  ~TextRecorder() { TBitmap32::SetTextHook(std::move(previous_)); }
  TextRecorder(const TextRecorder &) = delete;
  TextRecorder &operator=(const TextRecorder &) = delete;

  const QList<Drawn> &Texts() const { return texts_; }
  QStringList Strings() const {
    QStringList strings;
    for (const Drawn &text : texts_)
      strings << text.Text;
    return strings;
  }
  void Clear() { texts_.clear(); }

private:
  QList<Drawn> texts_;
  TBitmap32::TTextHook previous_;
};

} // namespace ZydTest
