#pragma once

// The program's translations: key-based text stores, one per window or module, and the
// dispatcher that switches all of them to another language at once.
//
// A store's texts live in one file per language:
//   <DataPath>Languages/<English|ChineseGB|ChineseBig5>/Forms/<StoreName>.ini
// [Strings] holds the texts that code looks up by key; [Properties] holds
// "<objectName>.<Property>" = text (Caption, Hint, Text, Items, Lines), applied to the
// objects below the store's root; an entry whose object is not there is recorded. In values "\n"
// and the byte pair 0x19 0x1A are line breaks. A lookup falls back to English, then to the key
// itself, and records the miss. A text that holds a count has a second key for one,
// "<key>_One", which GetCountText picks ("%d song in all" beside "%d songs in all"); a
// language without plural forms gives both keys one text.
//
//   TUltraTextStore lang("fmMyWindow", &dispatcher);   // or the global dispatcher
//   lang.SetRoot(this);                                // a window: apply its captions
//   label->setText(lang.GetText("SomeKey"));
//
// Languages are numbered 1 "English", 2 "ChineseGB", 3 "ChineseBig5". Stores and the
// dispatcher live on the UI thread.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class TUltraTextStore;

class TUltraLangDispatcher : public QObject {
public:
  explicit TUltraLangDispatcher(QObject *parent = nullptr);
  ~TUltraLangDispatcher() override;

  static constexpr int kEnglish = 1;
  // "English", "ChineseGB", "ChineseBig5": the folder of language n is entry n - 1.
  static const QStringList &LanguageNames();
  static int LanguageCount() { return LanguageNames().size(); }

  // The folder that holds "Languages/" ("/"-terminated); ProgramPath when empty.
  QString DataPath;
  QString EffectiveDataPath() const;

  int ActiveLanguage() const { return activeLanguage_; }
  // Switches every live store, in the order they were made; out-of-range numbers and the
  // active one change nothing.
  void SetActiveLanguage(int language);
  // The folder name of the active language ("English", ...).
  QString ActiveLanguageName() const;

  // Fired after every store has switched.
  std::function<void(TUltraLangDispatcher *)> OnChangeLanguage;

  // Stores register themselves on creation and leave on destruction.
  void Register(TUltraTextStore *store);
  void Unregister(TUltraTextStore *store);
  int StoreCount() const { return int(stores_.size()); }

private:
  QList<TUltraTextStore *> stores_;
  int activeLanguage_ = 2;
};

class TUltraTextStore : public QObject {
public:
  // Loads the texts of the dispatcher's active language; no dispatcher: English from
  // ProgramPath.
  TUltraTextStore(const QString &storeName, TUltraLangDispatcher *dispatcher,
                  QObject *parent = nullptr);
  ~TUltraTextStore() override;

  QString StoreName() const { return storeName_; }
  TUltraLangDispatcher *Dispatcher() const { return dispatcher_; }
  int Language() const { return language_; }

  // The text of the key in the active language, else in English, else the key itself
  // (recorded as a miss). Keys compare without regard to ASCII case.
  QString GetText(const QString &key) const;
  // The text of a key that holds a count: that of "<key>_One" when the count is one, else
  // the key's own.
  QString GetCountText(const QString &key, qint64 count) const;
  // True when the active language or English has the key.
  bool HasText(const QString &key) const;

  // The object whose children (found by objectName) get the [Properties] texts; applied
  // at once and at every switch.
  void SetRoot(QObject *root);
  QObject *Root() const { return root_; }

  // Loads the files of the language (1 to 3), applies the properties with signals blocked
  // and fires OnChangeLanguage.
  void SetLanguage(int language);

  // Reloads the current language (after the files changed).
  void Reload() { Load(language_); }

  // Keys looked up but found in no language, in order of their first miss.
  QStringList Misses() const { return misses_; }
  // [Properties] entries ("<object>.<Property>") whose object was not found below the
  // root, in order of their first miss.
  QStringList MissingObjects() const { return missingObjects_; }

  std::function<void(TUltraTextStore *)> OnChangeLanguage;

  // The file of a store in a language below a data folder.
  static QString FileName(const QString &dataPath, const QString &languageName,
                          const QString &storeName);
  // A value as written in a file, with its line breaks made real.
  static QString DecodeValue(const QString &value);
  // Every miss of every store so far, as "<store>:<key>", and every missing object as
  // "<store>:<object>.<Property>"; a window test asserts that both are empty.
  static QStringList AllMisses();
  static QStringList AllMissingObjects();
  // Clears both lists.
  static void ClearAllMisses();

private:
  struct TTexts {
    QHash<QString, QString> Strings;           // by key folded to lower case
    QList<QPair<QString, QString>> Properties; // "<object>.<Property>", text, in file order
  };
  void Load(int language);
  static TTexts ReadFile(const QString &fileName);
  void ApplyProperties();
  QString DataPath() const;

  QString storeName_;
  QPointer<TUltraLangDispatcher> dispatcher_;
  QPointer<QObject> root_;
  int language_ = TUltraLangDispatcher::kEnglish;
  TTexts active_;
  TTexts english_;
  mutable QStringList misses_;
  QStringList missingObjects_;
};
