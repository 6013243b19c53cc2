#include "shell/CentreWindows.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/Messages.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "shell/PlayCenter.h"
#include "shell/SyncCenter.h"
#include "online/search/VynSearchModules.h"
#include "shell/DownloadCenter.h"
#include "shell/DownloadSelector.h"
#include "shell/SearchCenter.h"
#include "shell/MiniPlayCenter.h"
#include "shell/VideoCenter.h"
#include "shell/GlobalResource.h"
#include "shell/Options.h"
#include "shell/P2PDispatch.h"
#include "shell/WebBrowser.h"

#include <QLabel>
#include <QVBoxLayout>
#include <stdexcept>

QPointer<TfmDispatchWindow> fmDispatchWindow;
QPointer<TfmLocalManLoader> fmLocalManLoader;
QPointer<TfmWebBrowser> fmWebBrowser;
QPointer<TfmPlayCenter> fmPlayCenter;
QPointer<TfmDownloadCenter> fmDownloadCenter;
QPointer<TfmSearchCenter> fmSearchCenter;
QPointer<TfmDownloadSelector> fmDownloadSelector;
QPointer<TfmMiniPlayCenter> fmMiniPlayCenter;
QPointer<TfmVideoCenter> fmVideoCenter;
QPointer<TfmSyncCenter> fmSyncCenter;
QPointer<TfmOptions> fmOptions;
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

void DestroyCentreWindows() {
  QObject *windows[] = {fmOptions,        fmSyncCenter,       fmVideoCenter,   fmMiniPlayCenter,
                        fmSearchCenter,   fmDownloadSelector, fmDownloadCenter, fmPlayCenter,
                        fmWebBrowser,     fmLocalManLoader,   fmDispatchWindow, fmOnlineUpgradeCenter};
  for (QObject *window : windows)
    delete window;
}
