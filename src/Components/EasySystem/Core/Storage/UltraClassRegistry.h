#pragma once

// The class registry and the load lock. Object-tree files store each child by its class
// name; loading recreates it through the factory registered under that name (names
// compare with ASCII letters folded, so "tvynsongitem" finds TVynSongItem). The first
// registration of a name wins.
//
// Every subsystem registers its persistent classes in one start-up function, called
// before any file is loaded, e.g.
//   void RegisterLibraryClasses() { RegisterUltraClasses<TVynFileItem, TVynSongItem>(); }
// Do not rely on static registrar objects: the linker drops unreferenced object files of
// a static library, and with them their registrations.
//
// LoadLock() is held around every TUltraLinkObject::LoadFromFile, so loads of all threads
// are serialised; it is recursive, so a load may load another file inside it. Saves do
// not take it.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

// Makes an object of a registered class with the given owner (which becomes its Parent).
using TUltraClassFactory =
    std::function<std::unique_ptr<TUltraLinkObject>(TUltraLinkObject *owner)>;

// One registry entry.
class TUltraClassManagerItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraClassManagerItem)
  using TUltraItemObject::TUltraItemObject;
  TUltraClassFactory ClassRef;
  QString ClassIdName;
  // By ClassIdName, ASCII letters folded.
  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
};

// The registry: entries sorted by name.
class TUltraClassManager : public TUltraItemObject {
  ULTRA_CLASS(TUltraClassManager)
  explicit TUltraClassManager(TUltraLinkObject *owner = nullptr);

  int ClassCount() const { return Count(); }
  // Adds the entry and answers its index; a name already present (in any case) is not
  // added again and the index of the existing entry is answered.
  virtual int RegisterClass(const QString &className, TUltraClassFactory factory);
  // Removes the entry of that name; nothing when absent.
  virtual void UnregisterClass(const QString &className);
  // The factory registered under the name; empty when there is none.
  virtual TUltraClassFactory FindClass(const QString &className) const;
  TUltraClassManagerItem *GetItem(int index) const;

private:
  // Index of the entry, or a negative/MinInt answer as FindSorted gives.
  int Lookup(const QString &className) const;
  mutable std::mutex FLock;
};

// The one registry, made on first use with TUltraLinkTextIndexItem registered.
TUltraClassManager &ClassRegistry();
// The one lock around object-tree file loads.
std::recursive_mutex &LoadLock();

int RegisterUltraClass(const QString &className, TUltraClassFactory factory);
void UnregisterUltraClass(const QString &className);
TUltraClassFactory FindUltraClass(const QString &className);
// A new object of the named class with Owner, nullptr for an unknown name.
std::unique_ptr<TUltraLinkObject> CreateUltraObject(const QString &className,
                                                    TUltraLinkObject *owner);

// Registers T under the name given to its ULTRA_CLASS, made by T(owner).
template <class T> int RegisterUltraClass() {
  static_assert(std::is_base_of_v<TUltraLinkObject, T>, "only link objects are persistent");
  static_assert(std::is_same_v<typename T::UltraSelf, T>,
                "the class needs its own ULTRA_CLASS(...) line");
  return RegisterUltraClass(T::StaticClassName(),
                            [](TUltraLinkObject *owner) -> std::unique_ptr<TUltraLinkObject> {
                              return std::make_unique<T>(owner);
                            });
}

template <class... T> void RegisterUltraClasses() {
  (RegisterUltraClass<T>(), ...);
}

template <class T> void UnregisterUltraClass() {
  UnregisterUltraClass(T::StaticClassName());
}
