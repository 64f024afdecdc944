// What the settings window needs of the main window: the song and the
// settings it changes, the settings file, the one stop, the player's time
// and the display through the song hooks, and the chord views.
#pragma once

#include <cstdint>
#include <string>

namespace lyrivo {

class ISongHooks;
struct TSettings;
class TSettingsStore;
struct TSongStore;

class IOptionsFormHost {
 public:
  virtual ~IOptionsFormHost() = default;

  virtual const std::string& CurrLanguage() const = 0;
  virtual TSongStore& Song() = 0;
  // The settings as they stand: read at start-up, changed here on OK.
  virtual TSettings& CurrentSettings() = 0;
  virtual const TSettingsStore& SettingsStore() const = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // The player's time, the slider, the label and the highlight.
  virtual ISongHooks& SongHooks() = 0;
  virtual std::int32_t SongLength() const = 0;
  // The one stop before the song's event times change.
  virtual void StopForSongChange() = 0;
  // The song's chord names took the other spelling: an open XF chords
  // editor and the lyrics view show them so, the highlight at the player's
  // time.
  virtual void ShowRespelledChords() = 0;
  // The song took a new practice speed, which drops a tempo-window offset.
  virtual void ShowRescaledTempo() = 0;
};

}  // namespace lyrivo
