#pragma once

// The program's page base for its web panes: a page never opens a new window, answers
// JavaScript dialogs silently (alert shown nowhere, confirm false, prompt cancelled),
// ignores a script's request to close its window and prints nothing of a script's console.
// Its profile keeps its storage in the per-user folder (UserDataPath + "WebEngine/"), one
// profile for the run. TVynWebView shows such a page without a context menu, unless the
// command line has "DEBUG" (then the engine's own menu shows).
//
// UI thread only; the application must have set Qt::AA_ShareOpenGLContexts, or deferred the
// share context (RegisterWebWindows does), before it was made; the profile makes a deferred
// one first.

#include <QWebEnginePage>
#include <QWebEngineView>

class QWebEngineProfile;

// The profile of every page of the program, made on first use (owner: the application).
QWebEngineProfile *VynWebProfile();
// Every later request of the program's profile goes by the application proxy as it is now
// (QNetworkProxy::setApplicationProxy), the next page's first one included, and logs in to
// it afresh; nothing when it has not changed since the profile was made or last brought to
// it.
void VynFollowApplicationProxy();

// True when the running program's command line has the switch Name ("DEBUG").
bool VynCommandLineSwitch(const QString &name);

class TVynWebPage : public QWebEnginePage {
public:
  explicit TVynWebPage(QObject *parent = nullptr);
  // A page of another profile (tests: an off-the-record one).
  TVynWebPage(QWebEngineProfile *profile, QObject *parent);

  // Every request of a new window, refused.
  int RefusedWindows() const { return refusedWindows_; }
  // Every JavaScript dialog, answered silently.
  int SilencedDialogs() const { return silencedDialogs_; }

protected:
  QWebEnginePage *createWindow(WebWindowType type) override;
  void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
  bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
  bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                        QString *result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                int lineNumber, const QString &sourceID) override;

private:
  int refusedWindows_ = 0;
  int silencedDialogs_ = 0;
};

class TVynWebView : public QWebEngineView {
public:
  explicit TVynWebView(QWidget *parent = nullptr);
  TVynWebPage *Page() const { return page_; }

private:
  TVynWebPage *page_;
};
