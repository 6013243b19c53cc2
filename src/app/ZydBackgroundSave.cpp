/*
 * Runs the save cycle for one file. Ask marks a save due and starts the timer, and each timeout
 * runs Make in slices of StepMs until MakeAhead reports it is done. Take's bytes then go to the
 * saver, whose callback posts the result back as a message. Reported turns that message into
 * OnWritten and OnNotSaved and times either a retry or the next save. Finish waits for the writer
 * on the spot, and Drop abandons the save in progress.
 */
#include "app/ZydBackgroundSave.h"

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/Platform/Messages.h"
#include "online/download/UltraDownloadSaver.h"

#include <algorithm>
#include <cerrno>

TZydBackgroundSave::TZydBackgroundSave(QString fileName, TSource source, int retryMs)
    : fileName_(std::move(fileName)), source_(std::move(source)), retryMs_(retryMs),
      saver_(std::make_unique<TUltraDownloadSaver>()),
      target_(std::make_unique<Platform::MessageTarget>()),
      msgWritten_(Platform::RegisterWindowMessage(QStringLiteral("ZydServices_FileWritten"))) {
  target_->OnMessage = [this](Platform::Message &m) {
    if (m.Msg == msgWritten_)
      Reported(quint64(m.WParam), m.LParam == 0, int(m.LParam), false);
  };
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Make(true); });
}

TZydBackgroundSave::~TZydBackgroundSave() {
  target_.reset(); // the reports of what the writer still holds are dropped
  saver_.reset();
}

void TZydBackgroundSave::Ask() {
  // A source that tells no change cannot say whether the save under way holds this one.
  if (making_ && !source_.ChangesMarked) {
    again_ = true;
    return;
  }
  due_ = true;
  if (writing_)
    return; // made once the save with the writer is reported
  // A pending retry is replaced by the spacing wait, but a timer already running for the steps is
  // left alone.
  if (retrying_ || !timer_.isActive()) {
    retrying_ = false;
    StartSoon();
  }
}

qint64 TZydBackgroundSave::SpacingLeft() const {
  // For example, if the last save began at tick 10000, at tick 10300 there are 700 ms left and at
  // 12000 there are none. A clock that goes back is clamped to at most SpacingMs.
  return anyBegun_ ? std::clamp<qint64>(lastBegun_ + SpacingMs - UltraTickCount(), 0, SpacingMs)
                   : 0;
}

void TZydBackgroundSave::StartSoon() {
  timer_.start(int(SpacingLeft()));
}

void TZydBackgroundSave::Make(bool sliced) {
  if (!due_ || writing_)
    return;
  // The spacing is kept by the core's clock, which the timer's wait need not follow.
  if (sliced && !making_ && SpacingLeft() > 0) {
    StartSoon();
    return;
  }
  retrying_ = false;
  if (!std::exchange(making_, true)) {
    lastBegun_ = UltraTickCount();
    anyBegun_ = true;
  }
  // MakeAhead works until 4 ms past now; while it reports false, a zero timer runs the next step
  // on a later turn of the event loop.
  if (sliced && !source_.MakeAhead(UltraTickCount() + StepMs)) {
    timer_.start(0);
    return;
  }
  timer_.stop();
  making_ = false;
  // An ask that came during the making, from a source that marks no changes, leaves the next save
  // due.
  due_ = std::exchange(again_, false);
  writing_ = true;
  const quint64 save = ++made_;
  std::vector<TUltraDownloadSaver::TFile> files;
  files.push_back({fileName_, source_.Take(), true,
                   [target = target_->Id(), message = msgWritten_, save,
                    saver = saver_.get()](bool ok) {
                     // A failure is reported as at least EIO, never 0, because 0 in LParam reads
                     // as success.
                     const int error = ok ? 0 : std::max(saver->LastError(), EIO);
                     Platform::PostMessage(target, message, quintptr(save), error);
                   }});
  saver_->Save(std::move(files));
}

void TZydBackgroundSave::Reported(quint64 save, bool ok, int error, bool now) {
  // When Finish or Drop has already accounted for the save, the message posted later for it is
  // ignored here.
  if (save <= reported_)
    return; // taken at once by a wait
  reported_ = save;
  writing_ = false;
  lastOk_ = ok;
  if (OnWritten)
    OnWritten(save, ok, now);
  if (!ok) {
    if (!std::exchange(failing_, true) && OnNotSaved)
      OnNotSaved(error);
    // Tried again after a while, or at the next change.
    due_ = retrying_ = true;
    timer_.start(retryMs_);
    return;
  }
  failing_ = false;
  if (due_ && !timer_.isActive())
    StartSoon();
}

bool TZydBackgroundSave::Finish() {
  const auto wait = [this] {
    const bool ok = saver_->Wait();
    // Reports made_ directly with Now set; the posted message for the same save is then dropped by
    // Reported.
    Reported(made_, ok, ok ? 0 : std::max(saver_->LastError(), EIO), true);
  };
  if (writing_)
    wait();
  if (due_) {
    // When the call is not sliced, MakeAhead is skipped and Take gives the whole file in one go.
    Make(false);
    if (writing_)
      wait();
  }
  return lastOk_;
}

void TZydBackgroundSave::Drop() {
  timer_.stop();
  if (std::exchange(making_, false) && source_.LetGo)
    source_.LetGo();
  due_ = again_ = retrying_ = false;
  saver_->Drop(fileName_);
  // The save with the writer is marked reported without a report, so its later message is ignored.
  if (std::exchange(writing_, false))
    reported_ = made_;
}
