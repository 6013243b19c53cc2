#pragma once

// The class registry as a list: its entries are object-model items sorted by name (ASCII
// letters folded), and a hash by the same folded name answers lookups without a search
// object or any allocation. The functions most code needs are in UltraClassRegistry.h.

#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QStringView>
#include <mutex>
#include <unordered_map>

// One registry entry.
class TUltraClassManagerItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraClassManagerItem)
  using TUltraItemObject::TUltraItemObject;
  TUltraClassFactory ClassRef = nullptr;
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
  // The factory registered under the name; nullptr when there is none.
  virtual TUltraClassFactory FindClass(const QString &className) const;
  TUltraClassManagerItem *GetItem(int index) const;

private:
  // Names hash and compare with the ASCII letters folded.
  struct TFoldedHash {
    using is_transparent = void;
    size_t operator()(QStringView name) const;
  };
  struct TFoldedEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const;
  };

  // Index of the entry, or a negative/MinInt answer as FindSorted gives.
  int Lookup(const QString &className) const;

  mutable std::mutex FLock;
  std::unordered_map<QString, TUltraClassFactory, TFoldedHash, TFoldedEqual>
      FByName; // guarded by FLock, as the entries are
};
