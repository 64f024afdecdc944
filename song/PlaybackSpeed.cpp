#include "song/PlaybackSpeed.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "song/TimeMap.h"

namespace lyrivo {

namespace {

constexpr std::int32_t kDefaultTempo = 500000;

std::int32_t SpeedPercent(std::uint8_t playbackSpeed) {
  static constexpr std::int32_t kPercent[] = {100, 90, 80, 70, 60, 50};
  return playbackSpeed < 6 ? kPercent[playbackSpeed] : 100;
}

bool IsTempoEvent(const TypMidiEvent& e) {
  // The reader maps only tempo events of three bytes, so only those count.
  return e.Command == 0xFF && e.MType == 0x51 && e.Meta.size() == 3;
}

// Calls `visit(event, k)` for tempo event k of track 0 while the map has an
// entry k, which holds that event's tempo as read. Returns the number of tempo
// events minus one.
template <typename Event, typename F>
std::int32_t ForEachTempoEvent(const TSongStore& song, F visit) {
  std::int32_t k = -1;
  if (song.MidiTrack.empty()) return k;
  const auto entries = static_cast<std::int64_t>(song.TempoArray.size());
  for (Event* e = song.MidiTrack[0].First(); e; e = e->Next()) {
    if (!IsTempoEvent(*e)) continue;
    if (++k < entries) visit(*e, k);
  }
  return k;
}

// The low 24 bits of a tempo, as a tempo event holds them.
std::string TempoData(std::int32_t v) {
  return std::string{static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>(v & 0xFF)};
}

void SetEntryTempo(TTempo& entry, std::int32_t v) {
  entry.TempoLongInt = v;
  entry.Tempo = TempoToBpm(v);
}

// Rewrites every tempo event of track 0 and its map entry with the tempo that
// `tempoFor` makes of the tempo as read; the tempo window's offset they carry
// becomes `bpmOffset`. A default entry 0 gets `defaultTempo`.
template <typename F>
void RewriteTempoEvents(TSongStore& song, int bpmOffset, std::int32_t defaultTempo, F tempoFor) {
  song.TempoArrayCounter = -1;
  song.TempoOffset = bpmOffset;
  if (song.MidiTrack.empty()) return;

  // Once the time map has put a 120 bpm entry in front (the first tempo event
  // lies after tick 0 but entry 0 is at tick 0), event k's map entry is k + 1.
  std::int32_t mapOffset = 0;
  for (PtrMidiEvent e = song.MidiTrack[0].First(); e; e = e->Next()) {
    if (!IsTempoEvent(*e)) continue;
    if (e->Position != 0 && !song.TempoArray.empty() && song.TempoArray[0].SongPosition == 0)
      mapOffset = 1;
    break;
  }

  const auto entries = static_cast<std::int64_t>(song.TempoArray.size());
  song.TempoArrayCounter = ForEachTempoEvent<TypMidiEvent>(song, [&](TypMidiEvent& e, std::int32_t k) {
    const std::int32_t v = tempoFor(song.TempoArray[k].OriginalTempoLongint);
    e.Meta = TempoData(v);
    e.DLength = 3;
    if (k + mapOffset < entries) SetEntryTempo(song.TempoArray[k + mapOffset], v);
  });
  if (entries == 0) return;
  // Entry 0 is the default one when the map put it in front or the song has
  // no tempo event at all.
  if (mapOffset == 1 || song.TempoArrayCounter < 0) SetEntryTempo(song.TempoArray[0], defaultTempo);
  // The opener's closing copies behind the last event's entry may start the
  // zone after the song, so they keep the tempo of the entry before them.
  const std::int64_t used = std::clamp<std::int64_t>(song.TempoArrayElements, 0, entries);
  for (std::int64_t j = std::max(song.TempoArrayCounter, 0) + mapOffset + 1; j < used; ++j)
    SetEntryTempo(song.TempoArray[j], song.TempoArray[j - 1].TempoLongInt);
}

void Rebuild(TSongStore& song, ISongHooks& hooks) {
  SetTimeZones(song);
  const std::int32_t length = SetTimePositions(song, hooks);
  UpdateHyphenTimes(song);
  song.HyphenArrayCounter = 0;
  hooks.SelectHyphenAtPosition(0);
  hooks.SetPositionLabel("1:01");
  hooks.SetPosSlider(0, length);
}

}  // namespace

std::int32_t ScaledTempo(std::int32_t tempoAsRead, std::uint8_t playbackSpeed) {
  const std::int64_t percent = SpeedPercent(playbackSpeed);
  const std::int64_t v = static_cast<std::int64_t>(tempoAsRead) * 100 / percent;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::uint16_t TempoToBpm(std::int32_t microsPerQuarter) {
  if (microsPerQuarter <= 0) return 0;
  const double bpm = std::nearbyint(60000000.0 / microsPerQuarter);
  return static_cast<std::uint16_t>(std::min(bpm, 65535.0));
}

std::int32_t DefaultTempo(std::uint8_t playbackSpeed) { return ScaledTempo(kDefaultTempo, playbackSpeed); }

std::int32_t OffsetTempo(std::int32_t tempoAsRead, std::uint8_t playbackSpeed, int bpmOffset) {
  if (tempoAsRead <= 0) return tempoAsRead;
  const std::int32_t scaled = ScaledTempo(tempoAsRead, playbackSpeed);
  if (bpmOffset == 0 || scaled <= 0) return scaled;
  // Below 4 bpm a tempo no longer fits 24 bits; at 0 it has no meaning.
  const double bpm = std::max(std::nearbyint(60000000.0 / scaled) + bpmOffset, 4.0);
  return static_cast<std::int32_t>(std::nearbyint(60000000.0 / bpm));
}

void SetWorkingTempo(TSongStore& song) {
  const std::uint8_t speed = song.Settings.PlaybackSpeed;
  RewriteTempoEvents(song, 0, DefaultTempo(speed), [speed](std::int32_t o) { return ScaledTempo(o, speed); });
}

std::vector<TSavedTempo> SavedTempos(const TSongStore& song) {
  std::vector<TSavedTempo> saved;
  // At 100 % the events hold just that.
  if (SpeedPercent(song.Settings.PlaybackSpeed) == 100) return saved;
  const int offset = song.TempoOffset;
  ForEachTempoEvent<const TypMidiEvent>(song, [&](const TypMidiEvent& e, std::int32_t k) {
    saved.push_back({&e, TempoData(OffsetTempo(song.TempoArray[k].OriginalTempoLongint, 0, offset))});
  });
  return saved;
}

void SlowDownTempo(TSongStore& song, ISongHooks& hooks) {
  if (!song.MidiFileLoaded) return;
  SetWorkingTempo(song);
  Rebuild(song, hooks);
}

void SetTempoOffset(TSongStore& song, ISongHooks& hooks, int bpmOffset) {
  if (!song.MidiFileLoaded) return;
  const std::uint8_t speed = song.Settings.PlaybackSpeed;
  RewriteTempoEvents(song, bpmOffset, DefaultTempo(speed),
                     [speed, bpmOffset](std::int32_t o) { return OffsetTempo(o, speed, bpmOffset); });
  Rebuild(song, hooks);
}

void RestoreTempo(TSongStore& song, ISongHooks& hooks) {
  if (!song.MidiFileLoaded) return;
  RewriteTempoEvents(song, 0, kDefaultTempo, [](std::int32_t o) { return o; });
  Rebuild(song, hooks);
}

}  // namespace lyrivo
