/*
 * Turns XF chord records into Harte chord labels, and lays them out as rows of start time, end
 * time and label that cover the whole song. ImportAllChannels runs channel analysis and then the
 * chord import over every channel, and returns the new chord records that ReportRows reads.
 */
#include "chords/ChordReport.h"

#include <array>

#include "chords/ChordImport.h"
#include "song/TimeMap.h"
#include "song/XFChords.h"

namespace lyrivo {

namespace {

// Harte shorthands and interval lists by XF chord type; "" for no chord.
constexpr std::array<const char*, 38> kHarte = {
    "maj",        "maj6",        "maj7",    "maj7(#11)", "maj(9)",  "maj9",     "maj6(9)",  "aug",
    "min",        "min6",        "min7",    "hdim7",     "min(9)",  "min9",     "min7(11)", "minmaj7",
    "minmaj7(9)", "dim",         "dim7",    "7",         "sus4(b7)", "(3,b5,b7)", "9",      "7(#11)",
    "7(13)",      "7(b9)",       "7(b13)",  "7(#9)",     "aug(7)",  "aug(b7)",  "1",        "5",
    "sus4",       "sus2",        "",        "(3,b5,7)",  "(3,b5)",  "(b3,b5,7)"};

constexpr std::array<const char*, 12> kInterval = {"1", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7"};

}  // namespace

// Reads the chord root, chord type and bass bytes at offsets 3, 4 and 5 of the record; a text
// shorter than 7 bytes gives "N".
std::string HarteLabel(const std::string& meta) {
  if (meta.size() < 7) return "N";
  const auto cr = static_cast<std::uint8_t>(meta[3]);
  const auto ct = static_cast<std::uint8_t>(meta[4]);
  const auto bn = static_cast<std::uint8_t>(meta[5]);
  const int root = XFTonePitchClass(cr);
  // An unknown root, a type past the table, or type 34 (the empty entry) all give "N".
  if (root < 0 || ct >= kHarte.size() || *kHarte[ct] == '\0') return "N";
  std::string label = XFToneName(cr, false) + ":" + kHarte[ct];
  // The bass is written as its interval above the root. For root D (2) and bass F# (6), (6 - 2 +
  // 12) % 12 is 4, which gives "3", so the label is "D:maj/3".
  if (const int bass = XFTonePitchClass(bn); bass >= 0) label += std::string("/") + kInterval[static_cast<std::size_t>((bass - root + 12) % 12)];
  return label;
}

// Each chord closes the row of the chord before it at its own time. With no chords the result is
// one row from 0 to the song end, labelled "N".
std::vector<TReportRow> ReportRows(const TSongStore& song, const AXFArrayRec& chords) {
  const std::int32_t end = SongPositionToTime(song, song.MaxSongPosition);
  std::vector<TReportRow> rows;
  std::int32_t at = 0;
  std::string label = "N";
  for (const TXFArrayRec& c : chords) {
    const std::int32_t t = SongPositionToTime(song, c.TickPosition);
    // A row is added only when time moves forward, so of several chords at one time only the last
    // label remains. A first chord after time 0 adds a leading "N" row from 0.
    if (t > at || (rows.empty() && t > 0)) rows.push_back({at, t, label});
    at = t;
    label = HarteLabel(c.NewMeta);
  }
  // std::max keeps the last row from ending before it starts when the last chord lies past the
  // song end.
  rows.push_back({at, std::max(at, end), label});
  return rows;
}

AXFArrayRec ImportAllChannels(TSongStore& song, bool handOverPattern) {
  const TChannelAnalysis analysis = AnalyseChannels(song, handOverPattern);
  TImportChoice choice;
  choice.Channels.fill(true);
  // When analysis finds no usable bass channel, or finds channel 9, channel 1 is used instead.
  choice.BassNoteChannel = analysis.BassChannel >= 0 && analysis.BassChannel != 9 ? analysis.BassChannel : 1;
  choice.Spelling = {true, false};
  TChordImportResult result = ImportChords(song, analysis, choice);
  return std::move(result.XFNewArray);
}

}  // namespace lyrivo
