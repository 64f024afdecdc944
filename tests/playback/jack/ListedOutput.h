// The player's output list entry of a port that a test has just made: the
// port of another program appears once that program is up, and a busy
// server may turn the listing's client away for longer than the program's
// few tries; the list is made again until the port is in it.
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
