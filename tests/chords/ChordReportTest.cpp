/*
 * Tests the chord report: the Harte label of each chord payload, the timed rows covering a song,
 * CSV quoting, and the command line that prints one CSV row per chord. Songs are built in memory
 * or written as small MIDI files to a temporary folder, then imported over all channels. The
 * resulting rows or output are compared exactly.
 */
#include "bench/report/ChordReport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/VoiceNames.h"
#include "song/OpenSong.h"
#include "song/TimeMap.h"
#include "support/ChordSongs.h"
#include "support/Corpus.h"
#include "support/FakeVoiceNames.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"

namespace lyrivo {
namespace {

// Assembles the seven-byte payload: three fixed leading bytes, then chord root, chord type, bass
// note and bass type. A bass note of 0x7F gives a label without a slash bass.
std::string Meta(std::uint8_t cr, std::uint8_t ct, std::uint8_t bn = 0x7F, std::uint8_t bt = 0x7F) {
  return {0x43, 0x7B, 0x01, static_cast<char>(cr), static_cast<char>(ct), static_cast<char>(bn), static_cast<char>(bt)};
}

TEST(ChordReport, HarteLabelsOfEveryType) {
  const char* const expected[38] = {
      "C:maj",        "C:maj6",     "C:maj7",    "C:maj7(#11)", "C:maj(9)",  "C:maj9",       "C:maj6(9)", "C:aug",
      "C:min",        "C:min6",     "C:min7",    "C:hdim7",     "C:min(9)",  "C:min9",       "C:min7(11)", "C:minmaj7",
      "C:minmaj7(9)", "C:dim",      "C:dim7",    "C:7",         "C:sus4(b7)", "C:(3,b5,b7)", "C:9",       "C:7(#11)",
      "C:7(13)",      "C:7(b9)",    "C:7(b13)",  "C:7(#9)",     "C:aug(7)",  "C:aug(b7)",    "C:1",       "C:5",
      "C:sus4",       "C:sus2",     "N",         "C:(3,b5,7)",  "C:(3,b5)",  "C:(b3,b5,7)"};
  // Types 0 to 37 under a C root; type 34 gives N, the no-chord label.
  for (std::uint8_t t = 0; t < 38; ++t) EXPECT_EQ(HarteLabel(Meta(0x31, t)), expected[t]) << int{t};

  // The slash bass becomes an interval above the root, compared by pitch, so a bass at the root's
  // pitch gives /1, as the F# and Bb cases show. A root of 0x7F, a type beyond the table, or a
  // too-short payload gives N.
  const struct {
    std::string Meta;
    const char* Label;
  } cases[] = {
      {Meta(0x31, 0, 0x33, 0), "C:maj/3"},
      {Meta(0x31, 0, 0x35, 0), "C:maj/5"},
      {Meta(0x31, 10, 0x27, 0x7F), "C:min7/b7"},
      {Meta(0x22, 8, 0x31, 0), "Db:min/7"},
      {Meta(0x44, 19, 0x25, 19), "F#:7/1"},
      {Meta(0x27, 2, 0x46, 0x7F), "Bb:maj7/1"},
      {Meta(0x37, 0), "B:maj"},
      {Meta(0x7F, 0), "N"},
      {Meta(0x31, 40), "N"},
      {Meta(0x31, 127), "N"},
      {"short", "N"},
  };
  for (const auto& c : cases) EXPECT_EQ(HarteLabel(c.Meta), c.Label) << c.Label;
}

// Bar 1 silent, then C, F and G7 a bar each; the tempo halves at bar 4.
TEST(ChordReport, GeneratedSongGivesExactRows) {
  // A 1920-tick bar at 500000 microseconds a quarter lasts 2000 ms. G7 starts at tick 5760, where
  // the tempo halves, so its bar to tick 7680 takes 4000 ms and ends at 10000. A row ends where
  // the next one starts, not where its notes stop.
  TSongStore song;
  test::ChordSong s;
  s.Chord(0, {60, 64, 67}, 1920, 3800).Chord(0, {60, 65, 69}, 3840, 5700).Chord(0, {55, 59, 62, 65}, 5760, 7600);
  s.End(4 * 1920);
  s.Finish(song, {{0, 4, 4}}, {{0, 500000}, {5760, 1000000}});
  const AXFArrayRec chords = ImportAllChannels(song, false);
  const std::vector<TReportRow> rows = ReportRows(song, chords);
  std::vector<std::string> text;
  for (const TReportRow& r : rows) text.push_back(std::to_string(r.StartMs) + "-" + std::to_string(r.EndMs) + " " + r.Label);
  EXPECT_EQ(text, (std::vector<std::string>{"0-2000 N", "2000-4000 C:maj", "4000-6000 F:maj", "6000-10000 G:7"}));

  // A single note is no chord, so the whole song, 1920 ticks or 2000 ms, is one N row.
  TSongStore empty;
  test::ChordSong e;
  e.Note(0, 60, 0, 480).End(1920);
  e.Finish(empty);
  const std::vector<TReportRow> none = ReportRows(empty, ImportAllChannels(empty, false));
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Label, "N");
  EXPECT_EQ(none[0].StartMs, 0);
  EXPECT_EQ(none[0].EndMs, 2000);
}

// Every song of the corpus is covered from its start to its end, row after
// row, whatever the import finds.
TEST(ChordReport, CorpusSongsAreCoveredWithoutGaps) {
  const TVoiceNames voices;
  int songs = 0;
  for (const auto& path : test::CorpusFiles()) {
    if (!test::IsMidiName(path)) continue;
    TSongStore song;
    TNullSongHooks hooks;
    if (!OpenSong(song, path.string(), voices, hooks).Loaded) continue;
    // In both import modes the rows must start at 0, meet without gaps and end at the song's end
    // time, or at the last row's start if that is later.
    for (const bool pattern : {false, true}) {
      const std::vector<TReportRow> rows = ReportRows(song, ImportAllChannels(song, pattern));
      ASSERT_FALSE(rows.empty()) << path;
      EXPECT_EQ(rows.front().StartMs, 0) << path;
      EXPECT_EQ(rows.back().EndMs, std::max(rows.back().StartMs, SongPositionToTime(song, song.MaxSongPosition))) << path;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_LE(rows[i].StartMs, rows[i].EndMs) << path << " row " << i;
        EXPECT_FALSE(rows[i].Label.empty()) << path;
        if (i > 0) {
          EXPECT_EQ(rows[i].StartMs, rows[i - 1].EndMs) << path << " row " << i;
        }
      }
    }
    ++songs;
  }
  if (songs == 0) GTEST_SKIP() << "no corpus";
}

// Quoting happens for a comma, a quote or a line break, with inner quotes doubled.
TEST(ChordReport, CsvFieldsQuoteWhatWouldSplitThem) {
  EXPECT_EQ(CsvField("C:maj"), "C:maj");
  EXPECT_EQ(CsvField("C:(3,b5,b7)"), "\"C:(3,b5,b7)\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("a\nb"), "\"a\nb\"");
  EXPECT_EQ(CsvField(""), "");
}

struct ReportRun {
  int Status;
  std::string Out, Err;
};

ReportRun RunReport(std::vector<std::string> args) {
  const test::FakeVoiceNames voices;
  std::ostringstream out, err;
  const int status = RunChordReport(args, voices, out, err);
  return {status, out.str(), err.str()};
}

// Help goes to standard output with status 0, even after --pattern. Other refusals give status 2,
// except a folder without MIDI files, which gives 1.
TEST(ChordReport, CommandLineRefusesWhatItCannotReport) {
  test::TempDir dir;
  dir.Write("empty/notes.txt", "no song here");
  const std::string empty = (dir.Path() / "empty").string();
  const struct {
    std::vector<std::string> Args;
    int Status;
    const char* Out;  // the start of what goes to standard output
    std::string Err;  // a part of what goes to standard error
  } cases[] = {
      {{"--help"}, 0, "usage: chord_report [--pattern] FILE_OR_FOLDER...\n", ""},
      {{"--pattern", "--help"}, 0, "usage: chord_report", ""},
      {{"-h"}, 2, "", "chord_report: unknown option -h\nusage:"},
      {{}, 2, "", "usage: chord_report"},
      {{"--pattern"}, 2, "", "usage: chord_report"},
      {{"--patern", empty}, 2, "", "chord_report: unknown option --patern\nusage:"},
      {{(dir.Path() / "gone.mid").string()}, 2, "", "no such file or folder: "},
      {{empty}, 1, "", "no MIDI file (.mid, .midi, .kar) in " + empty},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.Args) line += a + " ";
    SCOPED_TRACE(line);
    const ReportRun run = RunReport(c.Args);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Out.substr(0, std::string(c.Out).size()), c.Out);
    // A prefix check against an empty string always passes, so an empty Out must be matched as the
    // whole output.
    if (*c.Out == '\0') {
      EXPECT_EQ(run.Out, "");
    }
    EXPECT_NE(run.Err.find(c.Err), std::string::npos) << run.Err;
  }
}

// A bar of C7(b5) then a bar of C: the first label holds commas.
TEST(ChordReport, LabelsWithCommasStayOneField) {
  // The first chord ends at tick 1900 and the next starts at 1920, yet its row begins at 2.000 s,
  // the end of the 2-second 4/4 bar.
  test::SmfTrack conductor;
  conductor.TimeSig(0, 4, 2).Tempo(0, 500000).End();
  test::SmfTrack notes;
  notes.NoteOn(0, 0, 60, 100).NoteOn(0, 0, 64, 100).NoteOn(0, 0, 66, 100).NoteOn(0, 0, 70, 100);
  notes.NoteOff(1900, 0, 60).NoteOff(0, 0, 64).NoteOff(0, 0, 66).NoteOff(0, 0, 70);
  notes.NoteOn(20, 0, 60, 100).NoteOn(0, 0, 64, 100).NoteOn(0, 0, 67, 100);
  notes.NoteOff(1920, 0, 60).NoteOff(0, 0, 64).NoteOff(0, 0, 67).End();
  const test::Bytes bytes = test::SmfBuilder(1, 480).Track(conductor).Track(notes).Build();
  test::TempDir dir;
  const std::string file = dir.Write("songs/c7b5.mid", std::string(bytes.begin(), bytes.end())).string();
  dir.Write("songs/readme.txt", "not a song");
  // The text file in the folder is skipped, so standard error counts one file.
  const ReportRun run = RunReport({(dir.Path() / "songs").string()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "song,start_s,end_s,label\n" + file + ",0.000,2.000,\"C:(3,b5,b7)\"\n" + file +
                         ",2.000,4.000,C:maj\n");
  EXPECT_NE(run.Err.find("1 files in "), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace lyrivo
