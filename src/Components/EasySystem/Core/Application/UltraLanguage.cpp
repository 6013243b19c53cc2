/*
 * Implements the key-based text stores and the dispatcher that switches them. Each store loads its
 * English file and, for any other language, that language's file as well. A lookup tries the
 * active texts, then English, then hands back the key. The dispatcher keeps its registered stores
 * in creation order and calls SetLanguage on each; that reloads the files and reapplies the
 * [Properties] entries to objects below the store's root. Key misses and missing objects are
 * recorded in each store and in two process-wide lists, once per store and entry.
 */
#include "Components/EasySystem/Core/Application/UltraLanguage.h"

#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QWidget>
#include <algorithm>

namespace {

// Function-local static, so the process-wide miss list exists whenever the first store records
// into it, whatever the order of static construction.
QStringList &MissLog() {
  static QStringList misses;
  return misses;
}

QStringList &MissingObjectLog() {
  static QStringList missing;
  return missing;
}

// Keys are folded both when a file is read and when a key is looked up, so "SomeKey" and "somekey"
// reach the same text.
QString Folded(const QString &key) {
  return key.toLower();
}

// The language name of a number, English for numbers out of range.
QString NameOf(int language) {
  // Numbers out of range fall back to entry 0: 2 gives "ChineseGB", while 0 or 4 give "English".
  const QStringList &names = TUltraLangDispatcher::LanguageNames();
  if (language < 1 || language > names.size())
    return names.first();
  return names[language - 1];
}

// Existing rows are renamed in place and missing rows appended; rows beyond the new list stay. A
// combo with 5 rows given 3 items renames rows 0 to 2 and keeps rows 3 and 4, along with its
// selected index.
void SetItems(QObject *object, const QStringList &items) {
  if (auto *combo = qobject_cast<QComboBox *>(object)) {
    int current = combo->currentIndex();
    for (int i = 0; i < items.size() && i < combo->count(); ++i)
      combo->setItemText(i, items[i]);
    for (int i = combo->count(); i < items.size(); ++i)
      combo->addItem(items[i]);
    combo->setCurrentIndex(current);
  } else if (auto *list = qobject_cast<QListWidget *>(object)) {
    for (int i = 0; i < items.size() && i < list->count(); ++i)
      list->item(i)->setText(items[i]);
    for (int i = list->count(); i < items.size(); ++i)
      list->addItem(items[i]);
  }
}

bool HasProperty(QObject *object, const char *name) {
  return object->metaObject()->indexOfProperty(name) >= 0;
}

// Property names compare without regard to case; a name other than the five handled here changes
// nothing.
void ApplyProperty(QObject *object, const QString &property, const QString &text) {
  auto *widget = qobject_cast<QWidget *>(object);
  if (property.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) {
    // A menu is a window to Qt (a popup); its caption is the title its parent shows.
    if (auto *menu = qobject_cast<QMenu *>(object))
      menu->setTitle(text);
    else if (widget && widget->isWindow())
      widget->setWindowTitle(text);
    else if (HasProperty(object, "text"))
      object->setProperty("text", text);
    else if (HasProperty(object, "title"))
      object->setProperty("title", text);
  } else if (property.compare(QLatin1String("Hint"), Qt::CaseInsensitive) == 0) {
    object->setProperty("toolTip", text);
  } else if (property.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0) {
    // Objects without a "text" property, such as a plain text edit, take the text as "plainText".
    object->setProperty(HasProperty(object, "text") ? "text" : "plainText", text);
  } else if (property.compare(QLatin1String("Lines"), Qt::CaseInsensitive) == 0) {
    object->setProperty("plainText", text);
  } else if (property.compare(QLatin1String("Items"), Qt::CaseInsensitive) == 0) {
    // The value is already decoded here, so each line break in the file value becomes one row.
    SetItems(object, text.split(QLatin1Char('\n')));
  }
}

} // namespace

// --- dispatcher ---

TUltraLangDispatcher::TUltraLangDispatcher(QObject *parent) : QObject(parent) {}

TUltraLangDispatcher::~TUltraLangDispatcher() = default;

const QStringList &TUltraLangDispatcher::LanguageNames() {
  static const QStringList names = {QStringLiteral("English"), QStringLiteral("ChineseGB"),
                                    QStringLiteral("ChineseBig5")};
  return names;
}

QString TUltraLangDispatcher::EffectiveDataPath() const {
  // DataPath wins over ProgramPath, and a trailing slash is added so FileName can append directly.
  // An empty result stays empty, which makes every file name relative.
  QString path = DataPath.isEmpty() ? ProgramPath : DataPath;
  if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
    path += QLatin1Char('/');
  return path;
}

QString TUltraLangDispatcher::ActiveLanguageName() const {
  return NameOf(activeLanguage_);
}

void TUltraLangDispatcher::SetActiveLanguage(int language) {
  if (language < 1 || language > LanguageCount() || language == activeLanguage_)
    return;
  activeLanguage_ = language;
  // A store's handler may make or free stores: walk a copy, skip the ones that went.
  const QList<TUltraTextStore *> stores = stores_;
  // Stores made during the walk are not switched in this pass; each entry is checked again because
  // an earlier handler may have freed it.
  for (TUltraTextStore *store : stores)
    if (stores_.contains(store))
      store->SetLanguage(language);
  if (OnChangeLanguage)
    OnChangeLanguage(this);
}

void TUltraLangDispatcher::Register(TUltraTextStore *store) {
  if (!stores_.contains(store))
    stores_.append(store);
}

void TUltraLangDispatcher::Unregister(TUltraTextStore *store) {
  stores_.removeAll(store);
}

// --- store ---

TUltraTextStore::TUltraTextStore(const QString &storeName, TUltraLangDispatcher *dispatcher,
                                 QObject *parent)
    : QObject(parent), storeName_(storeName), dispatcher_(dispatcher) {
  if (dispatcher) {
    dispatcher->Register(this);
    // A new store adopts the active language before loading, so it matches the stores made before
    // it.
    language_ = dispatcher->ActiveLanguage();
  }
  // Without a dispatcher, language_ keeps its default, so English is loaded.
  Load(language_);
}

TUltraTextStore::~TUltraTextStore() {
  if (dispatcher_)
    dispatcher_->Unregister(this);
}

QString TUltraTextStore::FileName(const QString &dataPath, const QString &languageName,
                                  const QString &storeName) {
  return dataPath + QStringLiteral("Languages/") + languageName + QStringLiteral("/Forms/") +
         storeName + QStringLiteral(".ini");
}

QString TUltraTextStore::DecodeValue(const QString &value) {
  QString text = value;
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  // Only the two bytes together, 0x19 followed by 0x1A, form a line break; either byte alone stays
  // as it is.
  text.replace(QString(QChar(0x19)) + QChar(0x1A), QStringLiteral("\n"));
  return text;
}

QString TUltraTextStore::DataPath() const {
  if (dispatcher_)
    return dispatcher_->EffectiveDataPath();
  // A temporary dispatcher has an empty DataPath, so this yields ProgramPath.
  TUltraLangDispatcher none;
  return none.EffectiveDataPath();
}

TUltraTextStore::TTexts TUltraTextStore::ReadFile(const QString &fileName) {
  TTexts texts;
  TUltraIniFile ini(fileName);
  const QString strings = QStringLiteral("Strings");
  for (const QString &key : ini.ReadSection(strings))
    texts.Strings.insert(Folded(key), DecodeValue(ini.ReadString(strings, key, QString())));
  const QString properties = QStringLiteral("Properties");
  for (const QString &key : ini.ReadSection(properties))
    texts.Properties.append({key, DecodeValue(ini.ReadString(properties, key, QString()))});
  return texts;
}

void TUltraTextStore::Load(int language) {
  QString path = DataPath();
  // English is always loaded as the fallback; when English is active, active_ is simply a copy of
  // it.
  english_ = ReadFile(FileName(path, NameOf(TUltraLangDispatcher::kEnglish), storeName_));
  active_ = language == TUltraLangDispatcher::kEnglish
                ? english_
                : ReadFile(FileName(path, NameOf(language), storeName_));
  language_ = language;
}

void TUltraTextStore::SetLanguage(int language) {
  if (language < 1 || language > TUltraLangDispatcher::LanguageCount())
    return;
  Load(language);
  ApplyProperties();
  if (OnChangeLanguage)
    OnChangeLanguage(this);
}

void TUltraTextStore::SetRoot(QObject *root) {
  root_ = root;
  ApplyProperties();
}

void TUltraTextStore::ApplyProperties() {
  if (!root_)
    return;
  auto apply = [this](const QList<QPair<QString, QString>> &properties) {
    for (const auto &[target, text] : properties) {
      // The target is split at its last dot: "btnOk.Caption" gives the object "btnOk" and the
      // property "Caption". With no dot, dot is -1, the name is empty and the entry counts as a
      // missing object.
      int dot = target.lastIndexOf(QLatin1Char('.'));
      QString name = target.left(std::max(dot, 0));
      // The root itself is matched by its objectName before its children are searched.
      QObject *object = name.isEmpty()                ? nullptr
                        : root_->objectName() == name ? root_.data()
                                                      : root_->findChild<QObject *>(name);
      if (!object) {
        if (!missingObjects_.contains(target)) {
          missingObjects_.append(target);
          MissingObjectLog().append(storeName_ + QLatin1Char(':') + target);
        }
        continue;
      }
      // Signals stay blocked while texts are set, so changing a combo's items or a text does not
      // run its handlers.
      QSignalBlocker blocker(object);
      ApplyProperty(object, target.mid(dot + 1), text);
    }
  };
  // English first, so a text missing in the active language still shows in English.
  if (language_ != TUltraLangDispatcher::kEnglish)
    apply(english_.Properties);
  apply(active_.Properties);
}

bool TUltraTextStore::HasText(const QString &key) const {
  QString folded = Folded(key);
  return active_.Strings.contains(folded) || english_.Strings.contains(folded);
}

QString TUltraTextStore::GetText(const QString &key) const {
  QString folded = Folded(key);
  auto found = active_.Strings.constFind(folded);
  if (found != active_.Strings.constEnd())
    return found.value();
  found = english_.Strings.constFind(folded);
  if (found != english_.Strings.constEnd())
    return found.value();
  // The key is recorded as passed, not folded, so the same key in another case is recorded again.
  if (!misses_.contains(key)) {
    misses_.append(key);
    MissLog().append(storeName_ + QLatin1Char(':') + key);
  }
  return key;
}

QString TUltraTextStore::GetCountText(const QString &key, qint64 count) const {
  // A count of 1 looks up "Songs_One"; 0 or 2 look up "Songs". A missing "_One" text comes back as
  // "Songs_One" itself.
  return GetText(count == 1 ? key + QStringLiteral("_One") : key);
}

QStringList TUltraTextStore::AllMisses() {
  return MissLog();
}

QStringList TUltraTextStore::AllMissingObjects() {
  return MissingObjectLog();
}

void TUltraTextStore::ClearAllMisses() {
  MissLog().clear();
  MissingObjectLog().clear();
}
