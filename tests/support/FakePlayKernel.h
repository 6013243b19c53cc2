#pragma once

// A recording player kernel for the tests of the kernel's users (the binding, the play
// queue): it plays nothing, records every call in order as one line ("Open",
// "SetFileName /a.mp3", "SetVolume 80"), answers from the fields the test sets and fires
// the events the test asks for to every connected sink. Single-threaded: use it on the
// test's thread.
//
//   auto kernel = ZydTest::RegisterFakePlayKernel(); // the factory hands out this one
//   TVynPlayCenter core;
//   core.Open();
//   EXPECT_EQ(kernel->Calls, QStringList{"Open"});
//   kernel->Fire(pcePlayComplete);

#include "Modules/CommonLib/VynPlayerIntf.h"

#include <QMap>
#include <QStringList>
#include <memory>
#include <vector>

namespace ZydTest {

class FakePlayKernelObject : public IVynPlayKernelObject {
public:
  int MediaType = -1;
  bool CacheUsed = false;
  quint8 TimeFormat = 0;

  int GetMediaType() override { return MediaType; }
  bool GetCacheUsed() override { return CacheUsed; }
  quint8 GetTimeFormat() override { return TimeFormat; }
};

class FakePlayKernel : public IVynPlayCenter {
public:
  QStringList Calls;

  // Answers of the getters; SetFileName and ChangeFileName change FileName.
  QString FileName;
  bool OpenResult = true;
  qint64 Duration = 0;
  bool Playing = false;
  bool Shuffled = false;
  bool Repeated = false;
  int VolumeMax = 100;
  int VolumeMin = 0;
  int Position = 0;
  std::shared_ptr<IVynPlayKernelObject> KernelObject;
  // The last Set...Result of each stream event, by its dispatch id.
  QMap<int, qint64> StreamResults;

  // Fires an event to every connected sink; the parameters as the handlers left them.
  QVariantList Fire(int dispId, QVariantList params = {});
  int SinkCount() const { return static_cast<int>(sinks_.size()); }

  QString GetFileName() override;
  void SetFileName(const QString &value) override;
  void CloseKernel() override;
  bool Open() override;
  void Close() override;
  void Pause() override;
  void Resume() override;
  void Play() override;
  void Stop() override;
  qint64 GetDuration() override;
  bool GetPlaying() override;
  bool GetShuffled() override;
  void SetShuffled(bool value) override;
  bool GetRepeated() override;
  void SetRepeated(bool value) override;
  int GetVolumeMax() override;
  int GetVolumeMin() override;
  void SetVolume(int value) override;
  void SetDirectSoundUsed(bool value) override;
  void SetDirectSoundVolumeFixed(bool value) override;
  void SetStreamFileOpenResult(int value) override;
  void SetStreamFileLenResult(qint64 value) override;
  void SetStreamFileReadResult(int value) override;
  void SetStreamFileQueryResult(int value) override;
  void SetStreamFileSeekResult(int value) override;
  std::shared_ptr<IVynPlayKernelObject> GetKernelObject() override;
  void ChangeFileName(const QString &value) override;
  void SetVideoWindow(quintptr window) override;
  int GetPosition() override;
  void SetPosition(int value) override;
  void Advise(const std::shared_ptr<IVynPlayCenterEvents> &sink) override;
  void Unadvise(const std::shared_ptr<IVynPlayCenterEvents> &sink) override;

private:
  void Record(const QString &call) { Calls << call; }
  void StreamResult(const char *name, int dispId, qint64 value);

  std::vector<std::shared_ptr<IVynPlayCenterEvents>> sinks_;
};

// Puts a fake into the module factory under the kernel's ProgID; every creation hands out
// this same object until the ProgID is registered anew.
std::shared_ptr<FakePlayKernel> RegisterFakePlayKernel();

} // namespace ZydTest
