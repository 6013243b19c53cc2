#pragma once

// A pointer to an object of the persistent model that its holder does not own (the play
// queue's link to the background search it was handed, an entry's link to the download
// working for it). It reads nullptr once the object is destroyed, whichever of the two goes
// first, so the holder never reaches freed memory; an address reused by a later object is
// not mistaken for the old one. Bound and read on the object's thread.
//
//   TUltraBoundPtr<TVynSongSearchCaches> SearchCaches;
//   SearchCaches = &caches;      // binds
//   if (SearchCaches)            // false once caches was destroyed
//     SearchCaches->Stop();

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <memory>
#include <type_traits>

template <class T> class TUltraBoundPtr {
public:
  TUltraBoundPtr() = default;

  TUltraBoundPtr &operator=(T *object) {
    Bind(object);
    return *this;
  }
  void Bind(T *object) {
    static_assert(std::is_base_of_v<TUltraComponent, T>, "binds model objects only");
    object_ = object;
    liveness_ = object ? static_cast<const TUltraComponent *>(object)->Liveness()
                       : std::weak_ptr<const void>();
  }
  // The bound object while it lives, else nullptr.
  T *Get() const { return liveness_.expired() ? nullptr : object_; }
  operator T *() const { return Get(); }
  T *operator->() const { return Get(); }

private:
  T *object_ = nullptr;
  std::weak_ptr<const void> liveness_;
};
