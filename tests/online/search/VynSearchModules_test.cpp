// The search support: keyword splitting, the keyword history with its presets, and the
// automatic-download rules.

#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynSearchKeywordUtils.h"
#include "online/search/VynSearchModules.h"
#include "support/ProgramFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

namespace {

// Each case is one input and the keywords it yields. Blanks, '+', '-' and '(' split; a separator
// at the very start yields an empty first keyword. A separator as the last character stays in the
// word, and dots at either end are dropped.
TEST(VynSearchKeywordUtils, SplitKeywords) {
  const struct {
    QString text;
    QStringList words;
  } cases[] = {
      {"word", {"word"}},
      {"one  two", {"one", "", "two"}}, // two blanks give an empty keyword
      {"word-", {"word-"}},             // the last character never splits
      {".word.", {"word"}},
      {"(word)", {"", "word)"}},
      {"a+b-c(d", {"a", "b", "c", "d"}},
      {"Tom Jerry", {"Tom", "Jerry"}},
      {"", {}},
  };
  TVynSearchKeywordUtils utils;
  for (const auto &c : cases) {
    // The list starts with "kept" to show that SplitKeywords appends to what the caller passes
    // rather than clearing it. An empty text appends nothing.
    QStringList words{"kept"};
    utils.SplitKeywords(c.text, words);
    EXPECT_EQ(words, QStringList{"kept"} + c.words) << c.text.toStdString();
  }
}

// The cases show trimming of whitespace and removal of one dot at each end, with trimming again
// afterwards. "..word.." keeps its inner dots as ".word.", and " . word . " becomes "word".
TEST(VynSearchKeywordUtils, CleanKeyword) {
  const struct {
    QString text, cleaned;
  } cases[] = {
      {"  word \t", "word"},  {".word.", "word"}, {"..word..", ".word."},
      {" . word . ", "word"}, {".", ""},          {"", ""},
      {"a.b", "a.b"},         {"word.", "word"},
  };
  TVynSearchKeywordUtils utils;
  for (const auto &c : cases)
    EXPECT_EQ(utils.CleanKeyword(c.text), c.cleaned) << c.text.toStdString();
}

// A program folder and a settings file of their own for each test.
class VynSearchHistories : public ::testing::Test {
protected:
  // The program folder points at this test's temporary directory, so both the preset file and the
  // settings file are private to the test. OnChanged checks that the sender is this manager and
  // counts notifications for the change assertions.
  void SetUp() override {
    ZydTest::UseProgramFolder(dir_.Path());
    histories.OnChanged = [this](TVynSearchHistoriesManager *sender) {
      EXPECT_EQ(sender, &histories);
      ++changes;
    };
  }
  void TearDown() override { DoneGlobalPaths(); }

  // A stored history of these entries with this maximum, and these presets in the program
  // folder's preset file.
  void Store(int maxCount, const QStringList &entries, const QStringList &presets) {
    // History entries use numbered keys starting at 1 under [SearchKeyList], after MaxItemCount;
    // Save writes this same layout back.
    QByteArray ini = "[SearchKeyList]\nMaxItemCount=" + QByteArray::number(maxCount) + "\n";
    for (int i = 0; i < entries.size(); ++i)
      ini += QByteArray::number(i + 1) + "=" + entries[i].toUtf8() + "\n";
    ASSERT_TRUE(WriteAll(OptionsIniName, ini));
    // Preset keys start at Item0 under [SearchKeys], zero-based unlike the history's keys, and
    // Count says how many to read.
    QByteArray preset = "[SearchKeys]\nCount=" + QByteArray::number(presets.size()) + "\n";
    for (int i = 0; i < presets.size(); ++i)
      preset += "Item" + QByteArray::number(i) + "=" + presets[i].toUtf8() + "\n";
    ASSERT_TRUE(WriteAll(ProgramPath + QStringLiteral("PresetSearchKeys.ini"), preset));
  }
  // For example, Numbered("k", 3) gives k1, k2, k3.
  static QStringList Numbered(const QString &prefix, int count) {
    QStringList list;
    for (int i = 1; i <= count; ++i)
      list << prefix + QString::number(i);
    return list;
  }

  TempDir dir_;
  TVynSearchHistoriesManager histories;
  TVynKeywordListModel box;
  int changes = 0;
};

TEST_F(VynSearchHistories, LoadPutsThePresetsAfterTheHistoryAndSaveWritesTheHistoryOnly) {
  Store(7, {"one", "two", "three"}, {"Preset A", "", "Preset C"});
  box.Text = "typed";
  histories.Load(&box);
  // Load puts the history first and the presets after it, keeps an empty preset as an item, and
  // clears the box's typed text.
  EXPECT_EQ(box.stringList(), (QStringList{"one", "two", "three", "Preset A", "", "Preset C"}));
  EXPECT_EQ(box.Text, "");
  EXPECT_EQ(histories.HistoryCount(), 3);
  EXPECT_EQ(histories.MaxCount(), 7);
  EXPECT_EQ(histories.GetCount(), 6);
  // GetKeyword is zero-based over history and presets together: index 3 is the first preset, and
  // index 6, one past the last of the 6 items, gives an empty string.
  EXPECT_EQ(histories.GetKeyword(3), "Preset A");
  EXPECT_EQ(histories.GetKeyword(6), "");

  histories.AddKeyword(&box, "four");
  histories.Save(&box);
  // Save writes only the history part, new entry first, then pads with empty keys up to
  // MaxItemCount: 4 entries plus 3 empty ones make 7.
  EXPECT_EQ(QString::fromUtf8(ReadAll(OptionsIniName)),
            "[SearchKeyList]\nMaxItemCount=7\n1=four\n2=one\n3=two\n4=three\n5=\n6=\n7=\n");

  TVynSearchHistoriesManager again;
  TVynKeywordListModel other;
  // A reload shows each preset once after the history, so the presets were not saved as history.
  again.Load(&other);
  EXPECT_EQ(other.stringList(),
            (QStringList{"four", "one", "two", "three", "Preset A", "", "Preset C"}));
}

TEST_F(VynSearchHistories, AMissingPresetFileMakesEveryItemHistory) {
  ASSERT_TRUE(WriteAll(OptionsIniName, "[SearchKeyList]\nMaxItemCount=20\n1=one\n2=two\n"));
  histories.Load(&box);
  EXPECT_EQ(box.stringList(), (QStringList{"one", "two"}));
  // With no preset file, HistoryCount reports -1, and Save still pads the history up to the
  // maximum of 20.
  EXPECT_EQ(histories.HistoryCount(), -1);
  histories.Save(&box);
  EXPECT_TRUE(
      ReadAll(OptionsIniName).startsWith("[SearchKeyList]\nMaxItemCount=20\n1=one\n2=two\n3=\n"));

  // No stored history at all: the store's default maximum.
  ASSERT_TRUE(QFile::remove(OptionsIniName));
  TVynSearchHistoriesManager fresh;
  fresh.Load(&box);
  EXPECT_EQ(box.Count(), 0);
  // With no settings file at all, Load falls back to a maximum of 20.
  EXPECT_EQ(fresh.MaxCount(), 20);
  EXPECT_EQ(fresh.HistoryCount(), -1);
}

TEST_F(VynSearchHistories, AddKeyword) {
  const struct {
    const char *name;
    int maxCount;
    QStringList entries;
    QString keyword;
    QStringList history; // the history part afterwards
    int historyCount;
  } cases[] = {
      {"new keyword on top", 20, {"one", "two"}, "three", {"three", "one", "two"}, 3},
      {"third entry moves to the top",
       20,
       {"one", "two", "three", "four"},
       "THREE",
       {"THREE", "one", "two", "four"},
       4},
      {"a preset changes nothing", 20, {"one"}, "preset", {"one"}, 1},
      {"20 loaded leave 19", 20, Numbered("k", 20), "new", QStringList{"new"} + Numbered("k", 18),
       19},
      {"empty keyword", 20, {"one"}, "", {"one"}, 1},
      {"stored maximum 0", 0, {"one"}, "new", {}, 0},
      {"stored maximum -5", -5, {"one"}, "new", {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.maxCount, c.entries, {"Preset"});
    changes = 0;
    histories.Load(&box);
    // Load keeps the stored maximum as it is, even 0 or -5, while SetMaxCount clamps its argument.
    EXPECT_EQ(histories.MaxCount(), c.maxCount);
    histories.AddKeyword(&box, c.keyword);
    EXPECT_EQ(box.stringList(), c.history + QStringList{"Preset"});
    EXPECT_EQ(histories.HistoryCount(), c.historyCount);
    // OnChanged fires once for any non-empty keyword, even when it only matches a preset and the
    // list stays the same. An empty keyword never fires it.
    EXPECT_EQ(changes, c.keyword.isEmpty() ? 0 : 1);
  }
}

// A combo box holds its current item by a persistent index: the entry searched again moves
// as a whole, so the box keeps showing it (a removed and re-inserted row would leave the
// box on its neighbour).
TEST_F(VynSearchHistories, AnEntrySearchedAgainKeepsItsPlaceHoldersOnIt) {
  Store(20, {"one", "two", "three"}, {"Preset"});
  histories.Load(&box);
  // A persistent index on row 2 ("three") must follow the entry to row 0 when it is searched
  // again.
  const QPersistentModelIndex current = box.index(2);
  histories.AddKeyword(&box, "three");
  ASSERT_TRUE(current.isValid());
  EXPECT_EQ(current.row(), 0);
  EXPECT_EQ(current.data().toString(), "three");
  EXPECT_EQ(box.stringList(), (QStringList{"three", "one", "two", "Preset"}));
}

TEST_F(VynSearchHistories, WithoutABoxNothingHappens) {
  histories.Load(nullptr);
  histories.Save(nullptr);
  histories.AddKeyword(nullptr, "word");
  // Without a box, Load, Save and AddKeyword change nothing and send no notification. GetKeyword
  // out of range gives an empty string.
  EXPECT_EQ(histories.GetCount(), 0);
  EXPECT_EQ(histories.GetKeyword(0), "");
  EXPECT_EQ(changes, 0);
  histories.SetMaxCount(1);
  // SetMaxCount clamps to the range 5 to 50: 1 becomes 5 and 99 becomes 50.
  EXPECT_EQ(histories.MaxCount(), 5);
  histories.SetMaxCount(99);
  EXPECT_EQ(histories.MaxCount(), 50);
}

// The form's settings set, as the shell hands it in.
class TTestGlobalResource : public IVynGlobalResource {
public:
  // The object registers itself as the global resource for its lifetime, and the destructor
  // unregisters it, so no later test reaches a destroyed object.
  TTestGlobalResource() { SetVynGlobalResource(this); }
  ~TTestGlobalResource() override { SetVynGlobalResource(nullptr); }
  TVynMediaSettings *MediaSettings() const override { return &settings_; }

private:
  // The field is mutable because MediaSettings is a const method yet hands out a non-const
  // pointer.
  mutable TVynMediaSettings settings_;
};

TEST(VynAutoDownload, IsResultAccepted) {
  TVynSearchKeywordUtils utils;
  TVynAutoDownload rules(&utils);
  // The song has title "Tom-Jerry", artist "The Band", album "Greatest", MP3 format, engines
  // "Alpha, Beta" and 2 URLs. The later checks change only the format and the URL count.
  const TVynAutoDownCheckValidData song{"Tom-Jerry", "The Band",    "Greatest",
                                        mafMP3,      "Alpha, Beta", 2};
  const struct {
    const char *name;
    bool exact;
    QStringList keywords;
    bool accepted;
  } cases[] = {
      {"exact: cleaned title and artist in another case", true, {"TOM JERRY", "the band"}, true},
      {"exact: the album", true, {"greatest"}, true},
      {"exact: part of the title", true, {"Tom"}, false},
      {"exact: an empty keyword", true, {""}, false},
      {"part in the same case", false, {"Tom", "Band"}, true},
      {"part in another case", false, {"tom"}, false},
      {"part across title and artist", false, {"Jerry The"}, true},
      {"the title as found", false, {"Tom-Jerry"}, false},
  };
  for (const auto &c : cases) {
    rules.DetectSongInfoExactly = c.exact;
    EXPECT_EQ(rules.IsResultAccepted(song, c.keywords), c.accepted) << c.name;
  }

  rules.DetectSongInfoExactly = true;
  const QStringList keys{"the band"};
  TVynAutoDownCheckValidData data = song;
  data.SongType = mafRM;
  EXPECT_FALSE(rules.IsResultAccepted(data, keys)); // RM is not among [MP3, WMA]
  // Turning FormatUsed off skips the format check entirely, so the RM song passes.
  rules.FormatUsed = false;
  EXPECT_TRUE(rules.IsResultAccepted(data, keys));
  data.SongType = mafWMA;
  rules.FormatUsed = true;
  EXPECT_TRUE(rules.IsResultAccepted(data, keys));

  // With AloneUrlLimited set, a result with 2 URLs is refused and a result with 1 URL is accepted.
  rules.AloneUrlLimited = true;
  EXPECT_FALSE(rules.IsResultAccepted(data, keys));
  data.UrlCount = 1;
  EXPECT_TRUE(rules.IsResultAccepted(data, keys));
}

TEST(VynAutoDownload, EngineLimitFollowsTheSettings) {
  TTestGlobalResource resource;
  TVynMediaSetSearch &search = *resource.MediaSettings()->SearchSet;
  TVynSearchKeywordUtils utils;
  TVynAutoDownload rules(&utils);
  // The result lists its engines as "Alpha, Beta"; the limit tests below compare against this
  // text.
  const TVynAutoDownCheckValidData data{"Song", "Artist", "", mafMP3, "Alpha, Beta", 1};

  // A rule set that is not engine-limited accepts any engine.
  EXPECT_TRUE(rules.IsResultAccepted(data, {"song"})); // not limited
  search.AutoDownloadEngineLimited = true;
  search.AutoDownloadLimitedEngines = ",beta,,";
  // LoadSettings must be called again: the rules copy the settings and do not see later changes
  // until reloaded.
  rules.LoadSettings();
  // Empty pieces of the comma list are dropped. The limit "beta" still accepts the engine "Beta",
  // so the engine match ignores case.
  EXPECT_EQ(rules.LimitedEngines, QStringList{"beta"});
  EXPECT_TRUE(rules.IsResultAccepted(data, {"song"}));

  search.AutoDownloadLimitedEngines = "Gamma,Delta";
  rules.LoadSettings();
  EXPECT_EQ(rules.LimitedEngines, (QStringList{"Gamma", "Delta"}));
  // Neither Gamma nor Delta is among the result's engines, so the result is refused.
  EXPECT_FALSE(rules.IsResultAccepted(data, {"song"}));

  search.AutoDownloadEnabled = true;
  search.AutoDownFormatUsed = false;
  search.UsedFormats = {adstRM};
  search.AutoDownAloneUrlLimited = true;
  search.AutoDownDetectSongInfoExactly = false;
  rules.LoadSettings();
  EXPECT_TRUE(rules.Enabled);
  EXPECT_FALSE(rules.FormatUsed);
  EXPECT_EQ(rules.Formats, TVynAutoDownloadSongFormats{adstRM});
  EXPECT_TRUE(rules.AloneUrlLimited);
  EXPECT_FALSE(rules.DetectSongInfoExactly);
}

// Each song type maps to its own auto-download type where one exists; APE and RMVB fall back to
// adstMP3.
TEST(VynAutoDownload, GetAutoDownloadSongType) {
  const struct {
    TVynSongType type;
    TVynAutoDownloadSongType auto_;
  } cases[] = {{mafMP3, adstMP3}, {mafWMA, adstWMA}, {mafRM, adstRM},
               {mafSWF, adstSWF}, {mafAPE, adstMP3}, {mafRMVB, adstMP3}};
  for (const auto &c : cases)
    EXPECT_EQ(TVynAutoDownload::GetAutoDownloadSongType(quint8(c.type)), c.auto_) << c.type;
}

TEST(VynAutoDownload, GetFirstBatchKeywords) {
  TVynSearchKeywordUtils utils;
  TVynAutoDownload rules(&utils);
  QStringList words{"stale"};
  // With no batch entries the call returns false and still clears the caller's list, unlike
  // SplitKeywords, which appends.
  EXPECT_FALSE(rules.GetFirstBatchKeywords(words));
  EXPECT_TRUE(words.isEmpty());

  for (const char *keyword : {"Tom Jerry-Band", "Second"}) {
    auto entry = std::make_unique<TVynBatchSearchKeyItem>(rules.BatchKeys());
    entry->Keyword = keyword;
    rules.BatchKeys()->Add(entry);
  }
  words = {"stale"};
  EXPECT_TRUE(rules.GetFirstBatchKeywords(words));
  // Only the first entry is used: "Tom Jerry-Band" splits into three keywords that replace
  // "stale", and "Second" is ignored.
  EXPECT_EQ(words, (QStringList{"Tom", "Jerry", "Band"}));
}

} // namespace
