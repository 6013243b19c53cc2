#pragma once

// The search support of the search window: the history of typed keywords with the preset
// keywords after it, and the rules that decide whether a search result may be downloaded
// automatically. User-interface thread only.
//
// The history lives in section "SearchKeyList" of the settings file (OptionsIniName) as
// an MRU list ("MaxItemCount", then keys "1", "2", ...); the presets in section
// "SearchKeys" of "PresetSearchKeys.ini" in the program folder ("Count", then "Item0",
// "Item1", ...). A search box shows a TVynKeywordListModel: the history entries first,
// the presets after them.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>
#include <QStringList>
#include <QStringListModel>
#include <functional>
#include <memory>

class TVynSearchKeywordUtils;
class TVynSongSearchCaches;

// The item list of a search box with its edit text.
class TVynKeywordListModel : public QStringListModel {
public:
  using QStringListModel::QStringListModel;
  int Count() const { return rowCount(); }
  // The item at Index, empty out of range.
  QString Item(int Index) const;
  void Insert(int Index, const QString &Text);
  void Delete(int Index);
  void Append(const QString &Text);
  // The item at From moves to To as a whole row, so a combo box whose current item it is
  // keeps it current (and its text); nothing for an index out of range.
  void Move(int From, int To);
  // The text in the box's edit field.
  QString Text;
};

class TVynSearchHistoriesManager {
public:
  // Binds Combo and fills it: the stored history (at most MaxCount entries), then the
  // presets. MaxCount takes the stored maximum as it is. Nothing for nullptr.
  void Load(TVynKeywordListModel *Combo);
  // Appends the presets to Combo and sets HistoryCount: -1 without presets, else the
  // number of items before them.
  void LoadPresets(TVynKeywordListModel *Combo);
  // Writes the history part with "MaxItemCount" := MaxCount. Nothing for nullptr.
  void Save(TVynKeywordListModel *Combo);
  // Puts Keyword at the top of the history (an entry equal in any letter case moves up
  // whole, taking Keyword's spelling, so a box showing it keeps it; a preset stays where
  // it is), trims the history below MaxCount and fires OnChanged.
  // Nothing for an empty keyword.
  void AddKeyword(TVynKeywordListModel *Combo, const QString &Keyword);

  // Combo's item count, 0 without one; an item, empty out of range or without one.
  int GetCount() const;
  QString GetKeyword(int Index) const;

  TVynKeywordListModel *Combo() const { return combo_; }
  int HistoryCount() const { return historyCount_; }
  void SetHistoryCount(int Value) { historyCount_ = Value; }
  int MaxCount() const { return maxCount_; }
  // Clamped to 5..50.
  void SetMaxCount(int Value);

  // Empty: ProgramPath + "PresetSearchKeys.ini".
  QString PresetFileName;
  std::function<void(TVynSearchHistoriesManager *Sender)> OnChanged;

private:
  TVynKeywordListModel *combo_ = nullptr;
  int historyCount_ = -1; // -1: every item is history
  int maxCount_ = 20;
};

// The test record of one search result.
struct TVynAutoDownCheckValidData {
  QString SongTitle;
  QString ArtistTitle;
  QString AlbumTitle;
  quint8 SongType = 0;   // a TVynSongType ordinal
  QString SearchSources; // the engines that found it
  qint32 UrlCount = 0;   // its number of links
};

// A batch keyword, and the list of them (its children). Nothing adds entries yet.
class TVynBatchSearchKeyItem : public TUltraItemObject {
  ULTRA_CLASS(TVynBatchSearchKeyItem)
  using TUltraItemObject::TUltraItemObject;
  QString Keyword;
  qint32 IntValue1 = 0;
  qint32 IntValue2 = 0;
  quint8 ByteValue = 0;
  // The entry at Index, nullptr out of range.
  TVynBatchSearchKeyItem *GetItem(int Index) const;
  void AssignTo(TUltraComponent &dest) const override;
};

class TVynAutoDownload {
public:
  // KeywordUtils is shared with the owner, which keeps it alive.
  explicit TVynAutoDownload(TVynSearchKeywordUtils *KeywordUtils);
  ~TVynAutoDownload();

  bool Enabled = false;
  bool FormatUsed = true;
  TVynAutoDownloadSongFormats Formats{adstMP3, adstWMA};
  bool EngineLimited = false;
  QStringList LimitedEngines;
  bool AloneUrlLimited = false;
  bool DetectSongInfoExactly = true;
  TVynBatchSearchKeyItem *BatchKeys() const { return batchKeys_.get(); }
  TVynSearchKeywordUtils *KeywordUtils() const { return keywordUtils_; }

  // Every keyword matches the result (a whole cleaned title, artist or album in any letter
  // case with exact detection, else a part of them in the same case), and its format,
  // link count and engines pass the rules that are on.
  bool IsResultAccepted(const TVynAutoDownCheckValidData &Data, const QStringList &Keywords) const;
  static TVynAutoDownloadSongType GetAutoDownloadSongType(quint8 SongType);
  // Clears List; with a batch entry, appends the words of the first one's keyword: true.
  bool GetFirstBatchKeywords(QStringList &List) const;
  // Copies the options from the search section of the global resource's media settings;
  // nothing while there is none.
  void LoadSettings();

private:
  TVynSearchKeywordUtils *keywordUtils_;
  std::unique_ptr<TVynBatchSearchKeyItem> batchKeys_;
};

// The search window's search support: the keyword splitter, the history, the
// automatic-download rules (which share the splitter) and the background link search,
// made in this order and freed with the owner.
class TVynSearchModules : public TUltraItemObject {
  ULTRA_CLASS(TVynSearchModules)
  explicit TVynSearchModules(TUltraLinkObject *owner = nullptr);
  ~TVynSearchModules() override;

  TVynSearchKeywordUtils *KeywordUtils() const { return keywordUtils_.get(); }
  TVynSearchHistoriesManager *Histories() const { return histories_.get(); }
  TVynAutoDownload *AutoDownload() const { return autoDownload_.get(); }
  TVynSongSearchCaches *SearchCaches() const { return searchCaches_.get(); }

private:
  std::unique_ptr<TVynSearchKeywordUtils> keywordUtils_;
  std::unique_ptr<TVynSearchHistoriesManager> histories_;
  std::unique_ptr<TVynAutoDownload> autoDownload_;
  std::unique_ptr<TVynSongSearchCaches> searchCaches_;
};
