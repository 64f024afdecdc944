// What the batch window needs of the main window: the language and settings
// a run writes with, the one stop, and the song it frees afterwards.
#pragma once

#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "song/Song.h"
#include "song/VoiceNames.h"
#include "ui/Dialogs.h"

namespace lyrivo {

class IMultiFileHost {
 public:
  virtual ~IMultiFileHost() = default;

  virtual TSongStore& Song() = 0;
  // Where the window keeps the last main folder.
  virtual const TSettingsStore& SettingsStore() const = 0;
  virtual IMessageBoxes& Messages() const = 0;
  virtual IFileDialogs& FileDialogs() = 0;
  virtual const IVoiceNames& Voices() const = 0;
  virtual bool ShowXFChords() const = 0;
  // The one stop: a run ends with no song, so the player lets go of it first.
  virtual void StopForSongChange() = 0;
  // The files a run opened head the recent-file list, the last one first.
  virtual void AddToRecentFiles(const std::vector<std::string>& files) = 0;
  // Frees the song: windows that show it close as by Cancel.
  virtual void FreeSong() = 0;
};

}  // namespace lyrivo
