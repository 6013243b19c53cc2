#pragma once

// A window's text store, made and bound in one place: the store is switched by the program's
// language dispatcher (English alone while there is none), owned by its window, applies its
// [Properties] texts below a root object, and runs the window's own text code at once and
// after every switch. UI thread only.

#include <QString>
#include <functional>

class QObject;
class TUltraTextStore;

// A store named `storeName` (the window's form name), owned by `owner`; with a `root` its
// [Properties] texts are applied below it at once and at every switch. A window whose own text
// code reads the store binds it afterwards (UltraBindTexts), once the store's field is set.
TUltraTextStore *UltraNewTextStore(const QString &storeName, QObject *owner, QObject *root = nullptr);

// Applies the store's [Properties] texts below `root` now and at every switch; `apply`, when
// given, runs now and after every switch (it replaces the store's OnChangeLanguage).
void UltraBindTexts(TUltraTextStore *store, QObject *root, std::function<void()> apply = {});
