#pragma once

// The record the download centre hangs on each of its jobs (the job's Data): the search
// result the job was made from, the catalog node the finished file is filed under, and one
// notice entry per candidate URL. Stored as a job's user data in the job list and with
// every catalog entry (block layout in VynLocalDownloadManager.h).

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "online/download/VynLocalDownloadManager.h"

#include <QDateTime>
#include <QString>
#include <memory>

class TUltraMultiDownloadItem;
class TVynOnlineSongLinkDataItem;

class TVynSongDownloadUrlItemExNotifyMsg : public TUltraItemObject {
  ULTRA_CLASS(TVynSongDownloadUrlItemExNotifyMsg)
  explicit TVynSongDownloadUrlItemExNotifyMsg(TUltraLinkObject *owner = nullptr);
  QString Text;
  QDateTime Time; // when it was made
};

// One candidate URL's notice entry; stores nothing of its own.
class TVynSongDownloadUrlItemExData : public TUltraItemObject {
  ULTRA_CLASS(TVynSongDownloadUrlItemExData)
  explicit TVynSongDownloadUrlItemExData(TUltraLinkObject *owner = nullptr);
  qint32 Value = 0;
  TVynSongDownloadUrlItemExNotifyMsg *Notice() const { return notice_.get(); }
  void AssignTo(TUltraComponent &dest) const override;

private:
  std::unique_ptr<TVynSongDownloadUrlItemExNotifyMsg> notice_;
};

class TVynSongDownloadItemExData : public TUltraItemObject, public IVynLocalDownUserData {
  ULTRA_CLASS(TVynSongDownloadItemExData)
  explicit TVynSongDownloadItemExData(TUltraLinkObject *owner = nullptr);
  ~TVynSongDownloadItemExData() override;

  TVynOnlineSongLinkDataItem *SongData() const { return songData_.get(); }
  TUltraMultiDownloadItem *DownloadItem = nullptr; // not owned
  TVynLocalDownItemObject *CatalogItem() const { return catalogItem_; }
  QString CatalogName; // the Title of CatalogItem, stored to find the node again

  // The notice entry at Index, nullptr when out of range.
  TVynSongDownloadUrlItemExData *GetItem(int Index) const;
  // The notice entries cleared and Count new ones appended.
  void SetUrlItemCount(int Count);
  // Nothing when Node is already CatalogItem; else CatalogName follows Node (empty for
  // nullptr).
  void SetCatalogItem(TVynLocalDownItemObject *Node);

  // A copy bound to Job (a copied catalog entry's job).
  std::unique_ptr<TUltraComponent> CopyForJob(TUltraMultiDownloadItem *Job) const override;

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  std::unique_ptr<TVynOnlineSongLinkDataItem> songData_;
  TVynLocalDownItemObject *catalogItem_ = nullptr; // not owned
};
