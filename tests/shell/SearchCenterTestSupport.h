#pragma once

// A search centre on Qt's offscreen platform driving a real result tree and folder box,
// with the global resource form (its settings set in ZYD_PLAYER_HOME), the media browser's
// resources, the media-formats module and recording fakes of the main window
// (FakeSearchHost), the services' downloads and the download centre's status line
// (FakeSearchDownloads, handed to the services' search) and the batch chooser
// (FakeBatchChooser). SiteEngines() points the centre at the local test search site with
// the shipped example engine.

#include "ShellWindowTest.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "app/ZydServices.h"
#include "online/TestSearchSite.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/search/SearchCenter.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace ZydTest {

class FakeSearchHost : public IVynSearchCenterHost {
public:
  QStringList Calls;
  TVynKeywordListModel Box;
  bool SitesSet = true; // what the lyric and ring-tone searches answer

  TVynKeywordListModel *SearchBox() override { return &Box; }
  void ShowDownloadSelector() override { Calls << "ShowDownloadSelector"; }
  void CloseDownloadSelector() override { Calls << "CloseDownloadSelector"; }
  void SetSearchKind(TVynMediaClassifiedType type) override {
    Calls << QStringLiteral("SetSearchKind %1").arg(int(type));
  }
  bool SearchRing(const QString &title, const QString &artist) override {
    Calls << "SearchRing " + title + "|" + artist;
    return SitesSet;
  }
  bool SearchLyric(const QString &title, const QString &artist) override {
    Calls << "SearchLyric " + title + "|" + artist;
    return SitesSet;
  }
  void ShowWebBrowserView() override { Calls << "ShowWebBrowserView"; }
};

class FakeSearchDownloads : public IVynSearchDownloads, public IVynSearchStatus {
public:
  QStringList Calls;
  QString Prompt;
  QString ValidCount;
  QString TargetFolder; // where TargetPathFor puts files
  // Runs inside AddDownloadJob before it answers (a test may look around or throw).
  std::function<void(const TVynOnlineSongLinkDataItem &)> OnAddJob;
  quint64 NextJob = 1;

  void SetNextDownloadNames(const QString &artist, const QString &album,
                            const QString &title) override {
    Calls << "names " + artist + "|" + album + "|" + title;
  }
  QString TargetPathFor(const TVynOnlineSongLinkDataItem &record) override {
    return TargetFolder + record.ArtistTitle + " - " + record.SongTitle + ".mp3";
  }
  quint64 AddDownloadJob(const TVynOnlineSongLinkDataItem &record) override {
    if (OnAddJob)
      OnAddJob(record);
    Calls << "job " + record.SongTitle;
    return NextJob++;
  }
  void SetJobTargetPath(quint64 job, const QString &path) override {
    Calls << QStringLiteral("target %1 %2").arg(job).arg(path);
  }
  void SaveDownloadingItems() override { Calls << "save"; }
  void StartJob(quint64 job) override { Calls << QStringLiteral("start %1").arg(job); }
  void ShowPrompt(const QString &text) override { Prompt = text; }
  void ShowValidCount(const QString &text) override { ValidCount = text; }
};

class FakeBatchChooser : public IVynBatchDownloadChooser {
public:
  struct Entry {
    QString Title;
    int Tag;
  };
  QList<Entry> Entries;
  bool Answer = true;
  int Shown = 0;
  QString Folder;

  void Clear() override { Entries.clear(); }
  void SetSpeedTitle(const QString &) override {}
  void Add(const TVynOnlineSongLinkDataItem &record, int tag, const QString &) override {
    Entries.append({record.SongTitle, tag});
  }
  int Count() const override { return int(Entries.size()); }
  bool Choose() override {
    ++Shown;
    return Answer;
  }
  QList<int> ChosenTags() const override {
    QList<int> tags;
    for (const Entry &entry : Entries)
      tags << entry.Tag;
    return tags;
  }
  QString TargetFolder() const override { return Folder; }
  void OfferFolder(const QString &folder) override { Offered << folder; }
  QStringList Offered; // the folders offered, one a batch
};

class SearchCenterTest : public ShellWindowTest {
protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    Settings().DownloadSet->DownloadTargetFolder = Downloads.Path() + "/";
    window = std::make_unique<QWidget>();
    window->resize(1000, 360);
    auto *layout = new QVBoxLayout(window.get());
    tree = new TUltraVirtualTree(window.get());
    tree->setObjectName("treeSearchResult");
    QList<TUltraTreeColumn> columns;
    for (int width : {120, 80, 80, 60, 40, 40, 40, 40, 40, 60, 80, 80, 80, 200})
      columns.append({QString(), width, Qt::AlignLeft | Qt::AlignVCenter});
    tree->SetColumns(columns);
    tree->SetDefaultNodeHeight(24);
    box = new QComboBox(window.get());
    box->setObjectName("cbTargetFolder");
    box->setEditable(true);
    layout->addWidget(tree);
    layout->addWidget(box);
  }

  void TearDown() override {
    centre.reset();
    services.reset();
    window.reset();
    ShellWindowTest::TearDown();
  }

  // The centre over the tree and the box, initialised and with the settings applied.
  TfmSearchCenter &MakeCentre() {
    if (!services)
      services = std::make_unique<TZydServices>();
    centre = std::make_unique<TfmSearchCenter>(*services);
    centre->Host = &Host;
    services->Search().Downloads = &Fake;
    centre->Status = &Fake;
    centre->ChooserFactory = [this] {
      auto chooser = std::make_unique<FakeBatchChooser>();
      chooser->Folder = ChooserFolder;
      chooser->Answer = ChooserAnswer;
      Chooser = chooser.get();
      return chooser;
    };
    if (!enginesFolder_.isEmpty())
      centre->EnginesFolder = enginesFolder_;
    centre->ResultTree = tree;
    centre->TargetFolderBox = box;
    centre->Initialize();
    centre->ApplySettings();
    return *centre;
  }

  // The example engine on the test site, listed in an "Engines.ini" of the test's own.
  void SiteEngines() {
    site_ = std::make_unique<TestSearchSite>();
    const QString folder = Temp.File("Engines");
    QDir().mkpath(folder);
    site_->EngineFile(folder);
    WriteAll(folder + "/Engines.ini", "[Engines]\nCount=1\nItem0=site.ini\n");
    enginesFolder_ = QDir(fmUltraGlobalRes->GetLanguagePath()).relativeFilePath(folder) + "/";
  }
  TestSearchSite &Site() { return *site_; }
  // Song file N.mp3 of the site has Bytes bytes and answers LatencyMs late.
  void SongFile(int n, qint64 bytes, int latencyMs = 0) {
    Site().Server().Handle("/f/" + QByteArray::number(n) + ".mp3",
                           [bytes, latencyMs](const HttpLogEntry &) {
                             return HttpReply{200, {{"Content-Type", "audio/mpeg"}},
                                              QByteArray(bytes, 'm'), latencyMs, 0, true};
                           });
  }

  // The records of the rows in shown order (nullptr for a row without one).
  QList<TVynOnlineSongLinkDataItem *> Rows() const {
    QList<TVynOnlineSongLinkDataItem *> rows;
    for (TUltraNodeId node = tree->GetFirst(); node; node = tree->GetNext(node))
      rows << centre->RecordOfNode(node);
    return rows;
  }
  TUltraNodeId Node(int row) const { return tree->GetNode(0, row); }
  TVynSongSearchManager *Manager() const { return centre->ActiveManager(); }

  // A record of the active manager's accepted list, proved with a size and a time.
  TVynOnlineSongLinkDataItem *Accept(const QString &title, const QString &url, qint64 size,
                                     qint32 connectMs, TVynLinkConnectState state = lcsSuccess) {
    TVynOnlineSongLinkDataItem record;
    record.SongTitle = title;
    record.ArtistTitle = title + " Artist";
    record.AlbumTitle = title + " Album";
    record.ItemFromType = osiftWeb;
    record.MediaType = mctAudio;
    record.AddUrl(url, QString(), 0, connectMs);
    record.SongFileSize = size;
    record.ConnectState = state;
    record.DeleteUsed = false;
    Manager()->AddAccepted(&record);
    centre->RefreshResults(Manager(), true);
    return Manager()->Accepted()->GetItem(Manager()->GetAcceptedCount() - 1);
  }

  TempDir Temp;
  TempDir Downloads;
  FakeSearchHost Host;
  FakeSearchDownloads Fake;
  FakeBatchChooser *Chooser = nullptr;
  QString ChooserFolder = Temp.File("Batch"); // the folder the chooser answers
  bool ChooserAnswer = true;
  std::unique_ptr<QWidget> window;
  TUltraVirtualTree *tree = nullptr;
  QComboBox *box = nullptr;
  std::unique_ptr<TZydServices> services;
  std::unique_ptr<TfmSearchCenter> centre;

private:
  std::unique_ptr<TestSearchSite> site_;
  QString enginesFolder_;
};

} // namespace ZydTest
