#pragma once

// The media-formats module: the format table, real formats from content, tags through
// TagLib, playlists and CUE sheets. Created through the module factory by VynFormatsProgId.
// The calls on the open file are a front over the stateless reads and writes of
// VynFileTags.h; only they take the module's lock.

#include "Modules/CommonLib/VynFormatsIntf.h"

#include <mutex>

class TVynFormatTagBase;

class TVynFormats : public IVynFormats {
public:
  TVynFormats();
  ~TVynFormats() override;

  void ReadTags() override;
  void SaveTags() override;
  bool IsSupportedExt(const QString &ext) override;
  int GetRealFormat(const QString &fileName) override;
  std::shared_ptr<IVynFormatTag> GetTag() override;
  QString GetFolderFilter() override;
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }
  std::shared_ptr<IVynFormatObject> GetFormat() override;
  void Open(const QString &fileName) override;
  QString GetScanExts() override;
  QString GetFilter() override;
  std::shared_ptr<IVynCueSheet> GetCueSheet() override;
  TVynFileTags ReadFileTags(const QString &fileName) override;
  void WriteFileTags(const QString &fileName, const TVynTagChanges &changes) override;

private:
  // Held by Lock for a caller's sequence of calls, and by every call for itself.
  std::recursive_mutex mutex_;
  std::shared_ptr<TVynFormatTagBase> tag_; // guarded by mutex_; the open file's tag object
};

// Makes the module known to the module factory; the program calls it once at start.
void RegisterMediaFormatsModule();
