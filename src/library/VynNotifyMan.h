#pragma once

// The change notifier: listeners called one after the other, on the caller's thread, when
// the library's set of files changes. The media centre owns one and hands it to the local
// manager, from which the songs manager takes it; the library loader registers a listener.

#include <functional>
#include <memory>
#include <vector>

// A listener; firing it does nothing in this base.
class TVynEventObj {
public:
  TVynEventObj() = default;
  virtual ~TVynEventObj() = default;
  TVynEventObj(const TVynEventObj &) = delete;
  TVynEventObj &operator=(const TVynEventObj &) = delete;

  // Handed to the handler as it is (opaque); the listener itself until set.
  void *Sender = this;

  virtual void Execute() {}
};

// A listener that calls its handler with its Sender.
class TVynLocalEvent : public TVynEventObj {
public:
  using THandler = std::function<void(void *sender)>;

  THandler Handler; // none after construction: firing then does nothing

  void Execute() override;
};

class TVynNotifyMan {
public:
  // The listeners in the order they were added, owned.
  std::vector<std::unique_ptr<TVynEventObj>> FileChanges;

  // Appends a listener calling Handler with Sender; one handler may be added several times.
  void AddFileChangeEvent(void *sender, TVynLocalEvent::THandler handler);
  // Fires every listener present when the call begins, first to last.
  void FireFileChangeEvents();
};
