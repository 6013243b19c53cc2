#pragma once

// The class registry and the load lock. Object-tree files store each child by its class
// name; loading recreates it through the factory registered under that name (names
// compare with ASCII letters folded, so "tvynsongitem" finds TVynSongItem). The first
// registration of a name wins. The registry itself (TUltraClassManager, its entries in
// name order) is in UltraClassManager.h; this header needs no object-model class, so the
// object model can use it without the two including each other.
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

#include <QString>
#include <memory>
#include <mutex>
#include <type_traits>

class TUltraLinkObject;
class TUltraClassManager;

// Makes an object of a registered class with the given owner (which becomes its Parent).
using TUltraClassFactory = std::unique_ptr<TUltraLinkObject> (*)(TUltraLinkObject *owner);

// The one registry, made on first use with TUltraLinkTextIndexItem registered.
TUltraClassManager &ClassRegistry();
// The one lock around object-tree file loads.
std::recursive_mutex &LoadLock();

int RegisterUltraClass(const QString &className, TUltraClassFactory factory);
void UnregisterUltraClass(const QString &className);
// The factory registered under the name; nullptr when there is none. Allocates nothing.
TUltraClassFactory FindUltraClass(const QString &className);
// A new object of the named class with Owner, nullptr for an unknown name.
std::unique_ptr<TUltraLinkObject> CreateUltraObject(const QString &className,
                                                    TUltraLinkObject *owner);

// The factory of T: T(owner).
template <class T> std::unique_ptr<TUltraLinkObject> MakeUltraObject(TUltraLinkObject *owner) {
  return std::make_unique<T>(owner);
}

// Registers T under the name given to its ULTRA_CLASS, made by T(owner).
template <class T> int RegisterUltraClass() {
  static_assert(std::is_base_of_v<TUltraLinkObject, T>, "only link objects are persistent");
  static_assert(std::is_same_v<typename T::UltraSelf, T>,
                "the class needs its own ULTRA_CLASS(...) line");
  return RegisterUltraClass(T::StaticClassName(), &MakeUltraObject<T>);
}

template <class... T> void RegisterUltraClasses() {
  (RegisterUltraClass<T>(), ...);
}

template <class T> void UnregisterUltraClass() {
  UnregisterUltraClass(T::StaticClassName());
}
