#pragma once

// What the controls ask the desktop about the user's input: where the cursor is, which
// modifier keys are down, and whether this program is the active one. One source answers
// for the whole program; by default the desktop's (QCursor, QGuiApplication). Tests
// install their own, because the offscreen platform keeps no cursor of its own and
// reports no modifier keys. UI thread only.

#include <QPoint>
#include <Qt>

class TUltraInputSource {
public:
  virtual ~TUltraInputSource() = default;
  // The cursor in global (screen) coordinates.
  virtual QPoint CursorPos() const;
  virtual Qt::KeyboardModifiers KeyboardModifiers() const;
  virtual bool ApplicationActive() const;
};

namespace UltraInput {

QPoint CursorPos();
Qt::KeyboardModifiers KeyboardModifiers();
bool ApplicationActive();

// Installs a source (not owned) and answers the previous one; nullptr restores the
// desktop's.
TUltraInputSource *SetSource(TUltraInputSource *source);

} // namespace UltraInput
