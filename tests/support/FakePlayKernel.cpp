/*
 * Each interface method first appends its call line through Record and then answers from, or
 * writes to, the public field of the same meaning. Boolean arguments are written as "true" or
 * "false". The stream result setters also keep their last value in StreamResults. Advise and
 * Unadvise maintain the sink list that Fire walks.
 */
#include "support/FakePlayKernel.h"

#include <algorithm>

namespace ZydTest {

namespace {

QString Flag(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QVariantList FakePlayKernel::Fire(int dispId, QVariantList params) {
  // The list is copied so that a handler which calls Advise or Unadvise during the event leaves
  // the loop intact. Every sink connected when Fire began gets the event.
  const auto sinks = sinks_;
  for (const auto &sink : sinks)
    sink->InvokeEvent(dispId, params);
  // The list that went to the sinks, for a test to read back what they set.
  return params;
}

QString FakePlayKernel::GetFileName() {
  Record("GetFileName");
  return FileName;
}

void FakePlayKernel::SetFileName(const QString &value) {
  Record("SetFileName " + value);
  FileName = value;
}

void FakePlayKernel::CloseKernel() {
  Record("CloseKernel");
}

bool FakePlayKernel::Open() {
  Record("Open");
  return OpenResult;
}

void FakePlayKernel::Close() {
  Record("Close");
}

void FakePlayKernel::Pause() {
  Record("Pause");
}

void FakePlayKernel::Resume() {
  Record("Resume");
}

void FakePlayKernel::Play() {
  Record("Play");
}

void FakePlayKernel::Stop() {
  Record("Stop");
}

qint64 FakePlayKernel::GetDuration() {
  Record("GetDuration");
  return Duration;
}

bool FakePlayKernel::GetPlaying() {
  Record("GetPlaying");
  return Playing;
}

bool FakePlayKernel::GetShuffled() {
  Record("GetShuffled");
  return Shuffled;
}

void FakePlayKernel::SetShuffled(bool value) {
  Record("SetShuffled " + Flag(value));
  Shuffled = value;
}

bool FakePlayKernel::GetRepeated() {
  Record("GetRepeated");
  return Repeated;
}

void FakePlayKernel::SetRepeated(bool value) {
  Record("SetRepeated " + Flag(value));
  Repeated = value;
}

int FakePlayKernel::GetVolumeMax() {
  Record("GetVolumeMax");
  return VolumeMax;
}

int FakePlayKernel::GetVolumeMin() {
  Record("GetVolumeMin");
  return VolumeMin;
}

// Only recorded: no field holds the volume or the sound flags, so nothing answers them back.
void FakePlayKernel::SetVolume(int value) {
  Record(QStringLiteral("SetVolume %1").arg(value));
}

void FakePlayKernel::SetDirectSoundUsed(bool value) {
  Record("SetDirectSoundUsed " + Flag(value));
}

void FakePlayKernel::SetDirectSoundVolumeFixed(bool value) {
  Record("SetDirectSoundVolumeFixed " + Flag(value));
}

void FakePlayKernel::StreamResult(const char *name, int dispId, qint64 value) {
  // For example, SetStreamFileLenResult(4096) records "SetStreamFileLenResult 4096" and sets
  // StreamResults[pceStreamFileLen] to 4096. A later call for the same event overwrites the value.
  Record(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(value));
  StreamResults[dispId] = value;
}

// The int results widen to qint64, so all five stream results share one map.
void FakePlayKernel::SetStreamFileOpenResult(int value) {
  StreamResult("SetStreamFileOpenResult", pceStreamFileOpen, value);
}

void FakePlayKernel::SetStreamFileLenResult(qint64 value) {
  StreamResult("SetStreamFileLenResult", pceStreamFileLen, value);
}

void FakePlayKernel::SetStreamFileReadResult(int value) {
  StreamResult("SetStreamFileReadResult", pceStreamFileRead, value);
}

void FakePlayKernel::SetStreamFileQueryResult(int value) {
  StreamResult("SetStreamFileQueryResult", pceStreamFileQuery, value);
}

void FakePlayKernel::SetStreamFileSeekResult(int value) {
  StreamResult("SetStreamFileSeekResult", pceStreamFileSeek, value);
}

std::shared_ptr<IVynPlayKernelObject> FakePlayKernel::GetKernelObject() {
  Record("GetKernelObject");
  return KernelObject;
}

void FakePlayKernel::ChangeFileName(const QString &value) {
  Record("ChangeFileName " + value);
  // Changes FileName just as SetFileName does; only the recorded line differs.
  FileName = value;
}

void FakePlayKernel::SetVideoWindow(quintptr window) {
  Record(QStringLiteral("SetVideoWindow %1").arg(window));
}

int FakePlayKernel::GetPosition() {
  Record("GetPosition");
  return Position;
}

void FakePlayKernel::SetPosition(int value) {
  Record(QStringLiteral("SetPosition %1").arg(value));
  // Stored so that the next GetPosition answers it.
  Position = value;
}

void FakePlayKernel::Advise(const std::shared_ptr<IVynPlayCenterEvents> &sink) {
  // Duplicates are not checked: a sink advised twice gets each event twice, and Unadvise's
  // std::erase removes every copy.
  sinks_.push_back(sink);
}

void FakePlayKernel::Unadvise(const std::shared_ptr<IVynPlayCenterEvents> &sink) {
  std::erase(sinks_, sink);
}

std::shared_ptr<FakePlayKernel> RegisterFakePlayKernel() {
  auto kernel = std::make_shared<FakePlayKernel>();
  // The factory lambda hands out this same shared object on every creation.
  Platform::RegisterModule(VynPlayCenterProgId, [kernel] { return kernel; });
  return kernel;
}

} // namespace ZydTest
