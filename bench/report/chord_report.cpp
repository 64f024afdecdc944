// chord_report [--pattern] FILE_OR_FOLDER...
//
// Writes, as CSV "song,start_s,end_s,label", the chords that Save of the
// chord import would write into each MIDI file; --help tells more.
#include <iostream>
#include <string>
#include <vector>

#include "app/VoiceNames.h"
#include "bench/report/ChordReport.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const lyrivo::TVoiceNames voices;
  return lyrivo::RunChordReport(args, voices, std::cout, std::cerr);
}
