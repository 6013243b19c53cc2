/*
 * Tests for the text helpers. Enum and set names are looked up by ordinal in a constant name
 * table, and set texts are read back from what is written. TUltraText provides integer parsing,
 * ampersand escaping, surrogate-aware truncation, control-character removal, visibility checks,
 * speed and date text, and wildcard matching. TUltraXMLUtils encodes and decodes entities, percent
 * escapes and GBK double-byte URLs. Most tests are tables run through one loop that prints the
 * failing input.
 */
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/EasySystem/Core/Text/UltraXMLUtils.h"

#include <gtest/gtest.h>

namespace {

// Enum values are the indexes into TTestColourNames, so the names must stay in ordinal order.
enum TTestColour : int { tcRed = 0, tcGreen = 1, tcBlue = 2, tcGrey = 3 };
inline constexpr const char *TTestColourNames[] = {"tcRed", "tcGreen", "tcBlue", "tcGrey"};
using TTestColours = TUltraSet<TTestColour>;

// An ordinal outside the table gives an empty name. Name lookup ignores case, and an unknown name
// returns the default that was passed.
TEST(UltraEnumNames, NamesAndValuesComeFromTheTable) {
  EXPECT_EQ(EnumName(TTestColourNames, tcBlue), "tcBlue");
  EXPECT_EQ(EnumName(TTestColourNames, 9), "");
  EXPECT_EQ(EnumValue(TTestColourNames, "TCGREEN", tcRed), tcGreen);
  EXPECT_EQ(EnumValue(TTestColourNames, "tcPink", tcGrey), tcGrey);
  EXPECT_EQ(EnumValue(TTestColourNames, "tcBlue", -1), 2);
}

// Only a set holding just tcRed is written bare; any set with a member above ordinal zero is
// bracketed, and the empty set is empty text. Each row is also read back, so the written form must
// parse to the same set.
TEST(UltraEnumNames, SetTextsBracketOnlyWhenAMemberAboveOrdinalZeroIsPresent) {
  struct Case {
    TTestColours set;
    const char *text;
  } cases[] = {
      {{tcGreen, tcGrey}, "[tcGreen,tcGrey]"},
      {{tcRed}, "tcRed"},
      {{}, ""},
      {{tcRed, tcBlue}, "[tcRed,tcBlue]"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SetToText(TTestColourNames, c.set), c.text);
    EXPECT_EQ(SetFromText<TTestColour>(TTestColourNames, c.text), c.set) << c.text;
  }
}

// Name matching ignores case. An empty piece or an unknown name is skipped. " tcBlue" keeps its
// blank and so matches nothing. A lone "[" or a trailing "]" without an opening one yields an
// empty set.
TEST(UltraEnumNames, SetReaderSkipsEmptyAndUnknownPiecesAndKeepsBlanks) {
  struct Case {
    const char *text;
    TTestColours set;
  } cases[] = {
      {"[,tcGreen]", {tcGreen}},
      {"tcRed,tcGreen", {tcRed, tcGreen}},
      {"[]", {}},
      {"[tcgrey,TCBLUE]", {tcBlue, tcGrey}},
      {"[tcRed, tcBlue]", {tcRed}},
      {"tcPink,tcBlue", {tcBlue}},
      {"[", {}},
      {"tcGreen]", {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SetFromText<TTestColour>(TTestColourNames, c.text), c.set) << c.text;
}

// A null target gives empty text or false instead of failing. An unknown enum name throws
// EUltraException, while the set reader skips unknown names.
TEST(UltraText, SetAndEnumPropertiesThroughTheClassMethods) {
  TTestColours colours{tcBlue};
  EXPECT_EQ(TUltraText::SetPropToText(&colours, TTestColourNames), "[tcBlue]");
  EXPECT_EQ(TUltraText::SetPropToText<TTestColour>(nullptr, TTestColourNames), "");
  EXPECT_TRUE(TUltraText::SetPropFromText(&colours, TTestColourNames, "[tcRed,tcGrey]"));
  EXPECT_EQ(colours, (TTestColours{tcRed, tcGrey}));
  EXPECT_FALSE(TUltraText::SetPropFromText<TTestColour>(nullptr, TTestColourNames, "tcRed"));

  TTestColour colour = tcRed;
  EXPECT_TRUE(TUltraText::SetEnumPropByName(&colour, TTestColourNames, "tcgrey"));
  EXPECT_EQ(colour, tcGrey);
  EXPECT_FALSE(TUltraText::SetEnumPropByName<TTestColour>(nullptr, TTestColourNames, "tcRed"));
  EXPECT_THROW(TUltraText::SetEnumPropByName(&colour, TTestColourNames, "tcPink"), EUltraException);
}

// The default 32 comes back for trailing junk or a trailing blank, a lone sign or prefix, hex
// digits without a prefix, and decimal overflow. Leading blanks are allowed. "$", "x" and "0X"
// mark hex, and "$FFFFFFFF" wraps to -1. Leading zeros stay decimal, so "007" is 7.
TEST(UltraText, StrToIntDefFollowsTheIntegerTextRules) {
  struct Case {
    const char *text;
    int expected;
  } cases[] = {
      {"12a", 32},        {"", 32},
      {"  42", 42},       {"42 ", 32},
      {"-7", -7},         {"+7", 7},
      {"$1F", 31},        {"x10", 16},
      {"0X10", 16},       {"-$10", -16},
      {"$FFFFFFFF", -1},  {"2147483647", 2147483647},
      {"2147483648", 32}, {"-2147483648", -2147483647 - 1},
      {"-", 32},          {"$", 32},
      {"0x", 32},         {"1F", 32},
      {"007", 7},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TUltraText::StrToIntDef(c.text, 32), c.expected) << c.text;
}

// Each ampersand is doubled unless it directly follows another one, so "&&" becomes "&&&", not
// "&&&&".
TEST(UltraText, DoubleAmpersandsLeavesTheSecondOfAPairAlone) {
  EXPECT_EQ(TUltraText::DoubleAmpersands("Rock & Roll"), "Rock && Roll");
  EXPECT_EQ(TUltraText::DoubleAmpersands("a&&b"), "a&&&b");
  EXPECT_EQ(TUltraText::DoubleAmpersands("&"), "&&");
  EXPECT_EQ(TUltraText::DoubleAmpersands("none"), "none");
}

// The note is a surrogate pair. Cutting at 3 units would split it, so the whole character is
// dropped and "ab" remains.
TEST(UltraText, LeftCharsNeverSplitsACharacter) {
  const QString emoji = QString::fromUtf8("ab\xF0\x9F\x8E\xB5"); // "ab" and a note, 4 units
  EXPECT_EQ(TUltraText::LeftChars(emoji, 4), emoji);
  EXPECT_EQ(TUltraText::LeftChars(emoji, 3), "ab");
  EXPECT_EQ(TUltraText::LeftChars(emoji, 2), "ab");
  EXPECT_EQ(TUltraText::LeftChars(emoji, 0), "");
}

// Characters below the blank are removed; the blank itself and non-ASCII characters stay.
TEST(UltraText, StripControlCharsKeepsEverythingFromBlankUp) {
  EXPECT_EQ(TUltraText::StripControlChars(QString::fromUtf8("a\tb\r\n\x01"
                                                            "c \xe4\xb8\xad")),
            QString::fromUtf8("abc \xe4\xb8\xad"));
}

// A page's title "\u202eevil\u202c" would be drawn "live"; its controls as boxes. The marks,
// which reorder no letters, stay: a Hebrew title's RLM keeps its "!" at its end.
TEST(UltraText, PlainLineDropsControlsAndDirectionOverridesButKeepsTheMarks) {
  using namespace std::string_view_literals;
  const struct {
    std::u16string_view text, plain;
  } cases[] = {
      {u"\u202eevil\u202c Song"sv, u"evil Song"sv},
      {u"a\u202ab\u202bc\u202cd\u202de\u202ef"sv, u"abcdef"sv},
      {u"\u2066a\u2067b\u2068c\u2069d"sv, u"abcd"sv},
      {u"\u200ea\u200fb\u061cc"sv, u"\u200ea\u200fb\u061cc"sv},
      {u"\u05e9\u05dc\u05d5\u05dd!\u200f"sv, u"\u05e9\u05dc\u05d5\u05dd!\u200f"sv},
      {u"t\tab\nline\r\u2028x\u2029y\x85z"sv, u"t ab line  x y z"sv},
      {u"\x01" u"c\x1ft\x7fl\x80\x9f\0"sv, u"ctl"sv},
      // Right-to-left letters, joiners and characters outside the BMP stay.
      {u"\u4e2d\u6587 \u05e9\u05dc\u05d5\u05dd \U0001F3B5 caf\u00e9\u200d"sv,
       u"\u4e2d\u6587 \u05e9\u05dc\u05d5\u05dd \U0001F3B5 caf\u00e9\u200d"sv},
  };
  for (const auto &c : cases) {
    // The size is passed explicitly so that the embedded NUL in one case is part of the text.
    const QString text = QString::fromUtf16(c.text.data(), qsizetype(c.text.size()));
    EXPECT_EQ(TUltraText::PlainLine(text),
              QString::fromUtf16(c.plain.data(), qsizetype(c.plain.size())))
        << text.toStdString();
  }
}

// A name of characters that draw nothing shows nothing a person could find it by.
TEST(UltraText, HasVisibleCharLooksPastBlanksAndZeroWidthCharacters) {
  using namespace std::string_view_literals;
  // Blanks, zero-width characters, the BOM, joiners, the soft hyphen, direction controls,
  // variation selectors, fillers and the Braille blank are not visible. One visible character
  // anywhere makes the result true.
  const struct {
    std::u16string_view text;
    bool visible;
  } cases[] = {
      {u""sv, false},
      {u" \t\u3000"sv, false},
      {u"\u200b\u200b\u200b"sv, false},
      {u"\ufeff"sv, false},
      {u"\u200c\u200d\u2060\u00ad"sv, false},
      {u"\u200e\u200f\u061c\u202e\u2066"sv, false},
      {u"\ufe0f\u3164\u2800\u115f"sv, false},
      {u"\U000E0101"sv, false},
      {u"\u200ba"sv, true},
      {u"."sv, true},
      {u"\u4e2d"sv, true},
      {u"\U0001F3B5"sv, true},
      {u"\u05e9\u200f"sv, true},
  };
  for (const auto &c : cases) {
    const QString text = QString::fromUtf16(c.text.data(), qsizetype(c.text.size()));
    EXPECT_EQ(TUltraText::HasVisibleChar(text), c.visible) << text.toStdString();
  }
}

// One speed, one form, wherever it shows: the number stays below 1,000 of its unit.
TEST(UltraText, SpeedTextKeepsItsNumberBelowAThousandOfItsUnit) {
  // Units step by 1024, but the next unit is used once the value reaches 1000 of the current one.
  // For example, 1000 KB/s shows as 1000×1024/1048576 ≈ 0.98MB/s. GB is the largest unit, so 5000
  // GB stays in GB.
  const struct {
    double bytesPerSecond;
    const char *shown;
  } cases[] = {{0, "0.00KB/s"},
               {512, "0.50KB/s"},
               {999.99 * 1024, "999.99KB/s"},
               {1000.0 * 1024, "0.98MB/s"},
               {1048576, "1.00MB/s"},
               {1.86 * 1048576, "1.86MB/s"},
               {1078125.0 * 1024, "1.03GB/s"},
               {5000.0 * 1073741824.0, "5000.00GB/s"}};
  for (const auto &c : cases)
    EXPECT_EQ(TUltraText::SpeedText(c.bytesPerSecond), c.shown) << c.bytesPerSecond;
}

// The overload with false is only checked to contain the year; its exact form is not pinned here.
TEST(UltraText, FormatDateIsoWritesFourTwoTwoDigits) {
  EXPECT_EQ(TUltraText::FormatDate(QDate(2006, 5, 7)), "2006-05-07");
  QString text;
  TUltraText::FormatDate(false, text, QDate(2006, 5, 7));
  EXPECT_TRUE(text.contains("2006")) << text.toStdString();
}

// Matching is case-sensitive and must cover the rest of the text, so "a*c" fails on "abcbd". An
// empty mask and an empty text never match. start is a 1-based position in the text, as in "song"
// found from position 3 of "mysong". "*a*b" needs backtracking past the first "a".
TEST(UltraText, WildcardMatchTable) {
  struct Case {
    const char *mask;
    const char *text;
    int start;
    bool expected;
  } cases[] = {
      {"*.mp3", "song.mp3", 1, true},
      {"*.mp3", "song.MP3", 1, false},
      {"*", "x", 1, true},
      {"", "x", 1, false},
      {"*", "", 1, false},
      {"s?ng.*", "song.wma", 1, true},
      {"s?ng", "sng", 1, false},
      {"a*b*c", "aXbYbZc", 1, true},
      {"a*c", "abcbd", 1, false},
      {"*mp3*", "x.mp3.bak", 1, true},
      {"song", "mysong", 3, true},
      {"?", "ab", 2, true},
      {"a*", "a", 1, true},
      {"a**b", "ab", 1, true},
      {"*a*b", "xaxxxab", 1, true},
      {"abc", "ab", 1, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TUltraText::WildcardMatch(c.mask, c.text, c.start), c.expected)
        << c.mask << " vs " << c.text;
}

// Named entities ignore case. Decimal and hex character references and percent escapes are
// decoded. An unknown entity, a lone "&" or an incomplete or invalid percent escape is kept as
// written. "&#bad;" becomes a blank. Percent-escaped GBK bytes and UTF-8 bytes both decode to the
// same Chinese text.
TEST(UltraXMLUtils, DecodeEntitiesTable) {
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
      {"a&lt;b", "a<b"},
      {"&AMP;", "&"},
      {"&#65;", "A"},
      {"100%41", "100A"},
      {"100%", "100%"},
      {"AT&T;", "AT&T;"},
      {"x&y", "x&y"},
      {"&quot;a&nbsp;b&gt;", "\"a b>"},
      {"&#x41;", "A"},
      {"&#bad;", " "},
      {"&#321;", "A"},
      {"%4", "%4"},
      {"%%41", "%A"},
      {"%zz", "%zz"},
      {"a&b&lt;", "a&b<"},
      {"%D6%D0%CE%C4", "\xe4\xb8\xad\xe6\x96\x87"},
      {"%E4%B8%AD", "\xe4\xb8\xad"},
      {"&lt;x&y", "<x&y"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TUltraXMLUtils::DecodeEntities(QString::fromUtf8(c.text)),
              QString::fromUtf8(c.expected))
        << c.text;
}

// A blank is encoded as "&nbsp;", and decoding the encoded text gives back the original.
TEST(UltraXMLUtils, EncodeEntitiesReplacesTheFiveCharacters) {
  EXPECT_EQ(TUltraXMLUtils::EncodeEntities("a b"), "a&nbsp;b");
  EXPECT_EQ(TUltraXMLUtils::EncodeEntities("\"<&>\""), "&quot;&lt;&amp;&gt;&quot;");
  EXPECT_EQ(TUltraXMLUtils::DecodeEntities(TUltraXMLUtils::EncodeEntities("x < y & \"z\"")),
            "x < y & \"z\"");
}

// ASCII passes through unchanged, and a character outside GBK becomes "?". The row with a second
// byte below 0x7F shows that such a character is left as it is.
TEST(UltraXMLUtils, UrlEncodeDBCSEncodesGbkDoubleBytes) {
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
      {"abc 1", "abc 1"},
      {"\xe4\xb8\xad\xe6\x96\x87", "%D6%D0%CE%C4"}, // two GB2312 characters
      {"a\xe5\x91\xa8"
       "b",
       "a%D6%DCb"},                     // mixed with ASCII
      {"\xe4\xb8\x82", "\xe4\xb8\x82"}, // GBK 0x81 0x40: second byte below 0x7F
      {"\xf0\x9f\x8e\xb5", "?"},        // not in GBK
  };
  for (const Case &c : cases)
    EXPECT_EQ(TUltraXMLUtils::UrlEncodeDBCS(QString::fromUtf8(c.text)),
              QString::fromUtf8(c.expected))
        << c.text;
}

} // namespace
