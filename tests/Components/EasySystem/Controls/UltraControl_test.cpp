/*
 * Covers the control records and the base control. Margins, client areas and fonts save their
 * fields followed by the item block. A control saves its margin and client area and a further
 * four-byte block, but not its caption or bounds. A saved tree loads back by class name, the font
 * reads INI sections with its own defaults and applies itself to a bitmap, and a control on a
 * TImage32 derives its client area from its margins, fits its host on request and swallows the
 * press that comes with a double click.
 */
#include "Components/EasySystem/Controls/UltraControl.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QStyleHints>

using ZydTest::TempDir;

namespace {

// The TUltraItemObject block of an object without children: version, ItemId, LastId,
// child count, module version, IndexDisabled.
const QByteArray kItemBlock = QByteArray::fromHex("01000000 00000000 00000000 00000000"
                                                  "01000000 01000000");

// Saves through one file in the temporary directory and returns its raw bytes; each call
// overwrites that same file.
QByteArray SavedBytes(TUltraComponent &object, const TempDir &dir) {
  const QString file = dir.File("object.dat");
  EXPECT_TRUE(object.SaveToFile(file));
  return ZydTest::ReadAll(file);
}

} // namespace

TEST(UltraControlRecords, TheFourRecordsAreStoredAsTheirBytes) {
  TempDir dir;
  TUltraMargin margin;
  margin.Left = 4, margin.Top = 3, margin.Right = 6, margin.Bottom = 2;
  // Each field is written as a little-endian 32-bit integer in Left, Top, Right, Bottom order, so
  // 4 becomes 04000000.
  EXPECT_EQ(SavedBytes(margin, dir).toHex(' '),
            (QByteArray::fromHex("04000000 03000000 06000000 02000000") + kItemBlock).toHex(' '));

  TUltraClientArea area;
  area.Left = 1, area.Top = 2, area.Width = 30, area.Height = 40;
  // The width 30 and height 40 appear as 1e and 28.
  EXPECT_EQ(SavedBytes(area, dir).toHex(' '),
            (QByteArray::fromHex("01000000 02000000 1e000000 28000000") + kItemBlock).toHex(' '));

  TUltraFont font;
  font.FontName = "Arial";
  font.FontSize = 9;
  font.FontColor = 0x00800000;
  font.FontStyles = {fsBold, fsStrikeOut};
  // The bytes are a length prefix of 5, the name "Arial", size 9, the colour 0x00800000 in
  // little-endian order, 0xFFFFFFFF, and the style set fsBold plus fsStrikeOut written as
  // 09000000.
  const QByteArray fontBytes = QByteArray::fromHex("05000000") + "Arial" +
                               QByteArray::fromHex("09000000 00008000 ffffffff 09000000") +
                               kItemBlock;
  EXPECT_EQ(SavedBytes(font, dir).toHex(' '), fontBytes.toHex(' '));
  // Style bits beyond bit 3 are ignored when read.
  QByteArray wide = fontBytes;
  // The offset 4 + 5 + 12 skips the length, the five name bytes and three four-byte fields to
  // reach the style set. Of f2 only the low four bits, 0010, are kept, and they read back as
  // fsItalic alone.
  wide.replace(4 + 5 + 12, 4, QByteArray::fromHex("f2ffffff"));
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("font.dat"), wide));
  TUltraFont read;
  ASSERT_TRUE(read.LoadFromFile(dir.File("font.dat")));
  EXPECT_EQ(read.FontStyles, (TFontStyles{fsItalic}));
  EXPECT_EQ(read.FontName, "Arial");
  // The colour reads back exactly as stored, with no alpha byte added.
  EXPECT_EQ(read.FontColor, 0x00800000u);

  TUltraControl control;
  control.Margin().Left = 4;
  control.Client().Width = 7;
  control.Caption = "not stored";
  control.Left = 99; // nor are the bounds
  // The bytes are the margin block, then the client-area block with width 7, then four zero bytes,
  // each followed by its own item block. Neither the caption nor Left leaves any trace.
  const QByteArray controlBytes = QByteArray::fromHex("04000000 00000000 00000000 00000000") +
                                  kItemBlock +
                                  QByteArray::fromHex("00000000 00000000 07000000 00000000") +
                                  kItemBlock + QByteArray::fromHex("00000000") + kItemBlock;
  EXPECT_EQ(SavedBytes(control, dir).toHex(' '), controlBytes.toHex(' '));
}

TEST(UltraControlRecords, ATreeOfTheFourClassesComesBackByClassName) {
  // LoadFromFile creates each child from its stored class name, so the classes must be registered
  // first.
  RegisterControlsClasses();
  TempDir dir;
  TUltraItemObject root;
  auto margin = std::make_unique<TUltraMargin>(&root);
  margin->Bottom = 5;
  root.Add(margin);
  auto area = std::make_unique<TUltraClientArea>(&root);
  area->Height = 6;
  root.Add(area);
  auto font = std::make_unique<TUltraFont>(&root);
  font->FontStyles = {fsUnderline};
  root.Add(font);
  auto control = std::make_unique<TUltraControl>(&root);
  control->Margin().Right = 7;
  root.Add(control);
  ASSERT_TRUE(root.SaveToFile(dir.File("tree.dat")));

  TUltraItemObject loaded;
  ASSERT_TRUE(loaded.LoadFromFile(dir.File("tree.dat")));
  ASSERT_EQ(loaded.Count(), 4);
  // Children come back in the order they were added.
  auto *m = dynamic_cast<TUltraMargin *>(loaded.Items(0));
  auto *a = dynamic_cast<TUltraClientArea *>(loaded.Items(1));
  auto *f = dynamic_cast<TUltraFont *>(loaded.Items(2));
  auto *c = dynamic_cast<TUltraControl *>(loaded.Items(3));
  ASSERT_TRUE(m && a && f && c);
  EXPECT_EQ(m->Bottom, 5);
  EXPECT_EQ(a->Height, 6);
  EXPECT_EQ(f->FontStyles, (TFontStyles{fsUnderline}));
  EXPECT_EQ(c->Margin().Right, 7);
  // A control loaded from a file is attached to no host.
  EXPECT_EQ(c->Host(), nullptr);
}

TEST(UltraControlRecords, TheFontReadsItsSectionWithItsOwnDefaults) {
  TempDir dir;
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("formats.ini"), "[Title]\n"
                                                         "FontName=Tahoma\n"
                                                         "FontColor=8388608\n"
                                                         "FontStyles=[fsBold,fsItalic]\n"
                                                         "[Plain]\n"
                                                         "FontStyles=\n"
                                                         "[Margins]\n"
                                                         "Left=4\nBottom=-2\n"));
  TUltraRegIniFile ini;
  ini.SetPath(dir.File("formats.ini"));
  TUltraFont font;
  // A new font has size 10, yet a section without FontSize gives 9: missing keys take
  // LoadFromIni's own defaults, not the current values.
  EXPECT_EQ(font.FontSize, 10);
  font.LoadFromIni(&ini, "Title");
  EXPECT_EQ(font.FontName, "Tahoma");
  EXPECT_EQ(font.FontSize, 9);
  // 8388608 is 0x00800000 and is kept without an alpha byte.
  EXPECT_EQ(font.FontColor, 0x00800000u);
  EXPECT_EQ(font.BkColor, 0xFFFFFFFFu);
  EXPECT_EQ(font.FontStyles, (TFontStyles{fsBold, fsItalic}));
  font.LoadFromIni(&ini, "Plain");
  // An empty FontStyles value gives an empty set, and the missing FontColor falls back to
  // 0xFF7F7F7F.
  EXPECT_TRUE(font.FontStyles.IsEmpty());
  EXPECT_EQ(font.FontColor, 0xFF7F7F7Fu);
  font.FontSize = 20;
  font.LoadFromIni(nullptr, "Title"); // either argument missing: nothing changes
  font.LoadFromIni(&ini, "");
  EXPECT_EQ(font.FontSize, 20);

  TUltraMargin margin;
  margin.LoadFromIni(&ini, "Margins");
  // Missing keys read as 0, and the negative value is kept.
  EXPECT_EQ((QList<int>{margin.Left, margin.Top, margin.Right, margin.Bottom}),
            (QList<int>{4, 0, 0, -2}));
}

TEST(UltraControlRecords, ApplyToDrawsTheColourOpaque) {
  TUltraFont font;
  font.FontSize = 9;
  font.FontColor = 0x00800000;
  font.FontStyles = {fsBold};
  TBitmap32 bitmap(4, 4);
  font.ApplyTo(bitmap);
  // The stored 0x00800000 becomes red 0x80 at full alpha. 9 points become 12 pixels, because 12.5
  // is rounded half to even.
  EXPECT_EQ(bitmap.FontColor, QColor(0x80, 0, 0));
  EXPECT_EQ(bitmap.Font.pixelSize(), 12);
  EXPECT_TRUE(bitmap.Font.bold());
  EXPECT_EQ(bitmap.Font.family(), "Liberation Sans");
}

namespace {

class UltraControlOnABox : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    box.resize(100, 50);
    // The control is a layer owned by the box, and it is sized to fill the box.
    control = box.CreateLayer<TUltraControl>();
    control->Width = 100;
    control->Height = 50;
  }

  TImage32 box;
  TUltraControl *control = nullptr;
};

} // namespace

TEST_F(UltraControlOnABox, TheClientAreaFollowsTheMargins) {
  control->Margin().Left = 4;
  control->Margin().Top = 3;
  control->Margin().Right = 6;
  control->Margin().Bottom = 2;
  control->Resize();
  const TUltraClientArea &c = control->Client();
  // Width is 100 - 4 - 6 = 90 and height is 50 - 3 - 2 = 45.
  EXPECT_EQ((QList<int>{c.Left, c.Top, c.Width, c.Height}), (QList<int>{4, 3, 90, 45}));
  TRect r;
  c.GetRect(r);
  // GetRect gives inclusive edges: right is 4 + 90 - 1 = 93 and bottom is 3 + 45 - 1 = 47.
  EXPECT_EQ(r, (TRect{4, 3, 93, 47}));
}

TEST_F(UltraControlOnABox, AutoAdjustSizeTakesTheHostOnlyWhenAsked) {
  control->Left = 5;
  control->Width = 20;
  control->AutoAdjustSize();
  // With SizeAutoAdjusted false, the call leaves the bounds as they were set.
  EXPECT_EQ((QList<int>{control->Left, control->Width}), (QList<int>{5, 20}));
  control->SizeAutoAdjusted = true;
  control->AutoAdjustSize();
  EXPECT_EQ((QList<int>{control->Left, control->Top, control->Width, control->Height}),
            (QList<int>{0, 0, 100, 50}));
}

// A descendant that handles a press only when the inherited call lets it, as the program's
// controls do.
class PressHandlingControl : public TUltraControl {
public:
  using TUltraControl::TUltraControl;
  // Returns false without logging whenever the base MouseDown declines the press, which keeps a
  // swallowed press out of the log.
  bool MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
    if (!TUltraControl::MouseDown(button, shift, x, y))
      return false;
    if (Log)
      *Log << "MouseDown";
    return true;
  }
  QStringList *Log = nullptr;
};

TEST_F(UltraControlOnABox, ThePressThatComesWithADoubleClickIsSwallowed) {
  // The fixture's control is removed, so only the logging control receives the clicks.
  box.Layers().Clear();
  auto *pressed = box.CreateLayer<PressHandlingControl>();
  pressed->Width = 100;
  pressed->Height = 50;
  QStringList log;
  pressed->Log = &log;
  pressed->OnDblClick = [&](TCustomLayer32 *) { log << "DblClick"; };
  ASSERT_TRUE(ShowAndWait(box));
  QTest::mouseDClick(&box, Qt::LeftButton, {}, QPoint(20, 20));
  // The double click's first press logs MouseDown. Its second press is swallowed, and only
  // DblClick follows.
  EXPECT_EQ(log, QStringList({"MouseDown", "DblClick"}));
  // Waiting past the double-click interval makes the next click a fresh press rather than the
  // second half of a double click.
  QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(log, QStringList({"MouseDown", "DblClick", "MouseDown"}));
}
