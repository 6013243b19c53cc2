#pragma once

// The two small services of the owner-drawn controls that the library calls. The library
// and the controls both stand on the core and never include each other: the controls
// implement these interfaces, the library's objects talk to them.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

// The remembered state of a button bar: the button under the mouse and the pressed (for a
// radio bar, the chosen) button, each by the ItemId of the button, -1 for none.
class IUltraButtonsBarState {
public:
  virtual ~IUltraButtonsBarState() = default;
  virtual qint32 HotId() const = 0;
  virtual void SetHotId(qint32 id) = 0;
  virtual qint32 DownId() const = 0;
  // Stores the pressed button; nothing else happens (no repaint, no event).
  virtual void SetDownIndex(qint32 index) = 0;
};

// The selected rows of a list control, in the order they were selected.
class IUltraSelectedRows {
public:
  virtual ~IUltraSelectedRows() = default;
  virtual int GetCount() const = 0;
  // The row object at Index; nullptr out of range.
  virtual TUltraItemObject *GetItem(int index) const = 0;
};
