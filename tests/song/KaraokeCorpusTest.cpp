// Real karaoke files, with lyric events and with "@" / "/" / "\" text events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "song/Cp1252.h"
#include "song/Lyrics.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "support/Syllables.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"

namespace lyrivo {
namespace {

// One corpus file and what opening it must give: the lyric source type (the meta type
// ExtractLyrics chose), the first entries of the syllable list as Show renders them, and the tick
// of the first entry.
struct KaraokeFile {
  const char* path;
  std::int32_t metaType;                // 1 text events, 5 lyric events
  std::vector<std::string> firstTexts;  // "|" for a line break
  // 108 for lyrics that open with a title line; otherwise the first sung
  // syllable keeps the tick the file gives it.
  std::int32_t firstTick;
  // GoogleTest prints a failing case's parameter through this, so a failure names the file rather
  // than the struct's raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const KaraokeFile& f) { return os << f.path; }
};

// A function-local static, built on first call, which comes when INSTANTIATE_TEST_SUITE_P below
// expands the list; each path is taken relative to LYRIVO_CORPUS_DIR in SetUp.
const std::vector<KaraokeFile>& KaraokeFiles() {
  static const std::vector<KaraokeFile> files = {
      {"pedrolcl-dmidiplayer/examples/twinkle.kar", 1,
       {"Twinkle, Twinkle, Little Star", "|", "Twin", "kle, ", "Twin", "kle "}, 108},
      {"pedrolcl-dmidiplayer/examples/Negra_Sombra.kar", 1, {"Can", "do ", "pen", "so ", "que "}, 15840},
      {"jazz-soft-test-midi-files/midi/test-karaoke-kar.mid", 1,
       {"Mary Was A Little Lame", "|", "Ma", "ry ", "was "}, 108},
      {"nfroidure-midifile/sounds/MIDIOkFormat1-lyrics.mid", 5, {"He", "llo", "|", "Ka", "ra", "o", "ke"}, 0},
      {"pedrolcl-dmidiplayer/examples/haendel_hallelujah.mid", 5, {"Hal", "le", "lu", "jah,", " Hal"}, 5760},
      {"pedrolcl-dmidiplayer/examples/Schubert_Standchen.mid", 5, {"Le", "i", "se ", "fle", "hen "}, 5760},
      {"pedrolcl-dmidiplayer/examples/schubert_avemaria.mid", 5, {"A", "ve", " Ma", "ri", "a!"}, 3840},
      {"pedrolcl-dmidiplayer/examples/mozart_diesirae.mid", 5, {"Di", "es", " i", "rae,", " di"}, 0},
      {"pedrolcl-dmidiplayer/examples/mozart_aveverum.mid", 5, {"A", "ve,", "|", "A", "ve "}, 3840},
      {"pedrolcl-dmidiplayer/examples/lindaamiga.mid", 5, {"Ay, ", "lin", "da a", "mi", "ga"}, 0},
      {"pedrolcl-dmidiplayer/examples/mozart_konigdernacht.mid", 5, {"Der", " H\xC3\x83\xC2\xB6l", "le"}, 3119},
  };
  return files;
}

using Entry = test::SyllableAt;
using test::Syllables;
// Expectations are written in the form test::ShowSyllable gives, with "|" for a line break, so raw
// texts pass through it before any comparison.
std::string Show(const std::string& text) { return test::ShowSyllable(text); }

// SetUp opens the file afresh for each test, so a test that extracts again or saves leaves nothing
// behind for the next.
class KaraokeCorpus : public ::testing::TestWithParam<KaraokeFile> {
 protected:
  void SetUp() override {
    const auto result = OpenSong(song, std::string(LYRIVO_CORPUS_DIR) + "/" + GetParam().path, voices, hooks);
    ASSERT_TRUE(result.Loaded) << result.Error;
    // More than four entries: LyricsTest shows that four or fewer count as no lyrics, so every
    // corpus file must give real ones.
    ASSERT_GT(song.HyphenArrayElements, 4);
  }
  TSongStore song;
  test::RecordingHooks hooks;
  test::FakeVoiceNames voices;
};

TEST_P(KaraokeCorpus, OpensIntoTheSyllableListConventions) {
  const auto& file = GetParam();
  EXPECT_EQ(song.LyricsMetaType, file.metaType);
  const auto& h = song.HyphenArray;
  const auto n = static_cast<std::size_t>(song.HyphenArrayElements);
  for (std::size_t i = 0; i < file.firstTexts.size(); ++i) EXPECT_EQ(Show(h[i].Text), file.firstTexts[i]) << i;

  // 108 for files whose lyrics open with a title line; otherwise the tick the file gives its first
  // syllable.
  EXPECT_EQ(h[0].SongPosition, file.firstTick);
  EXPECT_NE(h[0].Text, "\r");
  // A line break sits exactly 4 ticks after the entry before it and anything else at least 4 ticks
  // after, so in twinkle.kar "kle, " can be no earlier than the tick of "Twin" plus 4.
  for (std::size_t i = 1; i < n; ++i) {
    if (h[i].Text == "\r")
      EXPECT_EQ(h[i].SongPosition, h[i - 1].SongPosition + 4) << i;
    else
      EXPECT_GE(h[i].SongPosition, h[i - 1].SongPosition + 4) << i;
    EXPECT_FALSE(h[i].MTC.empty()) << i;
    // None of these apostrophe-like marks may be left in any syllable; LyricsTest's FixUpHelpers
    // case shows NormaliseApostrophes turning each into "'".
    for (const char* mark : {"\xC2\xB4", "`", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A"})
      EXPECT_EQ(h[i].Text.find(mark), std::string::npos) << i;
  }
  // The vector holds one element past HyphenArrayElements: a closing "\r" at MaxSongPosition +
  // 100000, later than any event of the song.
  ASSERT_GT(h.size(), n);
  EXPECT_EQ(h[n].Text, "\r");
  EXPECT_EQ(h[n].SongPosition, song.MaxSongPosition + 100000);

  // All of these are timed syllable by syllable.
  EXPECT_TRUE(CheckLyricsSync(song));
  EXPECT_FALSE(song.LyricsOnlyLines);
  EXPECT_TRUE(hooks.Messages.empty());
}

// The written-back lyrics must match the non-empty syllables one for one, in Windows-1252, at
// their ticks with any tick past the song's end put at MaxSongPosition; empty syllables get no
// event.
TEST_P(KaraokeCorpus, TheLyricsTrackCarriesExactlyTheSyllables) {
  std::vector<Entry> expected;
  for (std::int32_t i = 0; i < song.HyphenArrayElements; ++i) {
    const auto& h = song.HyphenArray[static_cast<std::size_t>(i)];
    if (!h.Text.empty())
      expected.push_back({Show(Utf8ToCp1252(h.Text)), std::min(h.SongPosition, song.MaxSongPosition)});
  }
  std::vector<Entry> events;
  // The song's last track is read as the track the lyrics were written into.
  for (PtrMidiEvent e = song.MidiTrack.back().First(); e; e = e->Next())
    if (e->Command == 0xFF && e->MType == 5) events.push_back({Show(e->Meta), e->Position});
  EXPECT_EQ(events, expected);
  // Text-event lyrics are rewritten as lyric events; their text events are gone.
  if (GetParam().metaType == 1) {
    // For text-event files LyricsTrack still names the source track, and none of its type-1 meta
    // events may remain after opening.
    for (PtrMidiEvent e = song.MidiTrack[static_cast<std::size_t>(song.LyricsTrack)].First(); e; e = e->Next())
      EXPECT_FALSE(e->Command == 0xFF && e->MType == 1) << e->Meta;
  }
}

// Extracting again from the lyric events written at opening must give the same list, and the
// source type then becomes lyric events (5).
TEST_P(KaraokeCorpus, ExtractingTheWrittenBackLyricsGivesTheSameSyllables) {
  const auto first = Syllables(song);
  ExtractLyrics(song, hooks);
  ASSERT_GT(song.HyphenArrayElements, 0);
  FixUpSyllables(song);
  EXPECT_EQ(song.LyricsMetaType, 5);
  EXPECT_EQ(Syllables(song), first);
}

// Each format is built into song.DestMidi and reopened from memory; "saved.mid" only names that
// data. Both must keep the syllables and come back as lyric events.
TEST_P(KaraokeCorpus, SavingAndReopeningGivesTheSameSyllables) {
  const auto first = Syllables(song);
  for (int format : {0, 1}) {
    if (format == 0)
      BuildFormat0(song, "saved.mid");
    else
      BuildFormat1(song);
    // A fresh store and fresh hooks for each format, so the format-0 round trip leaves no trace in
    // the format-1 one.
    TSongStore reopened;
    test::RecordingHooks reopenHooks;
    const auto result = OpenSongData(reopened, "saved.mid", song.DestMidi, voices, reopenHooks);
    ASSERT_TRUE(result.Loaded) << "format " << format << ": " << result.Error;
    EXPECT_EQ(reopened.LyricsMetaType, 5);
    EXPECT_EQ(Syllables(reopened), first) << "format " << format;
  }
}

// The test name is the file name after the last '/', with every non-alphanumeric character turned
// into '_', since GoogleTest allows only letters, digits and underscores there: "Negra_Sombra.kar"
// gives "Negra_Sombra_kar". With no '/', rfind's npos plus 1 wraps to 0 and the whole path is
// kept.
INSTANTIATE_TEST_SUITE_P(Files, KaraokeCorpus, ::testing::ValuesIn(KaraokeFiles()),
                         [](const ::testing::TestParamInfo<KaraokeFile>& param) {
                           std::string name = param.param.path;
                           name = name.substr(name.rfind('/') + 1);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace lyrivo
