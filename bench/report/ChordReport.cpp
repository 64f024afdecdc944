/*
 * Turns MIDI files into CSV rows of timed chord labels. RunChordReport reads the arguments,
 * gathers the files (folders searched recursively, sorted per folder) and writes the header, then
 * calls Report once per file. Report opens the song and runs the chord import over all channels
 * through ImportAllChannels. ReportRows then turns the chord positions into millisecond spans with
 * SongPositionToTime and names each span with HarteLabel. CsvField quotes each text field, and
 * every failure is reported on `err` while the CSV stays on `out`.
 */
#include "bench/report/ChordReport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "chords/ChordImport.h"
#include "chords/ChordsData.h"
#include "song/OpenSong.h"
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

// Indexed by semitones above the root, 0 to 11.
constexpr std::array<const char*, 12> kInterval = {"1", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7"};

constexpr const char* kUsage =
    "usage: chord_report [--pattern] FILE_OR_FOLDER...\n"
    "Writes as CSV \"song,start_s,end_s,label\" the chords that Save of the chord\n"
    "import would write into each MIDI file (all channels checked, flats, the\n"
    "analysis' bass channel, 100 % speed); folders are searched for .mid, .midi\n"
    "and .kar files.\n"
    "  --pattern  hand the recognised note patterns to the import's bass steps\n"
    "  --help     show this text\n";

namespace fs = std::filesystem;

bool IsMidiName(const fs::path& p) {
  std::string ext = p.extension().string();
  // Lower-cased first, so ".MID" and ".Kar" also match.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".mid" || ext == ".midi" || ext == ".kar";
}

void Row(std::ostream& out, const std::string& song, std::int32_t startMs, std::int32_t endMs,
         const std::string& label) {
  char times[64];
  // Milliseconds become seconds with three decimals, e.g. 1500 gives ",1.500,".
  std::snprintf(times, sizeof times, ",%.3f,%.3f,", startMs / 1000.0, endMs / 1000.0);
  out << CsvField(song) << times << CsvField(label) << '\n';
}

void Report(std::ostream& out, std::ostream& err, const std::string& file, const IVoiceNames& voices,
            bool pattern) {
  TSongStore song;
  TNullSongHooks hooks;
  song.Settings.PlaybackSpeed = 0;
  const TOpenSongResult opened = OpenSong(song, file, voices, hooks);
  if (!opened.Loaded) {
    err << file << ": cannot open: " << opened.Error << '\n';
    // A file that cannot be opened still gets one row, 0 to 0 with label "N", so every input file
    // shows up in the CSV.
    Row(out, file, 0, 0, "N");
    return;
  }
  const AXFArrayRec chords = ImportAllChannels(song, pattern);
  // ReportRows still yields one "N" row from 0 to the song's end when the list is empty.
  if (chords.empty()) err << file << ": no chord\n";
  for (const TReportRow& r : ReportRows(song, chords)) Row(out, file, r.StartMs, r.EndMs, r.Label);
}

}  // namespace

std::string HarteLabel(const std::string& meta) {
  // Byte 3 gives the root through XFTonePitchClass, byte 4 indexes kHarte and byte 5 gives the
  // bass, so shorter input has nothing to read.
  if (meta.size() < 7) return "N";
  const auto cr = static_cast<std::uint8_t>(meta[3]);
  const auto ct = static_cast<std::uint8_t>(meta[4]);
  const auto bn = static_cast<std::uint8_t>(meta[5]);
  const int root = XFTonePitchClass(cr);
  // "N" for a root without a pitch class, a type past the 38 entries, or the empty entry at index
  // 34.
  if (root < 0 || ct >= kHarte.size() || *kHarte[ct] == '\0') return "N";
  std::string label = XFToneName(cr, false) + ":" + kHarte[ct];
  // The bass is written as its interval above the root; e.g. root 9 and bass 0 give (0 - 9 + 12) %
  // 12 = 3, which is "b3".
  if (const int bass = XFTonePitchClass(bn); bass >= 0) label += std::string("/") + kInterval[static_cast<std::size_t>((bass - root + 12) % 12)];
  return label;
}

std::vector<TReportRow> ReportRows(const TSongStore& song, const AXFArrayRec& chords) {
  // The end row runs to the time of MaxSongPosition.
  const std::int32_t end = SongPositionToTime(song, song.MaxSongPosition);
  std::vector<TReportRow> rows;
  std::int32_t at = 0;
  std::string label = "N";
  for (const TXFArrayRec& c : chords) {
    const std::int32_t t = SongPositionToTime(song, c.TickPosition);
    // A row is closed only when time moves on, so chords at the same instant leave only the last
    // label. A first chord at 0 ms adds no leading "N" row; chords at 0 and 2000 ms give {0, 2000,
    // first} and then the last row.
    if (t > at || (rows.empty() && t > 0)) rows.push_back({at, t, label});
    at = t;
    label = HarteLabel(c.NewMeta);
  }
  // std::max keeps the last row from ending before it starts when a chord lies past the song's
  // end.
  rows.push_back({at, std::max(at, end), label});
  return rows;
}

AXFArrayRec ImportAllChannels(TSongStore& song, bool handOverPattern) {
  const TChannelAnalysis analysis = AnalyseChannels(song, handOverPattern);
  TImportChoice choice;
  choice.Channels.fill(true);
  // Channel 9 (0-based) is never taken as the bass channel; without a usable one, index 1 is used.
  choice.BassNoteChannel = analysis.BassChannel >= 0 && analysis.BassChannel != 9 ? analysis.BassChannel : 1;
  choice.Spelling = {true, false};
  TChordImportResult result = ImportChords(song, analysis, choice);
  return std::move(result.XFNewArray);
}

std::string CsvField(const std::string& s) {
  // Fields without a comma, quote, LF or CR are written as they are.
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    // Each quote is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

int RunChordReport(std::span<const std::string> args, const IVoiceNames& voices, std::ostream& out,
                   std::ostream& err) {
  bool pattern = false;
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    if (arg == "--help") {
      out << kUsage;
      return 0;
    }
    if (arg == "--pattern") {
      pattern = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      err << "chord_report: unknown option " << arg << '\n' << kUsage;
      return 2;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    err << kUsage;
    return 2;
  }
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code ec;
    // The error_code overloads do not throw, and a failed check counts as "not there".
    if (!fs::exists(path, ec)) {
      err << "chord_report: no such file or folder: " << path << '\n';
      return 2;
    }
    if (!fs::is_directory(path, ec)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(path, ec))
      if (e.is_regular_file() && IsMidiName(e.path())) found.push_back(e.path().string());
    if (found.empty()) err << "chord_report: no MIDI file (.mid, .midi, .kar) in " << path << '\n';
    // Sorting is per folder; folders and files keep the order of the arguments.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  // Reached only when every argument was a folder without MIDI files.
  if (files.empty()) return 1;
  // Called once, before the clock starts, so its work is not counted in the reported time.
  ChordsTable();
  const auto start = std::chrono::steady_clock::now();
  out << "song,start_s,end_s,label\n";
  for (const std::string& f : files) Report(out, err, f, voices, pattern);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The summary goes to `err`, so `out` holds only the CSV.
  err << files.size() << " files in " << ms.count() << " ms\n";
  return 0;
}

}  // namespace lyrivo
