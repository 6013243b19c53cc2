#pragma once

// Puts the recording desktop backend in place for the life of the object, so a test sees
// exactly which address would be opened or which program started, and nothing starts.

#include "Components/Platform/DesktopLauncher.h"

#include <memory>

namespace ZydTest {

class RecordingDesktop {
public:
  RecordingDesktop()
      : recorder(std::make_shared<Platform::RecordingDesktopBackend>()),
        previous_(Platform::SetDesktopBackend(recorder)) {}
  ~RecordingDesktop() { Platform::SetDesktopBackend(previous_); }
  RecordingDesktop(const RecordingDesktop &) = delete;
  RecordingDesktop &operator=(const RecordingDesktop &) = delete;

  const std::shared_ptr<Platform::RecordingDesktopBackend> recorder;

private:
  std::shared_ptr<Platform::DesktopBackend> previous_;
};

} // namespace ZydTest
