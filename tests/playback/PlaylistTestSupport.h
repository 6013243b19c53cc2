#pragma once

// Shared pieces of the play queue's tests: the shell's caches folder service, the start-up
// steps the queue needs, and entries made the way the queue holds them.

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "library/model/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/PlaybackClasses.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "playback/VynSimplePlaylistManager.h"
#include "support/TestEnvironment.h"

#include <QStringList>

namespace ZydTest {

// The shell's answer, installed for the life of the object.
class CachesFolderService : public IVynGlobalResource {
public:
  CachesFolderService() { SetVynGlobalResource(this); }
  ~CachesFolderService() override { SetVynGlobalResource(nullptr); }
  QString GetCachesFolder() const override { return UserDataPath + QStringLiteral("Caches/"); }
};

inline void StartPlaybackClasses() {
  InitGlobalPaths();
  RegisterLibraryClasses();
  RegisterOnlineClasses();
  RegisterPlaybackClasses();
}

// A local entry of that path, appended.
inline TVynSimplePlaylistItem *AddLocal(TVynSimplePlaylistManager &queue, const QString &path) {
  TVynSimplePlaylistItem *entry = queue.Items()->AddNewItem();
  entry->FileName = path;
  entry->Title = path.section('/', -1);
  return entry;
}

// An online entry with one group per list of links (group I's keyword "<title> I"), the
// first group selected and its first link as the file name; appended.
inline TVynSimplePlaylistItem *AddOnline(TVynSimplePlaylistManager &queue, const QString &title,
                                         const QList<QStringList> &groups) {
  TVynSimplePlaylistItem *entry = queue.Items()->AddNewItem();
  entry->Kind = TVynSimplePlaylistItem::OnlineKind;
  entry->Title = title;
  for (int g = 0; g < groups.size(); ++g) {
    TVynOnlineSongLinkDataItem *record = entry->LinkGroups()->AddNewItem()->LinkData();
    record->SongTitle = title;
    record->SearchKeyText = QStringLiteral("%1 %2").arg(title).arg(g);
    for (int l = 0; l < groups[g].size(); ++l)
      record->AddUrl(groups[g][l], QString(), 0, 200 - l); // faster first
  }
  if (!groups.isEmpty()) {
    entry->SelectedGroup = 0;
    entry->FileName = groups[0].value(0);
  }
  return entry;
}

} // namespace ZydTest
