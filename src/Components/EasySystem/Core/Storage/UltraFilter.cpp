/*
 * Runs a text through an ordered list of filter items. Each enabled item resets its own results
 * and tests the text. The chain records the first match's Stop and the last match's ResultText.
 */
#include "Components/EasySystem/Core/Storage/UltraFilter.h"

TUltraFilterItemObject::TUltraFilterItemObject(TUltraLinkObject *owner) : TUltraItemObject(owner) {}

void TUltraFilterItemObject::Reset() {
  ResultText.clear();
  Matched = false;
  Stop = false;
}

int TUltraFilterItemObject::AddItem(std::unique_ptr<TUltraFilterItemObject> Item) {
  return Add(Item);
}

TUltraFilterItemObject *TUltraFilterItemObject::GetItem(int Index) const {
  return dynamic_cast<TUltraFilterItemObject *>(Items(Index));
}

void TUltraFilterItemObject::RunTest(const QString &Value) {
  // Text is set before Reset, so Test sees the new text with cleared results.
  Text = Value;
  Reset();
  if (Test())
    Matched = true;
}

TUltraFiltersObject::TUltraFiltersObject(TUltraLinkObject *owner)
    : TUltraItemObject(owner), FItems(std::make_unique<TUltraFilterItems>(this)) {}

TUltraFiltersObject::~TUltraFiltersObject() = default;

void TUltraFiltersObject::SetText(const QString &Value) {
  FText = Value;
  Run();
}

bool TUltraFiltersObject::PreFilter(const QString &) {
  return false;
}

void TUltraFiltersObject::InitFilters() {
  // Concrete chains call this first and then add their own items.
  FItems->Clear();
}

void TUltraFiltersObject::ResetResult() {
  ResultText.clear();
  Matched = false;
  Stopped = false;
}

void TUltraFiltersObject::Run() {
  ResetResult();
  if (PreFilter(FText))
    return;
  bool first = true;
  for (int i = 0; i < FItems->Count(); ++i) {
    TUltraFilterItemObject *item = FItems->GetItem(i);
    if (!item || !item->Enabled)
      continue;
    item->RunTest(FText);
    if (!item->Matched)
      continue;
    // For example, with A matching with result x, B not matching, and C matching with result y:
    // Matched is true, Stopped follows A, and ResultText ends as y.
    if (first) {
      first = false;
      Matched = true;
      Stopped = item->Stop;
      if (Stopped)
        return;
    }
    ResultText = item->ResultText;
  }
}
