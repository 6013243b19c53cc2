#pragma once

// Fakes of the media browser's services: a cover cache that records the names it is asked
// for and loads the files that exist, drawing resources around it, and the library texts
// in English.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "library/VynMediaBrowserIntf.h"

#include <QHash>
#include <QImage>
#include <QStringList>
#include <map>

namespace ZydTest {

class RecordingCoverImages : public IVynMediaCoverImages {
public:
  QStringList Asked;

  const QImage *GetCover(const QString &fileName) override {
    Asked << fileName;
    if (fileName.isEmpty())
      return nullptr;
    QImage &entry = entries_[fileName.toUpper()];
    if (entry.isNull())
      entry = QImage(fileName).scaled(100, 100);
    return entry.isNull() ? nullptr : &entry;
  }

private:
  std::map<QString, QImage> entries_;
};

class FakeShowResource : public IVynMediaShowResource {
public:
  QString WorkPath;
  RecordingCoverImages Covers;

  void SetWorkPath(const QString &path) override { WorkPath = path; }
  IVynMediaCoverImages *CoverImages() override { return &Covers; }
};

class EnglishLibraryTexts : public IVynLibraryTexts {
public:
  QString Text(const QString &key) const override {
    static const QHash<QString, QString> texts = {
        {"MyFavoriteNodeTitle", "My Favorites"},
        {"RecentlyPlayedNodeTitle", "Recently Played"},
        {"TopHitsSongsNodeTitle", "Top Hits Songs"},
        {"TopHitsArtistsNodeTitle", "Top Hits Artists"},
        {"MyDownloadedSongsNodeTitle", "My Downloaded Songs"},
        {"MySearchHistoryNodeTitle", "Search Histories"},
        {"UntitledArtist", "Untitled Artist"},
        {"UntitledAlbum", "Untitled Album"},
        {"UntitledGenreTitle", "None"},
        {"UntitledPlaylistTitle", "Untitled Playlist %1"}};
    return texts.value(key, key);
  }
};

} // namespace ZydTest
