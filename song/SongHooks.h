// The narrow interface through which the song operations reach the player,
// the display and the user. The main window implements it over the real
// player and widgets; tests use a recording double.
#pragma once

#include <cstdint>
#include <string>

namespace lyrivo {

class ISongHooks {
 public:
  virtual ~ISongHooks() = default;

  // An information box in the current language (the text is already chosen).
  virtual void ShowMessage(const std::string& text) = 0;

  // Player: song length and play position in milliseconds.
  virtual void SetSongLength(std::int32_t ms) = 0;
  virtual std::int32_t PlayerTimePosition() const = 0;
  virtual void SetPlayerTimePosition(std::int32_t ms) = 0;
  virtual void MoveToPosition(std::int32_t ms) = 0;

  // Display: the position slider, the position label and the highlight.
  virtual void SetPosSlider(std::int32_t value, std::int32_t maximum) = 0;
  virtual void SetPositionLabel(const std::string& text) = 0;
  virtual void SelectHyphenAtPosition(std::int32_t ms) = 0;

  // Display: lays out the lyrics view for the song just opened (with chords
  // or as plain lines, or empty without syllables). The opening calls it
  // before the syllables are written back as lyric events, because the chord
  // layout may add placeholder syllables to HyphenArray.
  virtual void ShowOpenedLyrics() {}

  // Display: lays the lyrics view out again after a command changed the
  // syllables' times (or removed them), before they are written back as
  // lyric events; the highlight stays on the same syllable.
  virtual void RedrawChangedLyrics() {}
};

// Does nothing; for headless use (batch runs, benchmarks). The play position
// stays where the song operations put it.
class TNullSongHooks : public ISongHooks {
 public:
  void ShowMessage(const std::string&) override {}
  void SetSongLength(std::int32_t) override {}
  std::int32_t PlayerTimePosition() const override { return position_; }
  void SetPlayerTimePosition(std::int32_t ms) override { position_ = ms; }
  void MoveToPosition(std::int32_t ms) override { position_ = ms; }
  void SetPosSlider(std::int32_t, std::int32_t) override {}
  void SetPositionLabel(const std::string&) override {}
  void SelectHyphenAtPosition(std::int32_t) override {}

 private:
  std::int32_t position_ = 0;
};

}  // namespace lyrivo
