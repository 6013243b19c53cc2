#pragma once

// A filter chain: one text runs through an ordered list of filter items; the chain
// reports whether any matched, whether the first match ends the chain, and a result
// text. The online search derives its result filter from it. The classes here hold no
// filter of their own: a concrete filter overrides Test and Clone, and a concrete chain
// overrides InitFilters (call the base first, then add its items with Items->AddItem).
//
// Running the chain (setting Text): the results are reset; when PreFilter answers true
// nothing else happens. Otherwise every enabled item is tested in order. The first item
// that matches sets Matched and Stopped (= its Stop); with Stop the chain ends there
// without taking the item's ResultText; without it, and for every later match, the
// chain's ResultText becomes the item's and the chain goes on. So ResultText is that of
// the last matching item, and Stopped reflects only the first one.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>
#include <memory>

class TUltraFilterItemObject : public TUltraItemObject {
  ULTRA_CLASS(TUltraFilterItemObject)
  explicit TUltraFilterItemObject(TUltraLinkObject *owner = nullptr);

  qint32 Index = -1;
  bool Enabled = true;
  QString Text;
  QString ResultText;
  bool Matched = false;
  bool Stop = false;

  // Clears ResultText, Matched and Stop.
  virtual void Reset();
  // Tests Text; may set Stop and ResultText.
  virtual bool Test() = 0;
  // A new filter of the same kind; none for a container.
  virtual std::unique_ptr<TUltraFilterItemObject> Clone() const = 0;
  // Appends a filter item to this object's children and answers its index.
  using TUltraItemObject::AddItem;
  int AddItem(std::unique_ptr<TUltraFilterItemObject> Item);
  // The child filter item at Index, nullptr out of range.
  TUltraFilterItemObject *GetItem(int Index) const;

  // Text := the given text; Reset; Matched := true when Test answers true.
  void RunTest(const QString &Text);
};

// The container of a chain's items, in the order they were added.
class TUltraFilterItems : public TUltraFilterItemObject {
  ULTRA_CLASS(TUltraFilterItems)
  using TUltraFilterItemObject::TUltraFilterItemObject;
  bool Test() override { return false; }
  std::unique_ptr<TUltraFilterItemObject> Clone() const override { return nullptr; }
};

class TUltraFiltersObject : public TUltraItemObject {
  ULTRA_CLASS(TUltraFiltersObject)
  explicit TUltraFiltersObject(TUltraLinkObject *owner = nullptr);
  ~TUltraFiltersObject() override;

  const QString &Text() const { return FText; }
  // Stores the text and runs the chain at once.
  void SetText(const QString &Value);
  TUltraFilterItems *Items() const { return FItems.get(); }
  QString ResultText;
  bool Matched = false;
  bool Stopped = false;

  // True ends a run before any item is tested; false here.
  virtual bool PreFilter(const QString &Text);
  // Clears the item list.
  virtual void InitFilters();

  void Run();
  void ResetResult();

private:
  QString FText;
  std::unique_ptr<TUltraFilterItems> FItems;
};
