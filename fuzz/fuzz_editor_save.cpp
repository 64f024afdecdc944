// Feeds arbitrary text to the lyrics editor's save, in both modes, over a
// small song with title and artist lines. Any crash or undefined behaviour is
// a finding, and so is a save that leaves positions out of order or the
// closing line break elsewhere, or a refused save that changed the song.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lyrics/LyricsEditText.h"
#include "song/TimeMap.h"
#include "tests/support/EditorLines.h"

namespace {

// Aborts, so libFuzzer records the input as a finding whenever an expected property fails.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Bit 0 of metre picks 96 or 480 ticks per quarter, bit 1 a numerator of 2 or 4, and bit 2 a
// denominator of 2 or 4; the song spans 160 quarters, e.g. 76,800 ticks at 480.
void MakeSong(lyrivo::TSongStore& song, std::uint8_t metre) {
  song.SourceTimeBase = (metre & 1) ? 96 : 480;
  song.MaxSongPosition = 40 * 4 * song.SourceTimeBase;
  lyrivo::TTimeSign sign;
  sign.Numerator = (metre & 2) ? 2 : 4;
  sign.Denominator = (metre & 4) ? 2 : 4;
  song.TimeSignature = {sign};
  song.TimeSignElements = 1;
  lyrivo::SetTimeZones(song);
  song.NumberOfSourceTracks = 1;
  // Each of the two tracks holds a meta event at tick 0 and another at the song's end, with its
  // event counter set to match.
  song.MidiTrack.resize(2);
  for (auto& track : song.MidiTrack) {
    track.Append(lyrivo::NewMetaEvent(0x21, std::string(1, '\0'), 0));
    track.Append(lyrivo::NewMetaEvent(0x2F, "", song.MaxSongPosition));
    track.TrkEventCounter = 2;
  }
  // Title and artist at the header ticks, each followed by a line break 4 ticks later, then two
  // lyric lines with their own line breaks.
  const std::pair<const char*, std::int32_t> entries[] = {
      {"Title", 108}, {"\r", 112}, {"Artist", 116}, {"\r", 120}, {"one ", 960}, {"two ", 1440},
      {"three", 2100}, {"\r", 2104}, {"four ", 2880}, {"five", 3360}, {"\r", 3364}};
  for (const auto& [text, pos] : entries) {
    lyrivo::THyphens h;
    h.Text = text;
    h.SongPosition = pos;
    song.HyphenArray.push_back(h);
  }
  song.HyphenArrayElements = static_cast<std::int32_t>(song.HyphenArray.size());
  // One entry past the counted ones, the layout a save also leaves: HyphenArrayElements entries
  // plus the closing one.
  song.HyphenArray.emplace_back();
}

// Only the counted entries are compared, so a refused save is judged on what it could change.
std::vector<std::pair<std::string, std::int32_t>> Entries(const lyrivo::TSongStore& song) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i)
    out.emplace_back(song.HyphenArray[static_cast<std::size_t>(i)].Text,
                     song.HyphenArray[static_cast<std::size_t>(i)].SongPosition);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Bit 0 picks the mode, bit 1 asks for the rules query, bit 7 is the answer to it, and bits 2 to
  // 4 become the metre through control >> 2.
  const std::uint8_t control = data[0];
  lyrivo::TSongStore song;
  MakeSong(song, static_cast<std::uint8_t>(control >> 2));
  const auto before = Entries(song);

  lyrivo::TNullSongHooks hooks;
  lyrivo::TEditSaveInput input;
  input.Mode = (control & 1) ? lyrivo::emPositions : lyrivo::emPlain;
  input.QuerryForRules = (control & 2) != 0;
  input.Lines = lyrivo::test::SplitEditorLines(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  lyrivo::TEditSaveSteps steps;
  steps.ConfirmRules = [control] { return (control & 0x80) != 0; };
  const auto result = lyrivo::SaveEditorText(song, hooks, input, steps);

  // A refused save must leave every counted syllable's text and position as before.
  if (!result.Ok()) {
    Check(Entries(song) == before);
    return 0;
  }
  // After a save there is exactly one entry past the counted ones, positions never go backwards,
  // and that last entry is the closing line break at MaxSongPosition + 100000.
  const auto n = static_cast<std::size_t>(song.HyphenArrayElements);
  Check(song.HyphenArray.size() == n + 1);
  for (std::size_t i = 1; i < n; ++i) Check(song.HyphenArray[i].SongPosition >= song.HyphenArray[i - 1].SongPosition);
  Check(song.HyphenArray[n].Text == "\r");
  Check(song.HyphenArray[n].SongPosition == song.MaxSongPosition + 100000);
  return 0;
}
