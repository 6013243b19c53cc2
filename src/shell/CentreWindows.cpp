#include "shell/CentreWindows.h"

#include "Components/Platform/Messages.h"
#include "shell/PlayCenter.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

QPointer<TfmDispatchWindowSlot> fmDispatchWindow;
QPointer<TfmCentreSlot> fmLocalManLoader;
QPointer<TfmCentreSlot> fmWebBrowser;
QPointer<TfmPlayCenter> fmPlayCenter;
QPointer<TfmDownloadCenterSlot> fmDownloadCenter;
QPointer<TfmCentreSlot> fmSearchCenter;
QPointer<TfmCentreSlot> fmDownloadSelector;
QPointer<TfmCentreSlot> fmMiniPlayCenter;
QPointer<TfmCentreSlot> fmVideoCenter;
QPointer<TfmCentreSlot> fmSyncCenter;
QPointer<TfmCentreSlot> fmOptions;
QPointer<TfmCentreSlot> fmOnlineUpgradeCenter;

QStringList &CentreRecord() {
  static QStringList record;
  return record;
}

TfmCentreSlot::TfmCentreSlot(const QString &name) {
  setObjectName(name);
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel(name, this);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  Call(QStringLiteral("Create"));
}

void TfmCentreSlot::Call(const QString &what) {
  CentreRecord().append(objectName() + "." + what);
  if (!FailOn.isEmpty() && what == FailOn)
    throw std::runtime_error((objectName() + "." + what + " failed").toStdString());
}

TfmDispatchWindowSlot::TfmDispatchWindowSlot()
    : TfmCentreSlot(QStringLiteral("fmDispatchWindow")),
      target_(std::make_unique<Platform::MessageTarget>()) {}

TfmDispatchWindowSlot::~TfmDispatchWindowSlot() = default;

quint64 TfmDispatchWindowSlot::Target() const {
  return target_->Id();
}

TfmDownloadCenterSlot::TfmDownloadCenterSlot()
    : TfmCentreSlot(QStringLiteral("fmDownloadCenter")), lblTotalSpeed(new QLabel(this)),
      lblSpeedTitle(new QLabel(QStringLiteral("Downloading"), this)) {
  layout()->addWidget(lblSpeedTitle);
  layout()->addWidget(lblTotalSpeed);
}

void TfmDownloadCenterSlot::RemoveFinishedJob(quint32 id) {
  const auto job = std::find_if(Jobs.begin(), Jobs.end(), [id](const Job &j) { return j.Id == id; });
  if (job == Jobs.end())
    return;
  Jobs.erase(job);
  Call(QStringLiteral("RemoveFinishedJob %1").arg(id));
}

void DestroyCentreWindows() {
  QWidget *windows[] = {fmOptions,        fmSyncCenter,       fmVideoCenter,   fmMiniPlayCenter,
                        fmSearchCenter,   fmDownloadSelector, fmDownloadCenter, fmPlayCenter,
                        fmWebBrowser,     fmLocalManLoader,   fmDispatchWindow, fmOnlineUpgradeCenter};
  for (QWidget *window : windows)
    delete window;
}
