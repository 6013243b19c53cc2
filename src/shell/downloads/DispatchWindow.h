#pragma once

// The dispatch window: the hidden receiver through which the P2P client module talks to
// the program. The client sends it the registered "P2PCom_" messages (Platform::SendMessage
// to Target(); from the client's own threads the send blocks and the handler runs on the
// user-interface thread) and it answers each with a count, an index, a flag or a handle.
//
// Handles stand for the records the client may read and write: the search record of a
// P2P result of the services' current search (TZydSearch, which the search window shows)
// and its child records, the task reference of a P2P download job of the download centre,
// the share record of a video of the library's my-videos group. A handle resolves only while its record exists: a new
// search, a deleted job or a song that left the my-videos group (or the library) makes it
// resolve to nothing, and a message given such a handle answers as for an index out of
// range. The client reads and writes records only through the record calls
// (IVynP2PDispatch, as which the composition root installs the window), on the
// user-interface thread.
//
// Records the client hands over travel as the message's payload: a TP2pSearchResultRecord
// ("P2PCom_AddNewSearch", "P2PCom_FindSearchItem"; either may instead name a program-side
// search record by its handle in LParam), a TVynSongExtendedInfo ("P2PCom_AddLocalLibItem")
// and a TVynP2PDownloadInfo ("P2PCom_CopyDownloadingItemInfo"). A record of the client's
// own that a job keeps ("P2PCom_AttachDownloadingItem", "P2PCom_AddDownloadingItemWith")
// is its 64-bit identity, which the program only compares.
//
// UI thread only.

#include "Modules/CommonLib/VynP2PRecords.h"
#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TfmDownloadCenter;
class TVynMediaStandardItem;
class TVynOnlineSongLinkDataItem;
class TVynSongItem;
class TVynSongSearchManager;
class TVynSongsManager;
class TZydSearch;
namespace Platform {
class MessageTarget;
struct Message;
} // namespace Platform

class TfmDispatchWindow : public QObject, public IVynP2PDispatch {
public:
  // The text the window gets at creation.
  static constexpr const char *kInitialText = "{9082C110-ADEA-49CB-BF22-236047FA33DC}";
  // The first parameter of a set-text that stores the find key.
  static constexpr int kFindKeyParam = 100;
  static constexpr int kFindKeyLength = 20;

  explicit TfmDispatchWindow(QObject *parent = nullptr);
  ~TfmDispatchWindow() override;

  // The message target the client sends to.
  quint64 Target() const;

  // What the messages reach; none (or nullptr): the messages answer as for an empty list
  // and change nothing. The search is the services' (the search window follows its
  // ResultsChanged); the others are windows.
  QPointer<TZydSearch> Search;
  std::function<TfmDownloadCenter *()> DownloadCenter;
  std::function<TVynSongsManager *()> SongsManager;

  // The set-text call: with Param 100 Text (up to its first zero byte) becomes the find
  // key and nothing else changes; any other Param sets the window's text.
  void SetText(int param, const QByteArray &text);
  QString WindowText() const { return windowText_; }
  QByteArray FindKey() const { return findKey_; }

  // Handles one message; false for a message that is not one of the "P2PCom_" messages
  // with a handler.
  bool HandleMessage(Platform::Message &m);

  // ---- IVynP2PDispatch ----
  bool ReadSearchRecord(quint64 handle, TP2pSearchResultRecord &record) const override;
  bool WriteSearchRecord(quint64 handle, const TP2pSearchResultRecord &record) override;
  bool ReadTaskReference(quint64 handle, TVynP2PTaskReference &reference) const override;
  bool WriteTaskReference(quint64 handle, const TVynP2PTaskReference &reference) override;
  bool ReadShareRecord(quint64 handle, TVynSongExtendedInfo &record) const override;

  // The library's my-videos group; nullptr without a library.
  TVynMediaStandardItem *MyVideos() const;

private:
  enum class THandleKind { SearchRecord, ChildRecord, TaskReference, ShareRecord };
  struct THandle {
    THandleKind Kind = THandleKind::SearchRecord;
    TUltraBoundPtr<TVynOnlineSongLinkDataItem> Result; // search and child records
    const void *Address = nullptr; // the child record, the task reference, the song
    TUltraBoundPtr<TVynSongItem> Song;
  };

  qintptr AddLocalLibItem(const TVynSongExtendedInfo *record);
  qintptr AddNewSearch(const Platform::Message &m);
  qintptr FindSearchItem(const Platform::Message &m);
  qintptr FindDownloadItem() const;
  qintptr NewSearchItem();
  bool IsPending(const TVynOnlineSongLinkDataItem *result) const;
  // The results made by "P2PCom_AddNewSearchItem" belong to the search's current manager.
  bool PendingCurrent() const;
  // The search's current results; nullptr without a search.
  TVynOnlineSongLinkDataItem *Results() const;
  // The result at Index when it is of P2P origin; nullptr.
  TVynOnlineSongLinkDataItem *P2PResult(qintptr index) const;
  // The manager of the search (the front made when missing); nullptr.
  TVynSongSearchManager *Manager() const;
  // The candidate of a message: its payload, else the search record its LParam names.
  bool MessageRecord(const Platform::Message &m, TP2pSearchResultRecord &record) const;

  quint64 HandleOf(THandleKind kind, TVynOnlineSongLinkDataItem *result, const void *address,
                   TVynSongItem *song = nullptr);
  TP2pSearchResultRecord *SearchRecordOf(quint64 handle) const;
  TVynP2PTaskReference *TaskReferenceOf(quint64 handle) const;
  TVynSongItem *SharedSongOf(quint64 handle) const;
  // The address a handle stands for while it resolves; nullptr.
  const void *Resolve(const THandle &handle) const;
  void DropDeadHandles();

  std::unique_ptr<Platform::MessageTarget> target_;
  QHash<quint32, std::function<qintptr(Platform::Message &)>> handlers_;
  QString windowText_;
  QByteArray findKey_;
  QHash<quint64, THandle> handles_;
  QHash<const void *, quint64> handleOfAddress_;
  quint64 nextHandle_ = 1;
  qsizetype pruneAt_ = 1024;
  // The results "P2PCom_AddNewSearchItem" made, owned here for the search that was current
  // then, never in its list.
  std::vector<std::unique_ptr<TVynOnlineSongLinkDataItem>> pending_;
  TUltraBoundPtr<TVynSongSearchManager> pendingManager_;
};
