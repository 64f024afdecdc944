// The player's output list entry of a port that a test has just made: a busy
// server turns the listing's clients away for a moment now and then (more
// than the few tries the program makes), so the list is made again until the
// port is in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "playback/MidiPlayer.h"
#include "support/WaitFor.h"

namespace lyrivo::test {

inline std::int32_t ListedOutput(TMidiPlayer& player, const std::string& port) {
  std::int32_t index = FindMidiOutput(player.OutputList(), port);
  WaitFor(
      [&] {
        if (index >= 0) return true;
        player.RebuildOutputList();
        return (index = FindMidiOutput(player.OutputList(), port)) >= 0;
      },
      std::chrono::seconds(10));
  return index;
}

}  // namespace lyrivo::test
