#pragma once
// A bare libmpv player for comparisons: the options the player kernel sets, null audio and
// video, idle; the caller frees it with mpv_terminate_destroy.
#include <clocale>
#include <initializer_list>
#include <mpv/client.h>

inline mpv_handle *CreateBareMpv(std::initializer_list<const char *> offOptions) {
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle *mpv = mpv_create();
  for (const char *option : offOptions)
    mpv_set_option_string(mpv, option, "no");
  mpv_set_option_string(mpv, "idle", "yes");
  mpv_set_option_string(mpv, "ao", "null");
  mpv_set_option_string(mpv, "vo", "null");
  mpv_initialize(mpv);
  return mpv;
}

// Loads Target and returns once its playback has started.
inline void LoadToPlaybackStart(mpv_handle *mpv, const char *target) {
  const char *load[] = {"loadfile", target, "replace", nullptr};
  mpv_command_async(mpv, 0, load);
  while (mpv_wait_event(mpv, -1)->event_id != MPV_EVENT_PLAYBACK_RESTART) {
  }
}
