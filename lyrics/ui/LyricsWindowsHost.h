// What the lyrics editor and its hyphenation window need of the window that
// shows the song.
#pragma once

#include <string>

#include "song/Song.h"
#include "song/SongHooks.h"
#include "ui/Dialogs.h"

namespace lyrivo {

class ILyricsWindowsHost {
 public:
  virtual ~ILyricsWindowsHost() = default;

  // The song the editor saves into, and the hooks its save reports through.
  virtual TSongStore& Song() = 0;
  virtual ISongHooks& SongHooks() = 0;
  virtual IMessageBoxes& Messages() const = 0;
  // The one stop before the syllables change.
  virtual void StopForSongChange() = 0;
  virtual void RedrawLyrics() = 0;
  // The editor's OK replaced the syllables: the song holds unsaved changes,
  // and what showed the old lyrics forgets them.
  virtual void LyricsSaved() = 0;
  // OK or Cancel closed the editor: the edit mode ends.
  virtual void EditorClosed() = 0;
  // The folder of the hyphenation pattern files.
  virtual const std::string& ApplicationPath() const = 0;
};

}  // namespace lyrivo
