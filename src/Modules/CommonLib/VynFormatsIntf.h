#pragma once

// The interfaces of the media-formats module. The program reaches the module only
// through these, created by the module factory under VynFormatsProgId, so the core can
// use them without linking the implementation. Objects are shared like COM references;
// a failed call throws EUltraException.
//
// Units: Length, Start and End are milliseconds. Format indexes are TVynSongType
// ordinals; -1 stands for an unknown extension or an unrecognised content.
//
// Threads: ReadFileTags, WriteFileTags, GetRealFormat, IsSupportedExt, GetFormat and the
// extension lists keep no state and may be called on any thread, several at once. The
// rest works on the module's one open file: call it from one thread at a time, between
// Lock and Unlock; ReadTags and SaveTags rewrite the fields of the tag object GetTag gave.

#include "Components/Platform/ModuleFactory.h"

#include <QString>
#include <memory>
#include <optional>

inline constexpr const char *VynFormatsProgId = "VynMediaFormatsModule.VynFormats";
inline constexpr const char *IID_IVynFormats = "{88107276-DB58-42ED-A981-62674DCB3E04}";

// One read of a media file, owned by the caller: what Open, ReadTags and the tag object
// answer for it, and GetRealFormat.
struct TVynFileTags {
  // A tag reader took the file. False for a file that is missing, damaged or has no tag
  // reader (the fields below stay empty), and for a playlist.
  bool HasTags = false;
  int SongType = 0;    // the extension's format, else the content's, else 0
  int RealFormat = -1; // the content's format, -1 when it is not recognised
  bool IsPlaylist = false;
  bool HasVideo = false;
  int Length = 0; // milliseconds, 0 when unknown
  QString Title, Year, Genre, Artist, Album;
  int Track = 0; // the track number, 0 when none
  // The audio stream's facts, 0 when unknown: channels, kbit/s, Hz.
  int Channels = 0, BitRate = 0, SampleRate = 0;
  bool operator==(const TVynFileTags &) const = default;
};

// Fields to write into a file; a field without a value is left as the file has it.
struct TVynTagChanges {
  std::optional<QString> Title, Year, Genre, Artist, Album; // Year: four digits
  bool IsEmpty() const { return !Title && !Year && !Genre && !Artist && !Album; }
};

// One format of the table, selected by extension or by index.
class IVynFormatObject {
public:
  virtual ~IVynFormatObject() = default;
  // The selected format's main extension with its dot (".mp3"), empty when none.
  virtual QString Extension() const = 0;
  // Selects the format of an extension (with or without its dot, any case).
  virtual void SetExtension(const QString &ext) = 0;
  // The selected format's index, -1 when the extension is not in the table.
  virtual int FormatIndex() const = 0;
  virtual void SetFormatIndex(int index) = 0;
  virtual QString Description() const = 0;
  // The program handles files of this format (plays, imports or parses them).
  virtual bool Known() const = 0;
  virtual bool IsPlaylist() const = 0;
};

class IVynTagInfo {
public:
  virtual ~IVynTagInfo() = default;
  virtual int Length() const = 0; // milliseconds, 0 when unknown
  virtual QString Title() const = 0;
  virtual void SetTitle(const QString &value) = 0;
  // Four digits, empty when the file names no year.
  virtual QString Year() const = 0;
  virtual void SetYear(const QString &value) = 0;
  virtual QString Genre() const = 0;
  virtual void SetGenre(const QString &value) = 0;
  virtual QString Artist() const = 0;
  virtual void SetArtist(const QString &value) = 0;
  virtual QString Album() const = 0;
  virtual void SetAlbum(const QString &value) = 0;
  // Every field as the object holds it now: the file's read with the puts made since.
  virtual const TVynFileTags &Fields() const = 0;
};

// One entry of a loaded playlist: a full local path or a URL.
class IVynPlaylistEntry {
public:
  virtual ~IVynPlaylistEntry() = default;
  virtual QString Path() const = 0;
};

// The tag object of the open file.
class IVynFormatTag {
public:
  virtual ~IVynFormatTag() = default;
  virtual std::shared_ptr<IVynTagInfo> GetInfo() = 0;
  virtual int SongType() const = 0;
  virtual bool IsPlaylist() const = 0;
  // Reads the entries of a playlist file; false when it cannot be read.
  virtual bool LoadPlaylist(const QString &fileName) = 0;
  virtual bool HasVideo() const = 0;
  virtual bool PlaylistLoaded() const = 0;
  virtual int PlaylistCount() const = 0;
  virtual std::shared_ptr<IVynPlaylistEntry> PlaylistItem(int index) const = 0;
};

class IVynCueTrackItem {
public:
  virtual ~IVynCueTrackItem() = default;
  virtual QString Title() const = 0;
  virtual QString Performer() const = 0;
  virtual int Start() const = 0; // milliseconds from the start of the audio file
  // Milliseconds; the next track's start, or for the last track the audio file's
  // length (0 when it cannot be read).
  virtual int End() const = 0;
};

class IVynCueTracks {
public:
  virtual ~IVynCueTracks() = default;
  virtual int Count() const = 0;
  virtual std::shared_ptr<IVynCueTrackItem> Item(int index) const = 0;
};

class IVynCueSheet {
public:
  virtual ~IVynCueSheet() = default;
  // Reads the sheet; throws when the file cannot be read.
  virtual void SetFileName(const QString &fileName) = 0;
  virtual QString Title() const = 0;
  virtual QString Performer() const = 0;
  // The audio file the sheet names, resolved against the sheet's folder; empty when the
  // sheet names none.
  virtual QString AudioFile() const = 0;
  virtual std::shared_ptr<IVynCueTracks> Tracks() const = 0;
};

class IVynFormats : public Platform::IModule {
public:
  // Takes the open file's tags, as Open (or the last SaveTags) read them, into its tag
  // object again, forgetting fields put since.
  virtual void ReadTags() = 0;
  // Writes the fields put on the tag object into the open file.
  virtual void SaveTags() = 0;
  virtual bool IsSupportedExt(const QString &ext) = 0;
  // The format index of the file's content, -1 when it is not recognised.
  virtual int GetRealFormat(const QString &fileName) = 0;
  // None when the open file has no tag object.
  virtual std::shared_ptr<IVynFormatTag> GetTag() = 0;
  // Extensions of the importable formats, each with its dot, upper case and followed by ";".
  virtual QString GetFolderFilter() = 0;
  // Serialises callers that run a sequence of calls; recursive on one thread.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual std::shared_ptr<IVynFormatObject> GetFormat() = 0;
  // Reads a file for its tag object and closes it again; an empty name forgets the open
  // file.
  virtual void Open(const QString &fileName) = 0;
  // Extensions of every known format, with their dots, upper case, joined by ";".
  virtual QString GetScanExts() = 0;
  // An open-dialog filter ("Media files (*.mp3 ...);;..."), its names in the language spoken.
  virtual QString GetFilter() = 0;
  virtual std::shared_ptr<IVynCueSheet> GetCueSheet() = 0;

  // Reads a file's format, play length and tags; the file is closed on return. A missing
  // or damaged file gives a value without tags.
  virtual TVynFileTags ReadFileTags(const QString &fileName) = 0;
  // Writes the changes into a file; an empty set leaves it untouched. Throws when the file
  // cannot be read or written. Writes to one file are not serialised against each other
  // or against reads of it.
  virtual void WriteFileTags(const QString &fileName, const TVynTagChanges &changes) = 0;
};

// Holds the module's lock for a scope, so the unlock also runs on failure.
class TVynFormatsLock {
public:
  explicit TVynFormatsLock(IVynFormats &formats) : formats_(formats) { formats_.Lock(); }
  ~TVynFormatsLock() { formats_.Unlock(); }
  TVynFormatsLock(const TVynFormatsLock &) = delete;
  TVynFormatsLock &operator=(const TVynFormatsLock &) = delete;

private:
  IVynFormats &formats_;
};
