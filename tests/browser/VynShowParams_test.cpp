/*
 * Checks how TVynItemsShowParams fills its fonts, margins, colours and band sizes from an INI
 * file. A missing file gives built-in values, a file without some sections gives those keys'
 * defaults, and otherwise the file's values are used. The title band's three boxes are only placed
 * once SetBounds gives the layout a rectangle, so each box check sets 0..599 by 0..49 bounds
 * first.
 */
#include "browser/VynShowParams.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace ZydTest;

namespace {

// The heights and tops of the title band's three boxes.
void ExpectTitleBoxes(TVynItemsShowParams &params, int top, int height) {
  // Bounds must be set before any box is read; all three boxes are expected to share one top and
  // one height.
  params.TitleLayout.SetBounds({0, 0, 599, 49});
  for (int box = 0; box < 3; ++box) {
    EXPECT_EQ(params.TitleLayout.Item(box)->Top, top) << box;
    EXPECT_EQ(params.TitleLayout.Item(box)->Height, height) << box;
  }
}

} // namespace

TEST(VynShowParams, WithoutTheFileTheBuiltInValuesHold) {
  TempDir dir;
  // The file is named in a fresh temporary folder and never written, so it does not exist.
  TVynItemsShowParams params(dir.File("MediaShowFormats.ini"));
  EXPECT_EQ(params.ItemsTitleFont.FontName, "Verdana");
  EXPECT_EQ(params.ItemsTitleFont.FontSize, 12);
  EXPECT_EQ(params.ItemsInfoFont.FontSize, 12);
  EXPECT_EQ(params.TitleTop, 15);
  ExpectTitleBoxes(params, 15, 17);
  EXPECT_EQ(params.ItemsBorder.Top, 10);
  EXPECT_EQ(params.ItemsBorder.Bottom, 20);
  EXPECT_EQ(params.ItemsTitleFocusBkColor, 0xFFFFFFFFu);
  EXPECT_EQ(params.AlbumBandHeight, 120);
  EXPECT_EQ(params.CurrentCatalog, -1);

  const TVynBaseItemShowParams rows;
  EXPECT_EQ(rows.Indent, 32);
  EXPECT_EQ(rows.RowHeight, 26);
  EXPECT_EQ(rows.RowIndex, -1);
}

TEST(VynShowParams, AFileWithoutFontSectionsGivesTheFontKeysDefaults) {
  TempDir dir;
  ASSERT_TRUE(
      WriteAll(dir.File("MediaShowFormats.ini"), "[CatalogItemsGeneral]\nItemsShowTop=3\n"));
  TVynItemsShowParams params(dir.File("MediaShowFormats.ini"));
  // A file that exists but lacks the font and border sections gives other values than a missing
  // file: MS Sans Serif 9 instead of Verdana 12, title top 18 instead of 15, and borders 0 instead
  // of 10 and 20.
  EXPECT_EQ(params.ItemsTitleFont.FontName, "MS Sans Serif");
  EXPECT_EQ(params.ItemsTitleFont.FontSize, 9);
  EXPECT_EQ(params.TitleTop, 18);
  ExpectTitleBoxes(params, 18, 12);
  EXPECT_EQ(params.ItemsBorder.Top, 0);
  EXPECT_EQ(params.ItemsBorder.Bottom, 0);
  EXPECT_EQ(params.ItemsShowTop, 3);
  EXPECT_EQ(params.ItemsTitleFocusBkColor, 0xFFFFFFFFu);
}

TEST(VynShowParams, TheFilesValuesAndTheBandsDerivedFromThem) {
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("MediaShowFormats.ini"),
                       "[ItemsTitleFont]\nFontName=Tahoma\nFontSize=10\n"
                       "[ItemsInfoFont]\nFontSize=9\n"
                       "[ItemsBorder]\nLeft=1\nTop=2\nRight=3\nBottom=4\n"
                       "[CatalogItemsGeneral]\nItemsTitleHeight=60\nItemsTitleLeftMargin=8\n"
                       "AlbumBorderWidth=30\nItemsBkColor=0x11223344\nSongHeaderHeight=30\n"));
  TVynItemsShowParams params(dir.File("MediaShowFormats.ini"));
  EXPECT_EQ(params.ItemsTitleFont.FontName, "Tahoma");
  // With ItemsTitleHeight=60 this is 22, the same top the three boxes take in the check below.
  EXPECT_EQ(params.TitleTop, (60 - (14 + 2)) / 2);
  EXPECT_EQ(params.ItemsTitleLeftMargin, 8);
  EXPECT_EQ(params.AlbumBorderWidth, 30);
  EXPECT_EQ(params.AlbumBandHeight, 130);
  EXPECT_EQ(params.ItemsBkColor, 0x11223344u);
  EXPECT_EQ(params.SongHeaderHeight, 30);
  EXPECT_EQ(params.ItemsBorder.Right, 3);
  ExpectTitleBoxes(params, 22, 12);
  EXPECT_EQ(params.TitleLayout.Item(2)->Left, 8);
}

TEST(VynShowParams, TitleBandBoxesFromTheRightEdge) {
  TempDir dir;
  TVynItemsShowParams params(dir.File("none.ini"));
  params.TitleLayout.SetBounds({0, 0, 599, 49});
  // Boxes run leftward from the right edge 599. Box 0 ends at 582 (482 + 100), and box 1 ends at
  // 467, 15 short of box 0. Box 2 fills the rest, from 20 up to box 1's left of 317; the previous
  // test moves that left to 8 with ItemsTitleLeftMargin=8.
  const int lefts[] = {482, 317, 20}, widths[] = {100, 150, 297};
  for (int box = 0; box < 3; ++box) {
    EXPECT_EQ(params.TitleLayout.Item(box)->Left, lefts[box]) << box;
    EXPECT_EQ(params.TitleLayout.Item(box)->Width, widths[box]) << box;
  }
}
