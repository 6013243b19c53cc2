#pragma once

// The search manager: one keyword searched on every selected engine at once. The engines
// come from "Engines.ini" in the language data folder + EnginesFolder; each search carries
// a stamp (VerifyId), so a late record of an earlier search is ignored. Every accepted
// candidate link becomes a one-link record in Results, which goes to the link checker pool
// (engines whose links are to be proved) or is reported as good at once. Messages go to
// ReceiveWnd through the message centre, all sent with a TVynSearchMessageData payload:
//   osmLinkGood / osmLinkFailed  a link's outcome
//   osmNewRecord                 a new record in Results
//   osmSearchDone                every started engine finished (its song pages
//                                delivered) and every link sent to be proved has its
//                                outcome (also a search that started none, and one
//                                whose engines all failed: EngineFailures says why)
//   osmEngineFailed              one engine failed
// A stopped search ends without osmSearchDone.
// Accepted holds the proven results that callers hand to AddAccepted, merged by size and
// type; results of unknown size (size 0: a link not checked) are never merged.
//
// Each search runs between the start and the end of an idle-priority worker thread whose
// only work is to run StartSearch and StopSearch synchronised on the creator's thread;
// everything else runs on the user-interface thread.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/Platform/Messages.h"
#include "online/search/VynOnlineSearchMsgCenter.h"
#include "online/web/UltraWebPage.h"

#include <QDateTime>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The per-user engines folder of the active language (UserDataPath + its "LanguagePath"
// text + EnginesFolder), where an online upgrade puts a newer set of engines.
QString VynUserEnginesFolder(const QString &EnginesFolder);
// The folder the engines load from: the per-user one when it holds "Engines.ini", else
// the language data folder + EnginesFolder.
QString VynEnginesFolder(const QString &EnginesFolder);

class TUltraThread;
class TVynOnlineSongLinkCheckers;
class TVynOnlineSongLinkDataItem;
class TVynSongLinksGetterObject;

class TVynSongSearchManager : public TUltraItemObject {
  ULTRA_CLASS(TVynSongSearchManager)
  explicit TVynSongSearchManager(TUltraLinkObject *owner = nullptr);
  ~TVynSongSearchManager() override;

  static constexpr int MaxAccepted = 1000;

  void LoadEngines();
  // Takes an engine and wires its events (LoadEngines makes them from the engine files).
  void AddEngine(std::unique_ptr<TVynSongLinksGetterObject> Engine);
  int EngineCount() const { return int(engines_.size()); }
  TVynSongLinksGetterObject *Engine(int Index) const;

  void Search(const QString &Keyword);
  void Stop();
  void ClearResults();
  bool IsSearching() const;
  bool SearchDone() const { return searchDone_; }
  // The search ended by itself (osmSearchDone was sent), not by a stop.
  bool SearchCompleted() const { return completed_; }
  // The engines of this search that failed, in the order they did (a stop's are left out),
  // each with its result scanner's fetch fault (None: the page came but gave no row), and
  // how many engines it started.
  struct TEngineFailure {
    QString Engine; // its title
    TWebPageFault Fault;
  };
  const std::vector<TEngineFailure> &EngineFailures() const { return failures_; }
  int EnginesStarted() const { return enginesStarted_; }
  // True while the search's thread runs (it ends after the search's end, once its last
  // synchronised call ran).
  bool SearchThreadRunning() const;

  // Marks the engines named in Titles (comma-separated, case-insensitive) as used, the
  // others not; a list that names no loaded engine (empty, or unknown titles only) marks
  // every engine used. Titles is rewritten as GetUsedEngineTitles.
  void SelectEngines(QString &Titles);
  QString GetUsedEngineTitles() const;
  QString GetEngineTitles() const;
  bool GetEngineUsed(const QString &Title, bool &Used) const;
  static void SplitEngineTitles(const QString &Text, QStringList &List);

  void AddAccepted(TVynOnlineSongLinkDataItem *Record);
  int GetAcceptedCount() const;
  // Scheme and host of a URL ("http://host"), what makes two links one site.
  static QString SiteOf(const QString &Url);
  // Whether a link's file type is wanted by SearchSongType.
  bool SongTypeAccepted(const QString &Url) const;

  void SetReceiveWnd(Platform::TargetId Handle);
  Platform::TargetId ReceiveWnd() const { return receiveWnd_; }
  void SetMediaType(TVynMediaClassifiedType Value) { MediaType = Value; }
  void SetSongLinkCheckMode(TVynSongLinkCheckMode Value) { SongLinkCheckMode = Value; }
  void SetDownloadFolder(const QString &Value);

  // The two halves of a search, run on the user-interface thread by the search thread.
  void StartSearch();
  void StopSearch();
  // A record delivered by an engine (under the lock).
  void AcceptRecord(TVynOnlineSongLinkDataItem *Record);
  void OnEngineComplete(TVynSongLinksGetterObject *Engine);
  void OnEngineError(TVynSongLinksGetterObject *Engine);

  QString EnginesFolder;
  bool PowerEnginesUsed = false;
  QString Keyword;
  TVynMediaClassifiedType MediaType = mctAudio;
  quint8 SearchSongType = 0; // 0 any, 1 MP3, 2 WMA, 3 RM, 4 SWF
  TVynSongLinkCheckMode SongLinkCheckMode = slcmDownload;
  QDateTime VerifyId;
  QString DownloadFolder;
  QString DefaultUsedEngines;

  TVynOnlineSongLinkDataItem *Results() const { return results_.get(); }
  TVynOnlineSongLinkDataItem *Accepted() const { return accepted_.get(); }
  TVynOnlineSongLinkCheckers *Checkers() const { return checkers_.get(); }
  const TVynOnlineSearchMsgCenter &MessageCentre() const { return centre_; }

private:
  void LoadSection(class TUltraRegIniFile &Ini, const QString &Folder, const QString &Section);
  int IndexOf(const TVynSongLinksGetterObject *Engine) const;
  void Send(TVynOnlineSearchMessage Message, TVynOnlineSongLinkDataItem *Record);
  void ReportUnchecked(TVynOnlineSongLinkDataItem *Record);
  bool MergeDuplicate(TVynOnlineSongLinkDataItem *Record);
  void SetSearchDone();
  // The engines have all ended: the search is done once the checks have too.
  void EnginesEnded();
  void CompleteSearch();
  void StopThread();

  std::vector<std::unique_ptr<TVynSongLinksGetterObject>> engines_;
  std::vector<bool> busy_;
  std::vector<bool> used_;
  std::unique_ptr<TVynOnlineSongLinkDataItem> results_;
  std::unique_ptr<TVynOnlineSongLinkDataItem> accepted_;
  std::unique_ptr<TVynOnlineSongLinkCheckers> checkers_;
  TVynOnlineSearchMsgCenter centre_;
  Platform::TargetId receiveWnd_ = 0;
  std::recursive_mutex lock_;
  std::unique_ptr<TUltraThread> thread_;
  std::mutex doneMutex_;
  std::condition_variable doneEvent_;
  bool done_ = false;
  bool searchDone_ = false;
  bool awaitingChecks_ = false; // every engine ended; checks still queued or running
  bool completed_ = false;
  std::vector<TEngineFailure> failures_;
  int enginesStarted_ = 0;
  bool stopping_ = false; // StopSearch is stopping the engines
};
