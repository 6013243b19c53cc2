// The result list of the search centre: the handlers of the result tree (cells, images,
// colours, hints, cursor, clicks, drops, the empty-list text) and its sort order.

#include "shell/search/SearchCenter.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "browser/MediaCenterResource.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/common/GlobalResource.h"

#include <QAction>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QMenu>
#include <QUrl>
#include <cmath>

namespace {

// "%-3.2f" of the design: two decimals, no padding that shows.
QString Fixed2(double value) {
  return QString::number(value, 'f', 2);
}

// Each "%s" of a translated text takes the next argument as it stands.
QString FillStrings(const QString &format, const QStringList &args) {
  QString text;
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format[i] == QLatin1Char('%') && i + 1 < format.size() && format[i + 1] == QLatin1Char('s')) {
      text += args.value(next++);
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

// -1, 0 or 1: the sign of B - A.
template <class T> int SignOfDifference(T a, T b) {
  return a < b ? 1 : (b < a ? -1 : 0);
}

} // namespace

void TfmSearchCenter::HookTree() {
  if (!ResultTree)
    return;
  TUltraVirtualTree &tree = *ResultTree;
  tree.SetMultiSelect(true);
  tree.SetDragSourceKind(kDragSourceKind);
  tree.SetShowSortGlyphs(true);
  tree.setMouseTracking(true);
  tree.viewport()->installEventFilter(this);
  tree.installEventFilter(this); // Return on a row
  tree.OnInitNode = [this](TUltraVirtualTree *sender, TUltraNodeId, TUltraNodeId node) {
    const TVynSongSearchManager *manager = ActiveManager();
    const int index = sender->GetIndex(node);
    if (!manager || index < 0 || index >= manager->GetAcceptedCount()) {
      sender->SetNodeData(node, 0);
      return;
    }
    // Every row the tree holds belongs to the active manager: a new search or a clear
    // empties the rows first.
    rowsVerifyId_ = manager->VerifyId;
    sender->SetNodeData(node, index + 1);
  };
  tree.OnGetText = [this](TUltraVirtualTree *, TUltraNodeId node, int column) {
    return CellText(node, column);
  };
  tree.OnGetImageIndex = [this](TUltraVirtualTree *, TUltraNodeId node, int column) {
    return CellImage(node, column);
  };
  tree.OnGetHint = [this](TUltraVirtualTree *, TUltraNodeId node, int column) {
    return CellHint(node, column);
  };
  tree.OnPaintText = [this](TUltraVirtualTree *, TUltraNodeId node, int, QFont &, QColor &color) {
    color = CellColor(node);
  };
  tree.OnCompareNodes = [this](TUltraVirtualTree *, TUltraNodeId a, TUltraNodeId b, int column,
                               TUltraSortDirection direction) {
    return CompareNodes(a, b, column, direction);
  };
  tree.OnHeaderClick = [this](TUltraVirtualTree *sender, int column) {
    sender->SetSortDirection(sender->SortDirection() == TUltraSortDirection::sdAscending
                                 ? TUltraSortDirection::sdDescending
                                 : TUltraSortDirection::sdAscending);
    sender->SetSortColumn(column);
    SortResults();
  };
  tree.OnDragOver = [](TUltraVirtualTree *, const TUltraDropInfo &info) {
    return info.Payload && info.Payload->SourceKind == kDragSourceKind;
  };
  tree.OnDragDrop = [this](TUltraVirtualTree *, const TUltraDropInfo &info) {
    if (info.Payload && info.Payload->SourceKind == kDragSourceKind)
      actDownloadExecute();
  };
  connect(&tree, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
    CellClicked(ResultTree->NodeOf(index), index.column());
  });
  // A double click downloads the focused row, as Return on it does (eventFilter).
  connect(&tree, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex &) { actDownloadExecute(); });
  // The commands on a row follow the row focused and the rows chosen.
  connect(tree.selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { UpdateRowCommands(); });
  connect(tree.selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateRowCommands(); });
  for (QMenu *menu : {pmSearchResult, Popup_search})
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateRowCommands(); });
  tree.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    QMenu *menu = MediaClass == mctVideo ? Popup_search : pmSearchResult;
    menu->popup(ResultTree->viewport()->mapToGlobal(pos));
  });
  QFont font = tree.font();
  font.setPointSize(12);
  tree.SetEmptyTextFont(font);
}

TVynOnlineSongLinkDataItem *TfmSearchCenter::RecordOfNode(TUltraNodeId node) const {
  if (!ResultTree || !node)
    return nullptr;
  ResultTree->Model()->InitNode(node);
  const qint64 place = ResultTree->GetNodeData(node);
  const TVynSongSearchManager *manager = ActiveManager();
  if (place <= 0 || !manager || manager->VerifyId != rowsVerifyId_)
    return nullptr;
  return manager->Accepted()->GetItem(int(place - 1));
}

TVynOnlineSongLinkDataItem *TfmSearchCenter::FocusedRecord() const {
  return ResultTree ? RecordOfNode(ResultTree->FocusedNode()) : nullptr;
}

qint64 TfmSearchCenter::SourceCount(const TVynOnlineSongLinkDataItem &record) const {
  switch (record.ItemFromType) {
  case osiftWeb:
    return record.SongUrls()->Count();
  case osiftP2P:
    return record.P2PChildRecordCount() + 1;
  default:
    return 0;
  }
}

QString TfmSearchCenter::CellText(TUltraNodeId node, int column) const {
  const TVynOnlineSongLinkDataItem *record = RecordOfNode(node);
  return record ? RecordText(*record, column) : QString();
}

QString TfmSearchCenter::RecordText(const TVynOnlineSongLinkDataItem &r, int column) const {
  const TVynOnlineSongLinkDataItem *record = &r;
  switch (column) {
  case colTitle:
    return record->SongTitle;
  case colArtist:
    return record->ArtistTitle;
  case colAlbum:
    return record->AlbumTitle;
  case colSourceType:
    return fmGlobalResource ? fmGlobalResource->GetMediaTypeTitle(record->MediaType) : QString();
  case colResCount:
    return QString::number(SourceCount(*record));
  case colConnectSpeed:
    return record->ConnectSpeed > 0 ? Fixed2(record->ConnectSpeed / 1000.0) + QLatin1Char('s')
                                    : QString();
  case colDownloadSpeed:
    return record->ItemFromType == osiftWeb && record->DownloadSpeed > 0
               ? TUltraText::SpeedText(record->DownloadSpeed)
               : QString();
  case colFileSize:
    return record->SongFileSize > 0 ? Fixed2(double(record->SongFileSize) / 1048576.0) +
                                          QLatin1Char('M')
                                    : QString();
  case colSources:
    return record->SearchSources;
  default:
    return {};
  }
}

int TfmSearchCenter::CellImage(TUltraNodeId node, int column) const {
  TVynOnlineSongLinkDataItem *record = RecordOfNode(node);
  if (!record)
    return -1;
  switch (column) {
  case colDownload:
    if (record->ItemFromType != osiftWeb && record->ItemFromType != osiftP2P)
      return -1;
    if (record->ConnectState == lcsFailed) {
      // A failed link has no time and no size to show from now on.
      record->ConnectSpeed = 0;
      record->SongFileSize = 0;
      return -1;
    }
    return int(imConnecting) + int(record->ConnectState);
  case colLyric:
    return imSearchLyric;
  case colRing:
    return imSongRing;
  case colTryPlay:
    return imTryPlay;
  case colSongType:
    return GetFormatImageIndex(*record);
  default:
    return -1;
  }
}

int TfmSearchCenter::GetFormatImageIndex(const TVynOnlineSongLinkDataItem &record) const {
  QString fileName;
  switch (record.ItemFromType) {
  case osiftWeb:
    if (record.SongUrls()->Count() == 0)
      return -1;
    fileName = QUrl(record.SongUrls()->GetItem(0)->Url).path();
    break;
  case osiftP2P:
    fileName = QString::fromUtf8(record.P2PRecord.FileName);
    break;
  default:
    return -1;
  }
  return MediaCenterResource().GetFileImageIndex(fileName);
}

QColor TfmSearchCenter::CellColor(TUltraNodeId node) const {
  const TVynOnlineSongLinkDataItem *record = RecordOfNode(node);
  return record && !record->IsLinkValid() ? QColor(128, 128, 128) : QColor(Qt::black);
}

QString TfmSearchCenter::CellHint(TUltraNodeId node, int column) const {
  const TVynOnlineSongLinkDataItem *record = RecordOfNode(node);
  if (!record)
    return {};
  const QStringList names{record->ArtistTitle, record->SongTitle};
  const auto invalidHint = [&] {
    return Text(record->ConnectState == lcsConnecting ? QStringLiteral("HintIconConnecting")
                                                      : QStringLiteral("HintIconConnectFailed"));
  };
  switch (column) {
  case colDownload:
    if (!record->IsLinkValid())
      return invalidHint();
    if (record->ConnectState == lcsDownloaded)
      return Text(QStringLiteral("HintIconSongDownloaded"));
    return FillStrings(Text(QStringLiteral("HintIconDownloadSong")), names);
  case colLyric:
    return FillStrings(Text(QStringLiteral("HintIcoSearchLyric")), names);
  case colRing:
    return FillStrings(Text(QStringLiteral("HintIconSearchRing")), names);
  case colTryPlay:
    return record->IsLinkValid() ? FillStrings(Text(QStringLiteral("HintIconTryPlay")), names)
                                 : invalidHint();
  default:
    return {}; // the tree shows a cell's text that does not fit
  }
}

Qt::CursorShape TfmSearchCenter::CellCursor(TUltraNodeId node, int column) const {
  const TVynOnlineSongLinkDataItem *record = RecordOfNode(node);
  if (!record)
    return Qt::ArrowCursor;
  bool hand = false;
  switch (column) {
  case colDownload:
    hand = record->IsLinkValid() && record->ConnectState != lcsDownloaded;
    break;
  case colLyric:
  case colRing:
    hand = true;
    break;
  case colTryPlay:
    hand = record->IsLinkValid();
    break;
  default:
    break;
  }
  return hand ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

void TfmSearchCenter::CellClicked(TUltraNodeId node, int column) {
  if (!RecordOfNode(node))
    return;
  switch (column) {
  case colDownload:
    actDownloadExecute();
    break;
  case colLyric:
    actSearchLyricExecute();
    break;
  case colRing:
    actSearchRingExecute();
    break;
  case colTryPlay:
    actTryPlayNowExecute();
    break;
  default:
    break;
  }
}

// Why an engine's search failed, in the user's language.
QString TfmSearchCenter::FailureText(const TWebPageFault &fault) const {
  switch (fault.Failure) {
  case TWebPageFailure::Unreachable:
    return Text(QStringLiteral("SearchFailUnreachable"));
  case TWebPageFailure::HttpError:
    return TUltraText::FillText(Text(QStringLiteral("SearchFailHttpError")),
                                {QString::number(fault.Status)});
  case TWebPageFailure::TooLarge:
    return Text(QStringLiteral("SearchFailTooLarge"));
  case TWebPageFailure::TimedOut:
    return Text(QStringLiteral("SearchFailTimedOut"));
  case TWebPageFailure::NotAPage:
    return Text(QStringLiteral("SearchFailNotAPage"));
  default:
    return Text(QStringLiteral("SearchFailUnreadable"));
  }
}

// The engines of a completed search that could not get their result pages, each with why.
// An engine whose page came but gave no row found nothing: it did not fail.
QStringList TfmSearchCenter::FailedEngines(const TVynSongSearchManager *manager) const {
  QStringList lines;
  if (!manager || !manager->SearchCompleted())
    return lines;
  for (const TVynSongSearchManager::TEngineFailure &failure : manager->EngineFailures())
    if (failure.Fault.Failure != TWebPageFailure::None)
      lines << TUltraText::FillText(Text(QStringLiteral("SearchFailedEngine")),
                                    {failure.Engine, FailureText(failure.Fault)});
  return lines;
}

void TfmSearchCenter::UpdateEmptyText() {
  if (!ResultTree)
    return;
  const TVynSongSearchManager *manager = ActiveManager();
  // A search is under way from its start until its completion or its stop.
  const bool searching = manager && !manager->SearchDone() &&
                         (manager->IsSearching() || manager->SearchThreadRunning());
  QString text;
  if (manager && manager->EngineCount() == 0) {
    // A search without a single engine finds nothing: the list says why.
    text = Text(QStringLiteral("NoEngineTip"));
  } else if (searching) {
    text = Text(QStringLiteral("SearchingTip"));
  } else if (const QStringList failed = FailedEngines(manager);
             !failed.isEmpty() && failed.size() >= manager->EnginesStarted()) {
    // No engine got its pages: the list names each and why.
    text = (QStringList{Text(QStringLiteral("SearchFailedTip"))} + failed).join(QLatin1Char('\n'));
  } else if (manager && manager->SearchCompleted()) {
    // The engines that failed are named too: theirs may be the songs that were not found.
    text = Text(QStringLiteral("NoResultsTip"));
    if (!failed.isEmpty())
      text = (QStringList{text, Text(QStringLiteral("SomeEnginesFailedTip"))} + failed)
                 .join(QLatin1Char('\n'));
  } else if (manager && manager->SearchDone() && manager->VerifyId.isValid()) {
    // Stopped (by the user, or by the search's time limit) before a song was found.
    text = Text(QStringLiteral("SearchStoppedTip"));
  } else {
    text = Text(QStringLiteral("ReadySearchTip"));
  }
  // A search that ended with the songs it found left out says how many, and why.
  if (const int rejected = search_.RejectedCount();
      manager && manager->SearchDone() && manager->EngineCount() > 0 && rejected > 0)
    text += QLatin1Char('\n') +
            TUltraText::FillText(lang_->GetCountText(QStringLiteral("LeftOutTip"), rejected),
                                 {QString::number(rejected)});
  if (ResultTree->EmptyText() != text)
    ResultTree->SetEmptyText(text);
}

int TfmSearchCenter::SpeedColumn() {
  const TVynMediaSettings *settings =
      fmGlobalResource ? fmGlobalResource->MediaSettings() : nullptr;
  return !settings || settings->SearchSet->SongLinkCheckMode == slcmDownload ? colDownloadSpeed
                                                                           : colConnectSpeed;
}

void TfmSearchCenter::SetSpeedColumns() {
  if (!ResultTree)
    return;
  const int shown = SpeedColumn();
  ResultTree->setColumnHidden(colConnectSpeed, shown != colConnectSpeed);
  ResultTree->setColumnHidden(colDownloadSpeed, shown != colDownloadSpeed);
}

// Rows never move under the pointer: while it rests on the rows, the re-sort waits until it
// leaves them (new rows meanwhile come last), so a click takes the row the user aimed at
// however many results arrive. The focused row, when it shows, still shows after a re-sort,
// so the row Return downloads stays before the user's eyes.
void TfmSearchCenter::SortResults() {
  if (!ResultTree || ResultTree->SortColumn() < 0)
    return;
  sortWaiting_ = ResultTree->viewport()->underMouse();
  if (sortWaiting_)
    return;
  const TUltraNodeId focused = ResultTree->FocusedNode();
  const bool shown = focused && ResultTree->visualRect(ResultTree->IndexOf(focused))
                                    .intersects(ResultTree->viewport()->rect());
  ResultTree->SortTree(ResultTree->SortColumn(), ResultTree->SortDirection(), true);
  if (shown)
    ResultTree->ScrollIntoView(focused, false);
}

// ---- The sort order -------------------------------------------------------------------------

int TfmSearchCenter::CompareNodes(TUltraNodeId a, TUltraNodeId b, int column,
                                  TUltraSortDirection direction) const {
  return CompareRecords(RecordOfNode(a), RecordOfNode(b), column, direction);
}

int TfmSearchCenter::CompareRecords(const TVynOnlineSongLinkDataItem *a,
                                    const TVynOnlineSongLinkDataItem *b, int column,
                                    TUltraSortDirection direction) const {
  if (!a || !b)
    return 0;
  const bool ascending = direction == TUltraSortDirection::sdAscending;
  // A missing value (0) takes the other's value plus one in one direction and minus one in
  // the other, so rows without a value gather at one end; the answer is a sign, so sizes
  // and speeds of any magnitude order correctly.
  const auto largestFirst = [ascending](auto valueA, auto valueB) {
    using T = decltype(valueA);
    if (valueA == T(0) && valueB == T(0))
      return 0;
    const T step = ascending ? T(1) : T(-1);
    if (valueA == T(0))
      valueA = valueB + step;
    if (valueB == T(0))
      valueB = valueA + step;
    return ascending ? SignOfDifference(valueA, valueB) : SignOfDifference(valueB, valueA);
  };
  switch (column) {
  case colResCount:
    return largestFirst(a->IsLinkValid() ? SourceCount(*a) : qint64(0),
                        b->IsLinkValid() ? SourceCount(*b) : qint64(0));
  case colFileSize:
    return largestFirst(a->IsLinkValid() ? a->SongFileSize : qint64(0),
                        b->IsLinkValid() ? b->SongFileSize : qint64(0));
  case colConnectSpeed: {
    // The fastest response first: the smallest time.
    qint64 valueA = a->IsLinkValid() ? a->ConnectSpeed : 0;
    qint64 valueB = b->IsLinkValid() ? b->ConnectSpeed : 0;
    if (valueA == 0 && valueB == 0)
      return 0;
    const qint64 step = ascending ? 1 : -1;
    if (valueA == 0)
      valueA = valueB + step;
    if (valueB == 0)
      valueB = valueA + step;
    return ascending ? SignOfDifference(valueB, valueA) : SignOfDifference(valueA, valueB);
  }
  case colDownloadSpeed: {
    const auto speed = [](const TVynOnlineSongLinkDataItem *r) {
      return r->IsLinkValid() && r->DownloadSpeed > 0 ? std::llround(double(r->DownloadSpeed) * 100)
                                                      : 0LL;
    };
    return largestFirst(qint64(speed(a)), qint64(speed(b)));
  }
  default:
    break;
  }
  const bool validA = a->IsLinkValid();
  const bool validB = b->IsLinkValid();
  if (!validA && !validB)
    return 0;
  // A valid record first in both directions (the tree reverses descending answers).
  if (validA != validB)
    return (validA ? -1 : 1) * (ascending ? 1 : -1);
  const QString textA = RecordText(*a, column);
  const QString textB = RecordText(*b, column);
  if (textA.isEmpty() && textB.isEmpty())
    return 0;
  if (textA.isEmpty() != textB.isEmpty())
    return (textA.isEmpty() ? 1 : -1) * (ascending ? 1 : -1);
  return textA.compare(textB, Qt::CaseInsensitive);
}
