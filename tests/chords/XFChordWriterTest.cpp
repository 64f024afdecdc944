/*
 * Checks conversion between chord names and seven-byte chord meta data, and the writing of those
 * events into a song. ChordNameToXFMeta turns a name into the shown name and the bytes,
 * ApplyAccidentalPreference respells roots, and XFChordName reads bytes back into a name; the
 * round-trip test ties all three to every name in ChordsTable. The song tests build small songs
 * with SongStoreBuilder and fixed tempo and meter maps, then check where InsertXFChordEvents
 * places chords, how ClearXFChordEvents removes old ones and chord-name system exclusive messages,
 * and that rewriting the same chords is stable.
 */
#include "chords/XFChordWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chords/ChordRecognizer.h"
#include "chords/ChordsData.h"
#include "song/TimeMap.h"
#include "song/XFChords.h"
#include "support/SongStoreBuilder.h"
#include "support/SongTables.h"

namespace lyrivo {
namespace {

// The fixed three-byte prefix, then root, chord type, bass note and bass type, in the order the
// writer emits them.
std::string Bytes(std::uint8_t cr, std::uint8_t ct, std::uint8_t bn, std::uint8_t bt) {
  return {0x43, 0x7B, 0x01, static_cast<char>(cr), static_cast<char>(ct), static_cast<char>(bn),
          static_cast<char>(bt)};
}

struct NameCase {
  const char* Name;
  bool Flat;
  bool German;
  const char* Shown;    // "" when the name is no chord
  // Expected seven bytes; empty when no bytes may be written.
  std::string Meta;
};

TEST(XFChordWriterTest, ConvertsNamesToBytesAndShownNames) {
  // 0x7F fills a bass byte that names no bass.
  const std::uint8_t n = 0x7F;
  const NameCase cases[] = {
      {"C", true, false, "C", Bytes(0x31, 0, n, n)},
      {"  C  ", true, false, "C", Bytes(0x31, 0, n, n)},
      {"c", true, false, "c", Bytes(0x31, 0, n, n)},
      {"F#m7", true, false, "Gbm7", Bytes(0x25, 10, n, n)},
      {"F#m7", false, false, "F#m7", Bytes(0x44, 10, n, n)},
      {"Bbm7", false, false, "A#m7", Bytes(0x46, 10, n, n)},
      {"Bbm7", true, false, "Bbm7", Bytes(0x27, 10, n, n)},
      {"C#", true, false, "Db", Bytes(0x22, 0, n, n)},
      // Only the five black keys are respelled.
      {"Cb", false, false, "Cb", Bytes(0x21, 0, n, n)},
      {"E#7", true, false, "E#7", Bytes(0x43, 19, n, n)},
      // Bass notes.
      {"C/G", true, false, "C/G", Bytes(0x31, 0, 0x35, 0)},
      {"C / G", true, false, "C/G", Bytes(0x31, 0, 0x35, 0)},
      {"C/Bb", true, false, "C/Bb", Bytes(0x31, 0, 0x27, n)},
      {"C/A#", true, false, "C/Bb", Bytes(0x31, 0, 0x27, n)},
      {"C/Bb", false, false, "C/A#", Bytes(0x31, 0, 0x46, n)},
      {"C/G7", true, false, "C/G7", Bytes(0x31, 0, 0x35, 19)},
      {"C/Gm7b5", true, false, "C/Gm7b5", Bytes(0x31, 0, 0x35, 11)},
      {"C/Gm9", true, false, "C/Gm9", Bytes(0x31, 0, 0x35, 12)},
      {"C/G7b5", true, false, "C/G7b5", Bytes(0x31, 0, 0x35, 21)},
      {"C/Gm7(b5)", true, false, "C/Gm7(b5)", Bytes(0x31, 0, 0x35, n)},
      {"C/Gxyz", true, false, "C/Gxyz", Bytes(0x31, 0, 0x35, n)},
      {"C/H", true, false, "C/H", Bytes(0x31, 0, n, n)},
      {"C/", true, false, "C", Bytes(0x31, 0, n, n)},
      // Unknown suffixes: type 34 and no bass bytes.
      {"Cxyz", true, false, "Cxyz", Bytes(0x31, 34, n, n)},
      {"Cxyz/G", true, false, "Cxyz/G", Bytes(0x31, 34, n, n)},
      {"Cm7b5", true, false, "Cm7b5", Bytes(0x31, 34, n, n)},
      // The (b5) families, whose table type is 34.
      {"CM7(b5)", true, false, "CM7(b5)", Bytes(0x31, 35, n, n)},
      {"C(b5)", true, false, "C(b5)", Bytes(0x31, 36, n, n)},
      {"CmM7(b5)", true, false, "CmM7(b5)", Bytes(0x31, 37, n, n)},
      // German letters apply to the shown name only.
      {"B7", true, true, "H7", Bytes(0x37, 19, n, n)},
      {"B", true, true, "H", Bytes(0x37, 0, n, n)},
      {"Bbm", true, true, "Bm", Bytes(0x27, 8, n, n)},
      {"A#m", true, true, "Bm", Bytes(0x27, 8, n, n)},
      {"Bbm", false, true, "Bm", Bytes(0x46, 8, n, n)},
      {"C/B", true, true, "C/H", Bytes(0x31, 0, 0x37, 0)},
      {"C/Bb", true, true, "C/B", Bytes(0x31, 0, 0x27, n)},
      {"Bb/B", true, true, "B/H", Bytes(0x27, 0, 0x37, 0)},
      // No root letter.
      {"/G", true, false, "", ""},
      {"H7", true, false, "", ""},
      {"", true, false, "", ""},
      {"   ", true, false, "", ""},
      {"N.C.", true, false, "", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.Flat ? " flat" : " sharp") + (c.German ? " german" : ""));
    // A sentinel shows that a name that is no chord leaves meta alone.
    std::string meta = "untouched";
    const std::string shown = ChordNameToXFMeta(c.Name, {c.Flat, c.German}, meta);
    EXPECT_EQ(shown, c.Shown);
    // Empty Meta in the case means the sentinel must survive.
    EXPECT_EQ(meta, c.Meta.empty() ? "untouched" : c.Meta);
  }
}

TEST(XFChordWriterTest, AccidentalPreferenceRespellsOnlyTheRoot) {
  const struct {
    const char* In;
    bool Flat;
    const char* Out;
  } cases[] = {
      {"A#", true, "Bb"},   {"C#m7", true, "Dbm7"}, {"D#", true, "Eb"}, {"F#7", true, "Gb7"},
      {"G#dim", true, "Abdim"}, {"Ab", false, "G#"}, {"Bbm", false, "A#m"}, {"Db", false, "C#"},
      {"Eb7(b9)", false, "D#7(b9)"}, {"Gb", false, "F#"}, {"Gb", true, "Gb"}, {"F#", false, "F#"},
      {"#", true, "#"}, {"", true, ""}, {"Cb", false, "Cb"}, {"B#", true, "B#"}, {"b", false, "b"},
  };
  // Only the five black-key roots swap spelling; Cb, B#, a bare '#' and the lowercase 'b' come
  // back unchanged.
  for (const auto& c : cases) EXPECT_EQ(ApplyAccidentalPreference(c.In, c.Flat), c.Out) << c.In;
}

// The sharp spelling of a flat root byte (Db -> C#); naturals stay.
std::uint8_t SharpByte(std::uint8_t flatByte) {
  // High nibble 2 marks a flat; naturals and sharps pass through.
  if ((flatByte >> 4) != 2) return flatByte;
  // Same key spelled as the sharp of the letter below, e.g. Db 0x22 becomes 0x40 + 2 - 1 = 0x41,
  // C#.
  return static_cast<std::uint8_t>(0x40 + (flatByte & 0x0F) - 1);
}

// Respells only the root of name to its sharp form.
std::string SharpName(const std::string& name) { return ApplyAccidentalPreference(name, false); }

// Every name the recogniser can give (each table name, sus2 named as the sus4
// of its fifth, alone and over each bass note) gives the table's root and
// type, and reading those bytes back names it as it was shown.
TEST(XFChordWriterTest, EveryRecognisedNameRoundTrips) {
  const TChordTable& table = ChordsTable();
  struct Expect {
    std::uint8_t Root, Type;
  };
  // One expected root and type per name from the table.
  std::map<std::string, Expect> byName;
  for (const T_ChordsRec& rec : table.ChordsTable) {
    // sus2 names are left out here; the recogniser names them as sus4 chords, which the loop after
    // this one checks.
    if (rec.Name.find("sus2") != std::string::npos) continue;
    std::uint8_t type = rec.ChordType;
    // mM7(b5) is tested before M7(b5) because every mM7(b5) name also contains M7(b5).
    if (type == 34) {
      if (rec.Name.find("mM7(b5)") != std::string::npos)
        type = 37;
      else if (rec.Name.find("M7(b5)") != std::string::npos)
        type = 35;
      else
        type = 36;
    }
    const auto [it, fresh] = byName.emplace(rec.Name, Expect{rec.ChordRoot, type});
    // A name listed more than once in the table must keep one root byte, or the map would hold an
    // arbitrary one.
    if (!fresh) {
      ASSERT_EQ(it->second.Root, rec.ChordRoot) << rec.Name;
    }
  }
  // sus2 chords are named as sus4 chords, which the table holds as well.
  for (const T_ChordsRec& rec : table.ChordsTable)
    if (rec.Name.find("sus2") != std::string::npos) {
      TChord chord;
      LookupTopology(table, rec.Topology, chord);
      // Each sus2 topology must be recognised under a name already in the map, so dropping sus2
      // loses no name.
      ASSERT_TRUE(byName.contains(chord.Name)) << rec.Name << " -> " << chord.Name;
    }
  ASSERT_GT(byName.size(), 12u * 30);

  // F# is the only bass written sharp in this list; it shows the flat preference respelling a
  // sharp bass as well.
  static const char* const kBass[] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
  static const std::uint8_t kBassByte[] = {0x31, 0x22, 0x32, 0x23, 0x33, 0x34,
                                           0x44, 0x35, 0x26, 0x36, 0x27, 0x37};
  int checked = 0;
  for (const auto& [name, expect] : byName) {
    // -1 means no bass, then one pass for each of the 12 bass notes.
    for (int bass = -1; bass < 12; ++bass) {
      const std::string full = bass < 0 ? name : name + "/" + kBass[bass];
      for (const bool flat : {true, false}) {
        for (const bool german : {false, true}) {
          SCOPED_TRACE(full + (flat ? " flat" : " sharp") + (german ? " german" : ""));
          std::string meta;
          const std::string shown = ChordNameToXFMeta(full, {flat, german}, meta);
          ASSERT_EQ(meta.size(), 7u);
          const auto b = [&](int i) { return static_cast<std::uint8_t>(meta[static_cast<std::size_t>(i)]); };
          // With the sharp preference each flat root byte becomes its sharp spelling, e.g. Bb 0x27
          // becomes A# 0x46.
          EXPECT_EQ(b(3), flat ? expect.Root : SharpByte(expect.Root));
          EXPECT_EQ(b(4), expect.Type);
          if (bass >= 0) {
            std::uint8_t bassByte = kBassByte[bass];
            // F# 0x44 is written as Gb 0x25 under the flat preference.
            if (flat && bassByte == 0x44) bassByte = 0x25;
            if (!flat) bassByte = SharpByte(bassByte);
            EXPECT_EQ(b(5), bassByte);
            // A natural bass note gets bass type 0, an accidental one 0x7F, e.g. C/G ends 0x35 0
            // and C/Bb ends 0x27 0x7F.
            EXPECT_EQ(b(6), (bassByte >> 4) == 3 ? 0 : 0x7F);
          } else {
            EXPECT_EQ(b(5), 0x7F);
            EXPECT_EQ(b(6), 0x7F);
          }
          // A bare chord over its own root reads back without the bass.
          if (bass >= 0 && b(3) == b(5) && b(4) == b(6)) continue;
          // The bytes alone, with the German flag, must yield the same shown name as the
          // conversion.
          EXPECT_EQ(XFChordName(b(3), b(4), b(5), b(6), german), shown);
          if (!german) {
            std::string expectShown = flat ? full : SharpName(name) + (bass < 0 ? "" : "/" + SharpName(kBass[bass]));
            // Bass index 6 is F#, which the flat preference shows as Gb.
            if (flat && bass == 6) expectShown = name + "/Gb";
            EXPECT_EQ(shown, expectShown);
          }
          ++checked;
        }
      }
    }
  }
  // Guards against the loops silently visiting too few names.
  EXPECT_GT(checked, 1000);
}

// A format-1 song of `sources` tracks at 480 ticks per quarter, 120 bpm,
// notes on track 0 (or 1) at 0 and 1920, the end at 3840.
void MakeSong(TSongStore& song, std::uint8_t format, std::uint16_t sources) {
  // Builder arguments are format, 480 ticks per quarter and the number of source tracks.
  test::SongStoreBuilder b(format, 480, sources);
  // With more than one source track the notes go to track 1, otherwise to track 0.
  const std::size_t notes = sources > 1 ? 1 : 0;
  b.Channel(notes, 0x90, 60, 100, 0).Channel(notes, 0x80, 60, 0, 1920);
  b.Channel(notes, 0x90, 62, 100, 1920).Channel(notes, 0x80, 62, 0, 3840);
  b.Finish(song);
  // 500000 microseconds per quarter is 120 bpm, so at 480 ticks per quarter 960 ticks last 1000
  // ms.
  test::SetMaps(song, 480, song.MaxSongPosition, {{0, 500000}}, {{0, 4, 4}});
  // Fills the millisecond time positions that later tests read from events.
  SetTimeZones(song);
}

TXFArrayRec Rec(const char* name, std::int32_t tick) {
  TXFArrayRec r;
  // Default options; Chord keeps the shown name and NewMeta the bytes.
  r.Chord = ChordNameToXFMeta(name, {}, r.NewMeta);
  r.TickPosition = tick;
  return r;
}

struct Node {
  std::int32_t Position;
  std::uint8_t Command;
  std::string Meta;
  // Time position in milliseconds as set from the tempo map.
  std::int32_t Time;
};

std::vector<Node> Nodes(const TSongStore& song, std::size_t track) {
  std::vector<Node> out;
  // Meta is kept only for events whose DType is 2.
  for (PtrMidiEvent e = song.MidiTrack[track].First(); e; e = e->Next())
    out.push_back({e->Position, e->Command, e->DType == 2 ? e->Meta : std::string(), e->TimePosition});
  return out;
}

// Ticks of the chord events in one track, in list order.
std::vector<std::int32_t> ChordTicks(const TSongStore& song, std::size_t track) {
  std::vector<std::int32_t> out;
  for (PtrMidiEvent e = song.MidiTrack[track].First(); e; e = e->Next())
    if (IsXFChordEvent(*e)) out.push_back(e->Position);
  return out;
}

TEST(XFChordWriterTest, TargetTrackByFormatAndTracks) {
  const struct {
    std::uint8_t Format;
    std::uint16_t Sources;
    std::int32_t TrackNb;
    std::int32_t Target;
  } cases[] = {
      {0, 1, -1, 0}, {1, 3, -1, 1}, {1, 2, -1, 1}, {2, 2, -1, 1},
      // One source track: track 1 would be the lyrics track.
      {1, 1, -1, 0}, {2, 1, -1, 0},
      {1, 3, 2, 2}, {1, 3, 0, 0},
      // A chord track index that names no source track counts as none.
      {1, 3, 3, 1}, {1, 3, 7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int{c.Format} << " tracks " << c.Sources << " nb "
                                    << c.TrackNb);
    TSongStore song;
    MakeSong(song, c.Format, c.Sources);
    song.XF_TrackNb = c.TrackNb;
    // Format 0 or a single source track writes to track 0, other songs to track 1, unless
    // XF_TrackNb names an existing source track.
    EXPECT_EQ(XFChordTargetTrack(song), c.Target);
    const TXFArrayRec chords[] = {Rec("C", 0)};
    EXPECT_EQ(InsertXFChordEvents(song, chords, false), 1);
    // Inserting records the track it wrote to.
    EXPECT_EQ(song.XF_TrackNb, c.Target);
    EXPECT_EQ(ChordTicks(song, static_cast<std::size_t>(c.Target)), std::vector<std::int32_t>{0});
  }
}

TEST(XFChordWriterTest, InsertsAfterEventsOfTheSameTickAndDropsChordsAtTheEnd) {
  TSongStore song;
  MakeSong(song, 0, 1);
  const TXFArrayRec chords[] = {Rec("C", 0),     Rec("F", 960),  Rec("G", 1920), Rec("Am", 1920),
                                Rec("Dm", 3839), Rec("E", 3840), Rec("A", 5000)};
  const std::int32_t before = song.MidiTrack[0].TrkEventCounter;
  // The chords at 3840 and 5000 are at or past the song's end and are dropped, so 5 of 7 are
  // written.
  EXPECT_EQ(InsertXFChordEvents(song, chords, false), 5);
  EXPECT_EQ(song.MidiTrack[0].TrkEventCounter, before + 5);
  const std::vector<Node> nodes = Nodes(song, 0);
  std::vector<std::string> order;
  for (const Node& n : nodes) {
    if (n.Command == 0x90) order.push_back("on" + std::to_string(n.Position));
    if (n.Command == 0x80) order.push_back("off" + std::to_string(n.Position));
    if (n.Command == 0xFF && n.Meta.size() == 7) {
      std::string name = XFChordName(static_cast<std::uint8_t>(n.Meta[3]), static_cast<std::uint8_t>(n.Meta[4]),
                                     static_cast<std::uint8_t>(n.Meta[5]), static_cast<std::uint8_t>(n.Meta[6]), false);
      order.push_back(name + "@" + std::to_string(n.Position) + "/" + std::to_string(n.Time));
    }
  }
  // Each chord follows the events already at its tick, and chords sharing a tick keep their given
  // order; 3839 ticks x 1000/960 gives 3998.96, rounded to 3999 ms.
  EXPECT_EQ(order, (std::vector<std::string>{"on0", "C@0/0", "F@960/1000", "off1920", "on1920",
                                             "G@1920/2000", "Am@1920/2000", "Dm@3839/3999", "off3840"}));
  // The end-of-track event must stay last, with nothing linked after it.
  EXPECT_EQ(song.MidiTrack[0].TrkLastEvent->MType, 0x2F);
  EXPECT_EQ(song.MidiTrack[0].TrkLastEvent->Next(), nullptr);
}

TEST(XFChordWriterTest, ReplacesOldChordsInEveryTrackButNotInTheLyricsTrack) {
  test::SongStoreBuilder b(1, 480, 3);
  b.Channel(1, 0x90, 60, 100, 0).Channel(1, 0x80, 60, 0, 1920);
  // Old chords sit in track 0 and track 2, three in all.
  b.XFChord(0, 0x31, 0, 0).XFChord(2, 0x34, 8, 480).XFChord(2, 0x35, 19, 960);
  // A chord-name message for G7 and a message with another header, both at 960 in track 2.
  b.SysEx(2, std::string("\x00\x20\x24\x00\x01G7\x0A\xF7", 9), 960);
  b.SysEx(2, std::string("\x43\x10\x4C\x00\x00\x7E\x00\xF7", 8), 960);
  b.Lyric("la", 0);
  TSongStore song;
  b.Finish(song);
  // A chord event in the lyrics track is not a chord of the song's tracks.
  song.MidiTrack[3].InsertAfter(song.MidiTrack[3].First(),
                                NewMetaEvent(0x7F, Bytes(0x32, 0, 0x7F, 0x7F), 0));
  // Maps are set after the lyrics-track chord is added so its time is computed too.
  test::SetMaps(song, 480, song.MaxSongPosition, {{0, 500000}}, {{0, 4, 4}});
  SetTimeZones(song);
  song.XF_TrackNb = 2;

  // Clears the three chords of the source tracks; the chord in lyrics track 3 is not counted.
  EXPECT_EQ(ClearXFChordEvents(song, false), 3);
  std::int32_t blankedSysex = 0;
  for (std::size_t t = 0; t < 3; ++t)
    for (PtrMidiEvent e = song.MidiTrack[t].First(); e; e = e->Next()) {
      EXPECT_FALSE(IsXFChordEvent(*e));
      // Any zero-length type-1 meta event left behind must carry no data.
      if (e->Command == 0xFF && e->DLength == 0 && e->MType == 1) {
        EXPECT_TRUE(e->Meta.empty());
      }
      if (e->Command == 0xF0 && e->DLength == 0) ++blankedSysex;
    }
  // Without the MP11 flag, no system exclusive event is blanked.
  EXPECT_EQ(blankedSysex, 0);  // chord-name messages stay without the MP11 setting
  EXPECT_EQ(ChordTicks(song, 3), std::vector<std::int32_t>{0});

  // With the flag only the chord-name message goes, hence a count of 1.
  EXPECT_EQ(ClearXFChordEvents(song, true), 1);
  std::int32_t sysexLeft = 0;
  for (PtrMidiEvent e = song.MidiTrack[2].First(); e; e = e->Next())
    if (e->Command == 0xF0 && e->DLength > 0) ++sysexLeft;
  EXPECT_EQ(sysexLeft, 1);  // another maker's system exclusive is kept

  const TXFArrayRec chords[] = {Rec("Dm", 0), Rec("G7", 960)};
  // Chords go to track 2, the track XF_TrackNb names, and none to track 0.
  EXPECT_EQ(InsertXFChordEvents(song, chords, false), 2);
  EXPECT_EQ(ChordTicks(song, 0), std::vector<std::int32_t>{});
  EXPECT_EQ(ChordTicks(song, 2), (std::vector<std::int32_t>{0, 960}));
  RereadXFChords(song);
  ASSERT_EQ(song.XF_Counter, 2);
  EXPECT_EQ(song.XF_ChordsArray[0].ChordName, "Dm");
  EXPECT_EQ(song.XF_ChordsArray[1].ChordName, "G7");
  // Tick 960 at 480 per quarter in 4/4 is bar 1, beat 3, counting from 1.
  EXPECT_EQ(song.XF_ChordsArray[1].MTC, "001.03.000");

  // Inserting again replaces the set.
  EXPECT_EQ(InsertXFChordEvents(song, chords, false), 2);
  // A second insert clears the first set before writing, so the count stays at two.
  RereadXFChords(song);
  EXPECT_EQ(song.XF_Counter, 2);
  EXPECT_EQ(ChordTicks(song, 2), (std::vector<std::int32_t>{0, 960}));

  // A song whose chords are all cleared reads as one without chords.
  ClearXFChordEvents(song, false);
  // Rereading after clearing must also empty the chord array.
  RereadXFChords(song);
  EXPECT_EQ(song.XF_Counter, 0);
  EXPECT_TRUE(song.XF_ChordsArray.empty());
}

// The events of track 0, chords by name, blanked events left out.
std::vector<std::string> Order(const TSongStore& song) {
  // Blanked system exclusive events have DLength 0 and are left out, so only live chord-name
  // messages appear.
  std::vector<std::string> order;
  for (PtrMidiEvent e = song.MidiTrack[0].First(); e; e = e->Next()) {
    const std::string at = "@" + std::to_string(e->Position);
    if (e->Command == 0x90) order.push_back("on" + at);
    if (e->Command == 0x80) order.push_back("off" + at);
    // Any live system exclusive message counts as a chord name here; the song holds no other kind.
    if (e->Command == 0xF0 && e->DLength > 0) order.push_back("name" + at);
    if (IsXFChordEvent(*e))
      order.push_back(XFChordName(static_cast<std::uint8_t>(e->Meta[3]), static_cast<std::uint8_t>(e->Meta[4]),
                                  static_cast<std::uint8_t>(e->Meta[5]), static_cast<std::uint8_t>(e->Meta[6]), false) +
                      at);
  }
  return order;
}

// Each case starts from C after the note-on at 0 and G between the note-off and note-on at 1920,
// then writes a new set.
TEST(XFChordWriterTest, RepeatedChordsStayAmongTheEventsOfTheirTick) {
  const struct {
    const char* What;
    std::vector<TXFArrayRec> Chords;
    bool MP11;
    std::vector<std::string> Order;
  } cases[] = {
      {"the same chords", {Rec("C", 0), Rec("G", 1920)}, false,
       {"on@0", "C@0", "off@1920", "G@1920", "on@1920", "off@3840"}},
      {"a new chord before one that stays", {Rec("C", 0), Rec("Am", 1920), Rec("G", 1920)}, false,
       {"on@0", "C@0", "off@1920", "Am@1920", "G@1920", "on@1920", "off@3840"}},
      {"a new chord after one that stays", {Rec("C", 0), Rec("G", 1920), Rec("Am", 1920)}, false,
       {"on@0", "C@0", "off@1920", "G@1920", "on@1920", "Am@1920", "off@3840"}},
      {"a chord changed", {Rec("F", 0), Rec("G", 1920)}, false,
       {"on@0", "F@0", "off@1920", "G@1920", "on@1920", "off@3840"}},
      {"a chord moved", {Rec("C", 0), Rec("G", 2000)}, false,
       {"on@0", "C@0", "off@1920", "on@1920", "G@2000", "off@3840"}},
      {"names for the chords that stay", {Rec("C", 0), Rec("G", 1920)}, true,
       {"on@0", "C@0", "name@0", "off@1920", "G@1920", "name@1920", "on@1920", "off@3840"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    test::SongStoreBuilder b(0, 480, 1);
    b.Channel(0, 0x90, 60, 100, 0).XFChord(0, 0x31, 0, 0).Channel(0, 0x80, 60, 0, 1920);
    b.XFChord(0, 0x35, 0, 1920).Channel(0, 0x90, 62, 100, 1920).Channel(0, 0x80, 62, 0, 3840);
    TSongStore song;
    b.Finish(song);
    test::SetMaps(song, 480, song.MaxSongPosition, {{0, 500000}}, {{0, 4, 4}});
    SetTimeZones(song);
    song.XF_TrackNb = 0;
    // A chord identical to an old one stays where it was; new or moved chords go after the old
    // chords they follow, or else after all events of their tick.
    EXPECT_EQ(InsertXFChordEvents(song, c.Chords, c.MP11), static_cast<std::int32_t>(c.Chords.size()));
    EXPECT_EQ(Order(song), c.Order);
    // Written again: nothing moves, nothing doubles.
    const std::vector<Node> once = Nodes(song, 0);
    // Rewriting the same set must leave order and event count as they were.
    EXPECT_EQ(InsertXFChordEvents(song, c.Chords, c.MP11), static_cast<std::int32_t>(c.Chords.size()));
    EXPECT_EQ(Order(song), c.Order);
    EXPECT_EQ(Nodes(song, 0).size(), once.size());
  }
}

TEST(XFChordWriterTest, MP11MessagesFollowTheirChords) {
  TSongStore song;
  // Two source tracks, so chords and notes go to track 1.
  MakeSong(song, 1, 2);
  std::vector<TXFArrayRec> chords = {Rec("Ebm7(b5)/A", 480), Rec("C", 960)};
  EXPECT_EQ(chords[0].Chord, "Ebm7(b5)/A");
  const std::int32_t before = song.MidiTrack[1].TrkEventCounter;
  EXPECT_EQ(InsertXFChordEvents(song, chords, true), 2);
  // Each chord gets one chord event and one system exclusive message, so two chords add four
  // events.
  EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, before + 4);
  std::vector<std::string> seen;
  for (PtrMidiEvent e = song.MidiTrack[1].First(); e; e = e->Next()) {
    if (e->Command == 0xF0) {
      // Messages are stored with length equal to the data, MType -1 and DType 2.
      EXPECT_EQ(e->DLength, static_cast<std::int32_t>(e->Meta.size()));
      EXPECT_EQ(e->MType, -1);
      EXPECT_EQ(e->DType, 2);
      seen.push_back("sx:" + e->Meta + "@" + std::to_string(e->Position) + "/" + std::to_string(e->TimePosition));
    } else if (IsXFChordEvent(*e)) {
      seen.push_back("xf@" + std::to_string(e->Position));
    }
  }
  const std::string id("\x00\x20\x24\x00\x01", 5);
  // Each message follows its chord at the same tick and time, e.g. 480 ticks is 500 ms.
  EXPECT_EQ(seen, (std::vector<std::string>{"xf@480", "sx:" + id + "Ebm7(b5)/\x0A\xF7@480/500", "xf@960",
                                            "sx:" + id + "C\x0A\xF7@960/1000"}));
  // A second insert with the setting on leaves one set of each.
  EXPECT_EQ(InsertXFChordEvents(song, chords, true), 2);
  int count = 0;
  for (PtrMidiEvent e = song.MidiTrack[1].First(); e; e = e->Next())
    if (e->DLength > 0 && (e->Command == 0xF0 || IsXFChordEvent(*e))) ++count;
  EXPECT_EQ(count, 4);
}

TEST(XFChordWriterTest, SongWithoutTracksTakesNothing) {
  TSongStore song;
  // ResetToEmptySong leaves a song with no tracks.
  ResetToEmptySong(song);
  const TXFArrayRec chords[] = {Rec("C", 0)};
  EXPECT_EQ(InsertXFChordEvents(song, chords, false), 0);
  // With no track to write to, XF_TrackNb stays -1 and clearing finds nothing.
  EXPECT_EQ(song.XF_TrackNb, -1);
  EXPECT_EQ(ClearXFChordEvents(song, true), 0);
}

}  // namespace
}  // namespace lyrivo
