/*
 * Holds the program-wide resources: the language list and its choice, a dispatcher that switches
 * text stores, Qt's own translations, the web proxy, a single-instance lock and the quitting
 * listeners. CreateUltraGlobalRes builds one TfmUltraGlobalRes under the application. Its
 * constructor resolves paths, creates the dispatcher and the global text store, picks and saves a
 * language, installs the matching Qt translation and publishes the globals. The language list is
 * read from the program's language ini file, and the chosen index is kept in the options ini.
 * TUltraApplication deletes the resource before Qt's own teardown and routes every event through a
 * guard that prints an escaping exception instead of letting it end the program.
 */
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"

#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraXMLUtils.h"
#include "Components/Platform/Messages.h"
#include "Components/Platform/SingleInstance.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QThread>
#include <QTranslator>
#include <QVBoxLayout>
#include <cstdio>
#include <map>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

// The one object made by CreateUltraGlobalRes; its destructor clears this again only while it
// still points at that object.
TfmUltraGlobalRes *fmUltraGlobalRes = nullptr;
QString SingleInstanceMutexName;
// Index into the language list of the chosen language, or -1 until ChooseLanguage picks one.
int ActiveLanguageIndex = -1;
// Zero until the constructor registers the re-show message.
quint32 ProgramReShowWindowMsg = 0;
// Published by the constructor only after the language is chosen, and cleared by the destructor.
TUltraTextStore *UltraGlobalLang = nullptr;

namespace {

const QString kReShowRequest = QStringLiteral("ProgramReShowWindow");
const QString kLanguagesSection = QStringLiteral("Languages");
// Set by SilenceExceptions; once it is true, Guarded swallows exceptions without printing them.
bool silentExceptions = false;

// Listeners are kept by key. Keys come from an increasing counter, so a removed key is not handed
// out again.
struct TQuittingListeners {
  std::mutex Mutex; // held while the listeners run
  std::map<int, std::function<void()>> Listeners;
  int NextKey = 1;
};

// A function-local static built on first use, so listeners can be added before the global resource
// exists or without it.
TQuittingListeners &QuittingListeners() {
  static TQuittingListeners listeners;
  return listeners;
}

} // namespace

// --- user language ---

quint16 WindowsLanguageId(const QLocale &locale) {
  constexpr quint16 kDefaultSub = 0x0400; // SUBLANG_DEFAULT << 10
  const QLocale::Territory territory = locale.territory();
  // Maps a Qt locale to a Windows language identifier: the primary language in the low 10 bits and
  // the sub-language above them. Chinese and English pick their sub-language by territory, and the
  // C locale counts as US English, 0x0409.
  switch (locale.language()) {
  case QLocale::C:
    return 0x0409;
  case QLocale::Chinese:
    switch (territory) {
    case QLocale::China:
      return 0x0804;
    case QLocale::Taiwan:
      return 0x0404;
    case QLocale::HongKong:
      return 0x0C04;
    case QLocale::Singapore:
      return 0x1004;
    case QLocale::Macao:
      return 0x1404;
    default:
      // For other Chinese territories, the traditional script picks Taiwan's id and every other
      // script picks mainland China's.
      return locale.script() == QLocale::TraditionalChineseScript ? 0x0404 : 0x0804;
    }
  case QLocale::English:
    switch (territory) {
    case QLocale::UnitedKingdom:
      return 0x0809;
    case QLocale::Australia:
      return 0x0C09;
    case QLocale::Canada:
      return 0x1009;
    case QLocale::NewZealand:
      return 0x1409;
    case QLocale::Ireland:
      return 0x1809;
    default:
      return 0x0409;
    }
  default:
    break;
  }
  // Other languages: their primary language with the default sub-language.
  static const QHash<int, quint16> primary = {
      {QLocale::Arabic, 0x01},    {QLocale::Czech, 0x05},      {QLocale::Danish, 0x06},
      {QLocale::German, 0x07},    {QLocale::Greek, 0x08},      {QLocale::Spanish, 0x0A},
      {QLocale::Finnish, 0x0B},   {QLocale::French, 0x0C},     {QLocale::Hebrew, 0x0D},
      {QLocale::Hungarian, 0x0E}, {QLocale::Italian, 0x10},    {QLocale::Japanese, 0x11},
      {QLocale::Korean, 0x12},    {QLocale::Dutch, 0x13},      {QLocale::NorwegianBokmal, 0x14},
      {QLocale::Polish, 0x15},    {QLocale::Portuguese, 0x16}, {QLocale::Russian, 0x19},
      {QLocale::Swedish, 0x1D},   {QLocale::Thai, 0x1E},       {QLocale::Turkish, 0x1F},
      {QLocale::Vietnamese, 0x2A}};
  // Example: German finds 0x07 and returns 0x0400 | 0x07 = 0x0407. A language missing from the
  // table falls back to US English.
  auto found = primary.constFind(int(locale.language()));
  if (found == primary.constEnd())
    return 0x0409;
  return quint16(kDefaultSub | found.value());
}

// --- language list ---

TVynLanguageItem::TVynLanguageItem(TUltraLinkObject *owner) : TUltraItemObject(owner) {}

TVynLanguageItem *TVynLanguageItem::AddLanguage(const QString &title, const QString &language,
                                                quint16 langId) {
  // The raw pointer is taken before Add receives item, so the new entry can still be returned
  // afterwards.
  auto item = std::make_unique<TVynLanguageItem>(this);
  TVynLanguageItem *entry = item.get();
  entry->Title = title;
  entry->Language = language;
  entry->LangId = langId;
  Add(item);
  return entry;
}

TVynLanguageItem *TVynLanguageItem::GetLanguage(int index) const {
  // nullptr when the child at index is not a TVynLanguageItem.
  return dynamic_cast<TVynLanguageItem *>(Items(index));
}

bool TVynLanguageItem::LoadLanguages() {
  // Cleared first, so a load that fails leaves the list empty rather than stale.
  Clear();
  QString listFile = ProgramPath + LanguageIniName;
  if (LanguageIniName.isEmpty() || !QFileInfo::exists(listFile))
    return false;
  TUltraIniFile list(listFile);
  const int count =
      StoredListCount(list.ReadInteger(kLanguagesSection, QStringLiteral("LanguageCount"), 0),
                      list.ReadSection(kLanguagesSection).size());
  for (int i = 0; i < count; ++i) {
    QString section =
        list.ReadString(kLanguagesSection, QStringLiteral("Lang") + QString::number(i), {});
    if (section.isEmpty())
      continue; // an index the file holds nothing for
    QString title = list.ReadString(section, QStringLiteral("Title"), {});
    QString language = list.ReadString(section, QStringLiteral("Language"), {});
    // A missing LangId reads as $0409. Text that is not hex, or that exceeds 16 bits, leaves
    // langId at 1033, the same value in decimal. Example: "$0407" loses its dollar sign and parses
    // as 0x407.
    QString idText = list.ReadString(section, QStringLiteral("LangId"), QStringLiteral("$0409"));
    quint16 langId = 1033;
    if (!idText.isEmpty()) {
      QString hex = idText.startsWith(QLatin1Char('$')) ? idText.mid(1) : idText;
      bool ok = false;
      uint value = hex.toUInt(&ok, 16);
      if (ok && value <= 0xFFFF)
        langId = quint16(value);
    }
    AddLanguage(title, language, langId);
  }
  // DefaultIndex comes from the language file. ActiveIndex comes from the options file and is -1
  // when there is no options file name or no stored value.
  DefaultIndex = list.ReadInteger(kLanguagesSection, QStringLiteral("ActiveLanguage"), 0);
  ActiveIndex = OptionsIniName.isEmpty()
                    ? -1
                    : TUltraIniFile(OptionsIniName)
                          .ReadInteger(kLanguagesSection, QStringLiteral("ActiveLanguage"), -1);
  return true;
}

bool TVynLanguageItem::SaveActiveLanguage() {
  // Without an options file name nothing is written, and the call returns false.
  if (OptionsIniName.isEmpty())
    return false;
  TUltraIniFile options(OptionsIniName);
  return options.WriteInteger(kLanguagesSection, QStringLiteral("ActiveLanguage"), ActiveIndex);
}

// --- language dialog ---

TfmSelectLanguage::TfmSelectLanguage(TUltraLangDispatcher *dispatcher, QWidget *parent)
    : QDialog(parent), languages_(std::make_unique<TVynLanguageItem>()) {
  setObjectName(QStringLiteral("fmSelectLanguage"));
  setWindowTitle(QStringLiteral("Select Language"));
  Label1 = new QLabel(QStringLiteral("Select Language:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  cbLanguages = new QComboBox(this);
  cbLanguages->setObjectName(QStringLiteral("cbLanguages"));
  btnOk = new QPushButton(QStringLiteral("Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true); // Enter presses it
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(cbLanguages);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  layout->addLayout(buttons);
  // okPressed_ records that the dialog was closed with Ok rather than dismissed.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    okPressed_ = true;
    accept();
  });
  // Without a dispatcher the dialog keeps the built-in English texts set above.
  if (dispatcher) {
    lang_ = std::make_unique<TUltraTextStore>(QStringLiteral("fmSelectLanguage"), dispatcher);
    lang_->SetRoot(this);
  }
  // The list must be loaded before FillLanguages copies it into the combo box.
  CreateLanguageList();
  FillLanguages();
}

TfmSelectLanguage::~TfmSelectLanguage() = default;

void TfmSelectLanguage::CreateLanguageList() {
  languages_->LoadLanguages();
}

void TfmSelectLanguage::FillLanguages() {
  cbLanguages->clear();
  for (int i = 0; i < languages_->Count(); ++i) {
    TVynLanguageItem *entry = languages_->GetLanguage(i);
    // Each entry's LangId is kept as the combo item's data.
    cbLanguages->addItem(entry->Title, int(entry->LangId));
  }
  // The saved choice comes first, then the file's default; an index past the combo's end selects
  // nothing.
  int index = languages_->ActiveIndex >= 0 ? languages_->ActiveIndex : languages_->DefaultIndex;
  cbLanguages->setCurrentIndex(index < cbLanguages->count() ? index : -1);
}

void TfmSelectLanguage::AutoSelectLanguage(quint16 userLangId) {
  // The first entry whose LangId matches the user's wins; with no match, the file's default
  // becomes active.
  for (int i = 0; i < languages_->Count(); ++i)
    if (languages_->GetLanguage(i)->LangId == userLangId) {
      languages_->SetActiveIndex(i);
      return;
    }
  languages_->SetActiveIndex(languages_->DefaultIndex);
}

int TfmSelectLanguage::SelectLanguage(quint16 userLangId) {
  AutoSelectLanguage(userLangId);
  return languages_->ActiveIndex >= 0 ? languages_->ActiveIndex : -1;
}

// --- the global resource ---

TfmUltraGlobalRes::TfmUltraGlobalRes(QObject *owner, std::optional<quint16> userLangId)
    : QObject(owner), userLangId_(userLangId ? *userLangId : WindowsLanguageId(QLocale())) {
  InitGlobalPaths();
  LangDispatcher = new TUltraLangDispatcher(this);
  langGlobal = new TUltraTextStore(QStringLiteral("fmUltraGlobalRes"), LangDispatcher, this);
  // This is set before ChooseLanguage, so any switch it makes already reinstalls Qt's texts. The
  // explicit call that follows covers the case where nothing switches; InstallQtTexts returns
  // early when the language is unchanged.
  LangDispatcher->OnChangeLanguage = [this](TUltraLangDispatcher *) { InstallQtTexts(); };
  ChooseLanguage();
  InstallQtTexts();
  UltraGlobalLang = langGlobal;
  Proxy = std::make_unique<TUltraWebProxy>();
  SetGlobalWebProxy(Proxy.get());
  // Registered here, so the single-instance handler and the main window use the same message
  // number.
  ProgramReShowWindowMsg = Platform::RegisterWindowMessage(kReShowRequest);
}

TfmUltraGlobalRes::~TfmUltraGlobalRes() {
  // Each global is cleared only if it still points at this object's own, so a replacement made
  // later is left alone.
  if (GlobalWebProxy() == Proxy.get())
    SetGlobalWebProxy(nullptr);
  if (UltraGlobalLang == langGlobal)
    UltraGlobalLang = nullptr;
  if (fmUltraGlobalRes == this)
    fmUltraGlobalRes = nullptr;
}

void TfmUltraGlobalRes::ChooseLanguage() {
  // The dialog is made once and kept. It is not shown here; only its list and its language
  // matching are used.
  if (!languageForm_)
    languageForm_ = std::make_unique<TfmSelectLanguage>(LangDispatcher);
  TVynLanguageItem &list = languageForm_->Languages();
  // A saved choice wins; otherwise the user's language id is matched against the list. The
  // dispatcher is given choice + 1, so list index 2 becomes language 3.
  int choice =
      list.ActiveIndex >= 0 ? list.ActiveIndex : languageForm_->SelectLanguage(userLangId_);
  if (choice < 0)
    return; // the dispatcher keeps its own language
  ActiveLanguageIndex = choice;
  list.SetActiveIndex(choice);
  list.SaveActiveLanguage();
  LangDispatcher->SetActiveLanguage(choice + 1);
}

void TfmUltraGlobalRes::InstallQtTexts() {
  const QString key = QStringLiteral("QtLanguage");
  const QString language = langGlobal->HasText(key) ? langGlobal->GetText(key) : QString();
  // Returns early when the language is unchanged and either its translator is loaded or no
  // language is wanted. After "en" or a failed load, qtLanguage_ is empty, so a later call with
  // the same text tries again.
  if (language == qtLanguage_ && (qtTexts_ || language.isEmpty()))
    return;
  // Qt's texts are English: English needs no translation.
  auto texts = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const bool found = !language.isEmpty() && language != QLatin1String("en") &&
                     texts->load(QStringLiteral("qt_") + language, folder);
  if (found)
    QCoreApplication::installTranslator(texts.get());
  else if (!language.isEmpty() && language != QLatin1String("en"))
    std::fprintf(stderr, "Qt's %s texts are not installed in %s\n", qPrintable(language),
                 qPrintable(folder));
  // The translation replaced leaves the application as it goes.
  qtTexts_ = found ? std::move(texts) : nullptr;
  qtLanguage_ = found ? language : QString();
}

QString TfmUltraGlobalRes::GetLanguagePath() const {
  // LanguagePath is taken relative to ProgramPath; when the result is not a folder, the program
  // folder itself is returned.
  QString path = ProgramPath + langGlobal->GetText(QStringLiteral("LanguagePath"));
  return QFileInfo(path).isDir() ? path : ProgramPath;
}

QString TfmUltraGlobalRes::GetSettingsIniFileName() const {
  // A missing text is empty here, not the key that GetText falls back to.
  const QString key = QStringLiteral("SettingsIniFileName");
  QString name = langGlobal->HasText(key) ? langGlobal->GetText(key) : QString();
  // Example: a missing or empty text gives Settings.ini.
  return name.isEmpty() ? QStringLiteral("Settings.ini") : name;
}

void TfmUltraGlobalRes::SetTerminating(bool value) {
  // The lock stays until the shell's shutdown saves are done (ReleaseSingleInstance):
  // a copy started meanwhile must not read half-saved files. It is asked nothing more: it
  // waits for the lock and starts then, instead of handing its re-show to a copy that goes.
  terminating_ = value;
  // Clearing the flag does nothing more. Setting it stops listening and runs every quitting
  // listener under the lock. A listener must not add or remove listeners, because the mutex is not
  // recursive.
  if (!value)
    return;
  if (instance_)
    instance_->StopListening();
  TQuittingListeners &listeners = QuittingListeners();
  std::lock_guard lock(listeners.Mutex);
  for (const auto &[key, listener] : listeners.Listeners)
    listener();
}

int TfmUltraGlobalRes::AddQuittingListener(std::function<void()> listener) {
  TQuittingListeners &listeners = QuittingListeners();
  std::lock_guard lock(listeners.Mutex);
  // Keys start at 1 and only increase; RemoveQuittingListener takes the returned key.
  const int key = listeners.NextKey++;
  listeners.Listeners.emplace(key, std::move(listener));
  return key;
}

void TfmUltraGlobalRes::RemoveQuittingListener(int key) {
  TQuittingListeners &listeners = QuittingListeners();
  std::lock_guard lock(listeners.Mutex);
  // Erasing a key that is unknown or already removed does nothing.
  listeners.Listeners.erase(key);
}

// useMsgWait is ignored: the thread simply sleeps and processes no events, and zero or negative
// waits return at once.
void TfmUltraGlobalRes::Wait(int milliseconds, bool /*useMsgWait*/) {
  if (milliseconds > 0)
    QThread::msleep(ulong(milliseconds));
}

void TfmUltraGlobalRes::SilenceExceptions() {
  silentExceptions = true;
}

// With no mutex name, single-instance checking is off and every copy counts as the first.
bool TfmUltraGlobalRes::IsAnotherInstance() {
  if (SingleInstanceMutexName.isEmpty())
    return false;
  if (!instance_) {
    // The lock lives in UserDataPath, or in UserDataFolder() while that path is still empty.
    QString folder = UserDataPath.isEmpty() ? UserDataFolder() : UserDataPath;
    instance_ = std::make_unique<Platform::SingleInstance>(SingleInstanceMutexName, folder);
    // A re-show request from another copy is forwarded to ReShowTarget as ProgramReShowWindowMsg.
    // Other requests, or a missing target, are ignored.
    instance_->OnMessage = [this](const QString &request) {
      if (request == kReShowRequest && ReShowTarget)
        Platform::SendMessage(ReShowTarget, ProgramReShowWindowMsg, 0, 0);
    };
  }
  return instance_->IsAnotherInstance();
}

bool TfmUltraGlobalRes::ActivateOtherInstance(const QString & /*mainFormClassName*/) {
  // With no other copy running, this returns false and this copy goes on starting.
  if (!IsAnotherInstance())
    return false;
  // A copy that quits is waited for: this one starts once it has gone. One that holds the
  // lock a minute without listening is not quitting; this copy ends, as beside a live one.
  return instance_->HandToFirst(kReShowRequest, 10000, 60000) !=
         Platform::SingleInstance::THandOver::Taken;
}

void TfmUltraGlobalRes::ReleaseSingleInstance() {
  if (instance_)
    instance_->Release();
}

QString TfmUltraGlobalRes::CleanTitle(const QString &text, QChar replaceChar) {
  // Characters up to 0x20 count as blanks: the space and every control code.
  auto isBlankOrControl = [](QChar c) { return c.unicode() <= 0x20; };
  auto trim = [&](QString s) {
    int start = 0, end = s.size();
    while (start < end && isBlankOrControl(s[start]))
      ++start;
    while (end > start && isBlankOrControl(s[end - 1]))
      --end;
    return s.mid(start, end - start);
  };
  // Entities are decoded first, so markers and punctuation written as entities are still found and
  // replaced.
  QString result = trim(TUltraXMLUtils::DecodeEntities(text));

  // A web token runs from the blank (or control or non-ASCII character) before the marker
  // to the one after it; both go with it.
  auto inToken = [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 127; };
  for (const QString &marker : {QStringLiteral("www."), QStringLiteral(".com")}) {
    // Searched in place: a lower-case copy can differ in length ("İ" becomes two units).
    int at = int(result.indexOf(marker, 0, Qt::CaseInsensitive));
    if (at < 0)
      continue;
    int left = at;
    while (left > 0 && inToken(result[left]))
      --left;
    int right = at + int(marker.size());
    while (right < result.size() - 1 && inToken(result[right]))
      ++right;
    // The stopping character goes whole, also when it is a surrogate pair.
    if (left > 0 && result[left].isLowSurrogate() && result[left - 1].isHighSurrogate())
      --left;
    if (right + 1 < result.size() && result[right].isHighSurrogate() &&
        result[right + 1].isLowSurrogate())
      ++right;
    result.remove(left, right - left + 1);
    // A title that held only the token ends here, empty.
    if (result.isEmpty())
      return {};
  }

  // Each listed character, blanks included, becomes replaceChar. The final trim removes a
  // replaceChar at either end only when it is 0x20 or below.
  static const QString punctuation = QStringLiteral(" \"&'()+,-/\\");
  for (QChar &c : result)
    if (punctuation.contains(c))
      c = replaceChar;
  return trim(result);
}

QString TfmUltraGlobalRes::GetLogonUserName() {
  // The account name comes from the password database; USER is used only when the uid has no entry
  // there.
  if (const passwd *entry = ::getpwuid(::getuid()))
    return QString::fromLocal8Bit(entry->pw_name);
  return qEnvironmentVariable("USER");
}

void CreateUltraGlobalRes() {
  // A second call keeps the existing resource.
  if (fmUltraGlobalRes)
    return;
  // Reset so that an index chosen by an earlier resource is not reported before this one chooses.
  ActiveLanguageIndex = -1;
  InitGlobalPaths();
  // Parented to the application object; when that object is a TUltraApplication, its destructor
  // deletes the resource early.
  fmUltraGlobalRes = new TfmUltraGlobalRes(QCoreApplication::instance());
}

// --- application ---

TUltraApplication::TUltraApplication(int &argc, char **argv) : QApplication(argc, argv) {}

// The resource is deleted here only while it is still the application's child.
TUltraApplication::~TUltraApplication() {
  // QObject would free its children only after QApplication's own teardown, when the
  // windows they hold can no longer be closed; the global resources go while all is whole.
  if (fmUltraGlobalRes && fmUltraGlobalRes->parent() == this)
    delete fmUltraGlobalRes;
}

bool TUltraApplication::notify(QObject *receiver, QEvent *event) {
  // Every event delivery in the program goes through Guarded.
  return Guarded([&] { return QApplication::notify(receiver, event); });
}

// An exception escaping a handler makes the delivery report false, as if the event went unhandled.
// It is printed to stderr unless SilenceExceptions was called.
bool TUltraApplication::Guarded(const std::function<bool()> &deliver) {
  try {
    return deliver();
  } catch (const std::exception &error) {
    if (!silentExceptions)
      std::fprintf(stderr, "Unhandled exception: %s\n", error.what());
  } catch (...) {
    if (!silentExceptions)
      std::fprintf(stderr, "Unhandled exception\n");
  }
  return false;
}
