/*
 * A getter with no browser: every Navigate posts a failure, and a generation counter lets only the
 * latest navigation's failure run, and none after Disable.
 */
#include "online/web/WebContentGetter.h"

#include <QTimer>

namespace {

TWebContentGetterMaker getterMaker = nullptr;

} // namespace

TfmWebContentGetter::TfmWebContentGetter(QObject *owner) : QObject(owner) {}

TfmWebContentGetter::~TfmWebContentGetter() = default;

// No browser: the page fails, after the caller's return as a browser's answer would come.
void TfmWebContentGetter::Navigate(const QString &URL) {
  Url = URL;
  HtmlText.clear();
  const quint64 generation = ++generation_;
  // Posted with this as the context, so the failure comes after Navigate returns and is not
  // delivered to a destroyed getter.
  QTimer::singleShot(0, this, [this, generation] {
    if (generation == generation_)
      NotifyFailed();
  });
}

void TfmWebContentGetter::Disable() {
  Stopped = true;
  ++generation_;
}

void TfmWebContentGetter::NotifyDone() {
  if (!Stopped && OnDone)
    OnDone(this);
}

void TfmWebContentGetter::NotifyFailed() {
  if (OnFailed)
    OnFailed(this);
}

void SetWebContentGetterMaker(TWebContentGetterMaker maker) {
  getterMaker = maker;
}

TfmWebContentGetter *CreateWebContentGetter() {
  // Without a maker the new getter has no parent, so the caller owns it.
  return getterMaker ? getterMaker() : new TfmWebContentGetter();
}
