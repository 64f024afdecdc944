// Edit -> OK over real files: a text as the edit command wrote it changes
// neither the lyric events nor the syllable positions; and a song whose
// chords add placeholder syllables keeps their number over repeated saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lyrics/LyricsEditText.h"
#include "lyrics/LyricsView.h"
#include "song/Lyrics.h"
#include "song/OpenSong.h"
#include "support/Corpus.h"
#include "support/EditorLines.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/SmfBuilder.h"

namespace lyrivo {
namespace {

using test::SplitEditorLines;
namespace fs = std::filesystem;

using Events = std::vector<std::pair<std::int32_t, std::string>>;

Events LyricEvents(const TSongStore& song) {
  Events out;
  if (song.MidiTrack.empty()) return out;
  for (PtrMidiEvent e = song.MidiTrack.back().First(); e; e = e->Next())
    if (e->Command == 0xFF && e->MType == 5) out.emplace_back(e->Position, e->Meta);
  return out;
}

std::vector<std::pair<std::string, std::int32_t>> Positions(const TSongStore& song) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i)
    out.emplace_back(song.HyphenArray[static_cast<std::size_t>(i)].Text,
                     song.HyphenArray[static_cast<std::size_t>(i)].SongPosition);
  return out;
}

// The main window's redraw with chords switched on.
class Window {
 public:
  Window() {
    hooks.OnShowOpenedLyrics = [this] { Redraw(); };
  }
  void Redraw() {
    std::vector<std::string> memo = HyphensOnlyLines(song);
    if (CheckLyricsSync(song) && song.XF_Counter > 0)
      ShowLyricsWithChords(song, view, memo, hooks.SongLength);
    else
      ShowLyricsPlain(song, view, memo);
  }
  TEditSaveResult Ok(int mode, const std::vector<std::string>& lines, bool asWritten) {
    TEditSaveInput in;
    in.Mode = mode;
    in.Lines = lines;
    in.ShownLines = asWritten ? &lines : nullptr;
    TEditSaveSteps steps;
    steps.Redisplay = [this] { Redraw(); };
    return SaveEditorText(song, hooks, in, steps);
  }
  std::vector<std::string> PlainLines() const { return SplitEditorLines(BuildPlainEditText(song, -1).Text); }

  TSongStore song;
  TLyricsDisplay view;
  test::RecordingHooks hooks;
};

TEST(LyricsEditCorpus, OkOnTheTextAsWrittenKeepsEveryFile) {
  if (!fs::is_directory(test::kCorpusDir)) GTEST_SKIP() << "no corpus";
  test::FakeVoiceNames voices;
  std::size_t songs = 0;
  for (const fs::path& file : test::CorpusFiles()) {
    if (!test::IsMidiName(file)) continue;
    Window w;
    if (!OpenSongData(w.song, file.string(), test::LoadFile(file), voices, w.hooks).Loaded) continue;
    if (w.song.HyphenArrayElements <= 0) continue;
    ++songs;
    const Events events = LyricEvents(w.song);
    const auto positions = Positions(w.song);
    for (int mode : {emPlain, emPositions}) {
      SCOPED_TRACE(file.string() + (mode == emPlain ? " plain" : " positions"));
      const auto lines = mode == emPlain ? w.PlainLines() : BuildPositionEditText(w.song, -1).Lines;
      if (lines.size() < 3) continue;
      const auto r = w.Ok(mode, lines, true);
      ASSERT_EQ(r.Status, TEditSaveStatus::Unchanged);
      EXPECT_EQ(LyricEvents(w.song), events);
      EXPECT_EQ(Positions(w.song), positions);
    }
  }
  EXPECT_GE(songs, 10u);
}

// The ticks of the entries from `from` on, without the line breaks that
// end the list (the plain text has no line for them).
std::vector<std::int32_t> TicksFrom(const TSongStore& song, std::int32_t from) {
  std::int32_t end = song.HyphenArrayElements;
  while (end > from && song.HyphenArray[static_cast<std::size_t>(end) - 1].Text == "\r") --end;
  std::vector<std::int32_t> out;
  for (std::int32_t i = from; i < end; ++i) out.push_back(song.HyphenArray[static_cast<std::size_t>(i)].SongPosition);
  return out;
}

// Index of the entry after the `count`-th line break.
std::int32_t AfterBreaks(const TSongStore& song, int count) {
  std::int32_t i = 0;
  for (int seen = 0; i < song.HyphenArrayElements && seen < count; ++i)
    if (song.HyphenArray[static_cast<std::size_t>(i)].Text == "\r") ++seen;
  return i;
}

// Edits of the title and artist lines in the plain editor, as the rules
// question asks for them: the lyric lines keep every tick.
TEST(LyricsEditCorpus, HeaderEditsKeepEveryLyricSyllable) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* file;
    const char* edit;
    std::function<void(Lines&)> apply;
    int oldLyricsAfterBreaks;  // the old lines that stay lyrics start after this many line breaks
  };
  const fs::path examples = test::kCorpusDir / "pedrolcl-dmidiplayer/examples";
  // The program's demonstration song: the one with XF chords.
  const fs::path demo = fs::path(LYRIVO_SOURCE_DIR) / "resources/demo.mid";
  const Case cases[] = {
      {"Negra_Sombra.kar", "a letter added to the first line", [](Lines& l) { l[0] += "s"; }, 2},
      {"Negra_Sombra.kar", "title and artist lines put in front",
       [](Lines& l) { l.insert(l.begin(), {"Negra Sombra", "Juan Montes"}); }, 0},
      {"mozart_aveverum.mid", "title and artist lines put in front",
       [](Lines& l) { l.insert(l.begin(), {"Ave verum corpus", "W. A. Mozart"}); }, 0},
      {"twinkle.kar", "an artist line after the title",
       [](Lines& l) { l.insert(l.begin() + 1, "Jane Taylor"); }, 1},
      {"twinkle.kar", "a shorter title and an artist line",
       [](Lines& l) {
         l[0] = "Twinkle";
         l.insert(l.begin() + 1, "Jane Taylor");
       },
       1},
      {demo.c_str(), "the artist line emptied", [](Lines& l) { l[1] = ""; }, 2},
  };
  test::FakeVoiceNames voices;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.edit);
    const fs::path file = examples / c.file;
    Window w;
    ASSERT_TRUE(OpenSongData(w.song, file.string(), test::LoadFile(file), voices, w.hooks).Loaded);
    const std::vector<std::int32_t> lyrics = TicksFrom(w.song, AfterBreaks(w.song, c.oldLyricsAfterBreaks));
    Lines lines = w.PlainLines();
    c.apply(lines);
    ASSERT_EQ(w.Ok(emPlain, lines, false).Status, TEditSaveStatus::Saved);
    // The header lines at its ticks, then the old lyrics.
    std::int32_t end = w.song.HyphenArrayElements;
    while (end > 0 && w.song.HyphenArray[static_cast<std::size_t>(end) - 1].Text == "\r") --end;
    const auto header = end - static_cast<std::int32_t>(lyrics.size());
    ASSERT_GE(header, 2);
    EXPECT_EQ(w.song.HyphenArray[0].SongPosition, 108);
    EXPECT_LE(w.song.HyphenArray[static_cast<std::size_t>(header) - 1].SongPosition, 120);
    EXPECT_EQ(TicksFrom(w.song, header), lyrics);
    EXPECT_TRUE(CheckLyricsSync(w.song)) << "chords can still be shown";
    if (w.song.XF_Counter > 0) {
      const auto shown = w.song.dHyphenArray.begin() + w.song.dHyphenArrayElements;
      EXPECT_TRUE(std::any_of(w.song.dHyphenArray.begin(), shown, [](const THyphens& h) { return h.OrgIndex < 0; }))
          << "the chord lines are shown";
    }

    EXPECT_EQ(LyricEvents(w.song).size(), static_cast<std::size_t>(w.song.HyphenArrayElements));
  }
}

// Two bars of chords over a long pause between two lyric lines: the layout
// writes placeholder syllables into the song.
AByte ChordSong() {
  test::SmfTrack t;
  t.Tempo(0, 500000).TimeSig(0, 4, 2);
  const std::pair<std::uint32_t, const char*> lyrics[] = {
      {0, "Song"}, {4, "\r"}, {4, "Artist"}, {4, "\r"}, {1908, "one "}, {480, "two "}, {480, "three"},
      {4, "\r"}, {4, "\r"}};
  for (const auto& [delta, text] : lyrics) t.Lyric(delta, text);
  // Chords on bars 3 to 6, where nobody sings.
  t.XFChord(0, 0x31, 0, 0x7F, 0).XFChord(1916, 0x34, 0, 0x7F, 0).XFChord(1920, 0x35, 0, 0x7F, 0)
      .XFChord(1920, 0x31, 0, 0x7F, 0);
  const std::pair<std::uint32_t, const char*> more[] = {
      {1920, "four "}, {480, "five "}, {480, "six "}, {480, "se"}, {480, "ven"}, {480, "eight"}};
  for (const auto& [delta, text] : more) t.Lyric(delta, text);
  t.NoteOn(0, 0, 60, 100).NoteOff(1920, 0, 60).End();
  const auto bytes = test::SmfBuilder(0, 480).Track(t).Build();
  return AByte(bytes.begin(), bytes.end());
}

std::size_t Placeholders(const TSongStore& song) {
  std::size_t count = 0;
  for (const auto& [text, pos] : Positions(song))
    if (text.find("****") != std::string::npos) ++count;
  return count;
}

TEST(LyricsEditCorpus, ChordPlaceholdersDoNotMultiplyOverRepeatedSaves) {
  test::FakeVoiceNames voices;
  Window w;
  ASSERT_TRUE(OpenSongData(w.song, "chords.mid", ChordSong(), voices, w.hooks).Loaded);
  ASSERT_GT(w.song.XF_Counter, 0);
  const std::size_t placeholders = Placeholders(w.song);
  ASSERT_GT(placeholders, 0u);
  const Events events = LyricEvents(w.song);
  const auto positions = Positions(w.song);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    w.Ok(emPlain, w.PlainLines(), true);
    w.Ok(emPositions, BuildPositionEditText(w.song, -1).Lines, true);
    EXPECT_EQ(LyricEvents(w.song), events);
    EXPECT_EQ(Positions(w.song), positions);
    // Parsed again as if edited: the placeholders come back as syllables,
    // and the layout adds none beside them.
    ASSERT_TRUE(w.Ok(emPositions, BuildPositionEditText(w.song, -1).Lines, false).Ok());
    EXPECT_EQ(Placeholders(w.song), placeholders);
    ASSERT_TRUE(w.Ok(emPlain, w.PlainLines(), false).Ok());
    EXPECT_EQ(Placeholders(w.song), placeholders);
  }
}

}  // namespace
}  // namespace lyrivo
