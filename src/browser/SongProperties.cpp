/*
 * Shows and edits song properties in a modal dialog, either for one song (mode 0) or for the songs
 * in a list whose selected rows are edited together (mode 1). Prepare clears the boxes, chooses
 * the mode and fills them from the song or the list, and keeps ready_ false meanwhile so that
 * DataChanged counts only the user's edits in changedFields_. Apply hands each edited song to
 * ApplyToSong, which changes the library through the songs manager and may write the file's tags,
 * then refreshes the media browser and closes the dialog. In the list, a row's node data is an
 * index into songs_, which ClearSongs and AddSong fill before Prepare. agreedFields_ tracks which
 * boxes all selected songs share.
 */
#include "browser/SongProperties.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/VynFormatsIntf.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongRecords.h"
#include "library/VynSongsManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The options-file section that holds the tag-writing checkbox, under the key below.
const QString kSection = QStringLiteral("TrackEditor");
const QString kAutoUpdateTag = QStringLiteral("AutoUpdateTag");
// The library's date of an album without one.
constexpr int kNoDateYear = 1900;
// The date box's least value, which it shows as a blank: it then holds no date.
const QDate kNoDate(100, 1, 1);

// An album's date as the dialog shows it: the library's no-date (or none at all) is no date.
QDate ShownDate(const QDate &date) {
  // An invalid date or a year of 1900 becomes kNoDate, so 1900-05-01 shows as a blank box while
  // 2003-02-01 is returned unchanged.
  return date.isValid() && date.year() != kNoDateYear ? date : kNoDate;
}

// The widget is created with the parent as its Qt parent, so it is deleted with the parent, and it
// carries the given object name.
template <class T> T *Named(QWidget *parent, const char *name) {
  auto *widget = new T(parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QLineEdit *ReadOnlyEdit(QWidget *parent, const char *name) {
  QLineEdit *edit = Named<QLineEdit>(parent, name);
  edit->setReadOnly(true);
  return edit;
}

// With no completer and NoInsert, typing is not completed and Enter does not add the typed text to
// the list; editTextChanged still fires on each keystroke.
QComboBox *EditableCombo(QWidget *parent, const char *name) {
  QComboBox *combo = Named<QComboBox>(parent, name);
  combo->setEditable(true);
  combo->setCompleter(nullptr);
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

// One row per box, its label (named Label) in front.
void AddLabelledRows(QGridLayout *grid,
                     std::initializer_list<std::pair<const char *, QWidget *>> rows) {
  // Rows count from 0, and each label is created in the box's own parent, so it sits in the same
  // group box as the box.
  int row = 0;
  for (const auto &[label, box] : rows) {
    grid->addWidget(Named<QLabel>(box->parentWidget(), label), row, 0);
    grid->addWidget(box, row++, 1);
  }
}

// A settings reader of the options file, made for one read or write.
std::unique_ptr<TUltraRegIniFile> OpenOptions() {
  // The reader is owned by the returned pointer, so a temporary made for one call is destroyed at
  // the end of that statement.
  auto file = std::make_unique<TUltraRegIniFile>();
  file->SetPath(OptionsIniName);
  file->SetSection(kSection);
  return file;
}

// Three-way compare of two texts, ASCII letters folded, character by character.
int CompareFolded(const QString &a, const QString &b) {
  // Only a to z are folded, by subtracting 32; any other character compares by its code unit. For
  // example, "abc" against "ABD" reaches C (67) against D (68) and gives -1, and "ab" against
  // "Abc" matches on two characters, so the shorter text comes first.
  const auto fold = [](QChar c) {
    return c.unicode() >= 'a' && c.unicode() <= 'z' ? QChar(c.unicode() - 32) : c;
  };
  const qsizetype common = qMin(a.size(), b.size());
  for (qsizetype i = 0; i < common; ++i) {
    const ushort x = fold(a[i]).unicode(), y = fold(b[i]).unicode();
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A song without the field a column sorts by comes after every song that has it.
int CompareMissing(bool hasA, bool hasB) { return hasA == hasB ? 0 : (hasA ? -1 : 1); }

// Reduces a 64-bit difference to -1, 0 or 1, so returning it as an int cannot truncate it or flip
// its sign.
int Sign(qint64 value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

QString SizeText(qint64 bytes) {
  // Divides by 1048576 bytes per MB, with two decimals: 3145728 bytes gives "3.00MB".
  return QString::asprintf("%.2fMB", double(bytes) / 1048576.0);
}

// The file name without folder and extension.
QString BaseNameOf(const QString &path) { return QFileInfo(path).completeBaseName(); }

} // namespace

// The controls are built before the texts are bound, because ApplyTexts writes to the tree's
// column headers, and before LoadAutoUpdateTag, which sets the checkbox.
TfmSongProperties::TfmSongProperties(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fmSongProperties"));
  setModal(true);
  BuildControls();
  slMain = UltraNewTextStore(QStringLiteral("fmSongProperties"), this);
  UltraBindTexts(slMain, this, [this] { ApplyTexts(); });
  LoadAutoUpdateTag();
  SetMode(0);
}

// The checkbox setting is saved here as well as on each click.
TfmSongProperties::~TfmSongProperties() { SaveAutoUpdateTag(); }

void TfmSongProperties::BuildControls() {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pnlProperty = Named<QWidget>(this, "pnlProperty");
  // Both panels have fixed heights so that SetMode can size the dialog as their sum.
  pnlProperty->setFixedHeight(kPropertyHeight);
  auto *property = new QVBoxLayout(pnlProperty);
  property->setContentsMargins(8, 8, 8, 8);
  auto *fileRow = new QHBoxLayout;
  auto *fileLabel = Named<QLabel>(pnlProperty, "lbFileName");
  edFileName = ReadOnlyEdit(pnlProperty, "edFileName");
  fileRow->addWidget(fileLabel);
  fileRow->addWidget(edFileName, 1);
  property->addLayout(fileRow);

  auto *groups = new QHBoxLayout;
  gbSongInfo = Named<QGroupBox>(pnlProperty, "gbSongInfo");
  auto *info = new QGridLayout(gbSongInfo);
  edSongName = Named<QLineEdit>(gbSongInfo, "edSongName");
  edArtistName = EditableCombo(gbSongInfo, "edArtistName");
  edAlbumName = EditableCombo(gbSongInfo, "edAlbumName");
  edGenre = EditableCombo(gbSongInfo, "edGenre");
  edReleaseDate = Named<QDateEdit>(gbSongInfo, "edReleaseDate");
  edReleaseDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  // kNoDate is the box's least date, and the special text " " shows that date as a blank;
  // DateEmpty relies on this equality.
  edReleaseDate->setMinimumDate(kNoDate);
  edReleaseDate->setSpecialValueText(QStringLiteral(" "));
  AddLabelledRows(info, {{"lbSongName", edSongName},
                         {"lbArtistName", edArtistName},
                         {"lbAlbumName", edAlbumName},
                         {"lbGenre", edGenre},
                         {"lbReleaseDate", edReleaseDate}});
  // The song group and the format group share the row's width in the ratio 3 to 2.
  groups->addWidget(gbSongInfo, 3);

  gbFormat = Named<QGroupBox>(pnlProperty, "gbFormat");
  auto *format = new QGridLayout(gbFormat);
  edBitrate = ReadOnlyEdit(gbFormat, "edBitrate");
  edStereo = ReadOnlyEdit(gbFormat, "edStereo");
  edFrequency = ReadOnlyEdit(gbFormat, "edFrequency");
  edTrackLength = ReadOnlyEdit(gbFormat, "edTrackLength");
  edFileSize = ReadOnlyEdit(gbFormat, "edFileSize");
  AddLabelledRows(format, {{"lbBitrate", edBitrate},
                           {"lbStereo", edStereo},
                           {"lbFrequency", edFrequency},
                           {"lbTrackLength", edTrackLength},
                           {"lbFileSize", edFileSize}});
  groups->addWidget(gbFormat, 2);
  property->addLayout(groups, 1);

  auto *buttons = new QHBoxLayout;
  cbAutoUpdateTag = Named<QCheckBox>(pnlProperty, "cbAutoUpdateTag");
  btnApply = Named<QPushButton>(pnlProperty, "btnApply");
  btnClose = Named<QPushButton>(pnlProperty, "btnClose");
  buttons->addWidget(cbAutoUpdateTag);
  buttons->addStretch(1);
  buttons->addWidget(btnApply);
  buttons->addWidget(btnClose);
  property->addLayout(buttons);
  layout->addWidget(pnlProperty);

  pnlSongList = Named<QWidget>(this, "pnlSongList");
  pnlSongList->setFixedHeight(kSongListHeight);
  auto *list = new QGridLayout(pnlSongList);
  list->setContentsMargins(8, 0, 8, 8);
  list->setSpacing(0);
  treeSongs = Named<TUltraVirtualTree>(pnlSongList, "treeSongs");
  auto *vertBar = new TSkinScrollBar(Qt::Vertical, pnlSongList);
  auto *horzBar = new TSkinScrollBar(Qt::Horizontal, pnlSongList);
  list->addWidget(treeSongs, 0, 0);
  list->addWidget(vertBar, 0, 1);
  list->addWidget(horzBar, 1, 0);
  layout->addWidget(pnlSongList);

  // One starting width for each of the colCount columns, in column order; the header texts come
  // later from ApplyTexts.
  static const int kWidths[colCount] = {150, 100, 100, 100, 100, 80, 100, 120, 120};
  QList<TUltraTreeColumn> columns;
  for (int width : kWidths)
    columns.append({QString(), width});
  treeSongs->SetColumns(columns);
  treeSongs->SetMultiSelect(true);
  treeSongs->SetDefaultNodeHeight(kRowHeight);
  treeSongs->SetShowSortGlyphs(true);
  // A cell's text comes from the song its node's index points to; a node whose index is out of
  // range shows an empty cell.
  treeSongs->OnGetText = [this](TUltraVirtualTree *, TUltraNodeId node, int column) {
    TVynSongItem *song = SongOfNode(node);
    return song ? CellText(song, column) : QString();
  };
  // The direction argument is not used, so the comparer always answers in ascending order, and a
  // pair with a missing song compares as equal.
  treeSongs->OnCompareNodes = [this](TUltraVirtualTree *, TUltraNodeId node1, TUltraNodeId node2,
                                     int column, TUltraSortDirection) {
    TVynSongItem *a = SongOfNode(node1), *b = SongOfNode(node2);
    return a && b ? CompareSongs(a, b, column) : 0;
  };
  treeSongs->OnHeaderClick = [this](TUltraVirtualTree *, int column) { SortByColumn(column); };
  connect(treeSongs->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { SelectionChanged(); });
  // Both bars start hidden, before the adapter hooks them to the tree.
  for (TSkinScrollBar *bar : {vertBar, horzBar})
    bar->hide();
  scrollAdapter_ = new TUltraSkinTreeAdapter(this);
  scrollAdapter_->SetTree(treeSongs);
  scrollAdapter_->SetVertScrollBar(vertBar);
  scrollAdapter_->SetHorzScrollBar(horzBar);
  scrollAdapter_->HookScrollBars();

  // Each box reports its own cf bit. DataChanged ignores these signals while ready_ is false, so
  // filling the boxes from code never counts as an edit.
  connect(edSongName, &QLineEdit::textChanged, this, [this] { DataChanged(edSongName, cfTitle); });
  connect(edArtistName, &QComboBox::editTextChanged, this,
          [this] { DataChanged(edArtistName, cfArtist); });
  connect(edAlbumName, &QComboBox::editTextChanged, this,
          [this] { DataChanged(edAlbumName, cfAlbum); });
  connect(edReleaseDate, &QDateEdit::dateChanged, this,
          [this] { DataChanged(edReleaseDate, cfDate); });
  connect(edGenre, &QComboBox::editTextChanged, this, [this] { DataChanged(edGenre, cfGenre); });
  // The setting is written at each click rather than only when the dialog closes.
  connect(cbAutoUpdateTag, &QCheckBox::clicked, this, [this] { SaveAutoUpdateTag(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
  // With auto-default off, Enter in an edit box does not press Apply or Close.
  for (QPushButton *button : {btnApply, btnClose})
    button->setAutoDefault(false);
}

QString TfmSongProperties::Text(const QString &key) const { return slMain->GetText(key); }

void TfmSongProperties::ApplyTexts() {
  // All headers come as one text with one header per line; lines beyond colCount are ignored, and
  // missing lines leave their columns unchanged.
  const QStringList headers = Text(QStringLiteral("SongListHeader")).split(QLatin1Char('\n'));
  for (int column = 0; column < colCount && column < headers.size(); ++column)
    treeSongs->SetColumnText(column, headers[column]);
  // Rebuilds the caption in the current language and keeps the " *" marker.
  SetModified(modified_);
}

void TfmSongProperties::SetSongsManager(TVynSongsManager *songsMan) {
  songsMan_ = songsMan;
  // library_ stays null without a manager or its local manager; ShowSong then shows nothing.
  library_ = songsMan && songsMan->LocalMan() ? songsMan->LocalMan()->MediaManager() : nullptr;
}

// ---- the list of songs ----

void TfmSongProperties::ClearSongs() {
  // Empties the tree along with the vector, so no node is left holding an index into the emptied
  // list.
  songs_.clear();
  treeSongs->SetRootNodeCount(0);
}

void TfmSongProperties::AddSong(TVynSongItem *song) {
  // A null item is skipped; the same song added twice gets two rows.
  if (song)
    songs_.push_back(song);
}

TVynSongItem *TfmSongProperties::SongOfNode(quint64 node) const {
  // The node data is an index into songs_; an index out of range gives null, which every caller
  // checks.
  const qint64 index = treeSongs->GetNodeData(node);
  return index >= 0 && index < qint64(songs_.size()) ? songs_[size_t(index)] : nullptr;
}

QString TfmSongProperties::CellText(TVynSongItem *song, int column) {
  TVynFileItem *file = song->GetFileItem();
  switch (column) {
  case colTitle:
    return song->Title;
  case colArtist:
    return song->GetArtistName();
  case colAlbum:
    return song->GetAlbumName();
  case colGenre:
    return song->Genres;
  case colReleaseDate: {
    TVynAlbumItem *album = song->GetAlbumItem();
    return album && ShownDate(album->ReleaseDate) != kNoDate
               ? TUltraText::FormatDate(album->ReleaseDate, false)
               : QString();
  }
  case colLength:
    return TUltraSysUtils::DurationText(false, 0, song->SongLength);
  case colFileSize:
    if (!file)
      return QString();
    // An unknown size (zero or less) is read from the disk and stored in the file item, so later
    // size sorts and agreement checks see it.
    if (file->FileSize <= 0)
      file->FileSize = TUltraSysUtils::FileSize(file->FileName());
    return SizeText(file->FileSize);
  case colFileName:
    return file ? QFileInfo(file->FileName()).fileName() : QString();
  case colFolder:
    // The folder is shown with a trailing separator added by IncludeTrailingBackslash.
    return file ? TUltraSysUtils::IncludeTrailingBackslash(QFileInfo(file->FileName()).path())
                : QString();
  default:
    return QString();
  }
}

// Texts compare with ASCII letters folded; dates, lengths and sizes by value. A song
// without an album (release date) or without a file item (size, file name, folder) comes
// after the others, so ascending puts it last and descending first.
int TfmSongProperties::CompareSongs(TVynSongItem *a, TVynSongItem *b, int column) {
  switch (column) {
  case colTitle:
    return CompareFolded(a->Title, b->Title);
  case colArtist:
    return CompareFolded(a->GetArtistName(), b->GetArtistName());
  case colAlbum:
    return CompareFolded(a->GetAlbumName(), b->GetAlbumName());
  case colGenre:
    return CompareFolded(a->Genres, b->Genres);
  case colReleaseDate: {
    TVynAlbumItem *x = a->GetAlbumItem(), *y = b->GetAlbumItem();
    if (!x || !y)
      return CompareMissing(x, y);
    // Release dates compare raw, not through ShownDate, so an album dated 1900 sorts before albums
    // with real dates.
    return x->ReleaseDate == y->ReleaseDate ? 0 : (x->ReleaseDate < y->ReleaseDate ? -1 : 1);
  }
  case colLength:
    // SongLength is widened to qint64 before the subtraction, so the difference cannot overflow.
    return Sign(qint64(a->SongLength) - b->SongLength);
  case colFileSize:
  case colFileName:
  case colFolder: {
    TVynFileItem *x = a->GetFileItem(), *y = b->GetFileItem();
    if (!x || !y)
      return CompareMissing(x, y);
    if (column == colFileSize)
      return Sign(x->FileSize - y->FileSize);
    const QFileInfo fx(x->FileName()), fy(y->FileName());
    // File names and folders use Qt's case-insensitive compare, unlike the ASCII folding used for
    // the text columns.
    return column == colFileName ? fx.fileName().compare(fy.fileName(), Qt::CaseInsensitive)
                                 : fx.path().compare(fy.path(), Qt::CaseInsensitive);
  }
  default:
    return 0;
  }
}

void TfmSongProperties::SortByColumn(int column) {
  // Clicking the sorted column flips its direction, and clicking another column sorts it
  // ascending. For example, two clicks on one column give ascending, then descending.
  if (column == treeSongs->SortColumn())
    treeSongs->SetSortDirection(treeSongs->SortDirection() == TUltraSortDirection::sdAscending
                                    ? TUltraSortDirection::sdDescending
                                    : TUltraSortDirection::sdAscending);
  else {
    treeSongs->SetSortColumn(column);
    treeSongs->SetSortDirection(TUltraSortDirection::sdAscending);
  }
  treeSongs->SortTree(column, treeSongs->SortDirection(), true);
}

void TfmSongProperties::FillSongList() {
  // Setting the count to 0 first drops every old node, so each row is recreated and renumbered
  // below.
  treeSongs->SetRootNodeCount(0);
  treeSongs->SetRootNodeCount(int(songs_.size()));
  // Row k shows Songs[k]; sorting moves each row with its song.
  int index = 0;
  // Nodes are numbered in creation order, 0 to n-1, matching songs_. A later sort moves the nodes
  // with their data, so each row keeps its song.
  for (TUltraNodeId node = treeSongs->GetFirst(); node; node = treeSongs->GetNext(node))
    treeSongs->SetNodeData(node, index++);
}

void TfmSongProperties::LoadSongList() {
  FillSongList();
  if (songs_.empty())
    return;
  // Focuses and selects the first row, then calls SelectionChanged directly so the boxes show that
  // song.
  const TUltraNodeId first = treeSongs->GetFirst();
  treeSongs->SetFocusedNode(first);
  treeSongs->SetSelected(first, true);
  SelectionChanged();
}

std::vector<TVynSongItem *> TfmSongProperties::SelectedSongs() const {
  std::vector<TVynSongItem *> selected;
  for (TUltraNodeId node : treeSongs->GetSelectedNodes())
    if (TVynSongItem *song = SongOfNode(node))
      selected.push_back(song);
  return selected;
}

// ---- filling the boxes ----

void TfmSongProperties::SetMode(int mode) {
  // Mode 1 shows the song list; any other value hides it.
  mode_ = mode;
  pnlSongList->setVisible(mode == 1);
  // The width is fixed, and the height is the property panel alone, or the property panel plus the
  // list in mode 1.
  setFixedSize(kWidth, mode == 1 ? kPropertyHeight + kSongListHeight : kPropertyHeight);
}

void TfmSongProperties::SetModified(bool value) {
  modified_ = value;
  QString caption = Text(QStringLiteral("TfmSongProperties"));
  if (value)
    caption += QStringLiteral(" *");
  // The title is set only when it differs in more than letter case, which avoids needless title
  // updates.
  if (windowTitle().compare(caption, Qt::CaseInsensitive) != 0)
    setWindowTitle(caption);
}

void TfmSongProperties::ClearFields() {
  for (QLineEdit *box : {edFileName, edSongName, edBitrate, edStereo, edFrequency, edTrackLength,
                         edFileSize})
    box->clear();
  for (QComboBox *box : {edArtistName, edAlbumName, edGenre})
    box->setEditText(QString());
  // kNoDate shows as a blank date, and albumDateShown_ records that no album date is on show.
  edReleaseDate->setDate(kNoDate);
  albumDateShown_ = false;
}

void TfmSongProperties::ResetFields() {
  // (1 << afCount) - 1 sets one agreed bit for each of the afCount fields, before ComputeAgreement
  // clears the bits that differ.
  agreedFields_ = (1 << afCount) - 1;
  ClearFields();
  for (QWidget *box : std::initializer_list<QWidget *>{edSongName, edArtistName, edAlbumName,
                                                       edGenre, edReleaseDate}) {
    SetGrey(box, false);
    box->setEnabled(true);
  }
}

void TfmSongProperties::SetGrey(QWidget *box, bool grey) {
  QPalette palette = box->palette();
  // A greyed box takes the application's button colour as its base colour; ungreying restores the
  // application's base colour.
  palette.setColor(QPalette::Base, grey ? QApplication::palette().color(QPalette::Button)
                                        : QApplication::palette().color(QPalette::Base));
  box->setPalette(palette);
}

void TfmSongProperties::ShowSong(TVynSongItem *song) {
  if (!song || !library_)
    return;
  // A song id below 1 means the item is not a library song, so the item is found through its file:
  // the file's details are shown from this item, and the song details come from the library's
  // first song of that file.
  if (song->SongId < 1) {
    if (song->FileId() < 1)
      return;
    ShowFileInfo(song);
    QList<qint32> ids;
    library_->GetSongIdsOfFile(song->FileId(), ids);
    // When the file has no library song, only the file's details stay shown. When the id cannot be
    // found, the item's own details are shown instead.
    if (!ids.isEmpty()) {
      if (TVynSongItem *known = library_->GetSongs()->FindById(ids.first())) {
        song = known;
        if (mode_ == 0)
          song_ = known; // the apply edits the library's song of the file
      }
      ShowSongInfo(song);
    }
    return;
  }
  ShowSongInfo(song);
  // A library song shows file details only when it has a file id.
  if (song->FileId() > 0)
    ShowFileInfo(song);
}

void TfmSongProperties::ShowFileInfo(TVynSongItem *song) {
  TVynFileItem *file = library_->GetFiles()->FindById(song->FileId());
  if (!file)
    return;
  edFileName->setText(file->FileName());
  // The size is read from the disk and shown only when the file exists.
  if (TUltraSysUtils::FileExists(file->FileName()))
    edFileSize->setText(SizeText(TUltraSysUtils::FileSize(file->FileName())));
}

void TfmSongProperties::ShowSongInfo(TVynSongItem *song) {
  edSongName->setText(song->Title);
  // The artist is filled only for a positive artist id with a local manager, and the album and
  // date only when the album is found; otherwise those boxes stay as ClearFields left them.
  if (song->ArtistId() > 0 && songsMan_ && songsMan_->LocalMan())
    edArtistName->setEditText(songsMan_->LocalMan()->GetArtistName(song->ArtistId()));
  if (song->AlbumId() > 0)
    if (TVynAlbumItem *album = library_->GetAlbums()->FindById(song->AlbumId())) {
      edAlbumName->setEditText(album->AlbumName());
      edReleaseDate->setDate(ShownDate(album->ReleaseDate));
      // Records whether a real album date is on show, which DateIsReal uses in mode 0.
      albumDateShown_ = ShownDate(album->ReleaseDate) != kNoDate;
    }
  edGenre->setEditText(song->Genres);
  edTrackLength->setText(TUltraSysUtils::DurationText(false, 0, song->SongLength));
  edBitrate->setText(QString::number(song->FrameData.BitRate) + QStringLiteral(" Kbps"));
  // A nonzero Flag shows the stereo text, and zero shows the mono text.
  edStereo->setText(Text(song->FrameData.Flag ? QStringLiteral("Title_StereoSong")
                                              : QStringLiteral("Title_MonoSong")));
  edFrequency->setText(QString::number(song->FrameData.SampleRate) + QStringLiteral(" Hz"));
}

void TfmSongProperties::SelectionChanged() {
  if (mode_ != 1)
    return;
  // ready_ is off while the boxes are refilled, so the refill is not taken as the user's edits; it
  // is then restored to its earlier value.
  const bool wasReady = ready_;
  ready_ = false;
  ResetFields();
  const std::vector<TVynSongItem *> selected = SelectedSongs();
  // One selected song is shown as in mode 0. With none or several, the agreement rules apply; with
  // none the boxes stay empty and the date stays blank.
  if (selected.size() == 1) {
    ShowSong(selected.front());
  } else {
    edFileName->clear();
    ComputeAgreement();
    // A change to a multi-song selection drops the fields marked changed, so Apply sends only
    // fields edited after it.
    changedFields_ = 0;
  }
  ready_ = wasReady;
}

// Each field a box shows when every selected song has the same value (letter case aside)
// or none; otherwise the box is emptied and greyed.
void TfmSongProperties::ComputeAgreement() {
  const std::vector<TVynSongItem *> selected = SelectedSongs();
  // Pairs an agreement bit with its box's getter, setter and widget, so one loop can treat line
  // edits and combo boxes alike.
  struct TBox {
    TAgreed Field;
    std::function<QString()> Get;
    std::function<void(const QString &)> Set;
    QWidget *Widget;
  };
  const auto lineBox = [](TAgreed field, QLineEdit *edit) {
    return TBox{field, [edit] { return edit->text(); },
                [edit](const QString &text) { edit->setText(text); }, edit};
  };
  const auto comboBox = [](TAgreed field, QComboBox *combo) {
    return TBox{field, [combo] { return combo->currentText(); },
                [combo](const QString &text) { combo->setEditText(text); }, combo};
  };
  const TBox boxes[] = {lineBox(afTitle, edSongName),       comboBox(afArtist, edArtistName),
                        comboBox(afAlbum, edAlbumName),     comboBox(afGenre, edGenre),
                        lineBox(afLength, edTrackLength), lineBox(afSize, edFileSize)};
  // For each song, each box still agreed on takes the first non-empty value; a later non-empty
  // value that differs ignoring case empties and greys the box and clears its bit, so the box is
  // skipped after that. For example, "Intro", "", "intro" keeps "Intro", while "Intro" and "Outro"
  // give a grey blank.
  for (TVynSongItem *song : selected) {
    TVynFileItem *file = song->GetFileItem();
    for (const TBox &box : boxes) {
      if (!Agreed(box.Field))
        continue;
      QString value;
      switch (box.Field) {
      case afTitle:
        value = song->Title;
        break;
      case afArtist:
        value = song->GetArtistName();
        break;
      case afAlbum:
        value = song->GetAlbumName();
        break;
      case afGenre:
        value = song->Genres;
        break;
      case afLength:
        value = song->SongLength ? TUltraSysUtils::DurationText(false, 0, song->SongLength)
                                 : QString();
        break;
      default:
        // The remaining field is the size, which uses only the size already stored in the file
        // item and never reads the disk here.
        value = file && file->FileSize > 0 ? SizeText(file->FileSize) : QString();
        break;
      }
      if (box.Get().isEmpty()) {
        box.Set(value);
      } else if (!value.isEmpty() && box.Get().compare(value, Qt::CaseInsensitive) != 0) {
        box.Set(QString());
        SetGrey(box.Widget, true);
        agreedFields_ &= ~(1 << box.Field);
      }
    }
  }
  ComputeDateAgreement(selected);
}

// The date box shows the release date every selected song with an album shares (songs
// without an album agree with any); otherwise it holds no date, greyed when they differ.
void TfmSongProperties::ComputeDateAgreement(const std::vector<TVynSongItem *> &selected) {
  // The first song with an album sets the shared date, passed through ShownDate, so 1900 and
  // invalid dates both count as no date. For example, 2001-01-01 against 1900-01-01 differ, and
  // the box is greyed.
  std::optional<QDate> shared;
  for (TVynSongItem *song : selected) {
    TVynAlbumItem *album = song->GetAlbumItem();
    if (!album)
      continue;
    if (!shared) {
      shared = ShownDate(album->ReleaseDate);
    } else if (*shared != ShownDate(album->ReleaseDate)) {
      agreedFields_ &= ~(1 << afDate);
      edReleaseDate->setDate(kNoDate);
      SetGrey(edReleaseDate, true);
      return;
    }
  }
  // When every album agrees, the box shows that date (blank for no date); when no song has an
  // album, it is blank but not greyed.
  edReleaseDate->setDate(shared ? *shared : kNoDate);
}

bool TfmSongProperties::DateEmpty() const {
  // The box's least date is kNoDate, so this is true exactly when the box shows the blank.
  return edReleaseDate->date() == edReleaseDate->minimumDate();
}

void TfmSongProperties::DataChanged(QWidget *box, int field) {
  if (!ready_)
    return;
  SetModified(true);
  // field is a cf bit ORed into changedFields_. The box loses its grey because the typed value
  // will now apply to every selected song.
  changedFields_ |= field;
  SetGrey(box, false);
}

// ---- Execute and Apply ----

bool TfmSongProperties::Prepare(TVynSongItem *song) {
  // ready_ stays false while the boxes are filled and becomes true only at the end, so nothing
  // filled from code counts as a change.
  ready_ = false;
  ClearFields();
  // Without MediaCenter, the boxes are left cleared and false is returned, so Execute opens no
  // dialog.
  if (!MediaCenter)
    return false;
  song_ = song;
  changedFields_ = 0;
  failedFiles_.clear();
  // A song given selects mode 0; null selects mode 1, which lists the songs added before through
  // ClearSongs and AddSong.
  SetMode(song ? 0 : 1);
  if (song) {
    for (QWidget *box : std::initializer_list<QWidget *>{edSongName, edArtistName, edAlbumName,
                                                         edGenre, edReleaseDate})
      SetGrey(box, false);
    ShowSong(song);
  } else {
    LoadSongList();
  }
  // Filling the boxes made no edit, so the caption starts without " *".
  SetModified(false);
  ready_ = true;
  return true;
}

void TfmSongProperties::Execute(TVynSongItem *song) {
  if (Prepare(song))
    exec();
}

bool TfmSongProperties::DateIsReal() const {
  if (DateEmpty())
    return false;
  // A blank box is never a real date; otherwise the date counts when the user changed it, or in
  // mode 0 when it is the album's own date. For example, in mode 0 an album without a date whose
  // blank box was left alone keeps its date untouched.
  return (changedFields_ & cfDate) || (mode_ == 0 && albumDateShown_);
}

void TfmSongProperties::Apply() {
  // Does nothing without an edit or a songs manager.
  if (!modified_ || !songsMan_)
    return;
  failedFiles_.clear();
  // The checkbox is read once, so every song in this Apply gets the same choice of writing tags.
  const bool writeTags = cbAutoUpdateTag->isChecked();
  if (mode_ == 0) {
    ApplyToSong(song_, writeTags);
  } else {
    for (TVynSongItem *song : SelectedSongs())
      ApplyToSong(song, writeTags);
    // In mode 1 the changed fields are reset only after every selected song has taken them.
    changedFields_ = 0;
  }
  {
    TUltraBusyCursor busy;
    // Refilling the list makes the rows reread the changed songs; the busy cursor covers this and
    // the browser refresh.
    if (mode_ == 1)
      FillSongList();
    songsMan_->DoRefreshMediaBrowser();
    songsMan_->SetGroupsModified(0); // each song's edits marked what they touched
  }
  // WriteTags collects the path of each file it failed to write; all of them are shown in one
  // warning, one path per line.
  if (!failedFiles_.isEmpty())
    TDialogService::Instance().MessageDlg(
        Text(QStringLiteral("PromptWriteTagsFailed")) + QLatin1Char('\n') +
            failedFiles_.join(QLatin1Char('\n')),
        TMsgDlgType::mtWarning, mbOK);
  SetModified(false);
  // A successful Apply closes the dialog as accepted in both modes.
  done(QDialog::Accepted);
}

void TfmSongProperties::ApplyToSong(TVynSongItem *song, bool writeTags) {
  if (!song)
    return;
  const bool wasReady = ready_;
  // ready_ is off so that putting the file-name title into the box does not count as a new edit.
  ready_ = false;
  // Mode 0 applies all five editable fields whatever the user touched; mode 1 applies only the
  // fields edited.
  const int changed = mode_ == 0 ? (cfTitle | cfArtist | cfAlbum | cfDate | cfGenre)
                                 : changedFields_;
  if (changed & cfTitle) {
    QString title = edSongName->text();
    // An empty title box takes the file's base name: "C:/Music/Song One.mp3" gives "Song One". In
    // mode 0 the box shows it, while in mode 1 the box stays empty so each song gets its own name.
    if (title.isEmpty()) {
      // Each song takes its own file's name.
      title = BaseNameOf(song->GetFileName());
      if (mode_ == 0)
        edSongName->setText(title);
    }
    // The song is marked changed only when the title differs, with letter case counted.
    if (song->Title != title) {
      song->Title = title;
      if (library_)
        library_->MarkObjectChanged(song);
    }
  }
  // Mode 0 always passes the typed artist and album; in mode 1 a side the user did not edit keeps
  // the song's current name.
  if (mode_ == 0)
    songsMan_->MoveSongToAlbum(song, edArtistName->currentText(), edAlbumName->currentText());
  else if (changed & (cfArtist | cfAlbum))
    songsMan_->MoveSongToAlbum(
        song, (changed & cfArtist) ? edArtistName->currentText() : song->GetArtistName(),
        (changed & cfAlbum) ? edAlbumName->currentText() : song->GetAlbumName());
  // The date goes after the move, so it lands on the album the song belongs to now, and only when
  // DateIsReal allows it.
  if ((changed & cfDate) || mode_ == 0)
    if (TVynAlbumItem *album = song->GetAlbumItem(); album && DateIsReal()) {
      album->ReleaseDate = edReleaseDate->date();
      if (library_)
        library_->MarkObjectChanged(album);
    }
  if (changed & cfGenre)
    ApplyGenre(song, edGenre->currentText());
  // Tags are written after the library changes, so the title tag takes the title set above,
  // including the file-name fallback.
  if (writeTags)
    WriteTags(song);
  ready_ = wasReady;
  // The callback runs for each song after ready_ is restored.
  if (OnSongChanged)
    OnSongChanged(song);
}

void TfmSongProperties::ApplyGenre(TVynSongItem *song, const QString &genre) {
  // Nothing happens when the genre matches ignoring case, or without a local manager.
  if (song->Genres.compare(genre, Qt::CaseInsensitive) == 0 || !songsMan_->LocalMan())
    return;
  const QString old = song->Genres;
  // The song joins the new genre before its old genre is looked up, and the old name is kept in
  // old for that lookup.
  songsMan_->LocalMan()->AddSongToGenre(genre, song);
  // An empty name joins the untitled genre, whose title the song then carries.
  if (!genre.isEmpty())
    song->Genres = genre;
  if (library_)
    library_->MarkObjectChanged(song);
  // The old genre is found by its name and loses this song's id; it is marked changed before the
  // entry is deleted.
  if (TVynGenreItems *oldGenre = library_->GetGenres()->FindByName(old)) {
    const int index = oldGenre->IndexOfSongId(song->SongId);
    if (index >= 0) {
      if (library_)
        library_->MarkObjectChanged(oldGenre);
      oldGenre->Delete(index);
    }
  }
}

void TfmSongProperties::WriteTags(TVynSongItem *song) {
  TVynFileItem *file = song->GetFileItem();
  if (!file || !TUltraSysUtils::FileExists(file->FileName()) || !VynMediaFormats)
    return;
  // Only what the user changed: a field left alone keeps the file's own value.
  const int changed = changedFields_;
  TVynTagChanges tags;
  if (changed & cfTitle)
    tags.Title = song->Title;
  if (changed & cfArtist)
    tags.Artist = edArtistName->currentText();
  if (changed & cfAlbum)
    tags.Album = edAlbumName->currentText();
  if ((changed & cfDate) && DateIsReal())
    tags.Year = edReleaseDate->date().toString(QStringLiteral("yyyy"));
  if (changed & cfGenre) {
    // The untitled genre's title is the library's text for no genre, not a genre.
    const QString genre = edGenre->currentText();
    tags.Genre = genre.compare(VynLibraryText(QStringLiteral("UntitledGenreTitle")),
                               Qt::CaseInsensitive) == 0
                     ? QString()
                     : genre;
  }
  // When nothing is to be written, the file is not touched.
  if (tags.IsEmpty())
    return;
  try {
    VynMediaFormats->WriteFileTags(file->FileName(), tags);
  } catch (const std::exception &) {
    // A failed write records the path and lets the remaining songs carry on.
    failedFiles_ << file->FileName();
  }
}

void TfmSongProperties::reject() {
  // Yes applies, and Apply closes the dialog; No drops the edits and closes; Cancel or any other
  // answer keeps the dialog open.
  if (modified_) {
    const int answer = TDialogService::Instance().MessageDlg(
        Text(QStringLiteral("PromptSaveData")), TMsgDlgType::mtConfirmation,
        TMsgDlgButtons(mbYes | mbNo | mbCancel));
    if (answer == mrYes) {
      Apply();
      return;
    }
    if (answer != mrNo)
      return;
    SetModified(false);
  }
  QDialog::reject();
}

// ---- the setting ----

void TfmSongProperties::LoadAutoUpdateTag() {
  // The box starts checked, then takes the stored value, which is true when the key is missing.
  cbAutoUpdateTag->setChecked(true);
  cbAutoUpdateTag->setChecked(OpenOptions()->ReadBoolValue(kAutoUpdateTag, true));
}

void TfmSongProperties::SaveAutoUpdateTag() {
  // Opens the options for this one write; the value saved is the checkbox's current state.
  OpenOptions()->WriteBoolValue(kAutoUpdateTag, cbAutoUpdateTag->isChecked());
}
