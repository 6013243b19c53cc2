#pragma once

// The batch download chooser: a modal dialog in which the user picks, from several search
// results, the songs to download at once and the folder they go to. The search centre
// fills it (IVynBatchDownloadChooser) and downloads what it answers.
//
// Its entries (TVynSelectMultiSongItem) point at the centre's records, which outlive the
// dialog's showing; each carries whether it is chosen. The list (treeSongs) is a checkable
// view over them: row i shows entry i and its check box is the entry's choice.
//
// The format boxes choose by the format group of a record's song type (WMA, RM, SWF, all
// others MP3), then the two "same title"/"same artist" boxes leave only the first chosen
// entry of each title or artist (compared without regard to case). Any box click applies
// that rule anew and drops choices made by hand.
//
// UI thread only.

#include "shell/search/SearchCenter.h"

#include <QDialog>
#include <QList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeView;
class TUltraTextStore;
class TVynOnlineSongLinkDataItem;

// One entry of the chooser.
struct TVynSelectMultiSongItem {
  const TVynOnlineSongLinkDataItem *SongRecord = nullptr; // not owned
  bool Selected = true;
  int Tag = 0;   // the search centre's tag of the record
  QString Speed; // the speed as the search centre's list shows it
};

class TfmSelectMultiDownload : public QDialog, public IVynBatchDownloadChooser {
public:
  static constexpr int kClientWidth = 673;
  static constexpr int kClientHeight = 619;

  explicit TfmSelectMultiDownload(QWidget *parent = nullptr);
  ~TfmSelectMultiDownload() override;

  // The folder box takes the download folder setting.
  void Prepare();
  // The format icon of a record (the search centre's rule); unset: none.
  std::function<QIcon(const TVynOnlineSongLinkDataItem &)> FormatIcon;

  // IVynBatchDownloadChooser.
  void Clear() override;
  // Until a title is given the column takes its own caption.
  void SetSpeedTitle(const QString &title) override;
  void Add(const TVynOnlineSongLinkDataItem &record, int tag, const QString &speed) override;
  int Count() const override { return int(entries_.size()); }
  // Resets the format boxes (MP3 and WMA on), applies the rules and shows the dialog;
  // true when it closed with OK.
  bool Choose() override;
  QList<int> ChosenTags() const override;
  // The folder box's text, else the download folder setting.
  QString TargetFolder() const override;
  void OfferFolder(const QString &folder) override;

  int GetChosenCount() const;
  const TVynSelectMultiSongItem *GetEntry(int index) const;
  // Every entry's choice from the format boxes, then the de-duplication boxes.
  void ApplyFilters();
  // The rows and both count labels follow the entries.
  void RefreshList();
  // The cell text of an entry (its record's title, artist and album, its speed, its
  // record's file size).
  static QString CellText(const TVynSelectMultiSongItem &entry, int column);

  QLabel *lbExplain, *lbListTitle, *lbSelected, *lbTotal;
  QTreeView *treeSongs;
  QPushButton *btnSelectAll, *btnSelectInvert, *btnSelectNone;
  QCheckBox *cbSelectMP3, *cbSelectWMA, *cbSelectRM, *cbSelectSWF, *cbUnselectSameTitle,
      *cbUnselectSameArtist;
  QComboBox *cbTargetFolder;
  QPushButton *btnBrowserTargetFolder, *btnOK, *btnCancel;

private:
  class TModel;
  void BuildControls();
  void ApplyTexts();
  // No caption is cut: a column narrower than its caption is widened to it.
  void FitColumns();
  void SelectAll(int how); // 0 none, 1 all, 2 invert
  void Unselect(bool byTitle);
  QString Text(const QString &key) const;

  TUltraTextStore *lang_;
  QList<TVynSelectMultiSongItem> entries_;
  TModel *model_;
};
