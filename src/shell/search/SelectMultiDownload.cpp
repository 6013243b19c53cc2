/*
 * Shows song records in a modal dialog as checkable rows, so the user can pick which to download
 * and into which folder. A caller fills it with Clear, then Add (a record, its tag and its speed
 * text) and SetSpeedTitle, calls Choose, and on acceptance reads ChosenTags and TargetFolder.
 * TModel holds no rows of its own: it reads and writes the dialog's entries_ list, and RefreshList
 * brings the view and the two count labels up to date after the choice changes. The filter boxes
 * rebuild the choice from scratch: first by the song type's group, then by dropping repeated
 * titles or artists.
 */
#include "shell/search/SelectMultiDownload.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSearchModules.h"
#include "shell/common/GlobalResource.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kColumnCount = 5;
// Design widths in pixels, in column order; FitColumns only ever widens a column beyond these,
// never narrows it below them.
constexpr int kColumnWidths[kColumnCount] = {150, 100, 100, 80, 100};
// Fallback captions, used when the translated header text does not split into exactly kColumnCount
// lines.
const char *const kEnglishHeaders[kColumnCount] = {"Title", "Artist", "Album", "Connect Speed",
                                                   "File Size"};
constexpr int kSpeedColumn = 3;


// Both Prepare and TargetFolder fall back on this; with no settings object it yields an empty
// folder.
QString DownloadFolderSetting() {
  const TVynMediaSettings *settings = MediaSettings();
  return settings ? settings->DownloadSet->DownloadTargetFolder : QString();
}

} // namespace

// The entries as checkable rows.
class TfmSelectMultiDownload::TModel : public QAbstractTableModel {
public:
  explicit TModel(TfmSelectMultiDownload &dialog) : QAbstractTableModel(&dialog), dialog_(dialog) {}
  QStringList Headers;
  QString SpeedTitle; // the search centre's, over the speed column's own caption

  int rowCount(const QModelIndex &parent) const override {
    // Row count comes straight from the dialog's entries_, so any change to that list's size must
    // reach the view through Reset (Clear does it, and RefreshList does it when the counts
    // differ).
    return parent.isValid() ? 0 : int(dialog_.entries_.size());
  }
  int columnCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : kColumnCount;
  }
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= dialog_.entries_.size())
      return {};
    // Rows map one to one onto entries_ by position; the view is never sorted, so row i is entry
    // i.
    const TVynSelectMultiSongItem &entry = dialog_.entries_[index.row()];
    if (role == Qt::DisplayRole && entry.SongRecord)
      return CellText(entry, index.column());
    // Only the first column carries the checkbox, and it mirrors the entry's Selected flag.
    if (role == Qt::CheckStateRole && index.column() == 0)
      return entry.Selected ? Qt::Checked : Qt::Unchecked;
    // FormatIcon is optional; without it the first column shows no image.
    if (role == Qt::DecorationRole && index.column() == 0 && entry.SongRecord && dialog_.FormatIcon)
      return dialog_.FormatIcon(*entry.SongRecord);
    return {};
  }
  bool setData(const QModelIndex &index, const QVariant &value, int role) override {
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= dialog_.entries_.size())
      return false;
    // Checking a box writes straight into the entry; RefreshList then updates the "selected" count
    // label.
    dialog_.entries_[index.row()].Selected = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {role});
    dialog_.RefreshList();
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex &index) const override {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == 0)
      flags |= Qt::ItemIsUserCheckable;
    return flags;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= kColumnCount)
      return {};
    // A speed title set by the caller overrides both the translated and the English caption, and
    // only for this column.
    if (section == kSpeedColumn && !SpeedTitle.isEmpty())
      return SpeedTitle;
    // Example: a translated text of four lines fails the size check, so all five captions fall
    // back to English rather than mixing languages.
    return Headers.size() == kColumnCount ? Headers[section] : QString::fromLatin1(kEnglishHeaders[section]);
  }
  void Reset() {
    // An empty begin/end pair makes the view drop its rows and ask rowCount again.
    beginResetModel();
    endResetModel();
  }

private:
  TfmSelectMultiDownload &dialog_;
};

TfmSelectMultiDownload::TfmSelectMultiDownload(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fmSelectMultiDownload"));
  lang_ = UltraNewTextStore(QStringLiteral("fmSelectMultiDownload"), this);
  model_ = new TModel(*this);
  BuildControls();
  resize(kClientWidth, kClientHeight);
  // ApplyTexts fills the window title and headers, refits the columns and refreshes the count
  // labels.
  UltraBindTexts(lang_, this, [this] { ApplyTexts(); });
}

TfmSelectMultiDownload::~TfmSelectMultiDownload() = default;

QString TfmSelectMultiDownload::Text(const QString &key) const {
  return lang_->GetText(key);
}

void TfmSelectMultiDownload::BuildControls() {
  auto *layout = new QVBoxLayout(this);
  lbExplain = new QLabel(this);
  lbExplain->setObjectName(QStringLiteral("lbExplain"));
  lbExplain->setWordWrap(true);
  lbListTitle = new QLabel(this);
  lbListTitle->setObjectName(QStringLiteral("lbListTitle"));
  treeSongs = new QTreeView(this);
  treeSongs->setObjectName(QStringLiteral("treeSongs"));
  treeSongs->setModel(model_);
  treeSongs->setRootIsDecorated(false);
  treeSongs->setSelectionMode(QAbstractItemView::ExtendedSelection);
  treeSongs->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The focused and selected rows keep the normal text colour.
  QPalette palette = treeSongs->palette();
  palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
  treeSongs->setPalette(palette);
  // Widths are set before the header is laid out; FitColumns widens them later once captions are
  // known.
  for (int column = 0; column < kColumnCount; ++column)
    treeSongs->setColumnWidth(column, kColumnWidths[column]);
  layout->addWidget(lbExplain);
  layout->addWidget(lbListTitle);
  layout->addWidget(treeSongs, 1);

  auto *countLine = new QHBoxLayout;
  lbSelected = new QLabel(this);
  lbSelected->setObjectName(QStringLiteral("lbSelected"));
  lbTotal = new QLabel(this);
  lbTotal->setObjectName(QStringLiteral("lbTotal"));
  btnSelectAll = new QPushButton(this);
  btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
  btnSelectInvert = new QPushButton(this);
  btnSelectInvert->setObjectName(QStringLiteral("btnSelectInvert"));
  btnSelectNone = new QPushButton(this);
  btnSelectNone->setObjectName(QStringLiteral("btnSelectNone"));
  countLine->addWidget(lbSelected);
  countLine->addWidget(lbTotal);
  countLine->addStretch(1);
  countLine->addWidget(btnSelectAll);
  countLine->addWidget(btnSelectInvert);
  countLine->addWidget(btnSelectNone);
  layout->addLayout(countLine);
  // SelectAll's argument: 1 chooses every entry, 2 inverts each, 0 clears all.
  connect(btnSelectAll, &QPushButton::clicked, this, [this] { SelectAll(1); });
  connect(btnSelectInvert, &QPushButton::clicked, this, [this] { SelectAll(2); });
  connect(btnSelectNone, &QPushButton::clicked, this, [this] { SelectAll(0); });

  auto *group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("gbFilters"));
  auto *grid = new QGridLayout(group);
  const std::pair<QCheckBox **, const char *> boxes[] = {
      {&cbSelectMP3, "cbSelectMP3"},         {&cbSelectWMA, "cbSelectWMA"},
      {&cbSelectRM, "cbSelectRM"},           {&cbSelectSWF, "cbSelectSWF"},
      {&cbUnselectSameTitle, "cbUnselectSameTitle"}, {&cbUnselectSameArtist, "cbUnselectSameArtist"}};
  int at = 0;
  for (const auto &[box, name] : boxes) {
    *box = new QCheckBox(group);
    (*box)->setObjectName(QLatin1String(name));
    // The four type boxes fill row 0 (columns 0 to 3); the two "unselect same" boxes go to row 1,
    // columns 0 and 1.
    grid->addWidget(*box, at < 4 ? 0 : 1, at < 4 ? at : at - 4);
    (*box)->setChecked(at < 2); // MP3 and WMA
    // Any box click recomputes the whole choice, so rows the user ticked or unticked by hand are
    // overwritten.
    connect(*box, &QCheckBox::clicked, this, [this] {
      ApplyFilters();
      RefreshList();
    });
    ++at;
  }
  layout->addWidget(group);

  auto *folderLine = new QHBoxLayout;
  cbTargetFolder = new QComboBox(this);
  cbTargetFolder->setObjectName(QStringLiteral("cbTargetFolder"));
  cbTargetFolder->setEditable(true);
  // Without a completer the editable box offers no autocompletion from its list while the user
  // types a folder.
  cbTargetFolder->setCompleter(nullptr);
  btnBrowserTargetFolder = new QPushButton(this);
  btnBrowserTargetFolder->setObjectName(QStringLiteral("btnBrowserTargetFolder"));
  connect(btnBrowserTargetFolder, &QPushButton::clicked, this, [this] {
    const QString folder = TDialogService::Instance().SelectFolder(QString(), cbTargetFolder->currentText());
    // An empty answer from the folder picker leaves the typed folder as it was.
    if (!folder.isEmpty())
      cbTargetFolder->setEditText(folder);
  });
  folderLine->addWidget(cbTargetFolder, 1);
  folderLine->addWidget(btnBrowserTargetFolder);
  layout->addLayout(folderLine);

  auto *buttons = new QHBoxLayout;
  btnOK = new QPushButton(this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
}

void TfmSelectMultiDownload::ApplyTexts() {
  setWindowTitle(Text(QStringLiteral("TfmSelectMultiDownload")));
  model_->Headers = Text(QStringLiteral("SongHeaderTitles")).split(QLatin1Char('\n'));
  // Tells the view every caption may have changed, so the header repaints with the new texts.
  model_->headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
  FitColumns();
  RefreshList();
}

void TfmSelectMultiDownload::FitColumns() {
  QHeaderView &header = *treeSongs->header();
  // A translated caption longer than the design width widens its column; a shorter one keeps the
  // design width.
  for (int column = 0; column < kColumnCount; ++column)
    header.resizeSection(column, qMax(kColumnWidths[column], header.sectionSizeHint(column)));
}

void TfmSelectMultiDownload::Prepare() {
  // Shows the folder from the download settings, or nothing when there are none.
  OfferFolder(DownloadFolderSetting());
}

void TfmSelectMultiDownload::OfferFolder(const QString &folder) {
  cbTargetFolder->setEditText(folder);
}

void TfmSelectMultiDownload::Clear() {
  entries_.clear();
  model_->Reset();
}

void TfmSelectMultiDownload::SetSpeedTitle(const QString &title) {
  model_->SpeedTitle = title;
  model_->headerDataChanged(Qt::Horizontal, kSpeedColumn, kSpeedColumn);
  FitColumns();
}

void TfmSelectMultiDownload::Add(const TVynOnlineSongLinkDataItem &record, int tag,
                                 const QString &speed) {
  // Stores a pointer to the record, so the record must outlive the entry; each new entry starts
  // chosen. No model signal is sent here: the next RefreshList sees the size change and resets the
  // view.
  entries_.append({&record, true, tag, speed});
}

const TVynSelectMultiSongItem *TfmSelectMultiDownload::GetEntry(int index) const {
  // Out-of-range indexes, negative ones included, give nullptr.
  return index >= 0 && index < entries_.size() ? &entries_[index] : nullptr;
}

int TfmSelectMultiDownload::GetChosenCount() const {
  return int(std::count_if(entries_.begin(), entries_.end(),
                           [](const TVynSelectMultiSongItem &entry) { return entry.Selected; }));
}

QList<int> TfmSelectMultiDownload::ChosenTags() const {
  // Tags come out in list order and only for chosen entries; they are the caller's own values from
  // Add.
  QList<int> tags;
  for (const TVynSelectMultiSongItem &entry : entries_)
    if (entry.Selected)
      tags << entry.Tag;
  return tags;
}

QString TfmSelectMultiDownload::TargetFolder() const {
  const QString folder = cbTargetFolder->currentText();
  // A folder box left empty falls back to the settings folder, so the result is empty only when
  // both are.
  return folder.isEmpty() ? DownloadFolderSetting() : folder;
}

// Every call resets the filters to their defaults (MP3 and WMA on, the rest off) and recomputes
// the choice, so ticks from an earlier call are lost; it returns true only when OK closed the
// dialog.
bool TfmSelectMultiDownload::Choose() {
  for (QCheckBox *box : {cbSelectMP3, cbSelectWMA})
    box->setChecked(true);
  for (QCheckBox *box : {cbSelectRM, cbSelectSWF, cbUnselectSameTitle, cbUnselectSameArtist})
    box->setChecked(false);
  ApplyFilters();
  RefreshList();
  return exec() == QDialog::Accepted;
}

void TfmSelectMultiDownload::ApplyFilters() {
  // The busy cursor covers the filter pass, which for duplicates compares every pair of entries.
  TUltraBusyCursor busy;
  const QCheckBox *byGroup[] = {cbSelectMP3, cbSelectWMA, cbSelectRM, cbSelectSWF};
  // The group index of the record's song type picks which of the four boxes decides; an entry
  // without a record is never chosen.
  for (TVynSelectMultiSongItem &entry : entries_)
    entry.Selected = entry.SongRecord &&
                     byGroup[TVynAutoDownload::GetAutoDownloadSongType(entry.SongRecord->SongType)]
                         ->isChecked();
  // Title duplicates are removed before artist duplicates, so with both boxes on, the artist pass
  // only sees the entries that survived the title pass.
  if (cbUnselectSameTitle->isChecked())
    Unselect(true);
  if (cbUnselectSameArtist->isChecked())
    Unselect(false);
}

// For each entry still chosen, in list order, every later chosen entry of the same title
// (or artist) is unchosen; the earlier ones were already compared with it.
void TfmSelectMultiDownload::Unselect(bool byTitle) {
  // Keys compare without regard to case, so "Song" and "song" count as one title.
  const auto key = [byTitle](const TVynSelectMultiSongItem &entry) {
    return byTitle ? entry.SongRecord->SongTitle : entry.SongRecord->ArtistTitle;
  };
  for (qsizetype i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].Selected)
      continue;
    for (qsizetype j = 0; j < entries_.size(); ++j)
      if (j != i && entries_[j].Selected &&
          key(entries_[j]).compare(key(entries_[i]), Qt::CaseInsensitive) == 0)
        entries_[j].Selected = false;
  }
}

void TfmSelectMultiDownload::SelectAll(int how) {
  for (TVynSelectMultiSongItem &entry : entries_)
    entry.Selected = how == 2 ? !entry.Selected : how == 1;
  RefreshList();
}

void TfmSelectMultiDownload::RefreshList() {
  // A size mismatch (after Add or Clear) resets the model; otherwise only the first column's check
  // states are repainted.
  if (treeSongs->model() && treeSongs->model()->rowCount() != entries_.size())
    model_->Reset();
  else
    emit model_->dataChanged(model_->index(0, 0), model_->index(int(entries_.size()) - 1, 0),
                             {Qt::CheckStateRole});
  treeSongs->viewport()->update();
  // Both label texts take the count through QString::arg, so the translation supplies its
  // placeholder.
  lbSelected->setText(Text(QStringLiteral("Label_Selected")).arg(GetChosenCount()));
  lbTotal->setText(Text(QStringLiteral("Label_Total")).arg(entries_.size()));
}

QString TfmSelectMultiDownload::CellText(const TVynSelectMultiSongItem &entry, int column) {
  if (!entry.SongRecord)
    return QString();
  const TVynOnlineSongLinkDataItem &record = *entry.SongRecord;
  switch (column) {
  // Columns 0 to 2 show the record's own texts; the speed column shows the text given to Add, not
  // a value from the record.
  case 0:
    return record.SongTitle;
  case 1:
    return record.ArtistTitle;
  case 2:
    return record.AlbumTitle;
  case kSpeedColumn:
    return entry.Speed;
  // Bytes to mebibytes with two decimals: 5242880 bytes shows as "5.00M"; a size of zero or less
  // shows nothing.
  case 4:
    return record.SongFileSize > 0
               ? QString::asprintf("%-3.2fM", double(record.SongFileSize) / 1048576.0)
               : QString();
  default:
    return QString();
  }
}
