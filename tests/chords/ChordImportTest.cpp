/*
 * Tests the chord import. AnalyseChannels finds chords per MIDI channel, picks the bass channel
 * and writes channel captions. ImportChords chooses a source from the checked channels and fills a
 * beat grid bar by bar, borrowing chords for empty beats from other checked channels. It records
 * bass notes per bar and writes XF chord records only where the chord changes.
 * MakeSupportingLyrics, tested last, fills the syllable list with a title, a placeholder per beat
 * and a break per bar. Most tests hand ImportChords a TChannelAnalysis built from Channel spans,
 * so coverage and chord lengths are exact.
 */
#include "chords/ChordImport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "song/TimeMap.h"
#include "song/XFChords.h"
#include "support/ChordSongs.h"

namespace lyrivo {
namespace {

using test::ChordSong;

// A chord list of hand-made chords: (name, left, right).
struct Span {
  const char* Name;
  std::int32_t Left, Right;
};

// Coverage is the sum of the span lengths and Count the number of spans; the source-channel cases
// below rest on both figures.
TChordsOnChannel Channel(std::initializer_list<Span> spans) {
  TChordsOnChannel c;
  for (const Span& s : spans) {
    TChordsArr a;
    a.Chord = s.Name;
    a.TicksLeft = s.Left;
    a.TicksRight = s.Right;
    a.TicksLength = s.Right - s.Left;
    c.Coverage += a.TicksLength;
    c.ChordsArray.push_back(a);
  }
  c.Count = static_cast<std::int32_t>(c.ChordsArray.size());
  return c;
}

// A 4/4 song at 480 per quarter lasting `bars` bars.
void Plain(TSongStore& song, int bars = 8, std::vector<test::SignAt> signs = {{0, 4, 4}}, std::uint16_t tb = 480) {
  ChordSong s(tb);
  s.End(bars * 4 * tb);
  s.Finish(song, signs);
}

TImportChoice All() {
  TImportChoice c;
  c.Channels.fill(true);
  return c;
}

// Each written XF record as name@tick, so whole lists can be compared.
std::vector<std::string> Written(const TImportResult& r) {
  std::vector<std::string> out;
  for (const TXFArrayRec& x : r.XFNewArray) out.push_back(x.Chord + "@" + std::to_string(x.TickPosition));
  return out;
}

TEST(ChannelAnalysis, BassChannelAndCaptions) {
  struct Case {
    const char* What;
    std::vector<int> BassVoices;   // channels with a bass voice
    int TubaChannel;               // -1 none
    int Expected;
  };
  // A bass voice wins over a tuba (program 58), and the lower channel wins between two bass
  // voices. Channel 10 (index 9) is not excluded.
  const Case cases[] = {
      {"bass voice on channel 2", {1}, -1, 1},
      {"tuba only", {}, 4, 4},
      {"two bass voices: the lower", {6, 3}, -1, 3},
      {"bass voice before tuba", {7}, 2, 7},
      {"bass on channel 10", {9}, -1, 9},
      {"none", {}, -1, -1},
  };
  for (const Case& c : cases) {
    TSongStore song;
    Plain(song);
    for (int n : c.BassVoices) song.BassOnChannel[static_cast<std::size_t>(n)] = true;
    if (c.TubaChannel >= 0) song.ProgChangeArr[static_cast<std::size_t>(c.TubaChannel)] = 58;
    EXPECT_EQ(FindBassChannel(song), c.Expected) << c.What;
  }

  TSongStore song;
  ChordSong s;
  for (int i = 0; i < 12; ++i) {
    s.Chord(0, {60, 64, 67}, i * 1920, i * 1920 + 1900);  // the same chord again: one record
    // The root alternates between 60 and 61, so every bar is a new chord: 12 records.
    s.Chord(4, {60 + i % 2, 64, 67}, i * 1920, i * 1920 + 1900);
    s.Chord(6, {62, 65, 69}, i * 1920, i * 1920 + 1900);
    s.Chord(9, {35, 38, 42}, i * 1920, i * 1920 + 1900);
    s.Chord(11, {60, 64, 67}, i * 1920, i * 1920 + 1900);
    s.Chord(1, {36, 40, 43}, i * 1920, i * 1920 + 1900);
  }
  s.End(12 * 1920);
  s.Finish(song);
  song.BassOnChannel[1] = true;
  song.ProgChangeArr[0] = 0;
  song.ProgChangeNames[0] = "Piano 1";
  song.ProgChangeArr[1] = 33;
  song.ProgChangeNames[1] = "Fingered Bs.";
  song.ProgChangeArr[9] = 0;
  song.ProgChangeNames[9] = "Standard";
  // Ctrl00Arr 127 leaves index 11 without a chord count, although it holds the same triads as
  // index 0.
  song.Ctrl00Arr[11] = 127;
  song.BassOnChannel[6] = true;  // a second bass voice is analysed
  const TChannelAnalysis a = AnalyseChannels(song);
  EXPECT_EQ(a.BassChannel, 1);
  // A caption is the 1-based two-digit channel, then the program name if set, then " - N Akkorde"
  // or " - N Noten" when counted. The chosen bass channel, the drum channel and the Ctrl00Arr 127
  // channel get no count.
  EXPECT_EQ(a.Captions[0], "01 Piano 1 - 1 Akkorde");
  EXPECT_EQ(a.Captions[1], "02 Fingered Bs.");
  EXPECT_EQ(a.Captions[4], "05 - 12 Akkorde");
  EXPECT_EQ(a.Captions[6], "07 - 1 Noten");
  EXPECT_EQ(a.Captions[9], "10 Standard");
  EXPECT_EQ(a.Captions[11], "12");
  EXPECT_EQ(a.Captions[15], "16");
  EXPECT_EQ(a.ChordsOnChannel[1].Count, 0);
  EXPECT_EQ(a.ChordsOnChannel[9].Count, 0);
  EXPECT_EQ(a.ChordsOnChannel[11].Count, 0);
  EXPECT_EQ(a.ChordsOnChannel[4].Coverage, 12 * 1900);
  // Notes 61, 64, 67 are spelled with a flat root: Dbdim.
  EXPECT_EQ(a.ChordsOnChannel[4].ChordsArray[1].Chord, "Dbdim");
  // Topology is filled only when the second argument of AnalyseChannels is true.
  EXPECT_TRUE(a.ChordsOnChannel[4].ChordsArray[0].Topology.empty());
  EXPECT_FALSE(AnalyseChannels(song, true).ChordsOnChannel[4].ChordsArray[0].Topology.empty());
}

TEST(ChordImport, SourceChannelAndRefusals) {
  TSongStore song;
  Plain(song, 8);  // 15360 ticks: a third is 5120
  struct Case {
    const char* What;
    std::vector<int> Checked;
    TImportOutcome Outcome;
    int Source;
  };
  TChannelAnalysis a;
  a.BassChannel = 1;
  // The bass channel has by far the best coverage, yet it is never chosen as the source.
  a.ChordsOnChannel[1] = Channel({{"C", 0, 15000}});
  a.ChordsOnChannel[2] = Channel({{"D", 0, 6000}});
  a.ChordsOnChannel[3] = Channel({{"E", 0, 6000}});
  a.ChordsOnChannel[5] = Channel({{"F", 0, 1000}});
  TChordsOnChannel twelve, nine;
  // Twelve 100-tick G chords, 960 apart, give a coverage of 1200; the nine-chord copy has 900.
  for (int i = 0; i < 12; ++i) twelve.ChordsArray.push_back({"G", 0, false, 0, "", i * 960, 100, i * 960 + 100, ""});
  twelve.Count = 12;
  twelve.Coverage = 1200;
  nine = twelve;
  nine.ChordsArray.resize(9);
  nine.Count = 9;
  nine.Coverage = 900;
  a.ChordsOnChannel[7] = twelve;
  a.ChordsOnChannel[8] = nine;
  // Channels 2 and 3 both cover 6000. Channels 5, 7 and 8 all stay under the 5120 third, and for
  // them the cases turn on chord count: 12 chords import, 9 are too few.
  const Case cases[] = {
      {"nothing checked", {}, TImportOutcome::NoChannel, -1},
      {"only the bass channel", {1}, TImportOutcome::NoUsableChords, -1},
      {"a channel without chords", {0}, TImportOutcome::NoUsableChords, -1},
      {"equal coverage: the lower channel", {3, 2}, TImportOutcome::Imported, 2},
      {"poor coverage, 12 chords elsewhere", {5, 7}, TImportOutcome::Imported, 7},
      {"poor coverage, 9 chords elsewhere", {5, 8}, TImportOutcome::TooFewChords, -1},
      {"the bass channel stays out", {1, 5}, TImportOutcome::TooFewChords, -1},
  };
  for (const Case& c : cases) {
    TImportChoice choice;
    for (int n : c.Checked) choice.Channels[static_cast<std::size_t>(n)] = true;
    const TImportResult r = ImportChords(song, a, choice);
    EXPECT_EQ(r.Outcome, c.Outcome) << c.What;
    EXPECT_EQ(r.SourceChannel, c.Source) << c.What;
  }
  // The flag picks the German text over the English one.
  EXPECT_EQ(ImportMessage(TImportOutcome::NoChannel, false), "You have to select at least one midi channel!");
  EXPECT_EQ(ImportMessage(TImportOutcome::TooFewChords, true), "Leider zu wenig Akkorde gefunden!");
}

// The chord that beat 1 of bar 2 (window 1920-2400) takes from one channel.
TEST(ChordImport, BeatWindowTakesTheLongestShare) {
  struct Case {
    const char* What;
    TChordsOnChannel Chords;
    const char* Taken;  // "" none
  };
  // A chord needs more than a third of the 480-tick beat, so more than 160 ticks: 180, 161 and 170
  // pass, while 130 and 160 do not. Shares of the same name add up (150 + 100 of A beat 120 of B).
  // A tie goes to the earlier chord (A's 200 against B's 100 + 100). Cm7 and CM7 count apart, so
  // each stays under 160.
  const Case cases[] = {
      {"180 ticks inside", Channel({{"A", 1900, 2100}}), "A"},
      {"130 ticks inside", Channel({{"A", 1900, 2050}}), ""},
      {"161 ticks at the end", Channel({{"A", 2239, 2500}}), "A"},
      {"160 ticks at the end", Channel({{"A", 2240, 2500}}), ""},
      {"inside, 170 long", Channel({{"A", 2000, 2170}}), "A"},
      {"covering", Channel({{"Z", 0, 1900}, {"A", 1900, 5000}}), "A"},
      {"two of equal length: the first", Channel({{"A", 1800, 2160}, {"B", 2160, 2600}}), "A"},
      {"two: the longer", Channel({{"A", 1800, 2100}, {"B", 2100, 2600}}), "B"},
      {"200 against 100 + 100", Channel({{"A", 1920, 2120}, {"B", 2150, 2250}, {"B", 2300, 2400}}), "A"},
      {"150 A + 100 A against 120 B", Channel({{"A", 1920, 2070}, {"B", 2100, 2220}, {"A", 2300, 2400}}), "A"},
      {"three short ones", Channel({{"A", 1920, 2000}, {"B", 2100, 2180}, {"C", 2300, 2380}}), ""},
      // Names compare with their case.
      {"CM7 is not Cm7", Channel({{"Cm7", 1920, 2070}, {"B", 2100, 2220}, {"CM7", 2300, 2400}}), ""},
  };
  for (const Case& c : cases) {
    TSongStore song;
    Plain(song, 4);
    TChannelAnalysis a;
    a.ChordsOnChannel[0] = c.Chords;
    a.ChordsOnChannel[0].Coverage = song.MaxSongPosition;  // the source whatever it holds
    const TImportResult r = ImportChords(song, a, All());
    ASSERT_GE(r.MeasuresArray.size(), 2u) << c.What;
    // Beat 1 of bar 2 opens at 1920 in the grid.
    EXPECT_EQ(r.MeasuresArray[1].Beats[0].TicksLeft, 1920);
    // Later beats may take the chord too; only beat 1 of bar 2 counts.
    const std::string taken = r.MeasuresArray[1].Beats[0].Chord;
    bool written = false;
    // A named expectation needs a record exactly at 1920 with that name. An empty expectation
    // instead requires no record at 1920 at all.
    for (const TXFArrayRec& x : r.XFNewArray) written |= x.TickPosition == 1920 && x.Chord == c.Taken;
    EXPECT_TRUE(std::string(c.Taken).empty() ? true : written) << c.What << " took " << taken;
    if (std::string(c.Taken).empty()) {
      for (const TXFArrayRec& x : r.XFNewArray) EXPECT_NE(x.TickPosition, 1920) << c.What;
    }
  }
}

TEST(ChordImport, ChordChangesOnly) {
  struct Case {
    const char* What;
    TChordsOnChannel Chords;
    std::vector<std::string> Expected;
  };
  // An empty beat breaks a run, so C is written again at 960. A list with no writable chord gives
  // NoChords rather than Imported.
  const Case cases[] = {
      {"one chord over five beats", Channel({{"C", 0, 2400}}), {"C@0"}},
      {"an empty beat between equal chords", Channel({{"C", 0, 480}, {"C", 960, 1440}}), {"C@0", "C@960"}},
      {"Cm7, CM7, Cm7", Channel({{"Cm7", 0, 480}, {"CM7", 480, 960}, {"Cm7", 960, 1440}}),
       {"Cm7@0", "CM7@480", "Cm7@960"}},
      {"CM7(b5) after Cm7(b5)", Channel({{"Cm7(b5)", 0, 480}, {"CM7(b5)", 480, 960}}),
       {"Cm7(b5)@0", "CM7(b5)@480"}},
      {"sharps become flats", Channel({{"F#m", 0, 480}}), {"Gbm@0"}},
      {"no chord name", Channel({{"N.C.", 0, 480}}), {}},
  };
  for (const Case& c : cases) {
    TSongStore song;
    Plain(song, 4);
    TChannelAnalysis a;
    a.ChordsOnChannel[0] = c.Chords;
    a.ChordsOnChannel[0].Coverage = song.MaxSongPosition;
    const TImportResult r = ImportChords(song, a, All());
    EXPECT_EQ(Written(r), c.Expected) << c.What;
    EXPECT_EQ(r.Outcome, c.Expected.empty() ? TImportOutcome::NoChords : TImportOutcome::Imported) << c.What;
  }
}

TEST(ChordImport, EmptyBeatsFromOtherChannelsTheLastWins) {
  TSongStore song;
  Plain(song, 4);
  TChannelAnalysis a;
  // Channel 3's Coverage makes it the source, but its C fills only bar 1, which leaves bar 2 to
  // the other channels.
  a.ChordsOnChannel[3] = Channel({{"C", 0, 1920}});
  a.ChordsOnChannel[3].Coverage = song.MaxSongPosition;
  a.ChordsOnChannel[0] = Channel({{"D", 1920, 2400}, {"E", 2400, 2880}});
  a.ChordsOnChannel[5] = Channel({{"F", 1920, 2400}});
  a.ChordsOnChannel[7] = Channel({{"G", 0, 3840}});
  TImportChoice choice;
  // Channel 7 is not checked, so its G fills nothing. At 1920 both channel 0 (D) and channel 5 (F)
  // offer a chord, and the later channel, 5, wins. At 2400 only channel 0 has E, and beats from
  // 2880 on stay empty.
  for (int n : {0, 3, 5}) choice.Channels[static_cast<std::size_t>(n)] = true;
  const TImportResult r = ImportChords(song, a, choice);
  EXPECT_EQ(r.SourceChannel, 3);
  EXPECT_EQ(Written(r), (std::vector<std::string>{"C@0", "F@1920", "E@2400"}));
}

TEST(ChordImport, LongBarsAndEighthBeats) {
  {
    // A 255/4 bar, then 4/4: every beat at its own tick.
    TSongStore song;
    Plain(song, 1, {{0, 255, 4}, {255 * 480, 4, 4}});
    ChordSong s;
    s.End(255 * 480 + 2 * 1920);
    // Finish runs again on the same song, which now ends two 4/4 bars after the 255/4 bar.
    s.Finish(song, {{0, 255, 4}, {255 * 480, 4, 4}});
    TChannelAnalysis a;
    a.ChordsOnChannel[0] = Channel({{"C", 0, 255 * 480 + 3840}});
    const TImportResult r = ImportChords(song, a, All());
    ASSERT_GE(r.MeasuresArray.size(), 2u);
    ASSERT_EQ(r.MeasuresArray[0].Beats.size(), 255u);
    // The 255 beats run on 480 apart, and bar 2 starts after them.
    for (int g = 0; g < 255; ++g) EXPECT_EQ(r.MeasuresArray[0].Beats[static_cast<std::size_t>(g)].TicksLeft, g * 480);
    ASSERT_EQ(r.MeasuresArray[1].Beats.size(), 4u);
    EXPECT_EQ(r.MeasuresArray[1].Beats[0].TicksLeft, 255 * 480);
  }
  {
    // 6/8: six beats of an eighth, windows of 240 ticks.
    TSongStore song;
    ChordSong s;
    s.End(4 * 1440);
    s.Finish(song, {{0, 6, 8}});
    TChannelAnalysis a;
    a.ChordsOnChannel[0] = Channel({{"C", 0, 240}, {"D", 1440, 1530}, {"E", 1700, 1900}});
    a.ChordsOnChannel[0].Coverage = song.MaxSongPosition;
    const TImportResult r = ImportChords(song, a, All());
    ASSERT_EQ(r.MeasuresArray[0].Beats.size(), 6u);
    EXPECT_EQ(r.MeasuresArray[0].Beats[1].TicksLeft, 240);
    // D covers 90 of 240 ticks (more than 80); E 140 of beat 2 of bar 2.
    EXPECT_EQ(Written(r), (std::vector<std::string>{"C@0", "D@1440", "E@1680"}));
  }
}

TEST(ChordImport, BassNotesPerBar) {
  struct Case {
    const char* What;
    int Key;
    std::int32_t On;
    int Velocity;
    int BarIndex;
    const char* Bass;  // "" none
  };
  // A bass note counts from 10 ticks before the bar line up to 16 ticks before beat 2: 1910 and
  // 2384 count, 1909 and 2385 do not. Key 42 is spelled F#, with a sharp.
  const Case cases[] = {
      {"bar 1 never has one", 43, 0, 100, 0, ""},
      {"8 ticks early", 43, 1920 - 8, 100, 1, "G"},
      {"10 ticks early", 43, 1920 - 10, 100, 1, "G"},
      {"11 ticks early", 43, 1920 - 11, 100, 1, ""},
      {"15 ticks before beat 2", 43, 2400 - 15, 100, 1, ""},
      {"16 ticks before beat 2", 43, 2400 - 16, 100, 1, "G"},
      {"F sharp", 42, 1920, 100, 1, "F#"},
      {"velocity 0 is a release", 43, 1920, 0, 1, ""},
      // Under a D chord the bass D is dropped: same first letter.
      {"first letter of the chord", 38, 3840, 100, 2, ""},
  };
  for (const Case& c : cases) {
    TSongStore song;
    ChordSong s;
    // Each note lasts 200 ticks on channel 1. The chords sit on channel 0, and BassNoteChannel
    // points the bass search at channel 1.
    s.Note(1, c.Key, c.On, c.On + 200, c.Velocity).End(4 * 1920);
    s.Finish(song);
    TChannelAnalysis a;
    a.ChordsOnChannel[0] = Channel({{"C", 0, 1920}, {"Am", 1920, 3840}, {"Dm", 3840, 7680}});
    TImportChoice choice;
    choice.Channels[0] = true;
    choice.BassNoteChannel = 1;
    const TImportResult r = ImportChords(song, a, choice);
    ASSERT_GT(r.MeasuresArray.size(), static_cast<std::size_t>(c.BarIndex)) << c.What;
    // BarIndex is the 0-based index into MeasuresArray.
    EXPECT_EQ(r.MeasuresArray[static_cast<std::size_t>(c.BarIndex)].BassStr, c.Bass) << c.What;
  }
}

TEST(ChordImport, HandedOverPatternsMakeSlashChords) {
  // C major over an E bass in bar 2 (the chord holds E: dropped), over a D
  // bass in bar 3 (recognised with the bass as a chord of its own).
  TSongStore song;
  ChordSong s;
  // Notes 60, 64, 67 (C, E, G) sound in each of the four bars on channel 0.
  for (int bar = 0; bar < 4; ++bar) s.Chord(0, {60, 64, 67}, bar * 1920, bar * 1920 + 1900);
  // E (40) sounds under bar 2 and D (38) under bar 3, both on channel 1.
  s.Note(1, 40, 1920, 2300).Note(1, 38, 3840, 4200).End(4 * 1920);
  s.Finish(song);
  for (const bool handOver : {false, true}) {
    const TChannelAnalysis a = AnalyseChannels(song, handOver);
    TImportChoice choice;
    choice.Channels[0] = true;
    choice.BassNoteChannel = 1;
    const TImportResult r = ImportChords(song, a, choice);
    ASSERT_EQ(r.Outcome, TImportOutcome::Imported);
    if (!handOver) {
      // Without the pattern the bass tests see no notes: nothing changes.
      EXPECT_EQ(Written(r), (std::vector<std::string>{"C@0"})) << "inert";
      EXPECT_EQ(r.MeasuresArray[1].BassStr, "E");
    } else {
      EXPECT_EQ(r.MeasuresArray[1].BassStr, "");
      EXPECT_EQ(r.MeasuresArray[2].BassStr, "");
      // With the pattern, three records are written: C, the bar-3 chord at 3840, and C again after
      // it.
      ASSERT_EQ(r.XFNewArray.size(), 3u);
      EXPECT_EQ(r.XFNewArray[1].TickPosition, 3840);
      EXPECT_NE(r.XFNewArray[1].Chord, "C");
      EXPECT_EQ(r.XFNewArray[2].Chord, "C");
    }
  }
}

TEST(ChordImport, FarEndSongIsBoundedByTheGrid) {
  // One tick per quarter, ending near the largest tick.
  TSongStore song;
  // ChordSong(1) makes one tick a quarter, so every tick is a beat.
  ChordSong s(1);
  s.Chord(0, {60, 64, 67}, 0, INT32_MAX - 10).End(INT32_MAX - 5);
  s.Finish(song);
  TChannelAnalysis a;
  a.ChordsOnChannel[0] = Channel({{"C", 0, 2000}, {"D", 2000, INT32_MAX - 10}});
  const TImportResult r = ImportChords(song, a, All());
  std::size_t beats = 0;
  for (const TMeasureRec& m : r.MeasuresArray) beats += m.Beats.size();
  // The beat count stays within kMaxGridBeats plus 255, room for one more bar of the 255/4 size
  // the other tests use.
  EXPECT_LE(beats, static_cast<std::size_t>(kMaxGridBeats) + 255);
  // Both chord changes fall well inside the capped grid and are still written.
  EXPECT_EQ(Written(r), (std::vector<std::string>{"C@0", "D@2000"}));
}

// Each syllable as "position text", with a line break shown as CR.
std::vector<std::string> Syllables(const TSongStore& song, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count && i < song.HyphenArray.size(); ++i) {
    const THyphens& h = song.HyphenArray[i];
    out.push_back(std::to_string(h.SongPosition) + (h.Text == "\r" ? " CR" : " " + h.Text));
  }
  return out;
}

TEST(SupportingLyrics, PlaceholderPerBeatAndBreakPerBar) {
  TSongStore song;
  Plain(song, 6);
  song.MidiFileName = "/music/My Song.mid";
  // The title is the file name without its folder and extension.
  ASSERT_TRUE(MakeSupportingLyrics(song));
  // The title, its break, the artist word and its break take ticks 108 to 120. Placeholders start
  // at bar 3 (3840), one per 480-tick beat, and each bar's break sits 4 ticks after its last beat
  // (5280 + 4).
  EXPECT_EQ(Syllables(song, 11),
            (std::vector<std::string>{"108 My Song", "112 CR", "116 Artist", "120 CR", "3840 **** ", "4320 **** ",
                                      "4800 **** ", "5280 **** ", "5284 CR", "5760 **** ", "6240 **** "}));
  const auto n = static_cast<std::size_t>(song.HyphenArrayElements);
  // One entry lies beyond HyphenArrayElements: a break at MaxSongPosition + 100000.
  ASSERT_EQ(song.HyphenArray.size(), n + 1);
  EXPECT_EQ(song.HyphenArray[n].Text, "\r");
  EXPECT_EQ(song.HyphenArray[n].SongPosition, song.MaxSongPosition + 100000);
  // MTC is bar.beat.tick with three, two and three digits. TimePosition 4000 matches 8 quarters of
  // 500 each.
  EXPECT_EQ(song.HyphenArray[4].MTC, "003.01.000");
  EXPECT_EQ(song.HyphenArray[4].TimePosition, 4000);
  // UndoSongPosition equals the placeholder's own tick.
  EXPECT_EQ(song.HyphenArray[5].UndoSongPosition, 4320);

  // With CurrLanguage "Deutsch", the artist entry takes the German word.
  song.Settings.CurrLanguage = "Deutsch";
  ASSERT_TRUE(MakeSupportingLyrics(song));
  EXPECT_EQ(song.HyphenArray[2].Text, "Interpret");
}

TEST(SupportingLyrics, EdgeSongs) {
  {
    // Ends before bar 3: none.
    TSongStore song;
    Plain(song, 2);
    // 3839 ends the song before bar 3 opens at 3840, so no placeholder fits. The call fails and
    // clears the count from 5 to 0; SetTimeZones rebuilds the zones for the shorter end first.
    song.MaxSongPosition = 3839;
    SetTimeZones(song);
    song.HyphenArrayElements = 5;
    EXPECT_FALSE(MakeSupportingLyrics(song));
    EXPECT_EQ(song.HyphenArrayElements, 0);
  }
  {
    // Past bar 999 every bar still gets its line break.
    TSongStore song;
    // At four ticks per quarter a 4/4 bar is 16 ticks, so the window from 999*16 to 1009*16 spans
    // ten bars, one break each.
    ChordSong s(4);
    s.End(1010 * 16);
    s.Finish(song, {{0, 4, 4}});
    ASSERT_TRUE(MakeSupportingLyrics(song));
    int breaksPast999 = 0;
    for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i) {
      const THyphens& h = song.HyphenArray[static_cast<std::size_t>(i)];
      if (h.Text == "\r" && h.SongPosition >= 999 * 16 && h.SongPosition < 1009 * 16) ++breaksPast999;
    }
    EXPECT_EQ(breaksPast999, 10);
  }
  {
    // 6/8 at one tick per quarter: half a quarter rounds to a tick.
    TSongStore song;
    ChordSong s(1);
    s.End(200);
    s.Finish(song, {{0, 6, 8}});
    ASSERT_TRUE(MakeSupportingLyrics(song));
    EXPECT_LT(song.HyphenArrayElements, 1000);
  }
  {
    // The far end: bounded.
    TSongStore song;
    ChordSong s(1);
    s.End(INT32_MAX - 5);
    s.Finish(song);
    ASSERT_TRUE(MakeSupportingLyrics(song));
    // The bound allows two entries per grid beat, a placeholder and a break, plus a few for the
    // title lines.
    EXPECT_LT(song.HyphenArrayElements, 2 * kMaxGridBeats + 10);
  }
}

}  // namespace
}  // namespace lyrivo
