#pragma once

// The connection step every outside-module link shares: register the module, create its
// object by ProgID, cast it to the link's interface, and mark the link as attempted
// whatever the outcome, so each link is tried once per run.

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/Platform/ModuleFactory.h"

#include <memory>

template <class Interface>
std::shared_ptr<Interface> CreateModuleLink(const QString &progId, bool &attempted) {
  // Modules live in the module factory, never in a library found by name. Registering
  // only tells whether the module is present; its answer changes nothing here.
  RegisterComServer(progId);
  auto result = Platform::CreateModuleAs<Interface>(progId);
  attempted = true;
  return result;
}

// Creates the link's object into its global on the first call only.
template <class Interface>
void ConnectModuleLink(const QString &progId, std::shared_ptr<Interface> &global, bool &attempted) {
  if (!attempted)
    global = CreateModuleLink<Interface>(progId, attempted);
}
