#pragma once

// The process-wide services every window leans on: the language the program speaks
// (chosen at start from the saved choice, else the user's locale, else the list's
// default), the global text store and its dispatcher, the quitting flag, the refusal of
// a second copy, a title-to-keyword cleaner, a timed wait and the login name.
//
// One TfmUltraGlobalRes exists from CreateUltraGlobalRes (after the TUltraApplication) to
// the application's destruction; it is a hidden object, never shown. The language list and the
// language dialog are TVynLanguageItem and TfmSelectLanguage.
//
// Second copies: the program's main block sets SingleInstanceMutexName and calls
// ActivateOtherInstance("TfmZydPlayer"); on True it ends. In the first copy a request of
// a later copy is sent as the registered message "ProgramReShowWindow" to ReShowTarget
// (the main window's message target). The lock is released by ReleaseSingleInstance,
// which the shell calls once its shutdown saves are done; from SetTerminating on the copy
// takes no request, and a later copy waits for the lock and then starts.

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLocale;
class QPushButton;
class QTranslator;
namespace Platform {
class SingleInstance;
}

// The Windows language identifier of a locale (0x0409 English (US), 0x0804 Chinese (PRC),
// 0x0404 Chinese (Taiwan), 0x0C04 Chinese (Hong Kong), ...), as language lists name them.
quint16 WindowsLanguageId(const QLocale &locale);

// The language list (the object itself) and its entries (its children).
class TVynLanguageItem : public TUltraItemObject {
  ULTRA_CLASS(TVynLanguageItem)
  explicit TVynLanguageItem(TUltraLinkObject *owner = nullptr);

  // Entry fields.
  QString Title;
  QString Language;
  quint16 LangId = 1033;

  // List fields: the index chosen for this installation, and the list file's default.
  int ActiveIndex = -1;
  int DefaultIndex = 0;

  TVynLanguageItem *AddLanguage(const QString &title, const QString &language, quint16 langId);
  TVynLanguageItem *GetLanguage(int index) const;
  // Reads ProgramPath + LanguageIniName and the saved choice of the options file; false
  // (and an empty list) when the list file does not exist.
  bool LoadLanguages();
  // Writes ActiveIndex as "ActiveLanguage" in section "Languages" of the options file.
  bool SaveActiveLanguage();
  void SetActiveIndex(int index) { ActiveIndex = index; }
};

// The small language dialog: a drop-down list of the languages and an "Ok" button.
class TfmSelectLanguage : public QDialog {
public:
  explicit TfmSelectLanguage(TUltraLangDispatcher *dispatcher = nullptr, QWidget *parent = nullptr);
  ~TfmSelectLanguage() override;

  TVynLanguageItem &Languages() { return *languages_; }
  bool OkPressed() const { return okPressed_; }

  void CreateLanguageList();
  void FillLanguages();
  // The first entry whose LangId equals the user's language becomes ActiveIndex, else
  // DefaultIndex does.
  void AutoSelectLanguage(quint16 userLangId);
  // Chooses automatically (the dialog is not shown); the choice, -1 when none.
  int SelectLanguage(quint16 userLangId);

  QLabel *Label1;
  QComboBox *cbLanguages;
  QPushButton *btnOk;

private:
  std::unique_ptr<TVynLanguageItem> languages_;
  std::unique_ptr<TUltraTextStore> lang_;
  bool okPressed_ = false;
};

class TfmUltraGlobalRes : public QObject {
public:
  // UserLangId: the user's Windows language identifier; none takes the system locale's.
  explicit TfmUltraGlobalRes(QObject *owner = nullptr,
                             std::optional<quint16> userLangId = std::nullopt);
  ~TfmUltraGlobalRes() override;

  TUltraLangDispatcher *LangDispatcher;
  TUltraTextStore *langGlobal;
  // The global proxy every web client applies (GlobalWebProxy() while this form lives).
  std::unique_ptr<TUltraWebProxy> Proxy;

  bool Terminating() const { return terminating_; }
  // Setting the flag runs every quitting listener on the setting thread, so that a wait on
  // another thread that checks Terminating() wakes at once.
  void SetTerminating(bool value);
  // Process-wide, so a listener may come and go before or after this object; once
  // RemoveQuittingListener returns, its listener no longer runs.
  static int AddQuittingListener(std::function<void()> listener);
  static void RemoveQuittingListener(int key);

  void ChooseLanguage();
  TfmSelectLanguage *LanguageForm() const { return languageForm_.get(); }
  // Qt's own texts (the standard dialogs' buttons, the file dialog) in the language
  // spoken: Qt's translation named by the global text "QtLanguage" ("zh_CN", ...), from
  // Qt's translations folder, follows every language switch. Empty when English is spoken
  // or the translation is not installed.
  QString QtLanguage() const { return qtLanguage_; }

  // ProgramPath + the language's folder; ProgramPath when that folder does not exist.
  QString GetLanguagePath() const;
  // The language's settings file relative to ProgramPath; "Settings.ini" when unnamed.
  QString GetSettingsIniFileName() const;

  // Blocks the calling thread for the whole time; nothing is dispatched meanwhile.
  static void Wait(int milliseconds, bool useMsgWait);
  // Exceptions that reach the event loop are dropped without a word.
  static void SilenceExceptions();

  bool IsAnotherInstance();
  // On a running copy: hands it the re-show request (waiting at most 10,000 ms for its
  // answer) and answers True; a copy that quits is waited for until it has gone, and then
  // this one holds the lock and answers False, as the first copy does. The class name is
  // the main window's; the running copy routes the request to its ReShowTarget.
  bool ActivateOtherInstance(const QString &mainFormClassName);
  void ReleaseSingleInstance();
  // The message target that gets "ProgramReShowWindow" from later copies.
  quint64 ReShowTarget = 0;

  // A song title as search-keyword text: entities decoded, web address tokens removed,
  // punctuation replaced by ReplaceChar, trimmed.
  static QString CleanTitle(const QString &text, QChar replaceChar);
  // The login name of the user running the program.
  static QString GetLogonUserName();

private:
  void InstallQtTexts();

  std::atomic<bool> terminating_ = false; // read by reader threads too
  quint16 userLangId_;
  std::unique_ptr<TfmSelectLanguage> languageForm_;
  std::unique_ptr<Platform::SingleInstance> instance_;
  std::unique_ptr<QTranslator> qtTexts_;
  QString qtLanguage_;
};

// The application object of the program: exceptions thrown by event handlers stop at
// notify and never cross the event loop. It frees the global resources it owns (and their
// windows) first thing in its destructor, while the QApplication is still whole.
class TUltraApplication : public QApplication {
public:
  TUltraApplication(int &argc, char **argv);
  ~TUltraApplication() override;
  bool notify(QObject *receiver, QEvent *event) override;
  // Runs Deliver, dropping any exception (reported on stderr unless silenced); false then.
  static bool Guarded(const std::function<bool()> &deliver);
};

// The instance; none until CreateUltraGlobalRes.
extern TfmUltraGlobalRes *fmUltraGlobalRes;
// "Zyd Media Player", set by the program's main block; empty until then.
extern QString SingleInstanceMutexName;
// The chosen language's index in the language list, -1 until chosen.
extern int ActiveLanguageIndex;
// Id of the registered message "ProgramReShowWindow".
extern quint32 ProgramReShowWindowMsg;
// The text store in use for global texts (langGlobal).
extern TUltraTextStore *UltraGlobalLang;

// Creates the instance (owned by the application, which frees it before its own teardown)
// when none exists.
void CreateUltraGlobalRes();
