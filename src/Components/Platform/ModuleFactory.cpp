#include "Components/Platform/ModuleFactory.h"

#include <QHash>
#include <mutex>

namespace Platform {
namespace {

std::mutex registryMutex;
// guarded by registryMutex; keys are the ProgIDs folded to lower case
QHash<QString, ModuleCreator> &Creators() {
  static QHash<QString, ModuleCreator> creators;
  return creators;
}

QString Key(const QString &progId) {
  return progId.toLower();
}

} // namespace

void RegisterModule(const QString &progId, ModuleCreator creator) {
  std::lock_guard lock(registryMutex);
  Creators()[Key(progId)] = std::move(creator);
}

void UnregisterModule(const QString &progId) {
  std::lock_guard lock(registryMutex);
  Creators().remove(Key(progId));
}

bool ModuleExists(const QString &progId) {
  std::lock_guard lock(registryMutex);
  return Creators().contains(Key(progId));
}

std::shared_ptr<IModule> CreateModule(const QString &progId) {
  ModuleCreator creator;
  {
    std::lock_guard lock(registryMutex);
    creator = Creators().value(Key(progId));
  }
  if (!creator)
    return nullptr;
  try {
    return creator();
  } catch (...) {
    return nullptr; // a module that fails to start is a missing module
  }
}

} // namespace Platform
