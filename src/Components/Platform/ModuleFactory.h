#pragma once

// The one factory through which the program creates its outside modules (the player
// kernel, the media-formats module, the P2P client) by their programmatic identifiers,
// e.g. "VynMediaFormatsModule.VynFormats". A module that is not registered here does not
// exist on this system: creating it yields none and its callers do without it.

#include <QString>
#include <functional>
#include <memory>

namespace Platform {

// Base of every outside-module interface; the objects are shared like COM references.
class IModule {
public:
  virtual ~IModule() = default;
};

using ModuleCreator = std::function<std::shared_ptr<IModule>()>;

// Adds (or replaces) the creator of a ProgID. Identifiers compare without regard to case.
void RegisterModule(const QString &progId, ModuleCreator creator);
// Removes a ProgID; nothing when it is absent.
void UnregisterModule(const QString &progId);
// True when a creator for the ProgID is registered.
bool ModuleExists(const QString &progId);
// A new object of the module, or none when the ProgID is unknown or its creator fails.
std::shared_ptr<IModule> CreateModule(const QString &progId);

// Creates the module and casts it to the wanted interface; none when either step fails.
template <class Interface> std::shared_ptr<Interface> CreateModuleAs(const QString &progId) {
  return std::dynamic_pointer_cast<Interface>(CreateModule(progId));
}

} // namespace Platform
