/*
 * Tests the chord editor's two text forms and how their results go back into a song.
 * ChordNameToNewXFMeta is checked against typed names alone. The EditorText fixture builds a 4/4,
 * 120 bpm song by hand with syllables and chords placed directly. ChordLineText and PositionText
 * turn that song into text, and ParseChordLineText and ParsePositionText turn edited lines back
 * into chord records with an outcome of Unchanged, Write or Refused. Each parse gets both the text
 * as opened and the edited lines. The EditorWrite fixture loads generated MIDI data through
 * OpenSongData, so RespellXFChords, TransposeSong and WriteXFChords can be checked against the
 * chord events of track 0.
 */
#include "chords/XFChordsEditor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lyrics/LyricsView.h"
#include "song/Lyrics.h"
#include "song/OpenSong.h"
#include "song/TimeMap.h"
#include "song/Transpose.h"
#include "song/XFChords.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/SmfBuilder.h"
#include "support/Syllables.h"

namespace lyrivo {
namespace {

using test::Bytes;
using test::SmfBuilder;
using test::SmfTrack;

// Ticks per quarter note for every song built here, both SetZone's SourceTimeBase and ChordSong's
// SmfBuilder, so a 4/4 bar is 1920 ticks and a beat is 480.
constexpr std::int32_t TB = 480;

// Builds an expected seven-byte chord payload: three fixed header bytes, then the four arguments
// in the order given, which is also the field order of ChordAt.
std::string Meta(std::uint8_t cr, std::uint8_t ct, std::uint8_t bn, std::uint8_t bt) {
  return {'\x43', '\x7B', '\x01', static_cast<char>(cr), static_cast<char>(ct),
          static_cast<char>(bn), static_cast<char>(bt)};
}

// Each case gives a name, the German flag and the expected payload; Ok false with an empty payload
// means the call must fail. Blanks around the name and a lower-case root are accepted, and " C /
// G" reads as "C/G". A bass suffix it cannot read ("Gm(9)") keeps the bass note with 0x7F as its
// type, while an unknown chord suffix ("Cxyz/G") gives type 34 and drops the bass.
TEST(ChordNameToNewXFMetaTest, ReadsTypedNamesWithoutPreference) {
  struct Case {
    const char* Name;
    bool German;
    bool Ok;
    std::string Bytes;
  };
  const Case cases[] = {
      {"C", false, true, Meta(0x31, 0, 0x7F, 0x7F)},
      {" F#m7 ", false, true, Meta(0x44, 10, 0x7F, 0x7F)},
      {"Gbm7", false, true, Meta(0x25, 10, 0x7F, 0x7F)},
      {"c", false, true, Meta(0x31, 0, 0x7F, 0x7F)},
      {"C/G", false, true, Meta(0x31, 0, 0x35, 0)},
      {"C / G", false, true, Meta(0x31, 0, 0x35, 0)},
      {"C/Bb", false, true, Meta(0x31, 0, 0x27, 0x7F)},
      {"C/G7", false, true, Meta(0x31, 0, 0x35, 19)},
      {"C/Gm9", false, true, Meta(0x31, 0, 0x35, 12)},
      {"C/Gm(9)", false, true, Meta(0x31, 0, 0x35, 0x7F)},
      {"C/Gm7(b5)", false, true, Meta(0x31, 0, 0x35, 11)},
      {"C/H", false, true, Meta(0x31, 0, 0x7F, 0x7F)},
      {"Cxyz/G", false, true, Meta(0x31, 34, 0x7F, 0x7F)},
      {"CmM7(b5)", false, true, Meta(0x31, 37, 0x7F, 0x7F)},
      {"H7", false, false, ""},
      {"/G", false, false, ""},
      {"", false, false, ""},
      {"   ", false, false, ""},
      {"X", false, false, ""},
      // German: H is B natural, B is B flat.
      {"H7", true, true, Meta(0x37, 19, 0x7F, 0x7F)},
      {"B", true, true, Meta(0x27, 0, 0x7F, 0x7F)},
      {"bm", true, true, Meta(0x27, 8, 0x7F, 0x7F)},
      {"Dm/H", true, true, Meta(0x32, 8, 0x37, 0)},
      {"Dm/B", true, true, Meta(0x32, 8, 0x27, 0x7F)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.German ? " (German)" : ""));
    // The sentinel shows that a failing call leaves its output argument alone, while a successful
    // one replaces it with the payload.
    std::string meta = "untouched";
    EXPECT_EQ(ChordNameToNewXFMeta(c.Name, c.German, meta), c.Ok);
    EXPECT_EQ(meta, c.Ok ? c.Bytes : "untouched");
  }
}

// A hand-made 4/4 song at 120 bpm: syllables and chords straight into the
// store, so that only the editor's texts are under test.
class EditorText : public ::testing::Test {
 protected:
  // Gives the song one 4/4, 120 bpm zone from tick 0 and a closing zone one tick past maxPos, with
  // bar, beat, tick and time derived from that tick. For maxPos 20000, tick 20001 is bar
  // 20001/1920+1 = 11, beat 801/480+1 = 2, tick 321, and time 20001*500000/1000/480 = 20834.
  void SetZone(std::int32_t maxPos) {
    song.SourceTimeBase = TB;
    song.MaxSongPosition = maxPos;
    song.MaxSongPositionMeasure = 100;
    TTimeZone z;
    z.Measure = 1;
    z.Beat = 1;
    z.TS_Numerator = 4;
    z.TS_Denominator = 4;
    z.Tempo = 120;
    z.TempoLongInt = 500000;
    // Milliseconds per tick at this tempo: 500 ms per quarter over 480 ticks, about 1.04.
    z.TempoComp = 500000.0f / 1000.0f / TB;
    TTimeZone closing = z;
    closing.SongPosition = maxPos + 1;
    closing.Measure = static_cast<std::uint16_t>((maxPos + 1) / (4 * TB) + 1);
    closing.Beat = static_cast<std::uint8_t>((maxPos + 1) % (4 * TB) / TB + 1);
    closing.Ticks = static_cast<std::uint16_t>((maxPos + 1) % TB);
    closing.Time = static_cast<std::int32_t>((maxPos + 1) * 500000LL / 1000 / TB);
    song.TimeZone = {z, closing, closing};
    song.TimeZoneElements = 2;
  }
  // Replaces all syllables with the given tick/text pairs; a "\r" text ends a lyric line, as the
  // three lines built by ThreeLines show.
  void SetSyllables(const std::vector<std::pair<std::int32_t, std::string>>& syllables) {
    song.HyphenArray.clear();
    for (const auto& [pos, text] : syllables) {
      THyphens h;
      h.SongPosition = pos;
      h.Text = text;
      song.HyphenArray.push_back(h);
    }
    test::CloseSyllables(song);
  }
  struct ChordAt {
    std::int32_t Position;
    std::uint8_t Root, Type, Bass, BassType;
  };
  // Replaces all chords with the given bytes, copying root and bass into both the current and the
  // original tone fields and deriving MTC from the tick. XF_Counter becomes the list size, and
  // SetXFChordNames then fills each ChordName from the bytes for the text builders to read.
  void SetChords(const std::vector<ChordAt>& chords) {
    song.XF_ChordsArray.clear();
    for (const ChordAt& c : chords) {
      TXF_Chords x;
      x.Position = c.Position;
      x.ChordTone = x.ChordOrgTone = c.Root;
      x.ChordIndex = c.Type;
      x.BassTone = x.BassOrgTone = c.Bass;
      x.BassIndex = c.BassType;
      x.MTC = SongPositionToMTC(song, c.Position);
      song.XF_ChordsArray.push_back(x);
    }
    song.XF_Counter = static_cast<std::int32_t>(chords.size());
    song.XF_TrackNb = 0;
    SetXFChordNames(song);
  }
  // Three lines: "Hello world", "next", "Überall".
  void ThreeLines() {
    SetZone(20000);
    SetSyllables({{480, "Hel"}, {720, "lo "}, {960, "world"}, {964, "\r"}, {1920, "next"},
                  {1924, "\r"}, {2880, "Über"}, {3360, "all"}, {3364, "\r"}});
    // These ticks sit exactly on "Hel", "world", "next", "Über" and "all", and in the opened text
    // the names read C, G7, Am, F and Dm.
    SetChords({{480, 0x31, 0, 0x7F, 0x7F},
               {960, 0x35, 19, 0x7F, 0x7F},
               {1920, 0x36, 8, 0x7F, 0x7F},
               {2880, 0x34, 0, 0x7F, 0x7F},
               {3360, 0x32, 8, 0x7F, 0x7F}});
  }
  // Chord-line form: a chord line alternates with a bracketed lyric line, built from the song's
  // lyric lines.
  TXFChordsText Opened() { return ChordLineText(song, HyphensOnlyLines(song)); }
  // Flattens parsed records to (tick, new payload) pairs in the order the parser returned them, so
  // a whole result compares in one EXPECT_EQ.
  std::vector<std::pair<std::int32_t, std::string>> Written(const AXFArrayRec& chords) {
    std::vector<std::pair<std::int32_t, std::string>> out;
    for (const TXFArrayRec& c : chords) out.emplace_back(c.TickPosition, c.NewMeta);
    return out;
  }

  TSongStore song;
};

TEST_F(EditorText, ChordLinesStandOverTheirSyllablesCountingCodePoints) {
  ThreeLines();
  // Columns count code points. "all" starts at code point 4 of "Überall", so "Dm" stands at column
  // 5 of " F   Dm " (one leading space matches the bracket), although "Ü" takes two UTF-8 bytes.
  // Places hold each chord's lyric line and its column in the bracket-free text: G7 over "w" is
  // {0, 6}.
  EXPECT_EQ(Opened().Lines, (std::vector<std::string>{" C     G7   ", "[Hello world]", " Am  ",
                                                      "[next]", " F   Dm ", "[Überall]"}));
  EXPECT_EQ(Opened().Places, (std::vector<TChordPlace>{{0, 0}, {0, 6}, {1, 0}, {2, 0}, {2, 4}}));
  // With XF_Counter at 0 every chord is hidden although the array still holds them: each chord
  // line shrinks to one space and the position form has no lines.
  song.XF_Counter = 0;
  EXPECT_EQ(Opened().Lines,
            (std::vector<std::string>{" ", "[Hello world]", " ", "[next]", " ", "[Überall]"}));
  EXPECT_EQ(PositionText(song).Lines, std::vector<std::string>{});
}

TEST_F(EditorText, APlaceholderAfterALineBreakEndsThePreviousLine) {
  // A chord on the downbeat of bar 3, in the long pause before "go".
  SetZone(20000);
  // 3840 is two full bars (2 × 1920) after tick 0, between the line break at 484 and "go" at 8640.
  SetSyllables({{0, "la"}, {480, "la"}, {484, "\r"}, {8640, "go"}, {8644, "\r"}});
  SetChords({{0, 0x31, 0, 0x7F, 0x7F}, {3840, 0x35, 0, 0x7F, 0x7F}});
  // The placeholder moves before the line break; its syllable gets a space,
  // so the chord stands one column after the last word.
  EXPECT_EQ(Opened().Lines, (std::vector<std::string>{" C    G    ", "[lala]", " ", "[go]"}));
}

TEST_F(EditorText, AChordOneBeatBeforeTheNextLineGetsAColumnOnlyInTheEditor) {
  SetZone(20000);
  SetSyllables({{0, "la"}, {480, "la"}, {484, "\r"}, {8640, "go"}, {8644, "\r"}});
  // 8160 is 8640 − 480, exactly one beat before "go".
  SetChords({{0, 0x31, 0, 0x7F, 0x7F}, {8160, 0x35, 0, 0x7F, 0x7F}});
  EXPECT_EQ(Opened().Lines, (std::vector<std::string>{" C    G    ", "[lala]", " ", "[go]"}));
  // The lyrics view puts it over "go": it is not more than a beat from it.
  TLyricsDisplay view;
  std::vector<std::string> memo = HyphensOnlyLines(song);
  ShowLyricsWithChords(song, view, memo, 0);
  EXPECT_EQ(view.Lines[2], "G ");
}

TEST_F(EditorText, PositionTextLinesArePositionSpaceName) {
  ThreeLines();
  // Type 127 with bass G prints only "/G". 2160 is one full bar plus 240, hence "002.01.240".
  // Lines follow array order, not tick order, so the third chord at tick 0 comes last.
  SetChords({{0, 0x31, 0, 0x7F, 0x7F}, {2160, 0x32, 10, 0x7F, 0x7F}, {0, 0x31, 127, 0x35, 0}});
  EXPECT_EQ(PositionText(song).Lines,
            (std::vector<std::string>{"001.01.000 C", "002.01.240 Dm7", "001.01.000 /G"}));
}

TEST_F(EditorText, UnchangedTextWritesNothing) {
  ThreeLines();
  const TXFChordsText opened = Opened();
  // Parsing the opened text against its own lines reports Unchanged. PositionText is called twice
  // below because ParsePositionText can rewrite the lines it is given.
  EXPECT_EQ(ParseChordLineText(song, opened, opened.Lines).Outcome, TXFChordsParse::Unchanged);
  std::vector<std::string> lines = PositionText(song).Lines;
  EXPECT_EQ(ParsePositionText(song, PositionText(song), lines).Outcome, TXFChordsParse::Unchanged);
}

TEST_F(EditorText, ChordLineColumnsPickTheirSyllables) {
  ThreeLines();
  const TXFChordsText opened = Opened();
  struct Case {
    std::size_t Line;
    const char* Text;
    std::vector<std::pair<std::int32_t, std::string>> Expected;  // chords of that line
  };
  const Case cases[] = {
      // Column 0, a column at a syllable start, one inside a syllable.
      {0, " C  D G7", {{480, Meta(0x31, 0, 0x7F, 0x7F)}, {720, Meta(0x32, 0, 0x7F, 0x7F)},
                       {720, Meta(0x35, 19, 0x7F, 0x7F)}}},
      // Over a four-letter syllable: its third character belongs to it, its
      // last to the next syllable.
      {4, " F D", {{2880, Meta(0x34, 0, 0x7F, 0x7F)}, {2880, Meta(0x32, 0, 0x7F, 0x7F)}}},
      {4, " F  D", {{2880, Meta(0x34, 0, 0x7F, 0x7F)}, {3360, Meta(0x32, 0, 0x7F, 0x7F)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<std::string> lines = opened.Lines;
    lines[c.Line] = c.Text;
    const TXFChordsParse parse = ParseChordLineText(song, opened, lines);
    ASSERT_EQ(parse.Outcome, TXFChordsParse::Write) << parse.Message;
    std::vector<std::pair<std::int32_t, std::string>> mine;
    const std::int32_t from = c.Line == 0 ? 0 : 2880, to = c.Line == 0 ? 1000 : 4000;
    for (const auto& chord : Written(parse.Chords))
      if (chord.first >= from && chord.first < to) mine.push_back(chord);
    EXPECT_EQ(mine, c.Expected);
    EXPECT_EQ(parse.Chords.size(), 3 + c.Expected.size());
  }
}

TEST_F(EditorText, NamesLeftWhereTheyStoodKeepTheirChords) {
  ThreeLines();
  // Chords played a little off their syllables, one of them with no name.
  SetChords({{500, 0x31, 0, 0x7F, 0x7F},
             {970, 0x35, 19, 0x7F, 0x7F},
             {1900, 0x36, 8, 0x7F, 0x7F},
             {1910, 0x36, 127, 0x7F, 0x7F},
             {2890, 0x34, 0, 0x7F, 0x7F},
             {3340, 0x32, 8, 0x7F, 0x7F}});
  // Offsets of up to 20 ticks leave every name over its syllable, and the type-127 chord at 1910
  // takes no column, so the text equals the ThreeLines text.
  const TXFChordsText opened = Opened();
  ASSERT_EQ(opened.Lines, (std::vector<std::string>{" C     G7   ", "[Hello world]", " Am  ", "[next]",
                                                    " F   Dm ", "[Überall]"}));
  const std::string c = Meta(0x31, 0, 0x7F, 0x7F), g7 = Meta(0x35, 19, 0x7F, 0x7F), am = Meta(0x36, 8, 0x7F, 0x7F),
                    none = Meta(0x36, 127, 0x7F, 0x7F), f = Meta(0x34, 0, 0x7F, 0x7F), dm = Meta(0x32, 8, 0x7F, 0x7F);
  struct Case {
    const char* What;
    std::size_t Line;
    const char* Text;
    std::vector<std::pair<std::int32_t, std::string>> Chords;
  };
  // Chords on untouched lines keep their off-beat ticks (500, 970, 2890). A changed, moved or
  // added name takes its syllable's exact tick: Em lands at 1920, not 1900, and G7 moved to column
  // 8 inside "world" lands at 960, not 970. The nameless chord at 1910 survives every edit, and
  // results are sorted by tick, so the new D at 2880 precedes F at 2890.
  const Case cases[] = {
      {"one name changed", 2, " Em  ",
       {{500, c}, {970, g7}, {1910, none}, {1920, Meta(0x33, 8, 0x7F, 0x7F)}, {2890, f}, {3340, dm}}},
      {"one name moved", 0, " C      G7  ", {{500, c}, {960, g7}, {1900, am}, {1910, none}, {2890, f}, {3340, dm}}},
      {"one name added", 0, " C  D  G7   ",
       {{500, c}, {720, Meta(0x32, 0, 0x7F, 0x7F)}, {970, g7}, {1900, am}, {1910, none}, {2890, f}, {3340, dm}}},
      {"one name deleted", 4, "     Dm ", {{500, c}, {970, g7}, {1900, am}, {1910, none}, {3340, dm}}},
      {"a name added over a kept chord's syllable", 4, " F D Dm ",
       {{500, c}, {970, g7}, {1900, am}, {1910, none}, {2880, Meta(0x32, 0, 0x7F, 0x7F)}, {2890, f}, {3340, dm}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    std::vector<std::string> lines = opened.Lines;
    lines[k.Line] = k.Text;
    const TXFChordsParse parse = ParseChordLineText(song, opened, lines);
    ASSERT_EQ(parse.Outcome, TXFChordsParse::Write) << parse.Message;
    EXPECT_EQ(Written(parse.Chords), k.Chords);
  }
}

TEST_F(EditorText, ChordsPastTheLineEndShareTheGapToTheNextLine) {
  SetZone(20000);
  // No chords are set here, so each chord line opens as a single space.
  SetSyllables({{1000, "la"}, {1004, "\r"}, {4000, "lu"}, {4004, "\r"}});
  const TXFChordsText opened = Opened();
  ASSERT_EQ(opened.Lines, (std::vector<std::string>{" ", "[la]", " ", "[lu]"}));
  std::vector<std::string> lines = opened.Lines;
  // Names at columns 3, 5 and 7, all past the end of "la", land 960 ticks apart at 1960, 2920 and
  // 3880, all before "lu" at 4000.
  lines[0] = "   C D E";
  const TXFChordsParse parse = ParseChordLineText(song, opened, lines);
  ASSERT_EQ(parse.Outcome, TXFChordsParse::Write);
  ASSERT_EQ(parse.Chords.size(), 3u);
  EXPECT_EQ(parse.Chords[0].TickPosition, 1960);
  EXPECT_EQ(parse.Chords[1].TickPosition, 2920);
  EXPECT_EQ(parse.Chords[2].TickPosition, 3880);
}

TEST_F(EditorText, ChordsOverAnEmptyLineOrAfterTheLastOneStayInTheSong) {
  SetZone(2000);
  // Two "\r" entries in a row give an empty lyric line, shown as "[]", between "la" and "lu";
  // SetZone(2000) puts the song's end at 2000.
  SetSyllables({{1000, "la"}, {1004, "\r"}, {1008, "\r"}, {1500, "lu"}, {1504, "\r"}});
  const TXFChordsText opened = Opened();
  ASSERT_EQ(opened.Lines, (std::vector<std::string>{" ", "[la]", " ", "[]", " ", "[lu]"}));
  std::vector<std::string> lines = opened.Lines;
  // "C" stands over the empty line and "D" past "lu" on the last line; neither one is dropped.
  lines[2] = " C";
  lines[4] = "     D";
  const TXFChordsParse parse = ParseChordLineText(song, opened, lines);
  ASSERT_EQ(parse.Outcome, TXFChordsParse::Write);
  ASSERT_EQ(parse.Chords.size(), 2u);
  EXPECT_EQ(parse.Chords[0].TickPosition, 1500);  // the gap after "la" ends at "lu"
  EXPECT_EQ(parse.Chords[1].TickPosition, 1999);  // the song's end itself takes no chord
}

TEST_F(EditorText, GermanNamesAndRefusals) {
  ThreeLines();
  // Names are filled when chords are set, so SetXFChordNames runs again after switching to German
  // spelling.
  song.Settings.UseGermanChords = true;
  SetXFChordNames(song);
  const TXFChordsText opened = Opened();
  std::vector<std::string> lines = opened.Lines;
  lines[2] = " H7 B";
  // "H7" and "B" over the one-syllable "next" both land at 1920. They come third and fourth in
  // tick order after C (480) and G7 (960), with the German root bytes from the
  // ChordNameToNewXFMeta cases.
  TXFChordsParse parse = ParseChordLineText(song, opened, lines);
  ASSERT_EQ(parse.Outcome, TXFChordsParse::Write);
  EXPECT_EQ(parse.Chords[2].NewMeta, Meta(0x37, 19, 0x7F, 0x7F));
  EXPECT_EQ(parse.Chords[3].NewMeta, Meta(0x27, 0, 0x7F, 0x7F));

  // A bass with no chord is refused. The message carries the bad name and the lyric line under it,
  // and its wording follows CurrLanguage.
  lines[2] = " /G";
  parse = ParseChordLineText(song, opened, lines);
  EXPECT_EQ(parse.Outcome, TXFChordsParse::Refused);
  EXPECT_EQ(parse.Message, "Invalid chord in line 4\r/G\rnext");
  song.Settings.CurrLanguage = "Deutsch";
  EXPECT_EQ(ParseChordLineText(song, opened, lines).Message,
            "Fehlerhafter Akkord in Zeile 4\r/G\rnext");
}

TEST_F(EditorText, DamagedLyricLinesAreRefused) {
  ThreeLines();
  const TXFChordsText opened = Opened();
  // Three copies of the opened text, each with its lyric lines damaged in a different way.
  std::vector<std::vector<std::string>> damaged(3, opened.Lines);
  damaged[0][3] = "[nex]";                       // a lyric changed
  damaged[1].erase(damaged[1].begin() + 2);       // a line joined away
  damaged[2].insert(damaged[2].begin() + 2, " G");  // a line split off
  for (const auto& lines : damaged) {
    const TXFChordsParse parse = ParseChordLineText(song, opened, lines);
    EXPECT_EQ(parse.Outcome, TXFChordsParse::Refused);
    // Each one is refused with a message about the square brackets.
    EXPECT_NE(parse.Message.find("square brackets"), std::string::npos);
  }
}

TEST_F(EditorText, AllChordsDeletedWritesNoneButKeepsNamelessOnes) {
  ThreeLines();
  // One named chord and one type-127 chord, whose ChordName is empty.
  SetChords({{480, 0x31, 0, 0x7F, 0x7F}, {1920, 0x36, 127, 0x7F, 0x7F}});
  ASSERT_EQ(song.XF_ChordsArray[1].ChordName, "");
  const TXFChordsText opened = Opened();
  std::vector<std::string> lines = opened.Lines;
  // Even indexes are the chord lines; each is cleared while the lyric lines stay.
  for (std::size_t m = 0; m < lines.size(); m += 2) lines[m] = " ";
  TXFChordsParse parse = ParseChordLineText(song, opened, lines);
  ASSERT_EQ(parse.Outcome, TXFChordsParse::Write);
  // Only the nameless chord remains, since no column ever showed it.
  EXPECT_EQ(Written(parse.Chords),
            (std::vector<std::pair<std::int32_t, std::string>>{{1920, Meta(0x36, 127, 0x7F, 0x7F)}}));

  // Deleting the only chord still reports Write, with an empty list rather than Unchanged.
  SetChords({{480, 0x31, 0, 0x7F, 0x7F}});
  const TXFChordsText only = Opened();
  lines = only.Lines;
  lines[0] = " ";
  parse = ParseChordLineText(song, only, lines);
  ASSERT_EQ(parse.Outcome, TXFChordsParse::Write);
  EXPECT_TRUE(parse.Chords.empty());
}

TEST_F(EditorText, PositionLinesConvertSortAndKeepUntouchedChords) {
  ThreeLines();
  // cc with a bass, an unknown type, a no-chord over G and a nameless chord.
  SetChords({{0, 0x31, 34, 0x35, 0},
             {480, 0x31, 40, 0x7F, 0x7F},
             {960, 0x31, 127, 0x35, 0},
             {1440, 0x31, 127, 0x7F, 0x7F},
             {1920, 0x36, 8, 0x7F, 0x7F}});
  const TXFChordsText opened = PositionText(song);
  // Type 34 with a bass prints "cc" with no bass. The type-127 chord without a bass prints an
  // empty name, and tick 1440 is beat 4: "001.04.000 ".
  ASSERT_EQ(opened.Lines[0], "001.01.000 cc");
  ASSERT_EQ(opened.Lines[3], "001.04.000 ");
  std::vector<std::string> lines = opened.Lines;
  // Am at 1920 becomes Dm7 at 2160, bar 2 plus 240 ticks.
  lines[4] = "002.01.240 Dm7";
  lines.push_back("001.01.120 /G");  // a song chord's name takes its bytes
  lines.push_back("");
  // The parser rewrites the lines in place: of seven lines it drops the blank one and the
  // empty-name one, leaving five. The result is sorted by tick. The new "/G" at 120 takes the
  // bytes (0x31, 127, 0x35, 0), and the chord of type 40 and the nameless one at 1440 keep theirs.
  const TXFChordsParse parse = ParsePositionText(song, opened, lines);
  ASSERT_EQ(parse.Outcome, TXFChordsParse::Write) << parse.Message;
  EXPECT_EQ(lines.size(), 5u);  // the blank line is gone, the nameless one too
  EXPECT_EQ(Written(parse.Chords), (std::vector<std::pair<std::int32_t, std::string>>{
                                       {0, Meta(0x31, 34, 0x35, 0)},
                                       {120, Meta(0x31, 127, 0x35, 0)},
                                       {480, Meta(0x31, 40, 0x7F, 0x7F)},
                                       {960, Meta(0x31, 127, 0x35, 0)},
                                       {1440, Meta(0x31, 127, 0x7F, 0x7F)},
                                       {2160, Meta(0x32, 10, 0x7F, 0x7F)}}));
}

TEST_F(EditorText, BadPositionLinesNameTheirLine) {
  ThreeLines();
  const TXFChordsText opened = PositionText(song);
  struct Case {
    const char* Line;
    const char* Message;
  };
  const Case cases[] = {
      {"000.01.000 C", "The MTC entry in line 2 is invalid!\rPlease correct...\r\r000.01.000 C"},
      {"001.00.000 C", "The MTC entry in line 2 is invalid!\rPlease correct...\r\r001.00.000 C"},
      {"001.01.481 C", "The MTC entry in line 2 is invalid!\rPlease correct...\r\r001.01.481 C"},
      {"0x1.01.000 C", "The MTC entry in line 2 is invalid!\rPlease correct...\r\r0x1.01.000 C"},
      {"001.01000 Cm", "The MTC entry in line 2 is invalid!\rPlease correct...\r\r001.01000 Cm"},
      {"011.03.000 C", "The MTC entry in line 2 is invalid!\rPlease correct...\r\r011.03.000 C"},
      {"001.01.000 Xyz", "Invalid chord in line 2\r001.01.000 Xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    std::vector<std::string> lines = opened.Lines;
    lines[1] = c.Line;
    const TXFChordsParse parse = ParsePositionText(song, opened, lines);
    EXPECT_EQ(parse.Outcome, TXFChordsParse::Refused);
    EXPECT_EQ(parse.Message, c.Message);
  }
  std::vector<std::string> lines = opened.Lines;
  // An eleven-digit bar number is refused as well.
  lines[1] = "99999999999.01.000 C";
  EXPECT_EQ(ParsePositionText(song, opened, lines).Outcome, TXFChordsParse::Refused);
  song.Settings.CurrLanguage = "Deutsch";
  lines[1] = "000.01.000 C";
  EXPECT_EQ(ParsePositionText(song, opened, lines).Message,
            "Die MTC Angabe in Zeile 2 ist falsch!\rBitte korigieren...\r\r000.01.000 C");
}

// A song whose chords sit in track 0 and whose notes are in track 1.
Bytes ChordSong(const std::vector<std::array<int, 5>>& chords) {
  SmfTrack conductor;
  // 500000 µs per quarter note is 120 bpm.
  conductor.TimeSig(0, 4, 2).Tempo(0, 500000);
  // Chord ticks are absolute and are turned into unsigned deltas, so the list must be in ascending
  // tick order and end by 9600.
  std::uint32_t at = 0;
  for (const auto& [tick, cr, ct, bn, bt] : chords) {
    conductor.XFChord(static_cast<std::uint32_t>(tick) - at, cr, ct, bn, bt);
    at = static_cast<std::uint32_t>(tick);
  }
  // The conductor track ends at tick 9600, where the note in track 1 also ends.
  conductor.End(9600 - at);
  SmfTrack notes;
  notes.NoteOn(0, 0, 60, 100).NoteOff(9600, 0, 60).End();
  // Format 1 data with 480 ticks per quarter note.
  return SmfBuilder(1, TB).Track(conductor).Track(notes).Build();
}

class EditorWrite : public ::testing::Test {
 protected:
  void Open(const Bytes& bytes) {
    test::RecordingHooks hooks;
    // The bytes are loaded as if read from a file named "c.mid".
    ASSERT_TRUE(OpenSongData(song, "c.mid", bytes, voices, hooks).Loaded);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    // Only the first XF_Counter entries count as the song's chords.
    for (int i = 0; i < song.XF_Counter; ++i) out.push_back(song.XF_ChordsArray[i].ChordName);
    return out;
  }
  std::vector<std::pair<std::int32_t, std::string>> Events() const {
    std::vector<std::pair<std::int32_t, std::string>> out;
    // The raw chord events of track 0 in list order, position and payload, as a file would hold
    // them.
    for (PtrMidiEvent e = song.MidiTrack[0].First(); e; e = e->Next())
      if (IsXFChordEvent(*e)) out.emplace_back(e->Position, e->Meta);
    return out;
  }
  test::FakeVoiceNames voices;
  TSongStore song;
};

TEST_F(EditorWrite, RespellingChangesOnlyRootAndBassBytes) {
  Open(ChordSong({{0, 0x22, 0, 0x26, 0}, {480, 0x23, 10, 0x7F, 0x7F}, {960, 0x37, 19, 0x7F, 0x7F},
                  {1440, 0x31, 127, 0x7F, 0x7F}, {1920, 0x31, 34, 0x27, 0}}));
  ASSERT_EQ(Names(), (std::vector<std::string>{"Db/Ab", "Ebm7", "B7", "", "cc"}));
  const auto before = Events();
  // Respelling to sharps changes three chords: Db/Ab, Ebm7, and the bass of "cc" (0x27 to 0x46,
  // with root and type kept). B7 and the nameless chord stay as they are. Respelling back to flats
  // restores every event byte for byte.
  EXPECT_EQ(RespellXFChords(song, true), 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C#/G#", "D#m7", "B7", "", "cc"}));
  EXPECT_EQ(Events()[4].second, Meta(0x31, 34, 0x46, 0));
  EXPECT_EQ(RespellXFChords(song, false), 3);
  EXPECT_EQ(Events(), before);
}

TEST_F(EditorWrite, ChordsWrittenUnderATranspositionFollowItBack) {
  Open(ChordSong({{0, 0x31, 0, 0x7F, 0x7F}, {480, 0x27, 19, 0x35, 0}}));
  // The amount passed to TransposeSong is absolute: calling it with 2 a second time leaves the
  // names as they were, and 0 returns to the names in the file.
  TransposeSong(song, 2, TTransposeOptions{});
  ASSERT_EQ(Names(), (std::vector<std::string>{"D", "C7/A"}));
  // Written while +2 is in force: the editor, the respelling, the import.
  const TXFChordsText opened = PositionText(song);
  std::vector<std::string> lines = opened.Lines;
  // 001.03.000 is tick 960, typed as E while +2 is in force.
  lines.push_back("001.03.000 E");
  const TXFChordsParse parse = ParsePositionText(song, opened, lines);
  ASSERT_EQ(parse.Outcome, TXFChordsParse::Write);
  WriteXFChords(song, parse.Chords, false);
  TransposeSong(song, 2, TTransposeOptions{});
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "C7/A", "E"}));
  TransposeSong(song, 0, TTransposeOptions{});
  // The chord typed as E is stored as D, untransposed, so it moves along with the others.
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "Bb7/G", "D"}));
  RespellXFChords(song, true);
  TransposeSong(song, 1, TTransposeOptions{});
  EXPECT_EQ(Names(), (std::vector<std::string>{"Db", "B7/Ab", "Eb"}));
}

TEST_F(EditorWrite, SavedChordsReadBackAndUneditedLinesKeepTheirBytes) {
  std::vector<std::array<int, 5>> chords;
  // Types 0 to 37 at 120-tick steps, with roots cycling through 0x31 to 0x37, then five special
  // chords: 43 in all.
  for (int type = 0; type <= 37; ++type) chords.push_back({type * 120, 0x31 + type % 7, type, 0x7F, 0x7F});
  chords.push_back({4800, 0x45, 10, 0x45, 10});   // bass equal to the chord
  chords.push_back({4920, 0x31, 127, 0x35, 0});   // no chord over G
  chords.push_back({5040, 0x31, 127, 0x7F, 0x7F});
  chords.push_back({5160, 0x31, 60, 0x35, 70});   // unknown types
  chords.push_back({5280, 0x27, 19, 0x35, 19});
  Open(ChordSong(chords));
  const auto before = Events();
  ASSERT_EQ(before.size(), chords.size());
  const TXFChordsText opened = PositionText(song);
  std::vector<std::string> lines = opened.Lines;
  lines[3] = "001.02.240 Gm";
  const TXFChordsParse parse = ParsePositionText(song, opened, lines);
  ASSERT_EQ(parse.Outcome, TXFChordsParse::Write) << parse.Message;
  WriteXFChords(song, parse.Chords, false);
  // The new chord comes after the one that stood at its tick.
  auto expected = before;
  // Erasing index 3 moves the type-6 chord at 720 to index 5, so the new chord goes in at 6, right
  // after it.
  expected.erase(expected.begin() + 3);
  expected.insert(expected.begin() + 6, {720, Meta(0x35, 8, 0x7F, 0x7F)});
  EXPECT_EQ(Events(), expected);
  // One chord removed and one added keep the count at 43; the new record has root 0x35 as its
  // original tone too.
  EXPECT_EQ(song.XF_Counter, static_cast<std::int32_t>(chords.size()));
  EXPECT_EQ(song.XF_ChordsArray[6].ChordName, "Gm");
  EXPECT_EQ(song.XF_ChordsArray[6].ChordOrgTone, 0x35);

  // An empty list removes every chord event and resets the counter.
  WriteXFChords(song, {}, false);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(song.XF_Counter, 0);
}

}  // namespace
}  // namespace lyrivo
