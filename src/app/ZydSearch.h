#pragma once

// The search of the application's services (TZydServices::Search()), which no window owns:
// the search front the search window shows (TVynMultiSearchMan, made anew for every search
// and by the clear-list command), the result filter, and the start of a download from a
// result. A proved result of the active search passes the filter before it enters the
// manager's accepted list ("FilterUsed" records of a known size: title, artist, album,
// connect speed and size against the filter's rules; a result of unknown size, whose link
// was not checked, is not judged by size). A rejected one never enters the list, which the
// window's rows show, and is marked failed with no speed and no size; ResultFound follows,
// for every proved result, accepted or not.
//
// A download from a result goes through IVynSearchDownloads, by default the services'
// downloads (TZydDownloads).
//
// Other windows reach the search window only through here: a search they ask for
// (AskSearch: a finished download searched again) and results added from outside the
// front (ResultsAdded: the P2P client's) are signals the search window follows. UI thread
// only.

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class TVynMultiSearchMan;
class TVynMediaSettings;
class TVynOnlineSongLinkDataItem;
class TVynSongSearchFilterParamData;
class TVynSongSearchFilters;
class TVynSongSearchManager;

// What the start of a download from a result needs of the downloads.
class IVynSearchDownloads {
public:
  virtual ~IVynSearchDownloads() = default;
  // The names the next download job takes.
  virtual void SetNextDownloadNames(const QString &artist, const QString &album,
                                    const QString &title) = 0;
  // The target path of a record: the default path, then the rule of its song type.
  virtual QString TargetPathFor(const TVynOnlineSongLinkDataItem &record) = 0;
  // A new download job for the record; its serial, 0 when none was made.
  virtual quint64 AddDownloadJob(const TVynOnlineSongLinkDataItem &record) = 0;
  virtual void SetJobTargetPath(quint64 job, const QString &path) = 0;
  // The list of running downloads is written ("DownloadingItems.dat").
  virtual void SaveDownloadingItems() = 0;
  // The job starts once the list of running downloads that names it is on disk.
  virtual void StartJob(quint64 job) = 0;
};

class TZydSearch : public QObject {
  Q_OBJECT
public:
  // Downloads: where downloads from results go (not owned).
  explicit TZydSearch(IVynSearchDownloads &downloads, QObject *parent = nullptr);
  ~TZydSearch() override;

  // Where downloads from results go; the services' downloads unless a caller hands in others.
  IVynSearchDownloads *Downloads;
  // Relative to the language folder; tests point it elsewhere.
  QString EnginesFolder = QStringLiteral("Engines/");

  // The front, made when missing (its engines loaded, the settings applied, its events
  // hooked); the valid count starts at 0 with it.
  TVynMultiSearchMan *GetSearchMan();
  // The front's search manager (the front is made when missing); nullptr without a slot.
  // Throws "Cannot get valid active SearchMan handle!" for a slot without a manager.
  TVynSongSearchManager *GetSearchManager();
  // The manager of an existing front; nullptr without one.
  TVynSongSearchManager *ActiveManager() const;
  bool HasFront() const { return bool(searchMan_); }
  // The front is stopped (its waiting link checks delivered) and freed.
  void ResetFront();
  // The front's search is stopped; nothing without a front.
  void StopFront();
  // The search settings reach the front and its active manager.
  void ApplySettings();
  // Proved results of the active search that passed the filter, and that it rejected (each
  // smaller than the filter's 1 MiB).
  int ValidCount() const { return validCount_; }
  int RejectedCount() const { return rejectedCount_; }

  // The filter on a proved result of Manager, which enters the accepted list only when it
  // passes; ResultFound follows.
  void LinkCheckSuccess(TVynSongSearchManager *manager, TVynOnlineSongLinkDataItem *record);

  // The untitled names fill an empty artist and album of the record, and the record's names
  // are the next job's.
  void SetDownloadSongNames(TVynOnlineSongLinkDataItem &record);
  // The start of a download of Record from the active search into Folder: the manager's
  // download folder, the names, the target (TargetPath, or the downloads' rule), a job made,
  // its folder created, its target set, the job list saved and the job started. The job's
  // serial, 0 when no job was made.
  quint64 DownloadResult(TVynOnlineSongLinkDataItem &record, const QString &folder,
                         const QString &targetPath);
  // DownloadResult's steps for a batch: AddResult makes the job (its target set, nothing
  // saved or started); StartDownloads saves the job list once and starts the jobs, each
  // once the list that names it is on disk.
  quint64 AddResult(TVynOnlineSongLinkDataItem &record, const QString &folder,
                    const QString &targetPath);
  void StartDownloads(const QList<quint64> &jobs);

  // A search for Keyword asked for by another window (a finished download's search again):
  // SearchAsked follows, and the search window that follows it searches as its own search
  // command does. True when a search began (SearchBegun was called meanwhile); false
  // without a search window or when it started none (an empty keyword, automatic download).
  bool AskSearch(const QString &keyword);
  // The search window began a search.
  void SearchBegun() { ++searchesBegun_; }
  // Results entered the active search from outside the front (the P2P client's):
  // ResultsChanged follows with the active manager.
  void ResultsAdded();

signals:
  // A proved result of Manager was filtered (accepted or marked failed).
  void ResultFound(TVynSongSearchManager *manager);
  // The search of Manager ended; an engine of it failed.
  void SearchComplete(TVynSongSearchManager *manager);
  void EngineFailed(TVynSongSearchManager *manager);
  // Another window asks for a search of Keyword (AskSearch).
  void SearchAsked(const QString &keyword);
  // The results of Manager changed outside the front (ResultsAdded).
  void ResultsChanged(TVynSongSearchManager *manager);

private:
  TVynMediaSettings *Settings() const;
  void HookFront(TVynMultiSearchMan &front);
  // The result filter rejects the record.
  bool Rejected(const TVynOnlineSongLinkDataItem &record);

  std::unique_ptr<TVynSongSearchFilters> filters_;
  std::unique_ptr<TVynSongSearchFilterParamData> filterParams_;
  std::unique_ptr<TVynMultiSearchMan> searchMan_;
  int validCount_ = 0;
  int rejectedCount_ = 0;
  quint64 searchesBegun_ = 0;
};
