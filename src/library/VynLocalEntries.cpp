// Library entry operations of the local manager.

#include "library/VynLocalManager.h"
