#pragma once

// The result filter every proven search result goes through: results smaller than 1 MiB
// are rejected. A caller fills a TVynSongSearchFilterParamData from the record, sets the
// chain's Text to its text form and rejects the record when the chain is both Matched and
// Stopped.
//
// Parameter text: SongTitle, ArtistTitle, AlbumTitle, ConnectSpeed and FileSize in this
// order, the numbers in decimal, each followed by "@@@@" but the last: always five
// fields, empty ones included.

#include "Components/EasySystem/Core/Storage/UltraFilter.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>
#include <memory>

class TVynSongSearchFilterParamData : public TUltraComponent {
public:
  QString SongTitle;
  QString ArtistTitle;
  QString AlbumTitle;
  qint32 ConnectSpeed = 0;
  qint64 FileSize = 0; // bytes

  // Empties every field.
  void Clear();
  QString GetText() const;
  // False for an empty text. Otherwise the fields are taken in order, each up to the next
  // "@@@@" (the last one up to the end); a missing field is empty, a number field that is
  // empty or not a number is 0; true.
  bool SetText(const QString &Text);
};

// Marks a result smaller than LimitSize: it matches every readable parameter text and
// stops the chain when the size is below the limit.
class TVynSongSearchFilterLimiFileSize : public TUltraFilterItemObject {
  ULTRA_CLASS(TVynSongSearchFilterLimiFileSize)
  explicit TVynSongSearchFilterLimiFileSize(TUltraLinkObject *owner = nullptr);
  ~TVynSongSearchFilterLimiFileSize() override;

  qint64 LimitSize = 1048576;
  TVynSongSearchFilterParamData *ParamData() const { return paramData_.get(); }

  bool Test() override;
  std::unique_ptr<TUltraFilterItemObject> Clone() const override;

private:
  std::unique_ptr<TVynSongSearchFilterParamData> paramData_;
};

// The chain: one TVynSongSearchFilterLimiFileSize, built at construction.
class TVynSongSearchFilters : public TUltraFiltersObject {
  ULTRA_CLASS(TVynSongSearchFilters)
  explicit TVynSongSearchFilters(TUltraLinkObject *owner = nullptr);
  void InitFilters() override;
};
