/*
 * Checks how lyrics are found, fixed up, written back and deleted, using small songs built with
 * SongBuilder. Most tests build a song, run ExtractLyrics or InsertLyrics with RecordingHooks, and
 * then read the syllable list (HyphenArray, counted by HyphenArrayElements) and the meta events of
 * the tracks. Local helpers turn the list into text/tick pairs with "|" for a "\r" line break, and
 * SetSyllables builds a list directly, sentinel included, for the functions that write from it. As
 * the cases show, SongBuilder(n) gives text tracks 0 to n-1 and puts lyric events in track n.
 */
#include "song/Lyrics.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/RecordingHooks.h"
#include "support/SongBuilder.h"
#include "support/Syllables.h"

namespace lyrivo {
namespace {

using test::RecordingHooks;
using test::SongBuilder;

// Syllable texts and ticks, "|" standing for a line break.
std::vector<std::pair<std::string, std::int32_t>> Syllables(const TSongStore& song) {
  // Counts up to HyphenArrayElements rather than the vector's size, so the closing sentinel is
  // left out.
  std::vector<std::pair<std::string, std::int32_t>> out;
  for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i) {
    const auto& h = song.HyphenArray[static_cast<std::size_t>(i)];
    out.emplace_back(h.Text == "\r" ? "|" : h.Text, h.SongPosition);
  }
  return out;
}

std::vector<std::string> Texts(const TSongStore& song) {
  std::vector<std::string> out;
  for (const auto& [text, tick] : Syllables(song)) out.push_back(text);
  return out;
}

// Meta texts of one type in a track, in list order.
std::vector<std::string> MetaTexts(const TMyTrack& track, std::int16_t type) {
  std::vector<std::string> out;
  for (PtrMidiEvent e = track.First(); e; e = e->Next())
    if (e->Command == 0xFF && e->MType == type) out.push_back(e->Meta.substr(0, static_cast<std::size_t>(e->DLength)));
  return out;
}

// Five plain syllables so that a case under test survives the "4 or fewer
// entries" rule; they sit well before tick 2000.
SongBuilder& Padding(SongBuilder& b) {
  // Ticks 1000 to 1400, 100 apart, each syllable ending a word with its space.
  for (int i = 0; i < 5; ++i) b.Lyric(1000 + 100 * i, "pad ");
  return b;
}

TEST(LyricsSource, LyricEventsWinOverTextEventsAndFourOfAKindAreNoLyrics) {
  struct Case {
    int lyrics;
    int texts;
    std::int32_t type;
    std::int32_t track;
    bool hasLyrics;
  };
  // With 4 lyric events against 10 text events in track 1, the text events win; with 4 of each,
  // neither counts and the type stays 5 in track 0; with 5 lyric events they win even over 10 text
  // events.
  const Case cases[] = {
      {4, 10, 1, 1, true},   // too few lyric events: the text events of track 1
      {4, 4, 5, 0, false},
      {5, 10, 5, 2, true},   // lyric events always sit in the lyrics track (index 2)
  };
  for (const auto& c : cases) {
    SongBuilder b(2);
    for (int i = 0; i < c.lyrics; ++i) b.Lyric(200 * (i + 1), "ly ");
    for (int i = 0; i < c.texts; ++i) b.Text(1, 100 * (i + 1), "tx ");
    TSongStore& song = b.Build();
    RecordingHooks hooks;
    ExtractLyrics(song, hooks);
    EXPECT_EQ(song.LyricsMetaType, c.type) << c.lyrics << "/" << c.texts;
    EXPECT_EQ(song.LyricsTrack, c.track) << c.lyrics << "/" << c.texts;
    EXPECT_EQ(song.HyphenArrayElements > 0, c.hasLyrics) << c.lyrics << "/" << c.texts;
  }
}

// Tracks 0 and 2 tie at three text events each and the lower index wins; track 1's single one
// loses. With no lyric events the lyric side reports track -1 and count 0.
TEST(LyricsSource, CountsPerTrackWithTheLowerTrackWinningATie) {
  SongBuilder b(3);
  for (int i = 0; i < 3; ++i) b.Text(0, 10 * i, "a").Text(2, 10 * i, "b");
  b.Text(1, 5, "c");
  const auto counts = CountTextEventsPerTrack(b.Build());
  EXPECT_EQ(counts.TextTrack, 0);
  EXPECT_EQ(counts.TextCount, 3);
  EXPECT_EQ(counts.LyricTrack, -1);
  EXPECT_EQ(counts.LyricCount, 0);
}

// The "@K", "@V" and "@I" headers and "Tools" are dropped, and each "@T" line is rewritten as a
// "/" line. The leading break before "/My Song" goes, "/Singer" and "\Hel" each open a line with
// "|", and the space leading " world" moves onto "lo " as its word end.
TEST(KaraokeText, HeadersAreDroppedAndTitlesRewritten) {
  SongBuilder b(1);
  const char* events[] = {"@KMIDI KARAOKE FILE", "@V0100", "@Isome info", "@TMy Song", "@TSinger",
                          "Tools", "\\Hel", "lo", " world"};
  std::int32_t tick = 0;
  for (const char* e : events) b.Text(0, tick += 240, e);
  // Two lyric events are too few to be the source, yet they stay in track 1 and make up part of
  // its count of 4.
  b.Lyric(100, "stray").Lyric(200, "lyric");  // too few to be the source, but counted
  TSongStore& song = b.Build();
  RecordingHooks hooks;
  ExtractLyrics(song, hooks);

  EXPECT_EQ(Texts(song), (std::vector<std::string>{"My Song", "|", "Singer", "|", "Hel", "lo ", "world"}));
  EXPECT_EQ(MetaTexts(song.MidiTrack[0], 0x01),
            (std::vector<std::string>{"/My Song", "/Singer", "\\Hel", "lo", " world"}));
  EXPECT_EQ(song.LyricsMetaType, 1);
  // Text events are never counted, so their removal leaves every count alone.
  EXPECT_EQ(song.MidiTrack[0].TrkEventCounter, 2);
  EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, 4);
}

// The space leading " Now you" follows a line break, so it adds no word end to the break; each
// later leading space becomes the trailing space of the syllable before.
TEST(KaraokeText, AWordStartingALineLeavesTheLineBreakAlone) {
  SongBuilder b(1);
  const char* events[] = {"Intro\n", " Now you", " hear", " this", " chord"};
  std::int32_t tick = 0;
  for (const char* e : events) b.Text(0, tick += 240, e);
  TSongStore& song = b.Build();
  RecordingHooks hooks;
  ExtractLyrics(song, hooks);
  EXPECT_EQ(Texts(song), (std::vector<std::string>{"Intro", "|", "Now you ", "hear ", "this ", "chord"}));
}

// A "%" text event is removed from its text track, so "tx " becomes the first text left. A "%"
// lyric event stays in the lyrics track but adds no syllable: only the five padding entries are
// counted.
TEST(KaraokeText, PercentEventsAreRemovedFromTextTracksButKeptAsLyrics) {
  {
    SongBuilder b(1);
    b.Text(0, 10, "%comment");
    for (int i = 0; i < 5; ++i) b.Text(0, 100 * (i + 1), "tx ");
    TSongStore& song = b.Build();
    RecordingHooks hooks;
    ExtractLyrics(song, hooks);
    EXPECT_EQ(MetaTexts(song.MidiTrack[0], 0x01).front(), "tx ");
  }
  {
    SongBuilder b(1);
    Padding(b).Lyric(2000, "%comment");
    TSongStore& song = b.Build();
    RecordingHooks hooks;
    ExtractLyrics(song, hooks);
    EXPECT_EQ(song.HyphenArrayElements, 5);
    EXPECT_EQ(MetaTexts(song.MidiTrack[1], 0x05).back(), "%comment");
  }
}

// Worked forms: "/Next" puts its break 4 ticks before the word (1996) and the word at 2000; "a\rb"
// spreads into entries 4 ticks apart; the text stops at a NUL byte; a tab is kept, since only
// spaces make a syllable blank.
TEST(LyricForms, CarriageReturnsAndLineMarksGiveLineBreaks) {
  struct Case {
    std::string bytes;
    std::vector<std::pair<std::string, std::int32_t>> tail;  // entries after the padding
  };
  const Case cases[] = {
      {"Love\r", {{"Love", 2000}, {"|", 2004}}},
      {"Love\n", {{"Love", 2000}, {"|", 2004}}},  // a lone line feed counts as a break
      {"\r", {{"|", 2000}}},
      {"\t", {{"\t", 2000}}},  // not blank: only spaces are
      {"/", {{"|", 2000}}},
      {"/Next", {{"|", 1996}, {"Next", 2000}}},
      {"a\rb", {{"a", 2000}, {"|", 2004}, {"b", 2008}}},
      {"\ra", {{"|", 2000}, {"a", 2004}}},
      {std::string("ab\0junk", 7), {{"ab", 2000}}},
  };
  for (const auto& c : cases) {
    SongBuilder b(1);
    Padding(b).Lyric(2000, c.bytes);
    TSongStore& song = b.Build();
    RecordingHooks hooks;
    ExtractLyrics(song, hooks);
    auto all = Syllables(song);
    ASSERT_GE(all.size(), 5u) << c.bytes;
    // Skips the five padding entries, so only what the case's event became is compared.
    std::vector<std::pair<std::string, std::int32_t>> tail(all.begin() + 5, all.end());
    // A line break right after "pad " takes the word end off it.
    EXPECT_EQ(tail, c.tail) << c.bytes;
  }
}

// Both trailing spaces of "ve,  " go before the break, while "pad ", which the break does not
// follow, keeps its word end.
TEST(LyricForms, TrailingSpacesBeforeALineBreakGoAllAtOnce) {
  SongBuilder b(1);
  Padding(b).Lyric(1900, "ve,  ").Lyric(2000, "\r");
  TSongStore& song = b.Build();
  RecordingHooks hooks;
  ExtractLyrics(song, hooks);
  EXPECT_EQ(song.HyphenArray[5].Text, "ve,");
  EXPECT_EQ(song.HyphenArray[4].Text, "pad ");
}

TEST(Copyright, LinesAreDroppedOnlyWithTheSettingAndTakeTheirLineBreakAlong) {
  for (const std::string setting : {"", "(c) Someone"}) {
    SongBuilder b(1);
    b.Lyric(0, "Copyright 2001 all rights reserved").Lyric(0, "\r");
    for (int i = 0; i < 6; ++i) b.Lyric(500 + 100 * i, "la ");
    TSongStore& song = b.Build();
    song.Settings.CopyrightString = setting;
    const std::int32_t before = song.MidiTrack[1].TrkEventCounter;
    RecordingHooks hooks;
    ExtractLyrics(song, hooks);
    if (setting.empty()) {
      EXPECT_EQ(song.HyphenArray[0].Text, "Copyright 2001 all rights reserved");
      EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, before);
    } else {
      EXPECT_EQ(Texts(song), std::vector<std::string>(6, "la "));
      EXPECT_EQ(MetaTexts(song.MidiTrack[1], 0x05).size(), 6u);
      EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, before - 2);
    }
  }
}

TEST(Copyright, TheNoticeAsStoredMatchesOnlyAsAWholeLine) {
  SongBuilder b(1);
  // Entries: a "?" line with its break, then "Why? ", which contains "?" and has to survive.
  b.Lyric(0, "?").Lyric(0, "\r").Lyric(400, "Why? ");
  for (int i = 0; i < 5; ++i) b.Lyric(500 + 100 * i, "la ");
  TSongStore& song = b.Build();
  // The setting is converted to Windows-1252 as "?", so only the entry that is exactly "?" is
  // removed, together with its line break.
  song.Settings.CopyrightString = "\xE6\x97\xA5";  // stored as "?"
  RecordingHooks hooks;
  ExtractLyrics(song, hooks);
  EXPECT_EQ(Texts(song), (std::vector<std::string>{"Why? ", "la ", "la ", "la ", "la ", "la "}));
}

TEST(Copyright, BlankLyricsAreAlwaysDropped) {
  SongBuilder b(1);
  b.Lyric(0, "   ");
  for (int i = 0; i < 6; ++i) b.Lyric(500 + 100 * i, "la ");
  TSongStore& song = b.Build();
  RecordingHooks hooks;
  ExtractLyrics(song, hooks);
  EXPECT_EQ(song.HyphenArrayElements, 6);
  EXPECT_EQ(MetaTexts(song.MidiTrack[1], 0x05).size(), 6u);
}

TEST(Spacing, SyllablesEndUpAtLeastFourTicksApart) {
  SongBuilder b(1);
  // Worked spacing: "b" at 500 shares the tick of "a" and moves to 504; "c" at 502 must then move
  // to 508; "d" and "e" are already far enough apart and keep their ticks.
  b.Lyric(300, "first ").Lyric(500, "a").Lyric(500, "b").Lyric(502, "c").Lyric(900, "d").Lyric(950, "e");
  TSongStore& song = b.Build();
  RecordingHooks hooks;
  ExtractLyrics(song, hooks);
  const std::vector<std::pair<std::string, std::int32_t>> expected = {
      {"first ", 300}, {"a", 500}, {"b", 504}, {"c", 508}, {"d", 900}, {"e", 950}};
  EXPECT_EQ(Syllables(song), expected);
  EXPECT_EQ(song.HyphenArray[3].TimePosition, 508);  // 504 + 4: it follows its predecessor's time
}

// The breaks at 50 and 60 are dropped and "Title" moves to 108. In a run of breaks the first keeps
// its tick and the others move up against the next syllable, 4 ticks apart: 720 becomes 1996
// before "z" at 2000, and 2110 and 2120 become 2992 and 2996 before "w" at 3000.
TEST(Spacing, LeadingLineBreaksGoAndRunsOfBreaksHugTheNextLine) {
  SongBuilder b(1);
  b.Lyric(50, "\r").Lyric(60, "\r").Lyric(400, "Title").Lyric(500, "\r").Lyric(600, "x ")
      .Lyric(700, "y").Lyric(710, "\r").Lyric(720, "\r").Lyric(2000, "z")
      .Lyric(2100, "\r").Lyric(2110, "\r").Lyric(2120, "\r").Lyric(3000, "w");
  TSongStore& song = b.Build();
  RecordingHooks hooks;
  ExtractLyrics(song, hooks);
  const std::vector<std::pair<std::string, std::int32_t>> expected = {
      {"Title", 108}, {"|", 500}, {"x ", 600}, {"y", 700}, {"|", 710}, {"|", 1996}, {"z", 2000},
      {"|", 2100}, {"|", 2992}, {"|", 2996}, {"w", 3000}};
  EXPECT_EQ(Syllables(song), expected);
}

// The three "Verse 2 now" lyrics open the song and are left as they are; only the fourth entry is
// changed. A lone 1 or 2 joins its neighbours with "_", while 0 and three-digit numbers are left
// alone, and in "a 1 b 2 c" only the first number is joined.
TEST(Numbers, OneOrTwoDigitsInsideASyllableGetProtectedSpaces) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"Verse 2 now", "Verse_2_now"},
      {"Verse 12 now", "Verse_12_now"},
      {"Verse 0 now", "Verse 0 now"},
      {"Verse 123 now", "Verse 123 now"},
      {"a 1 b 2 c", "a_1_b 2 c"},
  };
  for (const auto& c : cases) {
    SongBuilder b(1);
    for (int i = 0; i < 3; ++i) b.Lyric(500 + 100 * i, "Verse 2 now");
    b.Lyric(900, c.text).Lyric(1000, "end");
    TSongStore& song = b.Build();
    RecordingHooks hooks;
    ExtractLyrics(song, hooks);
    EXPECT_EQ(song.HyphenArray[3].Text, c.expected);
    EXPECT_EQ(song.HyphenArray[2].Text, "Verse 2 now");  // the header lines stay as they are
  }
}

TEST(LineWise, AThirdOfLineBreaksWarnsInTheUsersLanguage) {
  // Lyrics of 12 - breaks syllables with breaks after the 2nd to the (breaks+1)th always add up to
  // 12 entries; 4 breaks in 12 is a third and marks the lyrics as line-wise, 3 breaks is not
  // enough.
  for (int breaks : {3, 4}) {
    for (const std::string language : {"Englisch", "Deutsch"}) {
      SongBuilder b(1);
      std::int32_t tick = 0;
      for (int i = 0; i < 12 - breaks; ++i) {
        b.Lyric(tick += 100, "la ");
        if (i > 0 && i <= breaks) b.Lyric(tick += 100, "\r");
      }
      TSongStore& song = b.Build();
      song.Settings.CurrLanguage = language;
      RecordingHooks hooks;
      ExtractLyrics(song, hooks);
      ASSERT_EQ(song.HyphenArrayElements, 12);
      EXPECT_EQ(song.LyricsOnlyLines, breaks == 4);
      if (breaks == 4) {
        ASSERT_EQ(hooks.Messages.size(), 1u);
        // One message, in German for "Deutsch" and in English for any other language, "Englisch"
        // included.
        EXPECT_EQ(hooks.Messages[0], LineWiseMessage(language == "Deutsch"));
      } else {
        EXPECT_TRUE(hooks.Messages.empty());
      }
    }
  }
  EXPECT_EQ(LineWiseMessage(false).substr(0, 57), "The Lyrics in this midifile are synchronized line wise!\rM");
  EXPECT_NE(LineWiseMessage(true).find("k\xC3\xB6nnen die Akkorde nicht \xC3\xBC" "ber"), std::string::npos);
}

// Event order in track 0 is head, "@KMIDI", "XFhd", so the pointer is aimed at the XFhd event.
// Extraction releases that event and must null the field. Each "\tx" gives a break and "tx", 10
// entries, and dropping the leading break leaves 9.
TEST(Extraction, ReleasedEventsLeaveNoSongFieldPointingAtThem) {
  SongBuilder b(1);
  b.Text(0, 10, "@KMIDI KARAOKE FILE").Text(0, 20, "XFhd:2005::Pop");
  for (int i = 0; i < 5; ++i) b.Text(0, 100 * (i + 1), "\\tx");
  TSongStore& song = b.Build();
  song.XF_IHDCommonEvent = song.MidiTrack[0].First()->Next()->Next();
  ASSERT_EQ(song.XF_IHDCommonEvent->Meta, "XFhd:2005::Pop");
  RecordingHooks hooks;
  ExtractLyrics(song, hooks);
  EXPECT_EQ(song.XF_IHDCommonEvent, nullptr);
  EXPECT_EQ(song.HyphenArrayElements, 9);
}

// The header and both "Tools" events are removed; the two "\tx" events leave three entries once
// the leading break goes, too few for lyrics, so the list is emptied while the removals stay.
TEST(Extraction, FourOrFewerEntriesAreNoLyricsButTheRemovalsStay) {
  SongBuilder b(1);
  b.Text(0, 10, "@KMIDI KARAOKE FILE").Text(0, 20, "Tools").Text(0, 30, "Tools");
  for (int i = 0; i < 2; ++i) b.Text(0, 100 * (i + 1), "\\tx");
  TSongStore& song = b.Build();
  RecordingHooks hooks;
  ExtractLyrics(song, hooks);
  EXPECT_EQ(song.HyphenArrayElements, 0);
  EXPECT_TRUE(song.HyphenArray.empty());
  EXPECT_EQ(MetaTexts(song.MidiTrack[0], 0x01).size(), 2u);
}

// A syllable list of `n` entries at the given ticks, with room for the sentinel.
void SetSyllables(TSongStore& song, const std::vector<std::pair<std::string, std::int32_t>>& list) {
  // Each "|" becomes "\r", and test::CloseSyllables is left to add the closing sentinel the
  // writers expect.
  song.HyphenArray.clear();
  for (const auto& [text, tick] : list) {
    THyphens h;
    h.Text = text == "|" ? "\r" : text;
    h.SongPosition = tick;
    song.HyphenArray.push_back(h);
  }
  test::CloseSyllables(song);
}

// Entries T, |, A, | and x sit before the counted part. Each step adds "y" 4 ticks after the entry
// before it; with breaksBetween a break sits between, and the "y" 4 ticks after that break still
// counts. Nine steps leave the lyrics timed syllable by syllable, ten mark them line-wise.
TEST(CheckLyricsSync, TenFourTickStepsFromTheFifthEntryMarkLineWiseLyrics) {
  for (int steps : {9, 10}) {
    for (bool breaksBetween : {false, true}) {
      TSongStore song;
      std::vector<std::pair<std::string, std::int32_t>> list = {
          {"T", 108}, {"|", 112}, {"A", 116}, {"|", 120}, {"x", 1000}};
      std::int32_t tick = 1000;
      for (int i = 0; i < steps; ++i) {
        if (breaksBetween) list.emplace_back("|", tick += 4);
        list.emplace_back("y", tick += 4);
        if (breaksBetween) list.emplace_back("z", tick += 100);
      }
      SetSyllables(song, list);
      // Line breaks 4 ticks after a syllable never count; syllables after them do.
      EXPECT_EQ(CheckLyricsSync(song), steps < 10) << steps << breaksBetween;
    }
  }
}

TEST(IsBlankLine, OnlySpacesAreBlank) {
  EXPECT_TRUE(isBlankLine(""));
  EXPECT_TRUE(isBlankLine("   "));
  EXPECT_FALSE(isBlankLine(" x "));
  EXPECT_FALSE(isBlankLine("\t"));
}

struct LyricEvent {
  std::string text;
  std::int32_t tick;
  bool hidden;
  friend bool operator==(const LyricEvent&, const LyricEvent&) = default;
};

std::vector<LyricEvent> LyricEvents(const TMyTrack& track) {
  std::vector<LyricEvent> out;
  for (PtrMidiEvent e = track.First(); e; e = e->Next())
    if (e->Command == 0xFF && e->MType == 5) out.push_back({e->Meta, e->Position, e->Hidden});
  return out;
}

TEST(InsertLyrics, WritesOneLyricPerSyllableAndKeepsThoseAtTheSongEnd) {
  for (const std::string copyright : {"", "(c) Me"}) {
    SongBuilder b(1, 2000);
    b.Lyric(5, "old").Lyric(1500, "old");
    TSongStore& song = b.Build();
    song.Settings.CopyrightString = copyright;
    SetSyllables(song, {{"Hel", 480}, {"", 500}, {"lo ", 600}, {"|", 604}, {"end", 2000}, {"|", 2004}});
    RecordingHooks hooks;
    hooks.PlayerTime = 1234;
    song.TextChanged = true;
    InsertLyrics(song, hooks);

    std::vector<LyricEvent> expected;
    if (!copyright.empty()) expected = {{copyright, 0, true}, {"\r", 0, true}};
    // The last syllable lies on the song's last tick and its line break after
    // it: both stay, at that tick, so that a save loses neither.
    expected.insert(expected.end(), {{"Hel", 480, false}, {"lo ", 600, false}, {"\r", 604, false},
                                     {"end", 2000, false}, {"\r", 2000, false}});
    const TMyTrack& track = song.MidiTrack[1];
    EXPECT_EQ(LyricEvents(track), expected);
    // Head, name, lyrics, closing node: the name is not counted.
    EXPECT_EQ(track.TrkEventCounter, static_cast<std::int32_t>(expected.size()) + 2);
    EXPECT_EQ(track.First()->Next()->MType, 3);
    EXPECT_EQ(track.TrkLastEvent->MType, 0x2F);
    EXPECT_EQ(track.TrkLastEvent->Next(), nullptr);
    EXPECT_EQ(song.HyphenArrayCounter, 6);
    EXPECT_EQ(song.HyphenArray[5].SongPosition, 2004);
    EXPECT_FALSE(song.TextChanged);
    EXPECT_EQ(hooks.Moves, std::vector<std::int32_t>{1234});
  }
}

// The closing node left at 100 is moved to the song's end, 3000, and the syllables at tick 0 come
// after the track name, which also sits at tick 0.
TEST(InsertLyrics, SyllablesFollowEveryNodeAtTheirTickAndTheClosingNodeReachesTheSongEnd) {
  SongBuilder b(1, 3000);
  TSongStore& song = b.Build();
  song.MidiTrack[1].TrkLastEvent->Position = 100;  // a closing node left behind by an edit
  SetSyllables(song, {{"a", 0}, {"b", 0}, {"c", 2999}});
  RecordingHooks hooks;
  InsertLyrics(song, hooks);
  const TMyTrack& track = song.MidiTrack[1];
  EXPECT_EQ(LyricEvents(track), (std::vector<LyricEvent>{{"a", 0, false}, {"b", 0, false}, {"c", 2999, false}}));
  EXPECT_EQ(track.First()->Next()->MType, 3);  // after the track name at tick 0
  EXPECT_EQ(track.TrkLastEvent->Position, 3000);
}

// With the song ending at tick 0, the syllables at 108 and 112 are written at 0, after the notice
// and its break.
TEST(InsertLyrics, TheNoticeDoesNotHoldBackTheLyricsOfASongEndingAtTickZero) {
  SongBuilder b(1, 0);
  TSongStore& song = b.Build();
  song.Settings.CopyrightString = "(c) Me";
  SetSyllables(song, {{"a", 108}, {"b", 112}});
  RecordingHooks hooks;
  InsertLyrics(song, hooks);
  EXPECT_EQ(LyricEvents(song.MidiTrack[1]), (std::vector<LyricEvent>{{"(c) Me", 0, true}, {"\r", 0, true},
                                                                      {"a", 0, false}, {"b", 0, false}}));
}

TEST(InsertLyrics, EncodesWindows1252) {
  SongBuilder b(1);
  TSongStore& song = b.Build();
  SetSyllables(song, {{"Gr\xC3\xBC\xC3\x9F" "e", 200}, {"\xE6\x97\xA5", 300}});
  RecordingHooks hooks;
  InsertLyrics(song, hooks);
  EXPECT_EQ(LyricEvents(song.MidiTrack[1]),
            (std::vector<LyricEvent>{{"Gr\xFC\xDF" "e", 200, false}, {"?", 300, false}}));
}

// Artist and its break are left at -1 for InsertLyrics to place. With the first sung syllable at
// 2000 they go to 1920 and 1924; with it at 1000 they follow the title's break, 4 ticks apart, at
// 116 and 120. The artist also gets a time text and is written at that tick.
TEST(InsertLyrics, PlacesOpenHeaderLinesByTheFirstMeasure) {
  struct Case {
    std::int32_t fourth;
    std::int32_t artist;
    std::int32_t lineBreak;
  };
  for (const Case c : {Case{2000, 1920, 1924}, Case{1000, 116, 120}}) {
    SongBuilder b(1);
    TSongStore& song = b.Build();
    SetSyllables(song, {{"Title", 108}, {"|", 112}, {"Artist", -1}, {"|", -1}, {"la ", c.fourth},
                        {"la", c.fourth + 100}});
    RecordingHooks hooks;
    InsertLyrics(song, hooks);
    EXPECT_EQ(song.HyphenArray[2].SongPosition, c.artist);
    EXPECT_EQ(song.HyphenArray[3].SongPosition, c.lineBreak);
    EXPECT_FALSE(song.HyphenArray[2].MTC.empty());
    EXPECT_EQ(LyricEvents(song.MidiTrack[1])[2], (LyricEvent{"Artist", c.artist, false}));
  }
  SongBuilder b(1);
  TSongStore& song = b.Build();
  SetSyllables(song, {{"Title", 108}, {"|", 112}, {"Artist", -1}, {"|", -1}, {"la ", 2000}});
  RecordingHooks hooks;
  InsertLyrics(song, hooks);
  EXPECT_EQ(song.HyphenArray[2].SongPosition, -1);  // fewer than 6 entries
}

// Text-sourced lyrics take every type-1 text event of their track along, the XFhd event too, so
// its pointer is nulled; track 0's count stays as it was. The lyrics track is left with just its
// head and closing node, a count of 2.
TEST(DeleteLyrics, TextLyricsGoWithEveryTextEventOfTheirTrackAndItsObservers) {
  SongBuilder b(1);
  b.Text(0, 10, "XFhd:2005").Text(0, 20, "la").Lyric(30, "x");
  TSongStore& song = b.Build();
  song.LyricsMetaType = 1;
  song.LyricsTrack = 0;
  song.XF_IHDCommonEvent = song.MidiTrack[0].First()->Next();
  const std::int32_t textTrackCount = song.MidiTrack[0].TrkEventCounter;
  DeleteLyrics(song);
  EXPECT_TRUE(MetaTexts(song.MidiTrack[0], 0x01).empty());
  EXPECT_TRUE(LyricEvents(song.MidiTrack[1]).empty());
  EXPECT_EQ(song.XF_IHDCommonEvent, nullptr);
  EXPECT_EQ(song.MidiTrack[0].TrkEventCounter, textTrackCount);
  EXPECT_EQ(song.MidiTrack[1].TrkEventCounter, 2);
  EXPECT_EQ(song.MidiTrack[1].TrkLastEvent->MType, 0x2F);
}

TEST(FixUpHelpers, ApostrophesAndPlainLines) {
  // Every apostrophe-like mark becomes "'". HyphensOnlyLines joins the syllables of each line, and
  // two breaks in a row give an empty line between "Hello you" and "next".
  EXPECT_EQ(NormaliseApostrophes("don\xC2\xB4t `a\xE2\x80\x9A" "b\xE2\x80\x98" "c\xE2\x80\x99"), "don't 'a'b'c'");
  TSongStore song;
  SetSyllables(song, {{"Hel", 1}, {"lo ", 2}, {"you", 3}, {"|", 4}, {"|", 5}, {"next", 6}});
  EXPECT_EQ(HyphensOnlyLines(song), (std::vector<std::string>{"Hello you", "", "next"}));
}

}  // namespace
}  // namespace lyrivo
