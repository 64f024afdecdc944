// A song-hooks double that records every call, for tests of the song
// operations. `OnShowOpenedLyrics` lets a test stand in for the window's
// layout (which may add syllables before the write-back).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "song/SongHooks.h"

namespace lyrivo::test {

class RecordingHooks : public ISongHooks {
 public:
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void SetSongLength(std::int32_t ms) override { SongLength = ms; }
  std::int32_t PlayerTimePosition() const override { return PlayerTime; }
  void SetPlayerTimePosition(std::int32_t ms) override { PlayerTime = ms; }
  void MoveToPosition(std::int32_t ms) override {
    PlayerTime = ms;
    Moves.push_back(ms);
  }
  void SetPosSlider(std::int32_t value, std::int32_t maximum) override {
    SliderValue = value;
    SliderMaximum = maximum;
  }
  void SetPositionLabel(const std::string& text) override { PositionLabel = text; }
  void SelectHyphenAtPosition(std::int32_t ms) override { Selections.push_back(ms); }
  void ShowOpenedLyrics() override {
    ++LyricsShown;
    if (OnShowOpenedLyrics) OnShowOpenedLyrics();
  }

  void RedrawChangedLyrics() override { ++LyricsRedrawn; }

  std::vector<std::string> Messages;
  std::int32_t SongLength = -1;
  std::int32_t PlayerTime = 0;
  std::vector<std::int32_t> Moves;
  std::int32_t SliderValue = -1;
  std::int32_t SliderMaximum = -1;
  std::string PositionLabel;
  std::vector<std::int32_t> Selections;
  int LyricsShown = 0;
  int LyricsRedrawn = 0;
  std::function<void()> OnShowOpenedLyrics;
};

}  // namespace lyrivo::test
