/*
 * Connects a component to the player kernel, either the process-wide kernel or a newly made
 * module, and forwards each property and command to it. Every forwarder goes through
 * DefaultInterface, which connects on demand and throws when no kernel can be had. Kernel events
 * come back through a TSink that counts those arriving on other threads, so Disconnect can wait
 * until none still runs. InvokeEvent turns each dispatch id into a signal, a callback field, or a
 * stream-file callback with its parameters.
 */
#include "playback/VynPlayCenter.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Modules/CommonLib/ModuleLink.h"

#include <QMetaMethod>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

// Connect prefers this shared kernel over making a module of its own.
std::shared_ptr<IVynPlayCenter> VynPlayKernel;
bool VynPlayKernelAttempted = false;

void InitializePlayerKernel() {
  // Optional: when the kernel cannot be made the run goes on with the global empty, so a
  // missing kernel is not a start-order fault here.
  ConnectModuleLink(VynPlayCenterProgId, TModuleLinkKind::Optional, VynPlayKernel,
                    VynPlayKernelAttempted);
}

void FinalizePlayerKernel() {
  // Only this global's reference goes; a connected component keeps its own in intf_.
  VynPlayKernel.reset();
}

// The component's connection to the kernel. Events that arrive on the reader thread are
// counted, so Disconnect can wait until none of them still uses the component; those on the
// component's own thread are either over or on the caller's stack.
class TVynPlayCenter::TSink : public IVynPlayCenterEvents {
public:
  explicit TSink(TVynPlayCenter *owner) : owner_(owner), ownerThread_(std::this_thread::get_id()) {}

  void InvokeEvent(int DispId, QVariantList &Params) override {
    const bool foreign = std::this_thread::get_id() != ownerThread_;
    TVynPlayCenter *owner;
    {
      // The owner is read and the count raised under one lock, so Detach either waits for this
      // event or the event sees no owner and returns.
      std::lock_guard lock(mutex_);
      owner = owner_;
      if (!owner)
        return;
      // An event on the owner's thread is not counted: during Detach it would wait on itself.
      if (foreign)
        ++running_;
    }
    // The count drops in a destructor, so it drops also when a handler throws.
    struct TDone {
      TSink *Sink;
      bool Counted;
      ~TDone() {
        if (!Counted)
          return;
        std::lock_guard lock(Sink->mutex_);
        if (--Sink->running_ == 0)
          Sink->idle_.notify_all();
      }
    } done{this, foreign};
    owner->InvokeEvent(DispId, Params);
  }

  void Detach() {
    std::unique_lock lock(mutex_);
    // With the owner cleared first no new event reaches it; the wait then covers only those
    // already running.
    owner_ = nullptr;
    idle_.wait(lock, [this] { return running_ == 0; });
  }

private:
  std::mutex mutex_;
  std::condition_variable idle_;
  TVynPlayCenter *owner_; // guarded by mutex_; none once detached
  int running_ = 0;       // guarded by mutex_; events running on other threads
  const std::thread::id ownerThread_;
};

TVynPlayCenter::TVynPlayCenter() = default;

TVynPlayCenter::~TVynPlayCenter() {
  Disconnect();
}

void TVynPlayCenter::Connect() {
  if (intf_)
    return;
  auto server =
      VynPlayKernel ? VynPlayKernel : Platform::CreateModuleAs<IVynPlayCenter>(VynPlayCenterProgId);
  if (!server)
    return;
  sink_ = std::make_shared<TSink>(this);
  // The sink is advised before intf_ is set; a second Connect returns at once.
  server->Advise(sink_);
  intf_ = std::move(server);
}

void TVynPlayCenter::Disconnect() {
  if (!intf_)
    return;
  // Unadvise stops new events, Detach waits for running ones, and only then are sink and kernel
  // dropped.
  intf_->Unadvise(sink_);
  sink_->Detach();
  sink_.reset();
  intf_.reset();
}

std::shared_ptr<IVynPlayCenter> TVynPlayCenter::DefaultInterface() {
  Connect();
  if (!intf_)
    throw EUltraException("DefaultInterface is NULL. Component is not connected to Server. You "
                          "must call 'Connect' or 'ConnectTo' before this operation");
  return intf_;
}

QString TVynPlayCenter::GetFileName() {
  // Each forwarder from here on connects on demand and passes the call straight to the kernel.
  return DefaultInterface()->GetFileName();
}

void TVynPlayCenter::SetFileName(const QString &Value) {
  DefaultInterface()->SetFileName(Value);
}

qint64 TVynPlayCenter::GetDuration() {
  return DefaultInterface()->GetDuration();
}

bool TVynPlayCenter::GetPlaying() {
  return DefaultInterface()->GetPlaying();
}

bool TVynPlayCenter::GetShuffled() {
  return DefaultInterface()->GetShuffled();
}

bool TVynPlayCenter::GetRepeated() {
  return DefaultInterface()->GetRepeated();
}

int TVynPlayCenter::GetVolumeMax() {
  return DefaultInterface()->GetVolumeMax();
}

int TVynPlayCenter::GetVolumeMin() {
  return DefaultInterface()->GetVolumeMin();
}

int TVynPlayCenter::GetPosition() {
  return DefaultInterface()->GetPosition();
}

std::shared_ptr<IVynPlayKernelObject> TVynPlayCenter::GetKernelObject() {
  return DefaultInterface()->GetKernelObject();
}

void TVynPlayCenter::CloseKernel() {
  DefaultInterface()->CloseKernel();
}

bool TVynPlayCenter::Open() {
  return DefaultInterface()->Open();
}

void TVynPlayCenter::Close() {
  DefaultInterface()->Close();
}

void TVynPlayCenter::Pause() {
  DefaultInterface()->Pause();
}

void TVynPlayCenter::Resume() {
  DefaultInterface()->Resume();
}

void TVynPlayCenter::Play() {
  DefaultInterface()->Play();
}

void TVynPlayCenter::Stop() {
  DefaultInterface()->Stop();
}

void TVynPlayCenter::ChangeFileName(const QString &Value) {
  DefaultInterface()->ChangeFileName(Value);
}

namespace {

// The events without parameters, by their dispatch ids.
constexpr std::pair<int, void (TVynPlayCenter::*)()> kNotifySignals[] = {
    {pceClose, &TVynPlayCenter::Closed},
    {pceAfterOpen, &TVynPlayCenter::AfterOpen},
    {pcePlayComplete, &TVynPlayCenter::PlayComplete},
    {pceAfterPlay, &TVynPlayCenter::AfterPlay},
    {pceStreamMoved, &TVynPlayCenter::StreamMoved},
    {pceSetMaxValue, &TVynPlayCenter::SetMaxValue},
    {pceStop, &TVynPlayCenter::Stopped},
    {pceKernelClose, &TVynPlayCenter::KernelClose},
    {pcePlayFailed, &TVynPlayCenter::PlayFailed},
    {pcePlaying, &TVynPlayCenter::Playing},
    {pceDRMUsed, &TVynPlayCenter::DRMUsed},
};
// Callback fields, each called with this component as its only argument.
constexpr std::pair<int, TVynPlayCenter::TNotifyEvent TVynPlayCenter::*> kNotifyEvents[] = {
    {pceStreamFileOpen, &TVynPlayCenter::OnStreamFileOpen},
    {pceStreamFileLen, &TVynPlayCenter::OnStreamFileLen},
    {pceStreamFileClose, &TVynPlayCenter::OnStreamFileClose},
};

// The destination of a read: a pointer, or a number standing for one.
void *PointerParam(const QVariant &value) {
  // Any other variant is read as an unsigned number and taken as an address; a missing parameter
  // reads as 0, a null pointer.
  if (value.metaType().id() == QMetaType::VoidStar)
    return value.value<void *>();
  return reinterpret_cast<void *>(static_cast<quintptr>(value.toULongLong()));
}

} // namespace

void TVynPlayCenter::InvokeEvent(int DispId, QVariantList &Params) {
  // The tables are searched first, the switch last; an unknown id does nothing.
  for (const auto &[id, signal] : kNotifySignals)
    if (id == DispId) {
      emit(this->*signal)();
      return;
    }
  for (const auto &[id, event] : kNotifyEvents)
    if (id == DispId) {
      // A copy, so a handler may reassign its own event.
      if (const TNotifyEvent handler = this->*event)
        handler(this);
      return;
    }
  switch (DispId) {
  case pceStatusText:
    if (isSignalConnected(QMetaMethod::fromSignal(&TVynPlayCenter::StatusText))) {
      // Params is the caller's list, so the appended null value is seen by the caller as well.
      if (Params.isEmpty())
        Params.append(QVariant());
      emit StatusText(Params[0]);
    }
    break;
  case pceStreamFileRead:
    // Missing parameters read as null and 0; the count arrives as an int.
    if (OnStreamFileRead)
      OnStreamFileRead(this, PointerParam(Params.value(0)), Params.value(1).toInt());
    break;
  case pceStreamFileQuery:
    if (OnStreamFileQuery)
      OnStreamFileQuery(this, Params.value(0).toInt());
    break;
  case pceStreamFileSeek:
    // Unlike a read or a query, a seek takes its position as a 64-bit number.
    if (OnStreamFileSeek)
      OnStreamFileSeek(this, Params.value(0).toLongLong());
    break;
  default:
    break;
  }
}
