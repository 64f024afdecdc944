// Imported chords written into real songs: read back by our reader and by
// two other programs (midicsv, Python's mido), they are exactly the chords
// imported, once each, and everything else is what the song holds when it is
// saved without them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/VoiceNames.h"
#include "bench/report/ChordReport.h"
#include "chords/ChordGrid.h"
#include "chords/ChordImport.h"
#include "chords/XFChordWriter.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "song/TimeMap.h"
#include "song/XFChords.h"
#include "support/Corpus.h"
#include "support/RunCommand.h"
#include "support/SmfBuilder.h"
#include "support/SongStoreBuilder.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

using test::RunCommand;

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += out.empty() ? "" : " ";
    out += b;
  }
  return out;
}

// The lines of a reader's listing, split into the XF chord events (as
// "tick HEX") and all the others in file order.
struct Listing {
  std::vector<std::string> Chords;
  std::vector<std::string> Others;
};

Listing Midicsv(const fs::path& file) {
  Listing l;
  std::istringstream in(RunCommand("midicsv '" + file.string() + "' 2>&1"));
  for (std::string line; std::getline(in, line);) {
    const auto seq = line.find(", Sequencer_specific, 7, 67, 123, 1,");
    if (seq == std::string::npos) {
      l.Others.push_back(line);
      continue;
    }
    const auto tickAt = line.find(", ") + 2;
    std::string tick = line.substr(tickAt, line.find(',', tickAt) - tickAt);
    std::istringstream bytes(line.substr(seq + 22));
    std::string data;
    int b = 0;
    char comma = 0;
    bytes >> b >> comma;  // the length
    while (bytes >> b) {
      data += static_cast<char>(b);
      bytes >> comma;
    }
    l.Chords.push_back(tick + " " + Hex(data));
  }
  std::sort(l.Chords.begin(), l.Chords.end());
  return l;
}

constexpr const char* kMido = R"(
import sys, mido
for i, track in enumerate(mido.MidiFile(sys.argv[1]).tracks):
    t = 0
    for m in track:
        t += m.time
        if m.type == 'sequencer_specific' and list(m.data[:3]) == [0x43, 0x7B, 0x01]:
            print('xf', t, ' '.join('%02X' % b for b in m.data))
        else:
            print(i, t, m.copy(time=0))
)";

Listing Mido(const fs::path& file, const fs::path& folder) {
  const fs::path script = folder / "list.py";
  std::ofstream(script) << kMido;
  Listing l;
  std::istringstream in(RunCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("xf ", 0) == 0)
      l.Chords.push_back(line.substr(3));
    else
      l.Others.push_back(line);
  }
  std::sort(l.Chords.begin(), l.Chords.end());
  return l;
}

std::vector<std::string> Expected(const AXFArrayRec& chords) {
  std::vector<std::string> out;
  for (const TXFArrayRec& c : chords) out.push_back(std::to_string(c.TickPosition) + " " + Hex(c.NewMeta));
  std::sort(out.begin(), out.end());
  return out;
}

AXFArrayRec ImportAll(TSongStore& song) {
  const TChannelAnalysis analysis = AnalyseChannels(song);
  TImportChoice choice;
  choice.Channels.fill(true);
  choice.BassNoteChannel = analysis.BassChannel >= 0 && analysis.BassChannel != 9 ? analysis.BassChannel : 1;
  return ImportChords(song, analysis, choice).XFNewArray;
}

class ChordRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand("command -v midicsv").empty() || RunCommand("/usr/bin/python3 -c 'import mido' 2>&1") != "")
      FAIL() << "midicsv or python3-mido is missing: run scripts/setup.sh";
  }

  bool Open(TSongStore& song, const fs::path& file) {
    return OpenSong(song, file.string(), voices, hooks).Loaded;
  }
  bool Save(TSongStore& song, const fs::path& file, int format) {
    return format == 0 ? SaveToFileFormat0(song, file.string(), hooks) : SaveToFileFormat1(song, file.string(), hooks);
  }

  // Imports into the song at `source`, saves it in `format` beside the same
  // song saved without the import, and checks what the three readers see.
  void Check(const fs::path& source, int format) {
    SCOPED_TRACE(source.string() + " format " + std::to_string(format));
    TSongStore plain;
    ASSERT_TRUE(Open(plain, source));
    // The format-0 writer names the track after the file: same names.
    fs::create_directories(dir.Path() / "plain");
    fs::create_directories(dir.Path() / "chords");
    const fs::path plainFile = dir.Path() / "plain" / "song.mid";
    ASSERT_TRUE(Save(plain, plainFile, format));

    TSongStore song;
    ASSERT_TRUE(Open(song, source));
    AXFArrayRec chords = ImportAll(song);
    // A song whose channels hold no chords (an orchestra, one voice a
    // channel) takes a chord on every bar instead, so that its track layout
    // is still tried.
    const bool recognised = !chords.empty();
    if (!recognised) {
      const char* const names[] = {"C", "F", "G7", "Am"};
      for (std::int32_t tick = 0, i = 0; tick < song.MaxSongPosition; tick += 4 * song.SourceTimeBase, ++i) {
        TXFArrayRec r;
        r.Chord = ChordNameToXFMeta(names[i % 4], {}, r.NewMeta);
        r.TickPosition = tick;
        chords.push_back(r);
      }
    }
    ASSERT_FALSE(chords.empty());
    // Save, Save again, and Import and Save again: one set.
    for (int round = 0; round < 3; ++round) {
      const AXFArrayRec now = round == 2 && recognised ? ImportAll(song) : chords;
      ASSERT_EQ(Expected(now), Expected(chords));
      ASSERT_EQ(InsertXFChordEvents(song, now, false), static_cast<std::int32_t>(now.size()));
      RereadXFChords(song);
      ASSERT_EQ(song.XF_Counter, static_cast<std::int32_t>(now.size()));
    }
    // One source track: the chords go into it, not into the lyrics track.
    if (song.NumberOfSourceTracks == 1) {
      EXPECT_EQ(song.XF_TrackNb, 0);
    }
    const fs::path chordFile = dir.Path() / "chords" / "song.mid";
    ASSERT_TRUE(Save(song, chordFile, format));

    TSongStore back;
    ASSERT_TRUE(Open(back, chordFile));
    ASSERT_EQ(back.XF_Counter, static_cast<std::int32_t>(chords.size()));
    for (std::size_t i = 0; i < chords.size(); ++i) {
      const TXF_Chords& c = back.XF_ChordsArray[i];
      EXPECT_EQ(c.Position, chords[i].TickPosition) << i;
      EXPECT_EQ(std::string({static_cast<char>(c.ChordTone), static_cast<char>(c.ChordIndex),
                             static_cast<char>(c.BassTone), static_cast<char>(c.BassIndex)}),
                chords[i].NewMeta.substr(3))
          << i;
      EXPECT_EQ(c.ChordName, chords[i].Chord) << i;
    }

    const Listing plainCsv = Midicsv(plainFile), chordCsv = Midicsv(chordFile);
    EXPECT_EQ(chordCsv.Chords, Expected(chords));
    EXPECT_EQ(plainCsv.Chords, std::vector<std::string>{});
    EXPECT_EQ(chordCsv.Others, plainCsv.Others);
    const Listing plainMido = Mido(plainFile, dir.Path()), chordMido = Mido(chordFile, dir.Path());
    EXPECT_EQ(chordMido.Chords, Expected(chords));
    EXPECT_EQ(chordMido.Others, plainMido.Others);
    EXPECT_GT(chordMido.Others.size(), 10u);
  }

  test::TempDir dir;
  TVoiceNames voices;
  TNullSongHooks hooks;
};

TEST_F(ChordRoundTrip, CorpusSongsInBothFormats) {
  const char* const songs[] = {"nfroidure-midifile/sounds/Avgvst/MountainMan.mid",
                               "kovaxis-midly/test-asset/Sandstorm.mid",
                               "pedrolcl-dmidiplayer/examples/twinkle.kar",
                               "tonejs-midi/test/midi/beethoven/symphony_7_2_singletrack.mid"};
  for (const char* name : songs) {
    const fs::path source = test::kCorpusDir / name;
    ASSERT_TRUE(fs::exists(source)) << source;
    for (int format : {0, 1}) Check(source, format);
  }
}

TEST_F(ChordRoundTrip, ChordsInTwoTracksAreReplaced) {
  test::SongStoreBuilder b(1, 480, 3);
  for (int bar = 0; bar < 8; ++bar)
    for (int key : {60, 64, 67}) {
      b.Channel(1, 0x90, static_cast<std::uint8_t>(key + bar % 2 * 5), 100, bar * 1920);
      b.Channel(1, 0x80, static_cast<std::uint8_t>(key + bar % 2 * 5), 0, bar * 1920 + 1900);
    }
  b.XFChord(0, 0x32, 8, 0).XFChord(2, 0x33, 8, 480).XFChord(2, 0x34, 0, 3840);
  TSongStore built;
  b.Finish(built);
  const fs::path source = dir.File("two.mid");
  ASSERT_TRUE(SaveToFileFormat1(built, source.string(), hooks));
  ASSERT_EQ(Midicsv(source).Chords.size(), 3u);

  TSongStore song;
  ASSERT_TRUE(Open(song, source));
  const AXFArrayRec chords = ImportAll(song);
  ASSERT_EQ(chords.size(), 8u);
  InsertXFChordEvents(song, chords, false);
  RereadXFChords(song);
  const fs::path out = dir.File("out.mid");
  ASSERT_TRUE(Save(song, out, 1));
  EXPECT_EQ(Midicsv(out).Chords, Expected(chords));
  EXPECT_EQ(Mido(out, dir.Path()).Chords, Expected(chords));
}

// A song whose chord changes on every quarter (C F G Am ...), with the
// signatures given as (tick, numerator, power of two of the denominator).
std::string QuarterChordSong(const std::vector<std::array<int, 3>>& signatures) {
  test::SmfTrack conductor;
  std::uint32_t at = 0;
  for (const auto& [tick, numerator, power] : signatures) {
    conductor.TimeSig(static_cast<std::uint32_t>(tick) - at, numerator, power);
    at = static_cast<std::uint32_t>(tick);
  }
  conductor.Tempo(0, 500000).End();
  static const int kChords[4][3] = {{60, 64, 67}, {65, 69, 72}, {67, 71, 74}, {69, 72, 76}};
  test::SmfTrack notes;
  for (int q = 0; q < 24; ++q) {
    const auto& keys = kChords[q % 4];
    notes.NoteOn(q == 0 ? 0 : 10, 0, keys[0], 100).NoteOn(0, 0, keys[1], 100).NoteOn(0, 0, keys[2], 100);
    notes.NoteOff(470, 0, keys[0]).NoteOff(0, 0, keys[1]).NoteOff(0, 0, keys[2]);
  }
  notes.End();
  const test::Bytes bytes = test::SmfBuilder(1, 480).Track(conductor).Track(notes).Build();
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(ChordRoundTrip, SignatureChangesGiveOneRisingChordPerBeat) {
  const struct {
    const char* Name;
    std::vector<std::array<int, 3>> Signatures;
  } songs[] = {
      {"two-at-zero.mid", {{0, 4, 2}, {0, 1, 2}}},
      {"six-four-inside-a-bar.mid", {{0, 4, 2}, {2260, 6, 2}}},
      {"three-four-inside-a-bar.mid", {{0, 4, 2}, {1000, 3, 2}}},
  };
  const char* const names[] = {"C", "F", "G", "Am"};
  for (const auto& s : songs) {
    SCOPED_TRACE(s.Name);
    const fs::path file = dir.Write(s.Name, QuarterChordSong(s.Signatures));
    TSongStore song;
    ASSERT_TRUE(Open(song, file));
    const AXFArrayRec chords = ImportAll(song);
    // The quarters are the beats whatever the bars: one chord on each.
    ASSERT_EQ(chords.size(), 24u);
    for (std::size_t i = 0; i < chords.size(); ++i) {
      EXPECT_EQ(chords[i].TickPosition, static_cast<std::int32_t>(i) * 480) << i;
      EXPECT_EQ(chords[i].Chord, names[i % 4]) << i;
      EXPECT_EQ(SongPositionToMBT(song, chords[i].TickPosition).Ticks, 0) << i;
    }
    // The report's rows follow one another without overlapping.
    const std::vector<TReportRow> rows = ReportRows(song, chords);
    ASSERT_EQ(rows.size(), chords.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_LT(rows[i].StartMs, rows[i].EndMs) << i;
      if (i > 0) {
        EXPECT_EQ(rows[i].StartMs, rows[i - 1].EndMs) << i;
      }
    }
    // Written, saved and read back by midicsv and mido: each chord once.
    for (int format : {0, 1}) Check(file, format);
  }
}

}  // namespace
}  // namespace lyrivo
