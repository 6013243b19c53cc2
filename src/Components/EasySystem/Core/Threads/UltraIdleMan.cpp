#include "Components/EasySystem/Core/Threads/UltraIdleMan.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

TUltraIdleMan::TUltraIdleMan(QObject *Owner) : QObject(Owner) {
  QThread *ui = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
  if (auto *dispatcher = ui ? QAbstractEventDispatcher::instance(ui) : nullptr)
    idleConnection_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                              &TUltraIdleMan::DoIdle, Qt::DirectConnection);
}

TUltraIdleMan::~TUltraIdleMan() {
  disconnect(idleConnection_);
  ClearHandlers();
}

TUltraIdleSlot &TUltraIdleMan::AddIdleHandler() {
  slots_.push_back(std::make_unique<TUltraIdleSlot>());
  return *slots_.back();
}

void TUltraIdleMan::ClearHandlers() {
  slots_.clear();
}

void TUltraIdleMan::DoIdle() {
  // By index, on a copy of each handler: a handler may add slots or clear the list.
  for (size_t i = 0; i < slots_.size(); ++i) {
    const auto handler = slots_[i]->Handler;
    if (!handler)
      continue;
    try {
      handler(this);
    } catch (...) {
      // Exceptions never cross the event loop.
    }
  }
}
