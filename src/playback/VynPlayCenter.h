#pragma once

// The program's binding to the player kernel: the start-up step that keeps one kernel
// object for the whole run, and TVynPlayCenter, the component through which the play queue
// and the windows drive the kernel and receive its events as Qt signals.
//
//   TVynPlayCenter core;
//   QObject::connect(&core, &TVynPlayCenter::PlayComplete, [&] { queue.PlayNext(); });
//   core.SetFileName(path);
//   core.Open();
//   core.Play();
//   core.DefaultInterface()->SetVolume(80);
//
// Threads: made and used on the user-interface thread, where its signals are emitted. The
// stream events (OnStreamFileOpen, OnStreamFileLen, OnStreamFileRead, OnStreamFileQuery,
// OnStreamFileSeek, and OnStreamFileClose with them) stay callbacks: each is a question the
// one stream source (the play cache) answers to the kernel, and the first five run on the
// kernel's reader thread (VynPlayerIntf.h). Those five are read there, so they are assigned
// before the kernel opens a stream and cleared only after CloseKernel.

#include "Modules/CommonLib/VynPlayerIntf.h"

#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>

// The kernel object kept for the whole run; empty before the start-up step and when the
// kernel cannot be created. Used on the user-interface thread.
extern std::shared_ptr<IVynPlayCenter> VynPlayKernel;
// Set by the start-up step, whatever its outcome.
extern bool VynPlayKernelAttempted;

// The start-up step, on the first call only: registers the kernel module (the answer is
// not needed) and creates the one kernel object. The module must be in the factory first.
void InitializePlayerKernel();
// Releases the kernel object at the end of the run.
void FinalizePlayerKernel();

class TVynPlayCenter : public QObject {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TVynPlayCenter *Sender)>;
  // Buffer: where the bytes go; Len: how many are asked.
  using TVynPlayCenterOnStreamFileRead =
      std::function<void(TVynPlayCenter *Sender, void *Buffer, int Len)>;
  using TVynPlayCenterOnStreamFileQuery = std::function<void(TVynPlayCenter *Sender, int Param)>;
  // Param: the byte offset to move to (a song may pass 4 GiB).
  using TVynPlayCenterOnStreamFileSeek = std::function<void(TVynPlayCenter *Sender, qint64 Param)>;

  TVynPlayCenter();
  ~TVynPlayCenter() override;

  // Connects to the running kernel (VynPlayKernel) when there is one, else to a new one
  // from the module factory; nothing when connected already or when no kernel can be had.
  void Connect();
  // Stops the events and lets the kernel go. Waits for an event still running on the
  // reader thread, so a blocked stream read is released first (Stop or Close).
  void Disconnect();
  bool Connected() const { return intf_ != nullptr; }
  // The connected kernel, connecting first. Throws EUltraException when there is none.
  std::shared_ptr<IVynPlayCenter> DefaultInterface();

  QString GetFileName();
  void SetFileName(const QString &Value);
  qint64 GetDuration();
  bool GetPlaying();
  bool GetShuffled();
  bool GetRepeated();
  int GetVolumeMax();
  int GetVolumeMin();
  int GetPosition();
  std::shared_ptr<IVynPlayKernelObject> GetKernelObject();
  void CloseKernel();
  bool Open();
  void Close();
  void Pause();
  void Resume();
  void Play();
  void Stop();
  void ChangeFileName(const QString &Value);

  // Hands one kernel event to its signal or handler with this component as Sender. An
  // event without a handler and an id not in the lists below do nothing.
  void InvokeEvent(int DispId, QVariantList &Params);

  // The stream's questions, by dispatch id.
  TNotifyEvent OnStreamFileOpen;                     // 15
  TNotifyEvent OnStreamFileLen;                      // 16
  TNotifyEvent OnStreamFileClose;                    // 17
  TVynPlayCenterOnStreamFileRead OnStreamFileRead;   // 18
  TVynPlayCenterOnStreamFileQuery OnStreamFileQuery; // 19
  TVynPlayCenterOnStreamFileSeek OnStreamFileSeek;   // 20

  // The kernel's events, by dispatch id, emitted on the user-interface thread.
signals:
  void Closed();       // 1
  void AfterOpen();    // 2
  void PlayComplete(); // 3
  void AfterPlay();    // 4
  void StreamMoved();  // 5
  void SetMaxValue();  // 6
  void Stopped();      // 7
  void KernelClose();  // 8
  void PlayFailed();   // 10
  void Playing();      // 12
  void DRMUsed();      // 13
  // A listener (called at once) may change the text the kernel reads back.
  void StatusText(QVariant &Text); // 14

private:
  class TSink;
  std::shared_ptr<IVynPlayCenter> intf_;
  std::shared_ptr<TSink> sink_;
};
