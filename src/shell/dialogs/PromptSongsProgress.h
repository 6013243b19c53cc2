#pragma once

// The strip that names the song a long batch operation is handling: the 48-pixel format
// picture of the song, a prompt line and a song line. The search centre shows it while it
// hands a batch of search results to the download centre, and hides and frees it when the
// batch ends.
//
// A frameless stay-on-top tool window that shows without taking the focus, centred on
// the screen. It redraws at most once per kRefreshInterval ms of the core's tick count
// (UltraTickCount()): a song fed sooner is stored but not drawn, and there is no timer, so
// the strip changes only on a later call that comes due. The caller's order per song:
// SetPrompt, SetSong, then ShowPrompt when the strip is not visible yet.
//
// UI thread only.

#include "Components/Graphic32/Bitmap32.h"

#include <QString>
#include <QWidget>
#include <optional>

class QFrame;
class QLabel;

class TfmPromptSongsProgress : public QWidget {
public:
  static constexpr int kRefreshInterval = 150; // ms
  static constexpr QRgb kBackgroundColor = qRgb(255, 255, 232);
  static constexpr QRgb kIconColor = qRgb(200, 200, 255);

  explicit TfmPromptSongsProgress(QWidget *parent = nullptr);
  ~TfmPromptSongsProgress() override;

  // The prompt line; shown with the next refresh.
  void SetPrompt(const QString &text);
  // Stores the song and refreshes the strip when due.
  void SetSong(int songType, const QString &title, const QString &artist);
  // Shows the strip (centred, not activated); the next song is drawn at once.
  void ShowPrompt();
  void HidePrompt();

  // The icon box's picture as last painted.
  const TBitmap32 &IconBitmap() const { return icon_; }

  QFrame *pnlBackground;
  QWidget *pbIcon;
  QLabel *lbPrompt;
  QLabel *lbSongInfo;

private:
  void Refresh();
  void PaintIcon();

  int songType_ = 0;
  QString title_;
  QString artist_;
  QString prompt_;
  TBitmap32 icon_;
  // The tick of the last refresh; none after creation and after each showing, so the next
  // song is drawn whatever the tick count (the core's counts from the program's start).
  std::optional<qint64> lastRefresh_;
};
