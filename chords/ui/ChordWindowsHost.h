// What the chord import window and the XF chords editor ask of the window
// that holds the song: the song and its hooks, the one stop, the redraws
// after chords or syllables changed, message boxes and the language.
#pragma once

#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "song/Song.h"
#include "song/SongHooks.h"
#include "ui/Dialogs.h"

namespace lyrivo {

class TXFChordsForm;

class IChordWindowsHost {
 public:
  virtual ~IChordWindowsHost() = default;

  virtual TSongStore& Song() = 0;
  virtual ISongHooks& SongHooks() = 0;
  // The windows' places and the chord option, as read at start-up.
  virtual const TSettings& StartupSettings() const = 0;
  virtual IMessageBoxes& Messages() const = 0;
  // The English or the German text, as the language the program runs in.
  virtual std::string Text(const std::string& english, const std::string& german) const = 0;
  // The plain lyric lines of the lyrics view, which the chord lines go over.
  virtual const std::vector<std::string>& HyphensOnlyMemo() const = 0;

  // The one stop before the song's events change.
  virtual void StopForSongChange() = 0;
  // The one stop only when a playback runs; returns whether one did.
  virtual bool PauseForSongChange() = 0;
  virtual void SongEdited() = 0;
  // The lyrics view laid out again; the caller sets the highlight.
  virtual void RedrawLyrics() = 0;
  // After the syllables were replaced: the view, the highlight at the
  // player's time, the edit mode ended and the lyrics commands updated.
  virtual void ShowChangedLyrics() = 0;
  // After only chords changed: the view and the highlight; an edit mode stays.
  virtual void ShowChangedChords() = 0;

  // Null when there is none.
  virtual TXFChordsForm* XFChordsForm() const = 0;
  // The command that opens the song's chords in the XF chords editor, with
  // its refusals.
  virtual void EditXFChords() = 0;
  // Kept for the settings file.
  virtual void SetXFChordsFormRect(int left, int top, int width, int height) = 0;
};

}  // namespace lyrivo
