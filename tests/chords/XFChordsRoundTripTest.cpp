// Chord fixtures through the editor and back to a file: what the user did not
// touch keeps its bytes and ticks, and other software reads the saved chords
// as the program does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/report/ChordReport.h"
#include "chords/XFChordsEditor.h"
#include "song/Lyrics.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "song/XFChords.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/RunCommand.h"
#include "support/SmfBuilder.h"
#include "support/SongEventList.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::SmfBuilder;
using test::SmfTrack;

using test::RunCommand;

// For each track, prints every sequencer-specific event whose data starts with the three chord
// header bytes: the absolute tick within that track, then "xf" and the data in upper-case hex. The
// tick restarts at 0 for each track.
constexpr const char* kMidoScript = R"(
import sys, mido
for track in mido.MidiFile(sys.argv[1]).tracks:
    t = 0
    for m in track:
        t += m.time
        if m.type == 'sequencer_specific' and list(m.data[:3]) == [0x43, 0x7B, 0x01]:
            print(t, 'xf ' + ' '.join('%02X' % b for b in m.data))
)";

// "tick xf bytes" per chord event, as mido reads the file.
std::vector<std::string> MidoChords(const fs::path& file, const fs::path& folder) {
  // The script is written into the temporary folder on each call.
  const fs::path script = folder / "chords.py";
  std::ofstream(script) << kMidoScript;
  // stderr is merged into the output, so a Python error shows up as an extra line and fails the
  // comparison.
  std::istringstream out(RunCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  // Sorting makes the comparison ignore track and event order.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The same lines from the song's chord track.
std::vector<std::string> SongChordLines(const TSongStore& song) {
  std::vector<std::string> lines;
  // A negative XF_TrackNb means the song has no chord track, which gives an empty list.
  if (song.XF_TrackNb < 0) return lines;
  // The lines take the same "tick xf bytes" form as MidoChords, so the two lists compare directly.
  for (PtrMidiEvent e = song.MidiTrack[static_cast<std::size_t>(song.XF_TrackNb)].First(); e; e = e->Next())
    if (IsXFChordEvent(*e)) lines.push_back(std::to_string(e->Position) + " xf " + test::HexBytes(e->Meta));
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines of each side that the other lacks, for failure messages.
std::string Difference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  std::string out;
  // "+" marks a line found only in got, "-" one found only in want; a line present on both sides
  // is not shown, however often it repeats.
  for (const auto& g : got)
    if (std::find(want.begin(), want.end(), g) == want.end()) out += "\n+ " + g;
  for (const auto& w : want)
    if (std::find(got.begin(), got.end(), w) == got.end()) out += "\n- " + w;
  return out;
}

std::vector<std::string> ChordList(const TSongStore& song) {
  std::vector<std::string> out;
  // One line per stored chord: tick, name and its four bytes, so a song read back can be compared
  // with the one that was saved.
  for (int i = 0; i < song.XF_Counter; ++i) {
    const TXF_Chords& c = song.XF_ChordsArray[static_cast<std::size_t>(i)];
    out.push_back(std::to_string(c.Position) + " " + c.ChordName + " " +
                  std::to_string(c.ChordTone) + " " + std::to_string(c.ChordIndex) + " " +
                  std::to_string(c.BassTone) + " " + std::to_string(c.BassIndex));
  }
  return out;
}

// Every chord type, no-chords with and without a bass, bass-equal chords and
// unknown types, 120 ticks apart, with a few syllables. The note lasts past
// the last chord: chords after the song's last note or syllable lie past its
// end and are not written again.
Bytes EveryChordType() {
  SmfTrack conductor;
  conductor.TimeSig(0, 4, 2).Tempo(0, 500000);
  std::vector<std::array<int, 4>> chords;
  // 38 types plus seven special chords: 45 in all, the last at 44 × 120 = 5280.
  for (int type = 0; type <= 37; ++type) chords.push_back({0x31 + (type % 7), type, 0x7F, 0x7F});
  for (const auto& c : std::vector<std::array<int, 4>>{{0x31, 127, 0x35, 0},
                                                       {0x31, 127, 0x7F, 0x7F},
                                                       {0x45, 10, 0x45, 10},
                                                       {0x27, 19, 0x35, 19},
                                                       {0x31, 60, 0x35, 70},
                                                       {0x22, 2, 0x26, 0},
                                                       {0x37, 0, 0x46, 8}})
    chords.push_back(c);
  for (std::size_t i = 0; i < chords.size(); ++i)
    conductor.XFChord(i == 0 ? 0 : 120, chords[i][0], chords[i][1], chords[i][2], chords[i][3]);
  // The track ends 1920 ticks after the last chord, at 7200.
  conductor.End(1920);
  SmfTrack song;
  // Lyrics run from tick 0 to the "\r" at 1444. The note-on with velocity 0 at 1444 + 6000 = 7444
  // ends the note after the last chord.
  song.NoteOn(0, 0, 60, 100).Lyric(0, "Ti").Lyric(0, "\r").Lyric(480, "Hel").Lyric(240, "lo ")
      .Lyric(240, "my ").Lyric(240, "dear ").Lyric(240, "friend").Lyric(4, "\r").NoteOn(6000, 0, 60, 0)
      .End();
  return SmfBuilder(1, 480).Track(conductor).Track(song).Build();
}

struct Fixture {
  std::string Name;
  Bytes Data;
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> out;
  const fs::path shipped = fs::path(LYRIVO_SOURCE_DIR) / "fuzz/corpus/reader/xf-chords.mid";
  const AByte bytes = test::LoadFile(shipped);
  out.push_back({"xf-chords.mid", Bytes(bytes.begin(), bytes.end())});
  out.push_back({"every type", EveryChordType()});
  // Any corpus file that holds XF chords joins in.
  for (const fs::path& p : test::CorpusFiles()) {
    if (!test::IsMidiName(p)) continue;
    const AByte data = test::LoadFile(p);
    const std::string text(data.begin(), data.end());
    // FF 7F 07 starts a sequencer-specific meta event with seven data bytes; a corpus MIDI file
    // whose raw bytes hold it followed by the chord header joins the fixtures.
    if (text.find(std::string("\xFF\x7F\x07\x43\x7B\x01", 6)) != std::string::npos)
      out.push_back({p.filename().string(), Bytes(data.begin(), data.end())});
  }
  return out;
}

class EditorRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any output from importing mido, such as an import error, fails every test here.
    if (RunCommand("/usr/bin/python3 -c 'import mido' 2>&1") != "")
      FAIL() << "python3-mido is missing: run scripts/setup.sh";
  }
  bool Open(TSongStore& song, const std::string& name, const Bytes& data, bool german) {
    // The spelling is set before loading, so chord names are read in it.
    song.Settings.UseGermanChords = german;
    test::RecordingHooks hooks;
    return OpenSongData(song, name, AByte(data.begin(), data.end()), voices, hooks).Loaded;
  }
  test::FakeVoiceNames voices;
  test::TempDir dir;
};

TEST_F(EditorRoundTrip, UntouchedChordsKeepTheirBytesAndSavedChordsReadBack) {
  // Every fixture runs with both spellings and with the mp11 flag off and on.
  for (const Fixture& f : Fixtures()) {
    for (const bool german : {false, true}) {
      for (const bool mp11 : {false, true}) {
        SCOPED_TRACE(f.Name + (german ? " German" : "") + (mp11 ? " MP11" : ""));
        TSongStore song;
        ASSERT_TRUE(Open(song, f.Name, f.Data, german));
        // Songs without chords have nothing to edit and are skipped.
        if (song.XF_Counter == 0) continue;
        const std::vector<std::string> before = SongChordLines(song);

        // Both forms, unchanged: nothing to write.
        const TXFChordsText lines = ChordLineText(song, HyphensOnlyLines(song));
        EXPECT_EQ(ParseChordLineText(song, lines, lines.Lines).Outcome, TXFChordsParse::Unchanged);
        const TXFChordsText opened = PositionText(song);
        std::vector<std::string> text = opened.Lines;
        EXPECT_EQ(ParsePositionText(song, opened, text).Outcome, TXFChordsParse::Unchanged);

        // One line edited: a new chord at a new place.
        const std::size_t edited = text.size() / 2;
        // "B7", or "H7" in German, both encode as root 0x37 and type 19 (0x13), at tick 10.
        text[edited] = "001.01.010 " + std::string(german ? "H7" : "B7");
        const TXFChordsParse parse = ParsePositionText(song, opened, text);
        ASSERT_EQ(parse.Outcome, TXFChordsParse::Write) << parse.Message;
        WriteXFChords(song, parse.Chords, mp11);
        std::vector<std::string> expected = before;
        // The edited chord's old event goes, the new one comes.
        TSongStore fresh;
        ASSERT_TRUE(Open(fresh, f.Name, f.Data, german));
        const TXF_Chords& gone = fresh.XF_ChordsArray[edited];
        const std::string goneLine =
            std::to_string(gone.Position) + " xf " +
            test::HexBytes(std::string{'\x43', '\x7B', '\x01', static_cast<char>(gone.ChordTone),
                                       static_cast<char>(gone.ChordIndex), static_cast<char>(gone.BassTone),
                                       static_cast<char>(gone.BassIndex)});
        expected.erase(std::find(expected.begin(), expected.end(), goneLine));
        expected.push_back("10 xf 43 7B 01 37 13 7F 7F");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SongChordLines(song), expected) << Difference(SongChordLines(song), expected);

        // Saved and read back, by the program and by mido.
        const std::vector<std::string> chords = ChordList(song);
        const fs::path file = dir.Path() / "saved.mid";
        test::RecordingHooks hooks;
        ASSERT_TRUE(SaveToFileFormat1(song, file.string(), hooks));
        // The sorted mido lines must equal the expected ones: another reader finds exactly these
        // chord events at these ticks.
        EXPECT_EQ(MidoChords(file, dir.Path()), expected)
            << Difference(MidoChords(file, dir.Path()), expected);
        TSongStore reread;
        const AByte saved = test::LoadFile(file);
        ASSERT_TRUE(Open(reread, "saved.mid", Bytes(saved.begin(), saved.end()), german));
        EXPECT_EQ(ChordList(reread), chords);
        const std::string raw(saved.begin(), saved.end());
        // The raw file must contain one of these two byte patterns exactly when WriteXFChords got
        // the mp11 flag.
        EXPECT_EQ(raw.find(std::string("\xF0", 1) + std::string(1, '\0')) != std::string::npos ||
                      raw.find(std::string("\x00\x20\x24\x00\x01", 5)) != std::string::npos,
                  mp11);
      }
    }
  }
}

// The song as Save writes it: format 0 stays format 0.
AByte Saved(TSongStore& song, const fs::path& file) {
  test::RecordingHooks hooks;
  // A format 0 song is saved as format 0 and any other as format 1; an empty result means the save
  // failed.
  const bool done = song.MidiFileFormat == 0 ? SaveToFileFormat0(song, file.string(), hooks)
                                             : SaveToFileFormat1(song, file.string(), hooks);
  return done ? test::LoadFile(file) : AByte{};
}

// A karaoke song after Recognise and insert, Import and Save, then edited in
// the chord-line form: the first "Am" becomes "Em".
TEST_F(EditorRoundTrip, RenamingOneChordLeavesEveryOtherWhereItStood) {
  TSongStore song;
  test::RecordingHooks hooks;
  const fs::path source = test::kCorpusDir / "pedrolcl-dmidiplayer/examples/twinkle.kar";
  ASSERT_TRUE(OpenSong(song, source.string(), voices, hooks).Loaded);
  // The import must yield more than fifty chords; they are written and saved as the baseline.
  const AXFArrayRec imported = ImportAllChannels(song, false);
  ASSERT_GT(imported.size(), 50u);
  WriteXFChords(song, imported, false);
  const AByte before = Saved(song, dir.File("imported.kar"));
  ASSERT_FALSE(before.empty());
  const std::vector<std::string> chords = SongChordLines(song);

  const TXFChordsText opened = ChordLineText(song, HyphensOnlyLines(song));
  EXPECT_EQ(ParseChordLineText(song, opened, opened.Lines).Outcome, TXFChordsParse::Unchanged);
  std::vector<std::string> lines = opened.Lines;
  bool renamed = false;
  for (std::size_t m = 0; m < lines.size() && !renamed; m += 2) {
    // The appended space lets a name at the end of a chord line match " Am " too; at+1 is the "A"
    // of the first match.
    const std::size_t at = (lines[m] + " ").find(" Am ");
    if (at == std::string::npos) continue;
    lines[m][at + 1] = 'E';
    renamed = true;
  }
  ASSERT_TRUE(renamed);
  const TXFChordsParse parse = ParseChordLineText(song, opened, lines);
  ASSERT_EQ(parse.Outcome, TXFChordsParse::Write) << parse.Message;
  WriteXFChords(song, parse.Chords, false);

  // One chord changed its root at its tick, and only that byte of the file.
  const std::vector<std::string> edited = SongChordLines(song);
  std::vector<std::string> gone, came;
  // SongChordLines returns sorted lists, which set_difference needs.
  std::set_difference(chords.begin(), chords.end(), edited.begin(), edited.end(), std::back_inserter(gone));
  std::set_difference(edited.begin(), edited.end(), chords.begin(), chords.end(), std::back_inserter(came));
  ASSERT_EQ(gone.size(), 1u) << Difference(edited, chords);
  ASSERT_EQ(came.size(), 1u) << Difference(edited, chords);
  // The last 11 characters are the four bytes in hex: only the root changes, from 36 to 33, while
  // the tick and the other bytes stay.
  EXPECT_EQ(came[0], gone[0].substr(0, gone[0].size() - 11) + "33 08 7F 7F");
  EXPECT_EQ(gone[0].substr(gone[0].size() - 11), "36 08 7F 7F");
  const AByte after = Saved(song, dir.File("edited.kar"));
  // The saved file keeps its size and differs only in that one root byte.
  ASSERT_EQ(after.size(), before.size());
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) changed.push_back(i);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(before[changed[0]], 0x36);
  EXPECT_EQ(after[changed[0]], 0x33);

  // Another program reads one chord per tick.
  const std::vector<std::string> read = MidoChords(dir.File("edited.kar"), dir.Path());
  EXPECT_EQ(read, edited);
  std::set<std::string> ticks;
  // A tick that repeats fails the insert and reports its line.
  for (const std::string& line : read) EXPECT_TRUE(ticks.insert(line.substr(0, line.find(' '))).second) << line;
}

}  // namespace
}  // namespace lyrivo
