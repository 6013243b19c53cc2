#pragma once

// A browser layer of the library window in a top-level window of its own: the browser
// fills its paint box at the box's origin, its scroll bar stands 20 pixels wide at the
// right. BrowserWindow holds the list browser.

#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/Graphic32/PaintBox32.h"
#include "browser/VynMediaShowPlus.h"

#include <QWidget>

namespace ZydTest {

template <class TBrowser> struct LayerBrowserWindow {
  explicit LayerBrowserWindow(int width = 600, int height = 400)
      : box(new TCustomPaintBox32(&window)), bar(new TSkinScrollBar(&window)),
        browser(box->template CreateLayer<TBrowser>()) {
    browser->SetScrollBar(bar);
    ResizeList(width, height);
  }

  // The browser Width x Height, the window around it.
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
  TBrowser *browser;
};

using BrowserWindow = LayerBrowserWindow<TVynMediaBrowserPlusShow>;

} // namespace ZydTest
