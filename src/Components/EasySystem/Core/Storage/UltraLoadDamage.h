#pragma once

// Helpers of the readers that meet damaged files (see UltraObjects.h on damage).

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <memory>

// True when a load that read a whole file through Stream met damage: the stream's own, a
// read past the end of the file or bytes after what was read (an empty file is none).
bool UltraWholeFileDamaged(const TUltraStream &stream);

// For a list whose children are all of class T (its GetItem casts to T): Item when it is a
// T, else nullptr, which the loader takes as damage. A CreateItemByClassName override
// answers OnlyOf<T>(TUltraItemObject::CreateItemByClassName(ClassName)).
template <class T>
std::unique_ptr<TUltraLinkObject> OnlyOf(std::unique_ptr<TUltraLinkObject> item) {
  return dynamic_cast<T *>(item.get()) ? std::move(item) : nullptr;
}
