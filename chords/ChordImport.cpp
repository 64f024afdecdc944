/*
 * Turns the chord detection of each channel into one chord per beat and into XF chord records, and
 * it also writes placeholder lyrics. AnalyseChannels collects each channel's chords and the ticks
 * they cover. ImportChords then picks a source channel and lays a beat grid from the time map. It
 * gives each beat the chord that ChooseChord finds in the beat's window, adds bass notes from the
 * chosen channel and fills empty beats from other checked channels. It then folds the basses into
 * the first chord and keeps only chord changes. MakeSupportingLyrics writes the song's syllable
 * array and relies on TChordGrid's ZoneIndex, which each conversion leaves for the next step size.
 */
#include "chords/ChordImport.h"

#include <algorithm>
#include <limits>

#include "chords/ChordDetection.h"
#include "chords/ChordGrid.h"
#include "chords/ChordRecognizer.h"
#include "song/TimeMap.h"

namespace lyrivo {

namespace {

// Negative sums become 0 and sums past the int32 limit become that limit, so window ends and far
// positions never wrap.
std::int32_t ClampTick(std::int64_t tick) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(tick, 0, std::numeric_limits<std::int32_t>::max()));
}

// A channel's chord list with the order it was found to have: lists whose
// bounds rise (as the detection leaves them) are searched from the window
// on; any other list is scanned whole.
struct TChordSource {
  const std::vector<TSChords>* List = nullptr;
  bool Sorted = false;

  // Both bounds must be non-decreasing. With TicksRight rising, the partition on TicksRight < m in
  // ChooseChord is valid, and with TicksLeft rising the scan may stop at the first chord that
  // starts after the window. Empty and one-chord lists count as sorted.
  explicit TChordSource(const std::vector<TSChords>& list) : List(&list), Sorted(true) {
    for (std::size_t i = 1; i < list.size() && Sorted; ++i)
      Sorted = list[i - 1].TicksLeft <= list[i].TicksLeft && list[i - 1].TicksRight <= list[i].TicksRight;
  }
};

struct TFragment {
  const TSChords* Chord;
  std::int64_t Length;
};

// The chord that the window [m, n) takes from one channel, null for none.
const TSChords* ChooseChord(const TChordSource& source, std::int32_t m, std::int32_t n,
                              std::vector<TFragment>& fragments) {
  // The caller's buffer is cleared and refilled, so one vector serves every window.
  fragments.clear();
  const auto& list = *source.List;
  std::size_t first = 0;
  if (source.Sorted) {
    // Every chord that reaches into the window ends at or after its start.
    first = static_cast<std::size_t>(
        std::partition_point(list.begin(), list.end(), [m](const TSChords& c) { return c.TicksRight < m; }) -
        list.begin());
  }
  for (std::size_t i = first; i < list.size(); ++i) {
    const TSChords& c = list[i];
    if (source.Sorted && c.TicksLeft > n) break;
    const std::int64_t l = c.TicksLeft, r = c.TicksRight;
    // The four overlap cases are: the chord spans the whole window, it ends inside it, it lies
    // inside it (its own TicksLength counts), or it starts inside and runs past the end. A chord
    // that ends exactly at m adds nothing.
    if (l <= m && r >= n)
      fragments.push_back({&c, static_cast<std::int64_t>(n) - m});
    else if (l < m && m < r && r < n)
      fragments.push_back({&c, r - m});
    else if (l >= m && r <= n)
      fragments.push_back({&c, c.TicksLength});
    else if (m < l && l < n && n < r)
      fragments.push_back({&c, n - l});
  }
  // The winner must hold more than a third of the window. With a 480-tick window w is 160, so a
  // fragment of 161 ticks qualifies and one of 160 does not.
  const std::int64_t w = (static_cast<std::int64_t>(n) - m) / 3;
  if (fragments.empty()) return nullptr;
  if (fragments.size() == 1) return fragments[0].Length > w ? fragments[0].Chord : nullptr;
  // Of two fragments the longer wins, the first on a tie. The other one is not added, even when it
  // has the same name.
  if (fragments.size() == 2) {
    const TFragment& best = fragments[1].Length > fragments[0].Length ? fragments[1] : fragments[0];
    return best.Length > w ? best.Chord : nullptr;
  }
  // With three or more fragments, p is the first longest fragment of positive length. Fragments
  // with the same chord name add to its total, so a chord split into pieces can still pass the
  // threshold.
  std::size_t p = fragments.size();
  for (std::size_t i = 0; i < fragments.size(); ++i)
    if (fragments[i].Length > 0 && (p == fragments.size() || fragments[i].Length > fragments[p].Length)) p = i;
  if (p == fragments.size()) return nullptr;
  std::int64_t total = fragments[p].Length;
  for (std::size_t i = 0; i < fragments.size(); ++i)
    if (i != p && fragments[i].Chord->Name == fragments[p].Chord->Name) total += fragments[i].Length;
  return total > w ? fragments[p].Chord : nullptr;
}

// Only the name and the note pattern are copied; the beat keeps its own tick bounds.
void Take(TSChords& beat, const TSChords& chord) {
  beat.Name = chord.Name;
  beat.Topology = chord.Topology;
}

// Note-off (0x80) or note-on (0x90) status on the 0-based channel ch.
bool IsBassNote(const TypMidiEvent& e, std::int32_t ch) {
  return e.Command == 0x80 + ch || e.Command == 0x90 + ch;
}

// A struck note: a note-on of velocity 0 is a release.
bool IsBassStrike(const TypMidiEvent& e, std::int32_t ch) { return e.Command == 0x90 + ch && e.Value[1] != 0; }

// Tracks are searched in order, and the first one holding a note event on ch is returned. Each
// scan starts after the track's first event and stops before its last, the same bounds as the
// cursor walk in ImportChords.
const TMyTrack* FindBassTrack(const TSongStore& song, std::int32_t ch) {
  const std::size_t tracks = std::min<std::size_t>(song.NumberOfSourceTracks, song.MidiTrack.size());
  for (std::size_t t = 0; t < tracks; ++t) {
    const TMyTrack& track = song.MidiTrack[t];
    if (!track.First()) continue;
    for (PtrMidiEvent e = track.First()->Next(); e && e->Next(); e = e->Next())
      if (IsBassNote(*e, ch)) return &track;
  }
  return nullptr;
}

// The note pattern of a beat's chord for the bass tests: whole silent
// octaves at the bottom dropped, 24 characters.
std::string BassPattern(const std::string& topology) {
  // Example: twelve '0' followed by 30 characters yields the first 24 of those 30. A shorter rest
  // is padded with '0' to 24, so indexes note and note + 12 are in range for any pitch class.
  std::string_view p = topology;
  while (p.starts_with("000000000000")) p.remove_prefix(12);
  std::string out(p.substr(0, 24));
  out.resize(24, '0');
  return out;
}

}  // namespace

std::int32_t FindBassChannel(const TSongStore& song) {
  // The bass-voice test covers all channels first, so a lower tuba channel loses to a higher
  // bass-voice channel.
  for (std::int32_t n = 0; n < 16; ++n)
    if (song.BassOnChannel[static_cast<std::size_t>(n)]) return n;
  for (std::int32_t n = 0; n < 16; ++n)
    if (song.ProgChangeArr[static_cast<std::size_t>(n)] == 58) return n;
  return -1;
}

std::string ChannelCaption(const TSongStore& song, std::int32_t channel, std::int32_t count) {
  const auto n = static_cast<std::size_t>(channel);
  // Channel 0 gives "01" and channel 9 gives "10".
  std::string caption = (channel + 1 < 10 ? "0" : "") + std::to_string(channel + 1);
  if (song.ProgChangeArr[n] != -1) caption += " " + song.ProgChangeNames[n];
  if (count > 0) caption += " - " + std::to_string(count) + (song.BassOnChannel[n] ? " Noten" : " Akkorde");
  return caption;
}

TChannelAnalysis AnalyseChannels(TSongStore& song, bool handOverPattern) {
  TChannelAnalysis out;
  out.BassChannel = FindBassChannel(song);
  const TChordTable& table = ChordsTable();
  for (std::int32_t n = 0; n < 16; ++n) {
    TChordsOnChannel& channel = out.ChordsOnChannel[static_cast<std::size_t>(n)];
    const std::int32_t bank = song.Ctrl00Arr[static_cast<std::size_t>(n)];
    // Index 9 is channel 10. A skipped or bass channel keeps Count 0 but still gets a caption,
    // without the count suffix.
    const bool skipped = n == 9 || bank == 120 || bank == 126 || bank == 127;
    if (!skipped && n != out.BassChannel) {
      ASChords found;
      std::int32_t count = 0;
      // Chords are stored only when detection succeeds, and Coverage is the plain sum of their
      // TicksLength.
      if (DetectChordsFromChannel(table, song, n, found, count, handOverPattern)) {
        channel.Count = count;
        channel.ChordsArray.reserve(found.size());
        for (TSChords& c : found) {
          channel.Coverage += c.TicksLength;
          channel.ChordsArray.push_back(std::move(c));
        }
      }
    }
    out.Captions[static_cast<std::size_t>(n)] = ChannelCaption(song, n, channel.Count);
  }
  return out;
}

TChordImportResult ImportChords(const TSongStore& song, const TChannelAnalysis& analysis,
                           const TImportChoice& choice) {
  TChordImportResult result;
  const auto& channels = analysis.ChordsOnChannel;
  if (std::none_of(choice.Channels.begin(), choice.Channels.end(), [](bool b) { return b; })) {
    result.Outcome = TImportOutcome::NoChannel;
    return result;
  }

  // The source channel: the best covered, or, when that covers less than a
  // third of the song, the one with most chords if it has ten or more.
  const auto eligible = [&](std::int32_t n) {
    return choice.Channels[static_cast<std::size_t>(n)] && n != analysis.BassChannel;
  };
  std::int32_t source = -1;
  // The highest coverage wins, the lowest channel on a tie; a channel with no coverage is never
  // the source.
  for (std::int32_t n = 0; n < 16; ++n)
    if (eligible(n) && channels[static_cast<std::size_t>(n)].Coverage > 0 &&
        (source < 0 || channels[static_cast<std::size_t>(n)].Coverage > channels[static_cast<std::size_t>(source)].Coverage))
      source = n;
  if (source < 0) {
    result.Outcome = TImportOutcome::NoUsableChords;
    return result;
  }
  // Example: a song of 30000 ticks has a third of 10000. If the source covers 6000, the eligible
  // channel with most chords (lowest on a tie) is tried. With 12 chords it becomes the source and
  // coverage is set to the song length, so the next test passes; with 9 the result is
  // TooFewChords.
  const std::int64_t third = song.MaxSongPosition / 3;
  std::int64_t coverage = channels[static_cast<std::size_t>(source)].Coverage;
  if (coverage < third) {
    std::int32_t most = -1;
    for (std::int32_t n = 0; n < 16; ++n)
      if (eligible(n) && (most < 0 || channels[static_cast<std::size_t>(n)].Count > channels[static_cast<std::size_t>(most)].Count))
        most = n;
    if (most >= 0 && channels[static_cast<std::size_t>(most)].Count >= 10) {
      source = most;
      coverage = song.MaxSongPosition;
    }
  }
  if (coverage < third) {
    result.Outcome = TImportOutcome::TooFewChords;
    return result;
  }
  result.SourceChannel = source;

  TChordGrid grid(song);
  const std::int32_t tb = song.SourceTimeBase;
  // The grid reaches the bar four quarter notes past the last tick. TimeMapBeats may still stop
  // earlier, at the first bar that begins after the song.
  const std::int32_t bars = std::max<std::int32_t>(
      0, SongPositionToMBT(song, ClampTick(static_cast<std::int64_t>(song.MaxSongPosition) + 4 * tb)).Measure);

  // The beat grid: the bars and beats of the time map, each bar a run of
  // beats that read the same bar number. A bar that begins after the song
  // ends the grid, which holds at most kMaxGridBeats beats.
  auto& measures = result.MeasuresArray;
  std::int32_t barOfLast = 0;
  for (const TGridBeat& at : grid.TimeMapBeats(bars, kMaxGridBeats)) {
    // Beats arrive in rising order, so a new Measure value starts a new bar. Every bar therefore
    // has at least one beat, which the bass pass needs when it reads Beats[0].
    if (measures.empty() || at.Measure != barOfLast) measures.emplace_back();
    barOfLast = at.Measure;
    TMeasureRec& bar = measures.back();
    // Beats at or past the song's end keep their bar's beat count but get TicksLeft -1, so they
    // never receive a chord.
    bar.Beats.emplace_back().TicksLeft = at.Tick < song.MaxSongPosition ? at.Tick : -1;
  }
  // The signature in force at the start sizes every beat's window.
  const bool quarterBeats = song.TimeZoneElements > 0 && !song.TimeZone.empty() &&
                            song.TimeZone[static_cast<std::size_t>(FindTimeZone(song, 0))].TS_Denominator == 4;
  // Example at 480 ticks per quarter: a 4/4 start gives 480-tick windows and a 6/8 start gives
  // 240. That size applies to every beat, even after a signature change.
  const std::int32_t beatWindow = quarterBeats ? tb : tb / 2;

  std::vector<TFragment> fragments;
  {
    const TChordSource from(channels[static_cast<std::size_t>(source)].ChordsArray);
    for (TMeasureRec& bar : measures)
      for (TSChords& beat : bar.Beats) {
        if (beat.TicksLeft < 0) continue;
        const std::int32_t m = beat.TicksLeft;
        // The window is [m, m + beatWindow), and its end is clamped.
        if (const TSChords* c = ChooseChord(from, m, ClampTick(static_cast<std::int64_t>(m) + beatWindow), fragments))
          Take(beat, *c);
      }
  }

  // Bass notes, bar 2 on: the first note struck from 10 ticks before the
  // bar until 15 ticks before its second beat.
  const std::int32_t bassChannel = std::clamp(choice.BassNoteChannel, 0, 15);
  if (const TMyTrack* bassTrack = FindBassTrack(song, bassChannel)) {
    // One cursor serves all bars and only moves forward, so each bar searches on from where the
    // previous bar stopped. The first bar (index 0) is skipped.
    PtrMidiEvent cursor = bassTrack->First()->Next();
    for (std::size_t b = 1; b < measures.size(); ++b) {
      TMeasureRec& bar = measures[b];
      const std::int32_t start = bar.Beats[0].TicksLeft;
      // A one-beat bar takes the next bar's first tick as its second beat. The value is -1 when
      // neither exists or that beat lies past the song; hi is then negative and no bass is set.
      const std::int32_t second =
          bar.Beats.size() > 1 ? bar.Beats[1].TicksLeft : b + 1 < measures.size() ? measures[b + 1].Beats[0].TicksLeft : -1;
      if (start < 0) continue;
      // Example: a bar at 1920 with its second beat at 2400 takes the first note struck from tick
      // 1910 up to, but not including, 2385.
      const std::int64_t lo = static_cast<std::int64_t>(start) - 10;
      const std::int64_t hi = static_cast<std::int64_t>(second) - 15;
      // Events before lo and events that are not strikes on the channel are passed over. The walk
      // halts on the track's last event, which is never taken.
      while (cursor && cursor->Next() && (cursor->Position < lo || !IsBassStrike(*cursor, bassChannel)))
        cursor = cursor->Next();
      if (cursor && cursor->Next() && cursor->Position < hi) {
        // The pitch byte mod 12 gives a pitch class 0..11, which indexes kBassNoteNames.
        bar.BassNote = cursor->Value[0] % 12;
        bar.BassStr = kBassNoteNames[static_cast<std::size_t>(bar.BassNote)];
      }
    }
  }

  const auto hasBassAndFirstChord = [](const TMeasureRec& bar) {
    return bar.BassNote >= 0 && !bar.Beats.empty() && !bar.Beats[0].Name.empty();
  };
  const auto dropBass = [](TMeasureRec& bar) {
    bar.BassNote = -1;
    bar.BassStr.clear();
  };
  // A bass is dropped when its name and the first chord's name begin with the same character; only
  // those first characters are compared.
  for (TMeasureRec& bar : measures)
    if (hasBassAndFirstChord(bar) && bar.BassStr[0] == bar.Beats[0].Name[0]) dropBass(bar);

  // Empty beats from the other checked channels; the last that yields wins,
  // so they are tried from the last.
  std::vector<TChordSource> others;
  // Channels are collected from 15 downwards, so the highest checked channel that yields a chord
  // fills the beat. The source channel, the bass channel and channels without chords are left out.
  for (std::int32_t n = 15; n >= 0; --n)
    if (choice.Channels[static_cast<std::size_t>(n)] && n != source && n != analysis.BassChannel &&
        channels[static_cast<std::size_t>(n)].Count > 0)
      others.emplace_back(channels[static_cast<std::size_t>(n)].ChordsArray);
  for (TMeasureRec& bar : measures)
    for (TSChords& beat : bar.Beats) {
      // Only empty beats inside the song are filled; beats that already have a chord from the
      // source keep it.
      if (beat.TicksLeft < 0 || !beat.Name.empty()) continue;
      const std::int32_t m = beat.TicksLeft;
      const std::int32_t n = ClampTick(static_cast<std::int64_t>(m) + beatWindow);
      for (const TChordSource& from : others)
        if (const TSChords* c = ChooseChord(from, m, n, fragments)) {
          Take(beat, *c);
          break;
        }
    }

  // Basses that the chord holds already; the rest as slash chords.
  for (TMeasureRec& bar : measures) {
    if (!hasBassAndFirstChord(bar)) continue;
    const TSChords& first = bar.Beats[0];
    if (first.Name.starts_with(bar.BassStr)) {
      dropBass(bar);
      continue;
    }
    const std::string pattern = BassPattern(first.Topology);
    const auto note = static_cast<std::size_t>(bar.BassNote);
    // A bass note already present in either octave of the chord's pattern is dropped.
    if (pattern[note] == '1' || pattern[note + 12] == '1') dropBass(bar);
  }
  // Each remaining bass is set at its pitch class in the pattern's lowest octave, and the result
  // is recognised as a new chord. If the pattern is not recognised, the bar keeps its bass and its
  // chords unchanged.
  for (TMeasureRec& bar : measures) {
    if (!hasBassAndFirstChord(bar)) continue;
    TChord chord;
    chord.Topology = BassPattern(bar.Beats[0].Topology);
    chord.Topology[static_cast<std::size_t>(bar.BassNote)] = '1';
    RecognizeChord(chord);
    if (chord.Code == kNoChordCode) continue;
    dropBass(bar);
    // Every beat of the bar that carries the first beat's old name is renamed. A held chord
    // therefore stays one chord for the change filter below.
    const std::string old = bar.Beats[0].Name;
    for (TSChords& beat : bar.Beats)
      if (beat.Name == old) {
        beat.Name = chord.Name;
        beat.Topology = chord.Topology;
      }
  }

  // Chord changes only; names compare with their case (CM7 is not Cm7).
  std::string remembered;
  // Each beat is compared with the previous beat, and an empty beat resets the memory. So C,
  // empty, C writes C twice, while C, C writes it once.
  for (TMeasureRec& bar : measures)
    for (TSChords& beat : bar.Beats) {
      if (beat.Name == remembered)
        beat.Name.clear();
      else
        remembered = beat.Name;
    }

  for (const TMeasureRec& bar : measures)
    for (const TSChords& beat : bar.Beats) {
      // Only named beats inside the song become records, and they are taken in grid order, so
      // TickPosition rises.
      if (beat.Name.empty() || beat.TicksLeft < 0) continue;
      TXFArrayRec rec;
      rec.Chord = ChordNameToXFMeta(beat.Name, choice.Spelling, rec.NewMeta);
      if (rec.Chord.empty()) continue;
      rec.TickPosition = beat.TicksLeft;
      result.XFNewArray.push_back(std::move(rec));
    }
  // The outcome is Imported only when at least one record was written.
  result.Outcome = result.XFNewArray.empty() ? TImportOutcome::NoChords : TImportOutcome::Imported;
  return result;
}

// Imported has no message and yields an empty string.
std::string ImportMessage(TImportOutcome outcome, bool german) {
  switch (outcome) {
    case TImportOutcome::NoChannel:
      return german ? "Bitte wählen Sie mindestens ein Midikanal aus!"
                    : "You have to select at least one midi channel!";
    case TImportOutcome::NoUsableChords:
      return german ? "Leider keine brauchbaren Akkorde gefunden!" : "No usable chords found!";
    case TImportOutcome::TooFewChords:
      return german ? "Leider zu wenig Akkorde gefunden!" : "Too few usable chords found!";
    case TImportOutcome::NoChords:
      return german ? "Es wurden keine Akkorde gefunden ..." : "No chords were found ...";
    case TImportOutcome::Imported: break;
  }
  return {};
}

bool MakeSupportingLyrics(TSongStore& song) {
  TChordGrid grid(song);
  // This call also sets grid.ZoneIndex, which the first step() reads.
  const std::int32_t p = grid.MBTToSongPosition(3, 1, 0);
  if (p < 0) {
    song.HyphenArrayElements = 0;
    return false;
  }
  // A beat of an x/8 zone is half a quarter; never less than a tick, or a
  // song at one tick per quarter would never end.
  const auto step = [&]() -> std::int64_t {
    // Each step uses the zone left by the grid's last conversion, that is, the signature at the
    // previous position. Example at 480 ticks per quarter: 480 in x/4 and 240 otherwise; an index
    // past TimeZone also gives the half.
    const std::size_t z = static_cast<std::size_t>(std::max(0, grid.ZoneIndex));
    const bool quarter = z < song.TimeZone.size() && song.TimeZone[z].TS_Denominator == 4;
    return std::max<std::int64_t>(1, quarter ? song.SourceTimeBase : song.SourceTimeBase >> 1);
  };
  const auto barAt = [&](std::int64_t pos) {
    return grid.MeasureOf(ClampTick(pos));
  };

  // The file name after the last '/' is kept without its last four characters; a name shorter than
  // four becomes empty.
  std::string title = song.MidiFileName;
  if (const auto slash = title.rfind('/'); slash != std::string::npos) title.erase(0, slash + 1);
  title.resize(title.size() >= 4 ? title.size() - 4 : 0);

  // Counting as the entries are laid: the list runs two entries on past
  // the count of steps to the song's end.
  std::int64_t n = 7;
  {
    // Entries 0 to 4 are fixed. Each step adds one placeholder, or a line break and a placeholder
    // when the bar changes. n, starting at 7, ends as the index of the closing entry, and h holds
    // n + 1 entries.
    std::int32_t bar = 3;
    std::int64_t pos = p;
    std::int32_t placeholders = 1;
    while (pos <= song.MaxSongPosition && placeholders < kMaxGridBeats) {
      pos += step();
      const std::int32_t k = barAt(pos);
      n += k == bar ? 1 : 2;
      bar = k;
      ++placeholders;
    }
  }

  AHyphens h(static_cast<std::size_t>(n) + 1);
  // Writes past index n are ignored, so a bar change on the last index loses its placeholder
  // instead of overrunning h.
  const auto set = [&](std::int64_t i, std::int64_t pos, const char* text) {
    if (i > n) return;
    h[static_cast<std::size_t>(i)].SongPosition = ClampTick(pos);
    h[static_cast<std::size_t>(i)].Text = text;
  };
  set(0, 108, "");
  // set takes a C string, so the title is stored afterwards.
  h[0].Text = title;
  set(1, 112, "\r");
  set(2, 116, song.Settings.German() ? "Interpret" : "Artist");
  set(3, 120, "\r");
  set(4, p, "**** ");
  // The counting loop moved ZoneIndex, so it is reset to bar 3's zone. The steps below then repeat
  // the counting loop's step sizes.
  grid.MBTToSongPosition(3, 1, 0);
  std::int32_t bar = 3;
  for (std::int64_t i = 5; i < n; ++i) {
    const std::int64_t prev = h[static_cast<std::size_t>(i - 1)].SongPosition;
    const std::int64_t candidate = prev + step();
    const std::int32_t k = barAt(candidate);
    // In the same bar, a placeholder goes one step on. On a new bar, a line break goes 4 ticks
    // after the previous entry and the placeholder follows on the next index.
    if (k == bar) {
      set(i, candidate, "**** ");
    } else {
      set(i, prev + 4, "\r");
      ++i;
      set(i, candidate, "**** ");
      bar = k;
    }
  }
  set(n, static_cast<std::int64_t>(song.MaxSongPosition) + 100000, "\r");
  TZoneCursor cursor(song);
  for (std::size_t i = 0; i < h.size(); ++i) {
    THyphens& e = h[i];
    e.MTC = SongPositionToMTC(song, e.SongPosition, cursor);
    e.UndoSongPosition = e.SongPosition;
    e.TimePosition = SongPositionToTime(song, e.SongPosition, cursor);
    e.OrgIndex = static_cast<std::int32_t>(i);
  }
  song.HyphenArray = std::move(h);
  // The count is n, one less than the array size, so the closing entry at index n lies outside the
  // counted range.
  song.HyphenArrayElements = static_cast<std::int32_t>(n);
  return true;
}

}  // namespace lyrivo
