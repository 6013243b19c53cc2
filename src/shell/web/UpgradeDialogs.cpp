/*
 * Builds the two upgrade windows by hand at fixed sizes. The release-notes window's web view uses
 * a page that admits only https and data addresses and records every pop-up request. Both windows
 * place themselves near the bottom right of the primary screen's work area; the prompt can also
 * sit near the middle. The prompt runs in two steps: Prepare fixes the duration and start tick and
 * writes the first count, then tmAutoDone calls CountDown every 500 ms until the user answers or
 * the time is over. ShowCountdownPrompt wraps both steps around exec.
 */
#include "shell/web/UpgradeDialogs.h"

#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraFonts.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "shell/web/VynWebPage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

namespace {

// The release notes come over https only, also after a redirect; the page's own content
// (setHtml) is a data address.
class TUpgradeNotesPage : public TVynWebPage {
public:
  using TVynWebPage::TVynWebPage;

protected:
  // Every navigation is checked here, redirects included. Any other scheme is refused before the
  // base page sees it, so http, file and the like never load, not even as a frame.
  bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("data"))
      return false;
    return TVynWebPage::acceptNavigationRequest(url, type, isMainFrame);
  }
};

// Returns the top-left corner that leaves Right and Bottom pixels between the window and the work
// area's bottom-right edge. Example: a 1024x768 area, a 600x540 window and 20/40 give (1024 - 600
// - 20, 768 - 540 - 40) = (404, 188). Without a primary screen, 1024x768 at the origin stands in.
QPoint BottomRight(const QSize &size, int right, int bottom) {
  const QScreen *screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  return {area.right() + 1 - size.width() - right, area.bottom() + 1 - size.height() - bottom};
}

} // namespace

// ---- release notes -------------------------------------------------------------------------

TfmAskUpgrade::TfmAskUpgrade(QWidget *parent, QWebEngineProfile *profile) : QDialog(parent) {
  setObjectName(QStringLiteral("fmAskUpgrade"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
  setFixedSize(600, 540);
  setFont(UltraFonts::FontOf(QStringLiteral("Tahoma"), UltraFonts::PointsToPixels(9)));

  lbVersionInfo = new QLabel(this);
  lbVersionInfo->setObjectName(QStringLiteral("lbVersionInfo"));
  lbVersionInfo->setGeometry(12, 8, 576, 20);

  wbInfo = new TVynWebView(this);
  // Without a profile, the one-argument constructor takes the program's shared profile. The page's
  // parent is the view, so the page goes with it.
  wbInfo->setPage(profile ? new TUpgradeNotesPage(profile, wbInfo) : new TUpgradeNotesPage(wbInfo));
  wbInfo->setObjectName(QStringLiteral("wbInfo"));
  wbInfo->setGeometry(12, 32, 576, 456);
  wbInfo->setContextMenuPolicy(Qt::NoContextMenu);
  QWebEngineSettings *settings = wbInfo->page()->settings();
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
  // A pop-up goes to the user's browser only when the user asked for it.
  connect(wbInfo->page(), &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest &request) {
            // The address is recorded before any check, so PopupRequests also lists the refused
            // ones.
            popupRequests_ << request.requestedUrl();
            const QString scheme = request.requestedUrl().scheme().toLower();
            if (request.isUserInitiated() &&
                (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
              UltraOpenUrlOrSay(request.requestedUrl().toString());
          });

  btnYes = new QPushButton(this);
  btnYes->setObjectName(QStringLiteral("btnYes"));
  btnYes->setGeometry(392, 500, 90, 26);
  connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);
  btnNo = new QPushButton(this);
  btnNo->setObjectName(QStringLiteral("btnNo"));
  btnNo->setGeometry(498, 500, 90, 26);
  connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);

  lang_ = UltraNewTextStore(QStringLiteral("fmAskUpgrade"), this, this);
}

void TfmAskUpgrade::PlaceAtBottomRight() {
  move(BottomRight(size(), 20, 40));
}

// The title is read from the text store on every showing, and the window is moved only after the
// page has been set.
void TfmAskUpgrade::ShowPage(const QString &pageUrl) {
  setWindowTitle(lang_->GetText(QStringLiteral("Caption_AskUpgrade")));
  wbInfo->setUrl(QUrl(pageUrl));
  PlaceAtBottomRight();
}

// An empty address returns false without showing anything. Any other close than Yes, the No button
// or the window's close included, counts as a no.
bool TfmAskUpgrade::AskUpgrade(const QString &pageUrl) {
  if (pageUrl.isEmpty())
    return false;
  ShowPage(pageUrl);
  return exec() == QDialog::Accepted;
}

// ---- count-down prompt -----------------------------------------------------------------------

TfmPromptMsg::TfmPromptMsg(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fmPromptMsg"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
  setFixedSize(360, 132);
  setFont(UltraFonts::FontOf(QStringLiteral("Tahoma"), UltraFonts::PointsToPixels(9)));

  lbPrompt = new QLabel(this);
  lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
  lbPrompt->setTextFormat(Qt::PlainText); // a title, a name or an address, as it stands
  lbPrompt->setGeometry(16, 12, 328, 68);
  lbPrompt->setWordWrap(true);

  btnOk = new QPushButton(this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setGeometry(80, 92, 200, 26);
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

  tmAutoDone = new QTimer(this);
  tmAutoDone->setInterval(500);
  connect(tmAutoDone, &QTimer::timeout, this, &TfmPromptMsg::CountDown);

  lang_ = UltraNewTextStore(QStringLiteral("fmPromptMsg"), this, this);
}

void TfmPromptMsg::Prepare(const QString &text, bool atBottomRight, int duration,
                           bool timeoutAccepts) {
  setWindowTitle(ApplicationTitle);
  lbPrompt->setText(text);
  lbPrompt->setToolTip(TUltraGraphicUtils::PlainHint(text));
  // A zero or negative duration becomes kDefaultDuration (15000 ms).
  duration_ = duration > 0 ? duration : kDefaultDuration;
  timeoutAccepts_ = timeoutAccepts;
  startTick_ = UltraTickCount();
  // Halving the zero-margin corner centres the window when the work area starts at 0,0. Example:
  // 1024x768 and the 360x132 prompt give (332, 318).
  move(atBottomRight ? BottomRight(size(), 30, 40) : BottomRight(size(), 0, 0) / 2);
  // Runs once now so the button shows its count before the timer's first 500 ms tick.
  CountDown();
}

// Example with 15000 ms: at 0 ms elapsed, (15000 + 999) / 1000 = 15; at 14200 ms, (800 + 999) /
// 1000 = 1; from 15000 ms on, the window closes.
void TfmPromptMsg::CountDown() {
  const qint64 elapsed = UltraTickCount() - startTick_;
  if (elapsed >= duration_) {
    tmAutoDone->stop();
    // The time-out answer is whatever Prepare was told. With timeoutAccepts false, the prompt
    // closes as Cancel.
    done(timeoutAccepts_ ? QDialog::Accepted : QDialog::Rejected);
    return;
  }
  // The seconds begun, not the whole ones left: the last second says 1, and the prompt
  // closes when the count reaches 0.
  const qint64 seconds = (duration_ - elapsed + 999) / 1000;
  btnOk->setText(lang_->GetCountText(QStringLiteral("Caption_OkButton"), seconds).arg(seconds));
}

bool TfmPromptMsg::ShowCountdownPrompt(const QString &text, bool atBottomRight, int duration,
                                       bool timeoutAccepts) {
  Prepare(text, atBottomRight, duration, timeoutAccepts);
  // The timer starts before exec, which blocks until done() or a button ends the dialog. It is
  // stopped afterwards so no late tick calls done on a closed window.
  tmAutoDone->start();
  const int result = exec();
  tmAutoDone->stop();
  return result == QDialog::Accepted;
}
