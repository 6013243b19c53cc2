#pragma once

// The library window's list browser in a top-level window of its own: the list fills its
// paint box at the box's origin, its scroll bar stands 20 pixels wide at the right.

#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/Graphic32/PaintBox32.h"
#include "browser/VynMediaShowPlus.h"

#include <QWidget>

namespace ZydTest {

struct BrowserWindow {
  explicit BrowserWindow(int width = 600, int height = 400)
      : box(new TCustomPaintBox32(&window)), bar(new TSkinScrollBar(&window)),
        browser(box->CreateLayer<TVynMediaBrowserPlusShow>()) {
    browser->SetScrollBar(bar);
    ResizeList(width, height);
  }

  // The list Width x Height, the window around it.
  void ResizeList(int width, int height) {
    window.resize(width + 20, height);
    box->setGeometry(0, 0, width, height);
    bar->setGeometry(width, 0, 20, height);
    browser->Width = width;
    browser->Height = height;
  }

  QWidget window;
  TCustomPaintBox32 *box;
  TSkinScrollBar *bar;
  TVynMediaBrowserPlusShow *browser;
};

} // namespace ZydTest
