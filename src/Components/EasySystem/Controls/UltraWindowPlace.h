#pragma once

// Where a dialog shows. UI thread only.

class QWidget;

// Centres Window's client area on its screen (the primary one when it has none yet), at
// the size it shows with. Called before each showing: Qt's own placement moves the frame,
// whose height an X11 window manager reports only once the window was shown, so every
// showing after the first would land a title bar lower.
void UltraPlaceCentred(QWidget &window);
