/*
 * Answers the controls' input queries. The base source asks the desktop through QCursor and
 * QGuiApplication. Each UltraInput function forwards to the installed source, or to one
 * function-local static desktop source when none is installed. SetSource swaps the installed
 * pointer and never takes ownership.
 */
#include "Components/EasySystem/Controls/UltraInputSource.h"

#include <QCursor>
#include <QGuiApplication>

QPoint TUltraInputSource::CursorPos() const {
  return QCursor::pos();
}

Qt::KeyboardModifiers TUltraInputSource::KeyboardModifiers() const {
  return QGuiApplication::queryKeyboardModifiers();
}

bool TUltraInputSource::ApplicationActive() const {
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

namespace UltraInput {

namespace {

TUltraInputSource &DesktopSource() {
  static TUltraInputSource desktop;
  return desktop;
}

// Null means the desktop source answers. A source installed here must outlive its installation.
TUltraInputSource *installed = nullptr;

TUltraInputSource &Source() {
  return installed ? *installed : DesktopSource();
}

} // namespace

QPoint CursorPos() {
  return Source().CursorPos();
}

Qt::KeyboardModifiers KeyboardModifiers() {
  return Source().KeyboardModifiers();
}

bool ApplicationActive() {
  return Source().ApplicationActive();
}

TUltraInputSource *SetSource(TUltraInputSource *source) {
  TUltraInputSource *previous = installed;
  installed = source;
  return previous;
}

} // namespace UltraInput
