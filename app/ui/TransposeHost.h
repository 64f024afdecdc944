// What the transpose window asks of the window that holds the song: the song
// and its hooks, the pause and resume around each change, the redraw, the
// chord windows the shift reaches and the tempo command it holds off.
#pragma once

#include "song/Song.h"
#include "song/SongHooks.h"

namespace lyrivo {

class TXFChordsForm;

class ITransposeHost {
 public:
  virtual ~ITransposeHost() = default;

  virtual TSongStore& Song() = 0;
  virtual ISongHooks& SongHooks() = 0;
  virtual bool Playing() const = 0;
  // The one stop only when a playback runs; returns whether one did.
  virtual bool PauseForSongChange() = 0;
  virtual void ResumePlayback() = 0;
  virtual void SongEdited() = 0;
  // Whether the lyrics view shows the chords.
  virtual bool ShowXFChords() const = 0;
  // The lyrics view laid out again; the caller sets the highlight.
  virtual void RedrawLyrics() = 0;
  // The XF chords editor, which the shift refills while it is shown.
  virtual TXFChordsForm* XFChordsForm() const = 0;
  virtual bool ChordImportOpen() const = 0;
  // Closes the chord import and forgets its analysis and chords.
  virtual void ClearChordImport() = 0;
  // The window closed: the commands it held back are offered again.
  virtual void TransposeClosed() = 0;
};

}  // namespace lyrivo
