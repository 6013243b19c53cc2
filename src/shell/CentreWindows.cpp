#include "shell/CentreWindows.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/Messages.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "shell/PlayCenter.h"
#include "online/VynSearchModules.h"
#include "shell/DownloadCenter.h"
#include "shell/MiniPlayCenter.h"
#include "shell/VideoCenter.h"
#include "shell/GlobalResource.h"
#include "shell/WebBrowser.h"

#include <QLabel>
#include <QVBoxLayout>
#include <stdexcept>

QPointer<TfmDispatchWindowSlot> fmDispatchWindow;
QPointer<TfmLocalManLoader> fmLocalManLoader;
QPointer<TfmWebBrowser> fmWebBrowser;
QPointer<TfmPlayCenter> fmPlayCenter;
QPointer<TfmDownloadCenter> fmDownloadCenter;
QPointer<TfmSearchCenterSlot> fmSearchCenter;
QPointer<TfmCentreSlot> fmDownloadSelector;
QPointer<TfmMiniPlayCenter> fmMiniPlayCenter;
QPointer<TfmVideoCenter> fmVideoCenter;
QPointer<TfmCentreSlot> fmSyncCenter;
QPointer<TfmOptionsSlot> fmOptions;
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

bool TfmCentreSlot::Ask(const QString &what) {
  Call(what);
  return TrueAnswers.contains(what);
}

// ---- the options dialog ----

TfmOptionsSlot::TfmOptionsSlot() : TfmCentreSlot(QStringLiteral("fmOptions")) {}

void TfmOptionsSlot::LoadSettings() {
  Call(QStringLiteral("LoadSettings"));
  if (fmGlobalResource && fmGlobalResource->MediaSettings())
    cacheUserMode_ = fmGlobalResource->MediaSettings()->DirectPlaySet->CacheUserMode;
}

void TfmOptionsSlot::ApplyCacheUserModePreset(int mode) {
  Call(QStringLiteral("ApplyCacheUserModePreset %1").arg(mode));
  cacheUserMode_ = mode;
}

void TfmOptionsSlot::SaveDirectPlaySettings() {
  Call(QStringLiteral("SaveDirectPlaySettings"));
  if (fmGlobalResource && fmGlobalResource->MediaSettings() && cacheUserMode_ >= 0)
    fmGlobalResource->MediaSettings()->DirectPlaySet->CacheUserMode =
        TVynSearchCacheUserMode(cacheUserMode_);
}

// ---- the search centre ----

TfmSearchCenterSlot::TfmSearchCenterSlot()
    : TfmCentreSlot(QStringLiteral("fmSearchCenter")),
      histories_(std::make_unique<TVynSearchHistoriesManager>()) {}

TfmSearchCenterSlot::~TfmSearchCenterSlot() = default;

TfmDispatchWindowSlot::TfmDispatchWindowSlot()
    : TfmCentreSlot(QStringLiteral("fmDispatchWindow")),
      target_(std::make_unique<Platform::MessageTarget>()) {}

TfmDispatchWindowSlot::~TfmDispatchWindowSlot() = default;

quint64 TfmDispatchWindowSlot::Target() const {
  return target_->Id();
}

void DestroyCentreWindows() {
  QObject *windows[] = {fmOptions,        fmSyncCenter,       fmVideoCenter,   fmMiniPlayCenter,
                        fmSearchCenter,   fmDownloadSelector, fmDownloadCenter, fmPlayCenter,
                        fmWebBrowser,     fmLocalManLoader,   fmDispatchWindow, fmOnlineUpgradeCenter};
  for (QObject *window : windows)
    delete window;
}
