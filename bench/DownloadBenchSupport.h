#pragma once

// What the benchmarks of the services' downloads share: the media settings of a global
// resource with a download folder, and the search results their songs come from.

#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynOnlineSongItems.h"

#include <QString>
#include <memory>

// The media settings, installed as the global resource while it lives; songs go to
// Downloads.
class TBenchDownloadSettings : public IVynGlobalResource {
public:
  explicit TBenchDownloadSettings(const QString &downloads) {
    settings_.DownloadSet->DownloadTargetFolder = downloads + u'/';
    SetVynGlobalResource(this);
  }
  ~TBenchDownloadSettings() override { SetVynGlobalResource(nullptr); }
  TVynMediaSettings *MediaSettings() const override { return &settings_; }

private:
  mutable TVynMediaSettings settings_;
};

// Search result N: a song with two links and a referer, as the search window finds one.
inline std::unique_ptr<TVynOnlineSongLinkDataItem> BenchSearchResult(int n) {
  auto result = std::make_unique<TVynOnlineSongLinkDataItem>();
  TVynOnlineSongLinkDataItem &record = *result;
  for (int link = 0; link < 2; ++link) {
    const QString url = QStringLiteral("http://songs%1.example/music/%2/song.mp3").arg(link).arg(n);
    record.AddUrl(url, url, 0, 2 - link);
    record.SongUrls()->GetItem(link)->Referer = QStringLiteral("http://songs.example/page/%1").arg(n);
  }
  record.SongTitle = QStringLiteral("Song %1").arg(n);
  record.ArtistTitle = QStringLiteral("Artist %1").arg(n % 97);
  record.SearchKeyText = QStringLiteral("artist %1 song %2").arg(n % 97).arg(n);
  record.SongFileSize = 4000000 + n;
  record.MediaType = mctAudio;
  return result;
}
