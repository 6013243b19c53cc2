/*
 * Builds a window's text store on the program's language dispatcher, or none when there is no
 * global resource, then binds it to a root object and to optional text code.
 */
#include "Components/EasySystem/Controls/UltraWindowTexts.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"

TUltraTextStore *UltraNewTextStore(const QString &storeName, QObject *owner, QObject *root) {
  auto *store =
      new TUltraTextStore(storeName, fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr, owner);
  if (root)
    store->SetRoot(root);
  return store;
}

void UltraBindTexts(TUltraTextStore *store, QObject *root, std::function<void()> apply) {
  store->SetRoot(root);
  if (!apply)
    return;
  // The lambda holds its own copy of apply, so the caller's function object need not outlive the
  // store.
  store->OnChangeLanguage = [apply](TUltraTextStore *) { apply(); };
  apply();
}
