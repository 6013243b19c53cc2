#pragma once

// The song properties editor as the library window drives it. The editor's window
// implements it; the window takes it from the face manager's SongProperties() by
// dynamic_cast, and opens nothing when the object made there is not one.

#include <functional>

class TVynSongItem;

class IVynSongPropertiesDialog {
public:
  virtual ~IVynSongPropertiesDialog() = default;
  // Empties the list of songs edited together.
  virtual void ClearSongs() = 0;
  virtual void AddSong(TVynSongItem *song) = 0;
  // Opens modally for Song, or, for nullptr, for the list; returns when it is closed.
  virtual void Execute(TVynSongItem *song) = 0;
  // Raised for every song the editor changed.
  std::function<void(TVynSongItem *song)> OnSongChanged;
};
