#include "library/VynNotifyMan.h"

void TVynLocalEvent::Execute() {
  TVynEventObj::Execute();
  if (Handler)
    Handler(Sender);
}

void TVynNotifyMan::AddFileChangeEvent(void *sender, TVynLocalEvent::THandler handler) {
  auto listener = std::make_unique<TVynLocalEvent>();
  listener->Sender = sender;
  listener->Handler = std::move(handler);
  FileChanges.push_back(std::move(listener));
}

void TVynNotifyMan::FireFileChangeEvents() {
  // By index: a listener may add listeners, which moves the list.
  const size_t count = FileChanges.size();
  for (size_t i = 0; i < count; ++i)
    FileChanges[i]->Execute();
}
