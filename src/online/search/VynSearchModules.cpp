/*
 * Keeps search keyword history and the auto-download rules. The history manager fills a keyword
 * list model with stored history from the options file, then appends preset keywords.
 * historyCount_ marks where the history ends, so AddKeyword only reorders and trims history rows
 * and Save writes only those rows. GetCount and GetKeyword read the list that Load was last given.
 * The auto-download filter checks a result's titles against split keywords, then checks its
 * format, URL count and engines, using settings that LoadSettings copies from the global resource.
 */
#include "online/search/VynSearchModules.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/UltraHistoryMan.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynSearchKeywordUtils.h"
#include "online/search/VynSongSearchCaches.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"

#include <algorithm>

namespace {

// Holds the pointer exactly as given. Nothing here deletes it. While it is null, VynGlobalResource
// returns null and LoadSettings changes nothing.
IVynGlobalResource *globalResource = nullptr;

const QString HistorySection = QStringLiteral("SearchKeyList");
const QString PresetSection = QStringLiteral("SearchKeys");

} // namespace

IVynGlobalResource *VynGlobalResource() {
  return globalResource;
}

void SetVynGlobalResource(IVynGlobalResource *Resource) {
  globalResource = Resource;
}

// ---- TVynKeywordListModel ----

QString TVynKeywordListModel::Item(int Index) const {
  // An index out of range gives an empty string instead of reaching the list.
  return Index >= 0 && Index < Count() ? stringList().at(Index) : QString();
}

void TVynKeywordListModel::Insert(int Index, const QString &Text) {
  // An out-of-range index is pulled to the nearest end. Insert(-3, ...) puts the text first, and
  // Insert(99, ...) on 4 rows appends it at row 4.
  Index = std::clamp(Index, 0, Count());
  insertRows(Index, 1);
  setData(index(Index), Text);
}

void TVynKeywordListModel::Delete(int Index) {
  if (Index >= 0 && Index < Count())
    removeRows(Index, 1);
}

void TVynKeywordListModel::Append(const QString &Text) {
  Insert(Count(), Text);
}

void TVynKeywordListModel::Move(int From, int To) {
  if (From >= 0 && From < Count() && To >= 0 && To < Count() && From != To)
    moveRows(QModelIndex(), From, 1, QModelIndex(), To > From ? To + 1 : To);
}

// ---- TVynSearchHistoriesManager ----

void TVynSearchHistoriesManager::SetMaxCount(int Value) {
  maxCount_ = std::clamp(Value, 5, 50);
}

void TVynSearchHistoriesManager::Load(TVynKeywordListModel *Combo) {
  if (Combo == nullptr)
    return;
  combo_ = Combo;
  TUltraMRUItem history;
  history.RegIniFile->SetPath(OptionsIniName);
  history.RegIniFile->SetSection(HistorySection);
  history.LoadFromIni();
  maxCount_ = history.MaxItemCount; // as stored: the setter's clamp does not apply
  QStringList items;
  // Only the first maxCount_ stored entries are shown.
  for (int i = 0; i < std::min(history.Count(), maxCount_); ++i)
    items << history.GetItem(i)->Text;
  Combo->setStringList(items);
  Combo->Text.clear();
  LoadPresets(Combo);
}

void TVynSearchHistoriesManager::LoadPresets(TVynKeywordListModel *Combo) {
  if (Combo == nullptr)
    return;
  TUltraRegIniFile ini;
  ini.SetPath(PresetFileName.isEmpty() ? ProgramPath + QStringLiteral("PresetSearchKeys.ini")
                                       : PresetFileName);
  const qint32 count = StoredListCount(ini.ReadInteger(PresetSection, QStringLiteral("Count"), 0),
                                       ini.ReadSection(PresetSection).size());
  // With no presets, -1 means the whole list is history. Otherwise the value is the number of
  // history rows ahead of the presets: 7 history entries and 3 presets give 7, in a list of 10.
  historyCount_ = count <= 0 ? -1 : Combo->Count();
  for (qint32 i = 0; i < count; ++i)
    Combo->Append(ini.ReadString(PresetSection, QStringLiteral("Item%1").arg(i), QString()));
}

void TVynSearchHistoriesManager::Save(TVynKeywordListModel *Combo) {
  if (Combo == nullptr)
    return;
  TUltraMRUItem history;
  history.RegIniFile->SetPath(OptionsIniName);
  history.RegIniFile->SetSection(HistorySection);
  history.SetMaxItemCount(maxCount_);
  // Only the history rows are written, so presets never enter the stored history.
  const int count = historyCount_ < 0 ? Combo->Count() : std::min(historyCount_, Combo->Count());
  for (int i = 0; i < count; ++i)
    history.AddItem()->Text = Combo->Item(i);
  history.SaveToIni();
}

void TVynSearchHistoriesManager::AddKeyword(TVynKeywordListModel *Combo, const QString &Keyword) {
  if (Combo == nullptr || Keyword.isEmpty())
    return;
  int found = -1;
  // The search covers presets too, ignoring letter case.
  for (int i = 0; i < Combo->Count() && found < 0; ++i)
    if (Combo->Item(i).compare(Keyword, Qt::CaseInsensitive) == 0)
      found = i;
  if (found < 0) {
    Combo->Insert(0, Keyword);
    if (historyCount_ >= 0)
      ++historyCount_;
  } else if (found < historyCount_) {
    Combo->Move(found, 0);
    // The moved entry takes the new letter case, so "abc" typed as "ABC" is rewritten.
    if (Combo->Item(0) != Keyword)
      Combo->setData(Combo->index(0), Keyword);
  }
  // A stored maximum of 0 or less would otherwise trim past the first entry.
  while (historyCount_ > 0 && historyCount_ >= maxCount_) {
    // The last history row goes, and the presets after it stay. With maxCount_ 10 and 10 history
    // rows, row 9 is deleted, leaving 9, so the history stays below maxCount_.
    Combo->Delete(historyCount_ - 1);
    --historyCount_;
  }
  if (OnChanged)
    OnChanged(this);
}

int TVynSearchHistoriesManager::GetCount() const {
  return combo_ ? combo_->Count() : 0;
}

QString TVynSearchHistoriesManager::GetKeyword(int Index) const {
  return combo_ ? combo_->Item(Index) : QString();
}

// ---- TVynBatchSearchKeyItem ----

TVynBatchSearchKeyItem *TVynBatchSearchKeyItem::GetItem(int Index) const {
  // Null when the item is not a TVynBatchSearchKeyItem.
  return dynamic_cast<TVynBatchSearchKeyItem *>(Items(Index));
}

void TVynBatchSearchKeyItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  // The base fields are copied first. The four keyword fields are copied only into a destination
  // of the same type.
  if (auto *to = dynamic_cast<TVynBatchSearchKeyItem *>(&dest)) {
    to->Keyword = Keyword;
    to->IntValue1 = IntValue1;
    to->IntValue2 = IntValue2;
    to->ByteValue = ByteValue;
  }
}

// ---- TVynAutoDownload ----

TVynAutoDownload::TVynAutoDownload(TVynSearchKeywordUtils *KeywordUtils)
    : keywordUtils_(KeywordUtils), batchKeys_(std::make_unique<TVynBatchSearchKeyItem>()) {}

TVynAutoDownload::~TVynAutoDownload() = default;

TVynAutoDownloadSongType TVynAutoDownload::GetAutoDownloadSongType(quint8 SongType) {
  switch (SongType) {
  case mafWMA:
    return adstWMA;
  case mafRM:
    return adstRM;
  case mafSWF:
    return adstSWF;
  // Any other value, 0 included, counts as MP3.
  default:
    return adstMP3;
  }
}

bool TVynAutoDownload::IsResultAccepted(const TVynAutoDownCheckValidData &Data,
                                        const QStringList &Keywords) const {
  const QString blank = QStringLiteral(" ");
  const QStringList tokens = {TfmUltraGlobalRes::CleanTitle(Data.SongTitle, u' '),
                              TfmUltraGlobalRes::CleanTitle(Data.ArtistTitle, u' '),
                              TfmUltraGlobalRes::CleanTitle(Data.AlbumTitle, u' ')};
  const QString combined = tokens.join(blank);
  for (const QString &keyword : Keywords) {
    // In exact mode a keyword must equal one whole non-empty title, ignoring case. Otherwise it
    // only has to appear, case-sensitively, in the titles joined by blanks. "Love" fails against
    // "Love Song" in exact mode but passes otherwise. An empty keyword list passes this step.
    const bool passed = DetectSongInfoExactly
                            ? std::any_of(tokens.begin(), tokens.end(),
                                          [&](const QString &token) {
                                            return !token.isEmpty() &&
                                                   token.compare(keyword, Qt::CaseInsensitive) == 0;
                                          })
                            : combined.contains(keyword, Qt::CaseSensitive);
    if (!passed)
      return false;
  }
  if (FormatUsed && !Formats.Contains(GetAutoDownloadSongType(Data.SongType)))
    return false;
  if (AloneUrlLimited && Data.UrlCount != 1)
    return false;
  // An empty engine list means no engine limit. A match is a case-insensitive substring of the
  // result's sources.
  if (EngineLimited && !LimitedEngines.isEmpty()) {
    const QString sources = Data.SearchSources.toUpper();
    if (std::none_of(LimitedEngines.begin(), LimitedEngines.end(),
                     [&](const QString &engine) { return sources.contains(engine.toUpper()); }))
      return false;
  }
  return true;
}

bool TVynAutoDownload::GetFirstBatchKeywords(QStringList &List) const {
  List.clear();
  const TVynBatchSearchKeyItem *first = batchKeys_->GetItem(0);
  // No first batch item gives false with List left empty.
  if (first == nullptr)
    return false;
  keywordUtils_->SplitKeywords(first->Keyword, List);
  // True even when the split yields only empty strings.
  return true;
}

void TVynAutoDownload::LoadSettings() {
  const IVynGlobalResource *resource = VynGlobalResource();
  const TVynMediaSettings *settings = resource ? resource->MediaSettings() : nullptr;
  // Without a resource or search settings, the earlier values are kept.
  if (settings == nullptr || settings->SearchSet == nullptr)
    return;
  const TVynMediaSetSearch &search = *settings->SearchSet;
  Enabled = search.AutoDownloadEnabled;
  FormatUsed = search.AutoDownFormatUsed;
  Formats = search.UsedFormats;
  EngineLimited = search.AutoDownloadEngineLimited;
  // Empty parts are skipped ("a,,b" gives "a" and "b"), but blanks around a name are not trimmed.
  LimitedEngines = search.AutoDownloadLimitedEngines.split(u',', Qt::SkipEmptyParts);
  AloneUrlLimited = search.AutoDownAloneUrlLimited;
  DetectSongInfoExactly = search.AutoDownDetectSongInfoExactly;
}

// ---- TVynSearchModules ----

TVynSearchModules::TVynSearchModules(TUltraLinkObject *owner)
    : TUltraItemObject(owner), keywordUtils_(std::make_unique<TVynSearchKeywordUtils>()),
      histories_(std::make_unique<TVynSearchHistoriesManager>()),
      autoDownload_(std::make_unique<TVynAutoDownload>(keywordUtils_.get())),
      searchCaches_(std::make_unique<TVynSongSearchCaches>()) {}

TVynSearchModules::~TVynSearchModules() = default;
