#pragma once

// The connection step every outside-module link shares: register the module, create its
// object by ProgID, cast it to the link's interface, and mark the link as attempted
// whatever the outcome, so each link is tried once per run.
//
// A module that is part of the program registers itself at start, before anything
// connects to it. A link to such a module tried while the module is not registered yet
// stays empty for the whole run; that wrong start order is reported at once: a line of the
// core's debug trace on the link's first attempt, and an assertion failure in debug builds.

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/Platform/ModuleFactory.h"

#include <memory>

// What a link expects of its module.
enum class TModuleLinkKind {
  BuiltIn, // part of the program: registered at start, before the first connect
  Optional // may be missing on this system; an empty link is normal there
};

// Traces (and in debug builds asserts) that a link to a built-in module was tried before
// the module registered itself.
void ReportUnregisteredModuleLink(const QString &progId);

template <class Interface>
std::shared_ptr<Interface> CreateModuleLink(const QString &progId, TModuleLinkKind kind,
                                            bool &attempted) {
  // Modules live in the module factory, never in a library found by name. Registering
  // only tells whether the module is present; its answer changes nothing here.
  RegisterComServer(progId);
  if (kind == TModuleLinkKind::BuiltIn && !attempted && !Platform::ModuleExists(progId))
    ReportUnregisteredModuleLink(progId);
  auto result = Platform::CreateModuleAs<Interface>(progId);
  attempted = true;
  return result;
}

// Creates the link's object into its global on the first call only.
template <class Interface>
void ConnectModuleLink(const QString &progId, TModuleLinkKind kind,
                       std::shared_ptr<Interface> &global, bool &attempted) {
  if (!attempted)
    global = CreateModuleLink<Interface>(progId, kind, attempted);
}
