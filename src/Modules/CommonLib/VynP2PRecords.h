#pragma once

// The records the program and the P2P client module exchange.
//
// Program-side records (the search records of the search results, the task references of
// the download jobs, the share records of the library's shared videos) are handed to the
// client as 64-bit handles by the dispatch window; the client reads and writes them only
// through the dispatch window's calls (IVynP2PDispatch) on the user-interface thread. A
// handle whose record went away (a new search, a deleted job, a removed song) resolves to
// nothing.
//
// Client-side records travel by value: a record the client hands over is the payload of
// its message, copied by the program. The task records stay the client's: the download
// centre reads them through the client's task view (IVynP2PClient::FindTask), each read a
// consistent copy taken under the record's lock, and sets its requests through atomic
// fields, so the client may update them from its own threads.
//
// 8-bit texts of the client are byte strings (UTF-8 where the program shows them), wide
// texts QString. Fields the program only copies keep their place in the name.

#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>

// A search result found by the P2P client (also the layout of a result's child records).
struct TP2pSearchResultRecord {
  QString SongTitle;
  QString ArtistTitle;
  QString AlbumTitle;
  std::array<QByteArray, 8> Texts14; // places 14, 18, ..., 42: copied and merged (not 18)
  QByteArray FileName;               // compared by "P2PCom_FindSearchItem"
  QByteArray Text50;
  quint16 Value54 = 0; // compared
  qint32 FileSize = 0; // bytes; compared
  qint32 Value60 = 0;  // compared
  std::array<qint32, 4> Values64{}; // places 64, 68, 72, 76 (the last three merged)
  std::array<quint8, 4> Bytes80{};
  qint32 Value84 = 0;
  qint32 SourceKey = 0; // compared
  qint32 Value92 = 0;
  std::array<quint16, 2> Values96{};
  quint8 Flag100 = 0; // 0 in every record copied in
  quint8 Value101 = 0;

  bool operator==(const TP2pSearchResultRecord &) const = default;
};

// What the client tells about a job it started: the title, an addition to it, the file
// name on the P2P side and the target file size.
struct TVynP2PDownloadInfo {
  QByteArray Title;
  QByteArray TitleAddition;
  QByteArray FileName;
  qint32 FileSize = 0;
};

// The task reference of a P2P download job: made empty by the program when the job is
// created and filled by the client with the kind and the identity of its task record.
struct TVynP2PTaskReference {
  quint8 Kind = 0;
  quint64 Task = 0; // 0: none yet
};

// The fields of a client task record that the program reads, by kind (0, 2, 3, 5).
struct TVynP2PTaskFields {
  qint32 FirstValue = 0;  // kinds 0 and 2: -1 means no delete request may be set
  quint8 Users = 0;       // kind 0: sources
  qint32 ErrorNumber = 0; // kind 0, state 0
  QByteArray Name;        // kinds 0 and 5: the task name an item is found by
  QString WideName;       // kinds 0, 3 and 5: the name shown
  quint8 StateCode = 0;   // kind 0
  bool Connecting = false; // kind 0, state 4
  quint8 TypeCode = 0;    // kind 3: transfer type
  qint32 BusyCode = 0;    // kind 3, type 1: queue position or busy code
  quint8 State = 0;       // kind 5: 0 connecting, 1 downloading, 2 paused, 3 cancelled, 4 completed
  qint64 Downloaded = 0;  // kinds 0, 5; kind 3 bytes done (unsigned 32-bit)
  qint64 TotalSize = 0;   // kinds 0, 5; kind 3 total (unsigned 32-bit)
  qint32 Speed = 0;       // kinds 0 and 3: bytes per second
};

// A task record of the client. Both sides go through its lock; the requests the program
// sets are atomic flags the client reads whenever it likes.
class TVynP2PTask {
public:
  explicit TVynP2PTask(quint8 kind) : Kind(kind) {}
  const quint8 Kind;

  // A consistent copy of the fields.
  TVynP2PTaskFields Read() const {
    std::lock_guard lock(mutex_);
    return fields_;
  }
  // Changes the fields under the lock.
  void Update(const std::function<void(TVynP2PTaskFields &)> &change) {
    std::lock_guard lock(mutex_);
    change(fields_);
  }

  std::atomic<quint8> DeleteRequest{0};      // kinds 0 and 2
  std::atomic<quint8> PauseResumeRequest{0}; // kind 0

private:
  mutable std::mutex mutex_;
  TVynP2PTaskFields fields_;
};

struct TVynSongExtendedInfo; // library/VynSongRecords.h: the share record

// The dispatch window's record calls, user-interface thread only. A client on another
// thread runs them there (Platform::SyncQueue::Send to the UI thread's queue). Each answers
// false, and changes nothing, for a handle that resolves to nothing.
class IVynP2PDispatch {
public:
  virtual ~IVynP2PDispatch() = default;
  // The search record (a result's own or a child record) of a handle.
  virtual bool ReadSearchRecord(quint64 handle, TP2pSearchResultRecord &record) const = 0;
  virtual bool WriteSearchRecord(quint64 handle, const TP2pSearchResultRecord &record) = 0;
  virtual bool ReadTaskReference(quint64 handle, TVynP2PTaskReference &reference) const = 0;
  virtual bool WriteTaskReference(quint64 handle, const TVynP2PTaskReference &reference) = 0;
  virtual bool ReadShareRecord(quint64 handle, TVynSongExtendedInfo &record) const = 0;
};

// The dispatch window in use; nullptr while there is none. UI thread only.
IVynP2PDispatch *VynP2PDispatch();
void SetVynP2PDispatch(IVynP2PDispatch *dispatch);
