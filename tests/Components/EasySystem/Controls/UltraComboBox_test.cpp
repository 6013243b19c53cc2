// An editable combo box reports a pick (activated) only for an item the user picks from its
// list: its line edit finishing the edit (a focus loss) with the text of an item picks
// nothing. Qt's own box would pick the item, as the first case shows.
#include "support/GuiTest.h"

#include "Components/EasySystem/Controls/UltraComboBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

TEST(UltraComboBox, AFinishedEditWithAListedWordPicksNothing) {
  const struct {
    bool PickOnlyFromList;
    int Picks;
  } cases[] = {{false, 1}, {true, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.PickOnlyFromList);
    QComboBox box;
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    box.addItems({"Night Train", "Greensleeves"});
    box.setCurrentIndex(0);
    if (c.PickOnlyFromList)
      UltraComboBox::PickOnlyFromList(&box);
    QSignalSpy picked(&box, &QComboBox::activated);
    QSignalSpy entered(box.lineEdit(), &QLineEdit::returnPressed);
    box.setEditText("Greensleeves");
    emit box.lineEdit()->editingFinished();
    EXPECT_EQ(picked.count(), c.Picks);
    EXPECT_EQ(box.currentIndex(), c.Picks ? 1 : 0);
    EXPECT_EQ(box.currentText(), "Greensleeves");
    // Return at the box reaches its line edit.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(picked.count(), c.Picks);
  }
}

} // namespace
