#pragma once

// The records a library song carries inside its own: the stream data of its file
// (TVynSongFrameData), its online origin (TVynSongOnlineData) and the optional record of
// the P2P module (TVynSongExtendedInfo).
//
// Frame data block: Integer 1, Integer BitRate, Integer SampleRate, Boolean flag.
// Online data block (no version word): Boolean Downloaded, String TryPlayUrl, String
// DownloadUrl, DateTime DownloadTime, Integer DownloadMode (low byte kept); then the
// TUltraItemObject block.
// Extended-info block: Integer 1, then the fields below in their order, each 16- and 8-bit
// value as an Integer and the time as a DateTime; a block of another version leaves the
// record as a new one.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "library/model/VynMediaCenterTypes.h"

#include <QDateTime>
#include <array>
#include <memory>

// The "no time" of the library's stored times: 1900-01-01 00:00, what a stored time that
// cannot be read also gives.
QDateTime VynNoDateTime();

// A plain value held inside the song (copied with =): every song has one.
struct TVynSongFrameData {
  qint32 BitRate = 64;
  qint32 SampleRate = 44100;
  bool Flag = true;

  void LoadFromStream(TUltraStream &stream);
  void SaveToStream(TUltraStream &stream) const;
};

class TVynSongOnlineData : public TUltraItemObject {
  ULTRA_CLASS(TVynSongOnlineData)
  using TUltraItemObject::TUltraItemObject;

  // True when the record saves as a new one does (no children, identifiers 0).
  bool HasOnlyDefaults() const;

  bool Downloaded = false;
  QString TryPlayUrl;
  QString DownloadUrl;
  QDateTime DownloadTime = VynNoDateTime();
  TVynOnlineDownloadSongMode DownloadMode = odsmSearch;

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

// The record the P2P module keeps with a song it delivered. Only the fields the library
// names have names; the others belong to the module and are named by their place in the
// module's record. A new record is all zeros, empty texts and VynNoDateTime.
// A song's online record, made on first use through ->: a local song (nearly every song)
// holds none, reads and saves as a record with the defaults, and a loaded record that
// has only the defaults is let go. Always answers a record (true as a condition).
class TVynSongOnlineDataHolder {
public:
  TVynSongOnlineData *operator->() { return &Made(); }
  TVynSongOnlineData &operator*() { return Made(); }
  explicit operator bool() const { return true; }
  TVynSongOnlineDataHolder &operator=(std::unique_ptr<TVynSongOnlineData> data);
  // Whether a record is held (the defaults otherwise).
  bool IsMade() const { return data_ != nullptr; }

  void Assign(const TVynSongOnlineDataHolder &source);
  void LoadFromStream(TUltraStream &stream);
  void SaveToStream(TUltraStream &stream) const;

private:
  TVynSongOnlineData &Made();
  std::unique_ptr<TVynSongOnlineData> data_;
};

struct TVynSongExtendedInfo {
  std::array<bool, 3> Flags0{}; // places 0 to 2
  QString TaskKey;              // the download centre finds its P2P job by it
  QString Text7;
  qint16 Value11 = 0;
  QString Text13;
  QDateTime Time17 = VynNoDateTime();
  QString SongTitle;
  QString AlbumTitle;
  QString ArtistTitle;
  std::array<QString, 5> Texts37; // places 37, 41, 45, 49, 53
  QString LocalFileName;          // full path of the received file
  std::array<QString, 3> Texts61; // places 61, 65, 69
  std::array<qint32, 3> Values73{};
  qint16 Value85 = 0;
  qint64 Value87 = 0;
  qint32 Value95 = 0;
  quint8 Value99 = 0;
  std::array<bool, 4> Flags100{};
  qint32 Value104 = 0;

  bool operator==(const TVynSongExtendedInfo &) const = default;

  void SaveToStream(TUltraStream &stream) const;
  // Reads the block; a version other than 1 leaves the record as it was.
  void LoadFromStream(TUltraStream &stream);
};
