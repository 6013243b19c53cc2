#pragma once

// The interfaces of the player kernel. The program reaches the kernel only through these,
// created by the module factory under VynPlayCenterProgId, so the playback subsystem can
// use them without linking the implementation. Objects are shared like COM references.
//
// Units: positions and durations in the unit GetTimeFormat names (0: milliseconds); the
// volume between GetVolumeMin and GetVolumeMax. A stream's size and its seek positions are
// 64-bit byte counts (a cached song or video may pass 4 GiB); a single read or query asks
// for an int's worth at most, so its count and answer stay int.
//
// Threads: the kernel is made and called on the user-interface thread, and fires its
// events there, except the stream reads (open, length, read, query, seek), which it fires
// on its own reader thread; their handlers answer through the Set...Result calls before
// they return, on that same thread.

#include "Components/Platform/ModuleFactory.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

inline constexpr const char *VynPlayCenterProgId = "VynPlayerModule.VynPlayCenter";
inline constexpr const char *CLSID_VynPlayCenter = "{7A2160D3-307D-4A6E-BC8C-453A3F94F340}";
inline constexpr const char *IID_IVynPlayCenter = "{EC386D2E-439C-4211-924E-0ADB496BC89B}";
inline constexpr const char *IID_IVynPlayKernelObject = "{79D50B83-F031-4B59-8358-8FA075049B17}";
inline constexpr const char *DIID_IVynPlayCenterEvents = "{B502839A-4265-4319-94D8-6821A2DFB45F}";

// The dispatch ids of the kernel's events.
enum TVynPlayCenterEventId : int {
  pceClose = 1,
  pceAfterOpen = 2,
  pcePlayComplete = 3,
  pceAfterPlay = 4,
  pceStreamMoved = 5,
  pceSetMaxValue = 6,
  pceStop = 7,
  pceKernelClose = 8,
  pcePlayFailed = 10,
  pcePlaying = 12,
  pceDRMUsed = 13,
  pceStatusText = 14,      // [Text], which the handler may change
  pceStreamFileOpen = 15,  // answer: SetStreamFileOpenResult, -1 when open
  pceStreamFileLen = 16,   // answer: SetStreamFileLenResult, the size in bytes (64-bit)
  pceStreamFileClose = 17, // on the user-interface thread
  pceStreamFileRead = 18,  // [destination (void *), byte count]; answer: the bytes copied
  pceStreamFileQuery = 19, // [byte count]; answer: the bytes available
  pceStreamFileSeek = 20,  // [position (qint64)]; answer: -1 when done, 0 when not
};

// The event sink a client connects to the kernel (Advise).
class IVynPlayCenterEvents {
public:
  virtual ~IVynPlayCenterEvents() = default;
  virtual void InvokeEvent(int DispId, QVariantList &Params) = 0;
};

// What the kernel knows of the file it was given.
class IVynPlayKernelObject : public Platform::IModule {
public:
  // The file's TVynSongType ordinal, -1 when it is not known.
  virtual int GetMediaType() = 0;
  // True for a song URL the program has to download and feed through the stream source.
  virtual bool GetCacheUsed() = 0;
  // 0: milliseconds, 1: eighteen units a second.
  virtual quint8 GetTimeFormat() = 0;
};

class IVynPlayCenter : public Platform::IModule {
public:
  virtual QString GetFileName() = 0;
  // The property Open reads.
  virtual void SetFileName(const QString &Value) = 0;
  // Ends the kernel at shutdown; fires OnKernelClose.
  virtual void CloseKernel() = 0;
  // Opens FileName, paused; true when it can be opened. How it plays is told by events.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual qint64 GetDuration() = 0;
  virtual bool GetPlaying() = 0;
  virtual bool GetShuffled() = 0;
  virtual void SetShuffled(bool Value) = 0;
  virtual bool GetRepeated() = 0;
  virtual void SetRepeated(bool Value) = 0;
  virtual int GetVolumeMax() = 0;
  virtual int GetVolumeMin() = 0;
  virtual void SetVolume(int Value) = 0;
  virtual void SetDirectSoundUsed(bool Value) = 0;
  virtual void SetDirectSoundVolumeFixed(bool Value) = 0;
  virtual void SetStreamFileOpenResult(int Value) = 0;
  virtual void SetStreamFileLenResult(qint64 Value) = 0;
  virtual void SetStreamFileReadResult(int Value) = 0;
  virtual void SetStreamFileQueryResult(int Value) = 0;
  virtual void SetStreamFileSeekResult(int Value) = 0;
  // None while no file name is set.
  virtual std::shared_ptr<IVynPlayKernelObject> GetKernelObject() = 0;
  // The file being played was moved there; only the reported name changes.
  virtual void ChangeFileName(const QString &Value) = 0;
  // The native window (X11 id) the video is drawn into; 0 for none.
  virtual void SetVideoWindow(quintptr Window) = 0;
  virtual int GetPosition() = 0;
  virtual void SetPosition(int Value) = 0;

  // Connects and disconnects an event sink; the kernel holds it until Unadvise.
  virtual void Advise(const std::shared_ptr<IVynPlayCenterEvents> &Sink) = 0;
  virtual void Unadvise(const std::shared_ptr<IVynPlayCenterEvents> &Sink) = 0;
};
