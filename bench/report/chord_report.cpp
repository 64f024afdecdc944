// chord_report [--pattern] FILE_OR_FOLDER...
//
// Writes, as CSV "song,start_s,end_s,label", the chords that Save of the
// chord import would write into each MIDI file (all channels checked, flats,
// the analysis' bass channel, 100 % speed), from the song's start to its end.
// --pattern hands the recognised note patterns to the import's bass steps.
// A file that fails or yields no chord gets one "N" row and a line on stderr.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/VoiceNames.h"
#include "chords/ChordReport.h"
#include "chords/ChordsData.h"
#include "song/OpenSong.h"
#include "song/TimeMap.h"

namespace {

namespace fs = std::filesystem;
using namespace lyrivo;

bool IsMidiName(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".mid" || ext == ".midi" || ext == ".kar";
}

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void Row(const std::string& song, std::int32_t startMs, std::int32_t endMs, const std::string& label) {
  std::printf("%s,%.3f,%.3f,%s\n", CsvField(song).c_str(), startMs / 1000.0, endMs / 1000.0, label.c_str());
}

void Report(const std::string& file, const IVoiceNames& voices, bool pattern) {
  TSongStore song;
  TNullSongHooks hooks;
  song.Settings.PlaybackSpeed = 0;
  const TOpenSongResult opened = OpenSong(song, file, voices, hooks);
  if (!opened.Loaded) {
    std::fprintf(stderr, "%s: cannot open: %s\n", file.c_str(), opened.Error.c_str());
    Row(file, 0, 0, "N");
    return;
  }
  const AXFArrayRec chords = ImportAllChannels(song, pattern);
  if (chords.empty()) std::fprintf(stderr, "%s: no chord\n", file.c_str());
  for (const TReportRow& r : ReportRows(song, chords)) Row(file, r.StartMs, r.EndMs, r.Label);
}

}  // namespace

int main(int argc, char** argv) {
  bool pattern = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pattern") {
      pattern = true;
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<std::string> found;
      for (const auto& e : fs::recursive_directory_iterator(arg, ec))
        if (e.is_regular_file() && IsMidiName(e.path())) found.push_back(e.path().string());
      std::sort(found.begin(), found.end());
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: chord_report [--pattern] FILE_OR_FOLDER...\n");
    return 2;
  }
  ChordsTable();
  const TVoiceNames voices;
  const auto start = std::chrono::steady_clock::now();
  std::printf("song,start_s,end_s,label\n");
  for (const std::string& f : files) Report(f, voices, pattern);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::fprintf(stderr, "%zu files in %lld ms\n", files.size(), static_cast<long long>(ms.count()));
  return 0;
}
