/*
 * Cuts the link between an editable combo box's line edit finishing and the box picking an item.
 */
#include "Components/EasySystem/Controls/UltraComboBox.h"

#include <QComboBox>
#include <QLineEdit>

namespace UltraComboBox {

// A null box, or a box with no line edit, is left as it is.
void PickOnlyFromList(QComboBox *box) {
  if (QLineEdit *edit = box ? box->lineEdit() : nullptr)
    QObject::disconnect(edit, &QLineEdit::editingFinished, box, nullptr);
}

} // namespace UltraComboBox
