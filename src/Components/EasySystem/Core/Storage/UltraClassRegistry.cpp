/*
 * Keeps the class registry as two structures updated together under one mutex: a sorted list of
 * entries and a hash map from ASCII-folded name to factory. Registration adds the entry to the
 * list, and only a new name goes into the map. FindClass reads the map alone. The free functions
 * all route through the single registry that ClassRegistry makes on first use.
 */
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"

#include "Components/EasySystem/Core/Storage/UltraClassManager.h"

namespace {

// Folds only a to z, as UltraCompareTextNoCase does, so the hash, the equality and the list's sort
// order all treat the same names as equal.
char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

} // namespace

qint32 TUltraClassManagerItem::Compare(const TUltraLinkObject *other) const {
  auto *entry = dynamic_cast<const TUltraClassManagerItem *>(other);
  // An object that is not a registry entry answers MinInt, which the search takes as not
  // comparable.
  return entry ? UltraCompareTextNoCase(ClassIdName, entry->ClassIdName) : MinInt;
}

void TUltraClassManagerItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TUltraClassManagerItem *>(&dest)) {
    to->ClassRef = ClassRef;
    to->ClassIdName = ClassIdName;
  }
}

size_t TUltraClassManager::TFoldedHash::operator()(QStringView name) const {
  // Hashing the folded characters makes "Abc" and "abc" land in the same bucket, which
  // TFoldedEqual then matches.
  size_t hash = 14695981039346656037ull; // FNV-1a
  for (QChar c : name)
    hash = (hash ^ FoldAscii(c.unicode())) * 1099511628211ull;
  return hash;
}

bool TUltraClassManager::TFoldedEqual::operator()(QStringView a, QStringView b) const {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode()))
      return false;
  return true;
}

TUltraClassManager::TUltraClassManager(TUltraLinkObject *owner) : TUltraItemObject(owner) {
  SetSorted(true);
}

int TUltraClassManager::Lookup(const QString &className) const {
  // A stack probe carrying only the name is enough, because Compare reads nothing but ClassIdName.
  TUltraClassManagerItem probe;
  probe.ClassIdName = className;
  return Find(&probe);
}

int TUltraClassManager::RegisterClass(const QString &className, TUltraClassFactory factory) {
  std::lock_guard<std::mutex> guard(FLock);
  auto entry = std::make_unique<TUltraClassManagerItem>(this);
  entry->ClassRef = factory;
  entry->ClassIdName = className;
  // For a name already present, the returned index is the existing entry's, and the map keeps the
  // first factory.
  const int index = Add(entry);
  if (!entry) // taken: the name was new
    FByName.emplace(className, factory);
  return index;
}

void TUltraClassManager::UnregisterClass(const QString &className) {
  std::lock_guard<std::mutex> guard(FLock);
  // Find on this sorted list answers negative or MinInt when the name is absent.
  const int index = Lookup(className);
  if (index < 0)
    return;
  Delete(index);
  // The map holds a name exactly when the list holds its entry, so find succeeds here.
  FByName.erase(FByName.find(QStringView(className)));
}

TUltraClassFactory TUltraClassManager::FindClass(const QString &className) const {
  std::lock_guard<std::mutex> guard(FLock);
  // Only the map is consulted, so a lookup builds no probe object.
  const auto found = FByName.find(QStringView(className));
  return found != FByName.end() ? found->second : nullptr;
}

TUltraClassManagerItem *TUltraClassManager::GetItem(int index) const {
  // Every entry comes from RegisterClass as a TUltraClassManagerItem, so the static cast holds.
  return static_cast<TUltraClassManagerItem *>(Items(index));
}

TUltraClassManager &ClassRegistry() {
  // Function-local static initialisation runs this once, even when several threads call it, so the
  // built-in class is registered a single time.
  static TUltraClassManager *registry = [] {
    static TUltraClassManager instance;
    instance.RegisterClass(TUltraLinkTextIndexItem::StaticClassName(),
                           &MakeUltraObject<TUltraLinkTextIndexItem>);
    return &instance;
  }();
  return *registry;
}

std::recursive_mutex &LoadLock() {
  static std::recursive_mutex lock;
  return lock;
}

int RegisterUltraClass(const QString &className, TUltraClassFactory factory) {
  return ClassRegistry().RegisterClass(className, factory);
}

void UnregisterUltraClass(const QString &className) {
  ClassRegistry().UnregisterClass(className);
}

TUltraClassFactory FindUltraClass(const QString &className) {
  return ClassRegistry().FindClass(className);
}

std::unique_ptr<TUltraLinkObject> CreateUltraObject(const QString &className,
                                                    TUltraLinkObject *owner) {
  TUltraClassFactory factory = FindUltraClass(className);
  // An unknown name gives nullptr and no object.
  return factory ? factory(owner) : nullptr;
}
