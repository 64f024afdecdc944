// Transposing real files: every shift and mode keeps notes in range, note-offs
// on their note-on's pitch and drums where they are; going back to 0 gives
// the song as read; a plain shift saved, reopened and shifted back restores
// what the first step did not fold.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "song/Transpose.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

// A note is a channel event (DType 1) whose status high nibble is 0x80 or 0x90. Every helper below
// skips controllers, program changes and meta events through this test.
bool IsNote(const TypMidiEvent& e) {
  return e.DType == 1 && ((e.Command & 0xF0) == 0x80 || (e.Command & 0xF0) == 0x90);
}
// A note-on with velocity 0 counts as a note-off. It is only called on events IsNote accepted, so
// any other status here is a note-on.
bool IsNoteOff(const TypMidiEvent& e) {
  return (e.Command & 0xF0) == 0x80 || e.Value[1] == 0;
}
// Channel 9 always counts as drums. Any other channel counts as drums when its recorded bank,
// Ctrl00Arr, is 120, 126 or 127.
bool IsDrum(const TSongStore& song, int channel) {
  const std::int32_t bank = song.Ctrl00Arr[static_cast<std::size_t>(channel)];
  return channel == 9 || bank == 120 || bank == 126 || bank == 127;
}

// What a save writes of the transposition: note bytes and meta data.
std::string State(const TSongStore& song) {
  // Appends, for each event in track order, its current first data byte and its meta data. Two
  // states match only when every event's note byte and meta text match, so comparing with the
  // state taken after opening shows that a shift back to 0 restored everything.
  std::string s;
  for (const TMyTrack& t : song.MidiTrack)
    for (PtrMidiEvent e = t.First(); e; e = e->Next()) {
      s += static_cast<char>(e->Value[0]);
      s += e->Meta;
    }
  return s;
}

// The property of one shift; the empty text when it holds.
std::string CheckShift(const TSongStore& song) {
  for (const TMyTrack& t : song.MidiTrack) {
    std::map<std::pair<int, int>, int> sounding;  // channel, note as read -> note now
    for (PtrMidiEvent e = t.First(); e; e = e->Next()) {
      if (!IsNote(*e)) continue;
      const int channel = e->Command & 0x0F;
      // The moved pitch must stay within the 7-bit MIDI data range.
      if (e->Value[0] > 127) return "note out of range";
      if (IsDrum(song, channel) && e->Value[0] != e->ValueOrg[0]) return "drum moved";
      // The key uses the pitch as read, so a note-off finds the note-on it paired with in the file
      // even after both moved. A note-off with no sounding entry passes; only a differing moved
      // pitch fails.
      const auto key = std::make_pair(channel, int{e->ValueOrg[0]});
      if (!IsNoteOff(*e)) {
        sounding[key] = e->Value[0];
      } else if (const auto it = sounding.find(key); it != sounding.end() && it->second != e->Value[0]) {
        return "note-off off its note-on's pitch";
      }
    }
  }
  return {};
}

// Returns sorted (position, channel, pitch) triples so that set_intersection can compare them.
// With foldedBy k, melodic notes that +k would push outside 0..127 are left out. For example,
// pitch 125 with k 6 gives 131, which the first shift folds, so -6 cannot bring it back. Drums
// never move, so they always stay in the list.
std::vector<std::tuple<int, int, int>> Notes(const TSongStore& song, int foldedBy = 0) {
  std::vector<std::tuple<int, int, int>> out;
  for (const TMyTrack& t : song.MidiTrack)
    for (PtrMidiEvent e = t.First(); e; e = e->Next()) {
      if (!IsNote(*e)) continue;
      const int channel = e->Command & 0x0F;
      const int moved = e->Value[0] + foldedBy;
      // Notes the first step had to fold cannot come back.
      if (foldedBy != 0 && !IsDrum(song, channel) && (moved < 0 || moved > 127)) continue;
      out.emplace_back(e->Position, channel, e->Value[0]);
    }
  std::sort(out.begin(), out.end());
  return out;
}

// Reads each key signature meta event (0x59), taking its first byte as a signed count of sharps or
// flats. When exceptEnharmonic is set, signatures 7, -6 and -7 are left out, so only the other
// signatures have to reappear after the round trip.
std::vector<std::pair<int, int>> Keys(const TSongStore& song, bool exceptEnharmonic) {
  std::vector<std::pair<int, int>> out;
  for (const TMyTrack& t : song.MidiTrack)
    for (PtrMidiEvent e = t.First(); e; e = e->Next()) {
      if (e->Command != 0xFF || e->MType != 0x59 || e->Meta.empty()) continue;
      const int sf = static_cast<std::int8_t>(e->Meta[0]);
      if (exceptEnharmonic && (sf == 7 || sf == -6 || sf == -7)) continue;
      out.emplace_back(e->Position, sf);
    }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TransposeCorpus, EveryShiftAndModeKeepsTheSongWhole) {
  if (!fs::is_directory(test::kCorpusDir)) GTEST_SKIP() << "no corpus at " << test::kCorpusDir;
  // mkdtemp replaces the trailing XXXXXX in the buffer in place, so pattern holds the created
  // folder afterwards.
  std::string pattern = (fs::temp_directory_path() / "lyrivo-transpose-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const std::string saved = (folder / "saved.mid").string();

  test::FakeVoiceNames voices;
  TNullSongHooks hooks;
  std::vector<TTransposeOptions> modes;
  // Mode 0 becomes the plain shift (Intelligent false, Mode 1), and modes 1 to 4 become
  // intelligent shifts with that Mode. The only-chords option is added last, giving six entries.
  // modes[0] is the plain one used below.
  for (int mode = 0; mode <= 4; ++mode) {
    TTransposeOptions o;
    o.Intelligent = mode > 0;
    o.Mode = std::max(mode, 1);
    modes.push_back(o);
  }
  TTransposeOptions onlyChords;
  onlyChords.OnlyChords = true;
  modes.push_back(onlyChords);

  int songs = 0;
  for (const fs::path& file : test::CorpusFiles()) {
    if (!test::IsMidiName(file)) continue;
    const std::string name = fs::relative(file, test::kCorpusDir).string();
    TSongStore song;
    if (!OpenSongData(song, name, test::LoadFile(file), voices, hooks).Loaded) continue;
    if (song.NumberOfSourceTracks > 64) continue;  // the empty-track stress files hold no notes
    ++songs;
    const std::string asRead = State(song);
    // Any format other than 0 is saved as format 1.
    const int format = song.MidiFileFormat == 0 ? 0 : 1;
    const auto save = [&](TSongStore& s) {
      return format == 0 ? SaveToFileFormat0(s, saved, hooks) : SaveToFileFormat1(s, saved, hooks);
    };
    ASSERT_TRUE(save(song)) << name;
    // These are the bytes of a save before any shift, compared at the end of the shift loop.
    const AByte untouched = test::LoadFile(saved);
    for (std::size_t m = 0; m < modes.size(); ++m) {
      // Every shift goes from the notes as read, not from the previous shift, so applying 0 after
      // each one must give back asRead exactly.
      for (int shift = -kMaxTranspose; shift <= kMaxTranspose; ++shift) {
        TransposeSong(song, shift, modes[m]);
        const std::string broken = CheckShift(song);
        ASSERT_EQ(broken, "") << name << " mode " << m << " shift " << shift;
        TransposeSong(song, 0, modes[m]);
        ASSERT_EQ(State(song), asRead) << name << " mode " << m << " shift " << shift << " then 0";
      }
    }

    ASSERT_TRUE(save(song)) << name;
    // After all the shifts and restores, a new save must match the first save byte for byte.
    EXPECT_EQ(test::LoadFile(saved), untouched) << name << " saved after every shift and 0";

    // Plain +k, saved, reopened, -k: what was not folded comes back.
    for (const int k : {-9, -4, 1, 6, 9}) {
      TSongStore first;
      ASSERT_TRUE(OpenSongData(first, name, test::LoadFile(file), voices, hooks).Loaded);
      // The expected notes are taken before the shift, dropping those that +k will fold.
      const auto notes = Notes(first, k);
      const auto keys = Keys(first, true);
      TransposeSong(first, k, modes[0]);
      ASSERT_TRUE(save(first)) << name;
      TSongStore second;
      // Reopening makes the moved notes the notes as read, so -k is a fresh shift and not a
      // restore.
      ASSERT_TRUE(OpenSongData(second, "saved.mid", test::LoadFile(saved), voices, hooks).Loaded) << name;
      TransposeSong(second, -k, modes[0]);
      auto back = Notes(second);
      std::vector<std::tuple<int, int, int>> kept;
      // Only inclusion is checked: back may hold extra notes, such as the folded ones.
      std::set_intersection(notes.begin(), notes.end(), back.begin(), back.end(), std::back_inserter(kept));
      EXPECT_EQ(kept.size(), notes.size()) << name << " shift " << k;
      auto backKeys = Keys(second, false);
      for (const auto& key : keys)
        EXPECT_NE(std::find(backKeys.begin(), backKeys.end(), key), backKeys.end())
            << name << " shift " << k << " key " << key.second << " at " << key.first;
    }
  }
  // More than 20 opened songs are required, so a corpus that mostly fails to load fails the test.
  EXPECT_GT(songs, 20);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace lyrivo
