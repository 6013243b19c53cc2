#pragma once

// The editable combo boxes of the windows (the search boxes, the folder boxes).
//
// Qt's editable combo box hears its line edit's editingFinished and, when the text then
// equals one of its items, makes that item current and reports it as picked (activated).
// The line edit finishes editing on every focus loss: a click on a menu button beside the
// box, another window shown or activated. A box whose picks start a search would then
// search on a focus move. PickOnlyFromList cuts that link, so the box reports only what the
// user picks from its list; Enter is the window's own key (the line edit's returnPressed).
//
// UI thread only.

class QComboBox;

namespace UltraComboBox {

// Call once the box is editable (making it editable again makes a new line edit).
void PickOnlyFromList(QComboBox *box);

} // namespace UltraComboBox
