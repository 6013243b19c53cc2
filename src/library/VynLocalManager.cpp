#include "library/VynLocalManager.h"

#include "library/VynMediaManager.h"

TVynLocalManager::TVynLocalManager() : MediaManager_(std::make_unique<TVynMediaManager>()) {}

TVynLocalManager::~TVynLocalManager() = default;
