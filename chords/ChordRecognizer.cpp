#include "chords/ChordRecognizer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lyrivo {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kSus2ToSus4 = {{
    {"C", "G"},   {"C#", "G#"}, {"Db", "Ab"}, {"D", "A"},  {"D#", "A#"}, {"Eb", "Bb"},
    {"E", "B"},   {"F", "C"},   {"F#", "C#"}, {"Gb", "Db"}, {"G", "D"},  {"G#", "D#"},
    {"Ab", "Eb"}, {"A", "E"},   {"A#", "F"},  {"Bb", "F"},  {"B", "Gb"},
}};

std::ptrdiff_t Highest(const std::string& p) {
  const auto pos = p.rfind('1');
  return pos == std::string::npos ? -1 : static_cast<std::ptrdiff_t>(pos);
}

std::ptrdiff_t Lowest(const std::string& p) {
  const auto pos = p.find('1');
  return pos == std::string::npos ? -1 : static_cast<std::ptrdiff_t>(pos);
}

bool HasNote(const std::string& p, std::ptrdiff_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < p.size() && p[static_cast<std::size_t>(i)] == '1';
}

void Set(std::string& p, std::ptrdiff_t i, char c) { p[static_cast<std::size_t>(i)] = c; }

void FitTo48(std::string& p) { p.resize(kTopologyLength, '0'); }

// Every run of silent semitones shrinks by whole octaves. Any character
// other than "1" is silent, so that the steps below can rely on notes at
// most an octave apart, the lowest in the first octave.
std::string ShrinkSilentOctaves(std::string_view topology) {
  std::string p;
  p.reserve(topology.size());
  std::size_t i = 0;
  while (i < topology.size()) {
    if (topology[i] == '1') {
      p.push_back(topology[i++]);
      continue;
    }
    std::size_t run = 0;
    while (i < topology.size() && topology[i] != '1') ++run, ++i;
    p.append(run % 12, '0');
  }
  return p;
}

bool Missing(const TChord& chord) { return chord.Code == kNoChordCode; }

// Pitch class of the root that a chord name begins with, -1 when it begins
// with no note letter.
int RootPitchClass(std::string_view name) {
  static constexpr std::array<int, 7> kLetters = {9, 11, 0, 2, 4, 5, 7};  // A to G
  if (name.empty() || name[0] < 'A' || name[0] > 'G') return -1;
  int pc = kLetters[static_cast<std::size_t>(name[0] - 'A')];
  if (name.size() >= 2 && name[1] == 'b') pc += 11;
  if (name.size() >= 2 && name[1] == '#') pc += 1;
  return pc % 12;
}

}  // namespace

void LookupTopology(const TChordTable& table, std::string_view pattern, TChord& chord, TLookupMode mode) {
  const auto find = [&](std::string_view p) {
    return mode == TLookupMode::Index ? table.Find(p) : table.FindLinear(p);
  };
  std::int32_t e = find(pattern);
  if (e < 0 && pattern.size() == kTopologyLength && pattern.substr(36).find('1') == std::string_view::npos) {
    std::string higher(12, '0');
    higher.append(pattern.substr(0, kTopologyLength - 12));
    e = find(higher);
  }
  if (e >= 0) {
    const T_ChordsRec& rec = table.ChordsTable[static_cast<std::size_t>(e)];
    chord.Code = {static_cast<char>(rec.ChordRoot), static_cast<char>(rec.ChordType)};
    chord.Name = rec.Name;
  }
  const auto sus2 = chord.Name.find("sus2", 1);
  if (sus2 != std::string::npos) {
    std::string root = chord.Name.substr(0, sus2);
    for (const auto& [from, to] : kSus2ToSus4)
      if (root == from) {
        root = to;
        break;
      }
    chord.Name = root + "sus4";
  }
}

void RecognizeChord(TChord& chord) { RecognizeChord(ChordsTable(), chord); }

void RecognizeChord(const TChordTable& table, TChord& chord, TLookupMode mode) {
  const auto lookup = [&](const std::string& p) { LookupTopology(table, p, chord, mode); };
  chord.Code = std::string(kNoChordCode);
  chord.Name.clear();
  std::string p = ShrinkSilentOctaves(chord.Topology);

  if (std::count(p.begin(), p.end(), '1') < 3) return;

  // A top note that only doubles the note below it.
  {
    const auto h = Highest(p);
    const auto h2 = p.find_last_of('1', static_cast<std::size_t>(h) - 1);
    if (h2 != std::string::npos && h - static_cast<std::ptrdiff_t>(h2) == 12) Set(p, h, '0');
  }

  // Fold the top down until the chord spans at most 47 semitones.
  const auto l = Lowest(p);
  std::ptrdiff_t span = 0;
  while (true) {
    const auto h = Highest(p);
    if (h == l) return;
    span = h - l;
    if (span <= 47) break;
    Set(p, h, '0');
    Set(p, h - 12, '1');
  }

  FitTo48(p);
  lookup(p);

  // Notes doubled an octave above the note below them are dropped together
  // with the octave, so what lies above moves down.
  if (Missing(chord) && p.find("00000000000") != std::string::npos) {
    std::string q = p;
    const bool lowAtTwelve = q.compare(0, 11, "00000000000") == 0;
    if (lowAtTwelve) q[0] = '1';
    for (auto pos = q.find("00000000000"); pos != std::string::npos && pos > 0; pos = q.find("00000000000"))
      q.erase(pos, 12);
    if (lowAtTwelve) q[0] = '0';
    FitTo48(q);
    lookup(q);
  }

  if (Missing(chord) && span >= 25 && Highest(p) >= 12) {
    const auto h = Highest(p);
    Set(p, h, '0');
    Set(p, h - 12, '1');
    lookup(p);
  }

  if (!Missing(chord)) return;
  auto n = std::count(p.begin(), p.end(), '1');
  if (n < 4) return;

  auto h = Highest(p);
  if (h >= 12) {
    if (HasNote(p, h - 12)) {
      Set(p, h, '0');
      --n;
      lookup(p);
    } else if (h >= 24 && HasNote(p, h - 24)) {
      Set(p, h, '0');
      --n;
      lookup(p);
    }
  }
  if (!Missing(chord) || n < 4) return;

  h = Highest(p);
  if (h < 12) return;
  if (HasNote(p, h - 12)) {
    Set(p, h, '0');
    --n;
    lookup(p);
    if (Missing(chord) && n >= 4) {
      h = Highest(p);
      if (h >= 12 && HasNote(p, h - 12)) {
        Set(p, h, '0');
        lookup(p);
      }
    }
    return;
  }

  // The lowest note as a slash bass under the rest.
  const auto low = Lowest(p);
  const int bassClass = static_cast<int>(low % 12);
  const std::string_view bass = kBassNoteNames[static_cast<std::size_t>(bassClass)];
  Set(p, low, '0');
  if (Lowest(p) >= 12) {
    p.erase(0, 12);
    FitTo48(p);
  }
  lookup(p);
  // A bass that is the chord's own root is not written twice. Compare
  // pitches, not letters, so that a D under Db7 still shows.
  if (!Missing(chord) && RootPitchClass(chord.Name) != bassClass) {
    chord.Name += '/';
    chord.Name += bass;
  }
}

}  // namespace lyrivo
