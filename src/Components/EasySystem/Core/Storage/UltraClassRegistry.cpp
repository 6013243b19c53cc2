#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"

qint32 TUltraClassManagerItem::Compare(const TUltraLinkObject *other) const {
  auto *entry = dynamic_cast<const TUltraClassManagerItem *>(other);
  return entry ? UltraCompareTextNoCase(ClassIdName, entry->ClassIdName) : MinInt;
}

void TUltraClassManagerItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TUltraClassManagerItem *>(&dest)) {
    to->ClassRef = ClassRef;
    to->ClassIdName = ClassIdName;
  }
}

TUltraClassManager::TUltraClassManager(TUltraLinkObject *owner) : TUltraItemObject(owner) {
  SetSorted(true);
}

int TUltraClassManager::Lookup(const QString &className) const {
  TUltraClassManagerItem probe;
  probe.ClassIdName = className;
  return Find(&probe);
}

int TUltraClassManager::RegisterClass(const QString &className, TUltraClassFactory factory) {
  std::lock_guard<std::mutex> guard(FLock);
  auto entry = std::make_unique<TUltraClassManagerItem>(this);
  entry->ClassRef = std::move(factory);
  entry->ClassIdName = className;
  return Add(entry);
}

void TUltraClassManager::UnregisterClass(const QString &className) {
  std::lock_guard<std::mutex> guard(FLock);
  int index = Lookup(className);
  if (index >= 0)
    Delete(index);
}

TUltraClassFactory TUltraClassManager::FindClass(const QString &className) const {
  std::lock_guard<std::mutex> guard(FLock);
  int index = Lookup(className);
  return index >= 0 ? GetItem(index)->ClassRef : TUltraClassFactory();
}

TUltraClassManagerItem *TUltraClassManager::GetItem(int index) const {
  return static_cast<TUltraClassManagerItem *>(Items(index));
}

TUltraClassManager &ClassRegistry() {
  static TUltraClassManager *registry = [] {
    static TUltraClassManager instance;
    instance.RegisterClass(TUltraLinkTextIndexItem::StaticClassName(),
                           [](TUltraLinkObject *owner) -> std::unique_ptr<TUltraLinkObject> {
                             return std::make_unique<TUltraLinkTextIndexItem>(owner);
                           });
    return &instance;
  }();
  return *registry;
}

std::recursive_mutex &LoadLock() {
  static std::recursive_mutex lock;
  return lock;
}

int RegisterUltraClass(const QString &className, TUltraClassFactory factory) {
  return ClassRegistry().RegisterClass(className, std::move(factory));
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
  return factory ? factory(owner) : nullptr;
}
