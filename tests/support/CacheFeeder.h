#pragma once
// The stream events of a player binding answered by a play-while-downloading cache, as the
// play queue wires them: open, length, query, read, seek, and the close releasing a wait.
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"

namespace ZydTest {

inline void FeedFromCache(TVynPlayCenter &core, TUltraDownloadCacheItem *cache) {
  core.OnStreamFileOpen = [](TVynPlayCenter *s) {
    s->DefaultInterface()->SetStreamFileOpenResult(-1);
  };
  core.OnStreamFileLen = [cache](TVynPlayCenter *s) {
    s->DefaultInterface()->SetStreamFileLenResult(cache->TargetSize);
  };
  core.OnStreamFileQuery = [cache](TVynPlayCenter *s, int count) {
    s->DefaultInterface()->SetStreamFileQueryResult(int(cache->Query(count)));
  };
  core.OnStreamFileRead = [cache](TVynPlayCenter *s, void *buffer, int count) {
    s->DefaultInterface()->SetStreamFileReadResult(
        int(cache->Read(static_cast<char *>(buffer), count)));
  };
  core.OnStreamFileSeek = [cache](TVynPlayCenter *s, qint64 position) {
    s->DefaultInterface()->SetStreamFileSeekResult(cache->Seek(position));
  };
  core.OnStreamFileClose = [cache](TVynPlayCenter *) { cache->CancelWait(); };
}

} // namespace ZydTest
