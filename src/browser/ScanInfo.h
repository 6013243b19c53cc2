#pragma once

// The scan-progress strip: a small always-on-top window at the right edge of its screen,
// centred vertically, that shows the format picture, the title and the file name of the
// song a scan or an import has just added. The library window creates it (and holds it:
// TfmLocalManager::ScanInfo), sets the fields and refreshes it; it closes it when the scan ends, after its
// own auto-hide time, or at exit. The strip never takes the focus: it is a tool window that
// accepts no focus and shows and raises itself without activation. Dragging the picture
// moves it up and down within its screen.
//
// Repaints are throttled to one per RefreshInterval ms of the core's clock. UI thread only.

#include "Components/EasySystem/Core/Media/VynSongType.h"

#include <QPointer>
#include <optional>
#include <QWidget>

class QLabel;
class TGlyphView;
class TUltraPanel;

class TfmScanInfo : public QWidget {
  Q_OBJECT
public:
  static constexpr int kClientHeight = 70;
  static constexpr int kDesignWidth = 427;

  // A window without owner that frees itself when closed.
  TfmScanInfo();

  // Set before RefreshInfo.
  TVynSongType SongType = TVynSongType(0);
  QString SongTitle;
  QString FileName; // without its folder

  qint64 RefreshInterval = 200; // ms
  // The tick of the last refresh; none before the first, which always shows.
  std::optional<qint64> LastRefreshTick;
  bool Dragging() const { return dragging_; }

  // False closes (and so frees) the strip; the caller clears its reference. True resets,
  // places and shows a strip that is not visible yet, without activating it; a visible
  // strip stays where it is.
  void ShowStrip(bool visible);
  // Shows the fields, at most once per RefreshInterval; the strip is raised again when it
  // is not visible.
  void RefreshInfo();

  TUltraPanel *pnlMain;
  TUltraPanel *pnlSongType;
  TGlyphView *gvSongType;
  QLabel *lbSongTitle;
  QLabel *lbFileName;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Reset();
  void Place();
  QRect ScreenRect() const;

  bool dragging_ = false;
  int dragOffsetY_ = 0; // cursor Y minus the strip's top at the press
};
