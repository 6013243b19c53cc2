#pragma once

// The song properties editor: the title, artist, album, genre and release date of one
// library song (mode 0), or of several songs edited together (mode 1, with the list of
// the songs below the fields), beside the read-only file and format facts. An applied edit
// goes into the library through the songs manager and, with "AutoUpdateTag" on, into the
// files' tags through the media-formats module (one WriteFileTags call per file, no lock).
//
// What it writes is never invented: the date box reaches an album and a year tag only when
// it holds a real date (changed by the user, or an album's own date other than the year
// 1900); an emptied title gives each song its own file name; a file whose tags cannot be
// written is named to the user after the rest of the apply went through.
//
// One dialog per songs manager, made by the browser's factory and owned by the face
// manager; it never frees itself. UI thread only.

#include "browser/VynSongPropertiesIntf.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;
class TUltraSkinTreeAdapter;
class TUltraTextStore;
class TUltraVirtualTree;
class TVynLocalManager;
class TVynMediaCenter;
class TVynMediaManager;
class TVynSongsManager;
enum class TUltraSortDirection;

class TfmSongProperties : public QDialog, public IVynSongPropertiesDialog {
public:
  static constexpr int kWidth = 663;
  static constexpr int kPropertyHeight = 285;
  static constexpr int kSongListHeight = 187;
  static constexpr int kRowHeight = 22;
  // The bits of ChangedFields.
  enum TField { cfTitle = 1, cfArtist = 2, cfAlbum = 4, cfDate = 8, cfGenre = 16 };
  // The fields of AgreedFields.
  enum TAgreed { afTitle, afArtist, afAlbum, afDate, afGenre, afLength, afSize, afCount };
  // The columns of the song list.
  enum TColumn {
    colTitle,
    colArtist,
    colAlbum,
    colGenre,
    colReleaseDate,
    colLength,
    colFileSize,
    colFileName,
    colFolder,
    colCount
  };

  explicit TfmSongProperties(QWidget *parent = nullptr);
  ~TfmSongProperties() override;

  TVynMediaCenter *MediaCenter = nullptr;
  // Also takes the songs manager's library.
  void SetSongsManager(TVynSongsManager *songsMan);

  // ---- IVynSongPropertiesDialog ----
  void ClearSongs() override;
  void AddSong(TVynSongItem *song) override;
  void Execute(TVynSongItem *song) override;

  // Execute's filling of the boxes (and the list) without the modal loop; false without a
  // media centre.
  bool Prepare(TVynSongItem *song);
  // Writes the edits (nothing unless modified) and closes.
  void Apply();

  int Mode() const { return mode_; }
  bool Modified() const { return modified_; }
  int ChangedFields() const { return changedFields_; }
  bool Agreed(TAgreed field) const { return agreedFields_ & (1 << field); }
  const std::vector<TVynSongItem *> &Songs() const { return songs_; }
  // The song of a list row (a node of treeSongs).
  TVynSongItem *SongOfNode(quint64 node) const;
  // The text of a list cell; the size column stores a size read from disk in the file item.
  QString CellText(TVynSongItem *song, int column);
  // The list's sort: the same column again reverses, another sorts ascending.
  void SortByColumn(int column);
  // Three-way order of two songs in a column (see the .cpp).
  static int CompareSongs(TVynSongItem *a, TVynSongItem *b, int column);
  // Files whose tags the last apply could not write.
  QStringList FailedFiles() const { return failedFiles_; }
  // The date box holds no date (multi-edit songs that disagree, or none with an album).
  bool DateEmpty() const;

  TUltraTextStore *slMain;
  QWidget *pnlProperty, *pnlSongList;
  QLineEdit *edFileName, *edSongName;
  QComboBox *edArtistName, *edAlbumName, *edGenre;
  QDateEdit *edReleaseDate;
  QLineEdit *edBitrate, *edStereo, *edFrequency, *edTrackLength, *edFileSize;
  QGroupBox *gbSongInfo, *gbFormat;
  QCheckBox *cbAutoUpdateTag;
  QPushButton *btnApply, *btnClose;
  TUltraVirtualTree *treeSongs;

protected:
  void reject() override;

private:
  void BuildControls();
  void ApplyTexts();
  QString Text(const QString &key) const;
  void SetMode(int mode);
  void SetModified(bool value);
  void ClearFields();
  void ResetFields();
  void ShowSong(TVynSongItem *song);
  void ShowFileInfo(TVynSongItem *song);
  void ShowSongInfo(TVynSongItem *song);
  void FillSongList();
  void LoadSongList();
  void SelectionChanged();
  void ComputeAgreement();
  void ComputeDateAgreement(const std::vector<TVynSongItem *> &selected);
  std::vector<TVynSongItem *> SelectedSongs() const;
  void DataChanged(QWidget *box, int field);
  void SetGrey(QWidget *box, bool grey);
  void ApplyToSong(TVynSongItem *song, bool writeTags);
  void ApplyGenre(TVynSongItem *song, const QString &genre);
  void WriteTags(TVynSongItem *song);
  // The date box as an album's release date, or none when it holds no real date.
  bool DateIsReal() const;
  void LoadAutoUpdateTag();
  void SaveAutoUpdateTag();

  TVynSongsManager *songsMan_ = nullptr;
  TVynMediaManager *library_ = nullptr;
  TVynSongItem *song_ = nullptr;
  std::vector<TVynSongItem *> songs_;
  bool ready_ = false;
  bool modified_ = false;
  int mode_ = 0;
  int agreedFields_ = 0;
  int changedFields_ = 0;
  // The date box shows an album's own date with a year other than 1900.
  bool albumDateShown_ = false;
  QStringList failedFiles_;
  TUltraSkinTreeAdapter *scrollAdapter_ = nullptr;
};
