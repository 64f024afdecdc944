/*
 * Finds chords on one channel by copying that channel's note events from the first source track
 * that has any into the scratch chain song.XF_Track. It then closes notes struck again before
 * their release and drops notes that are too short. Finally it walks the chain, counting held
 * notes and marking them in a 128-key pattern. At each release with three or more notes held long
 * enough, RecognizeChord names the pattern; equal codes in a row extend the last record. The three
 * steps must run in that order on the same chain, and the chain is cleared at the end.
 */
#include "chords/ChordDetection.h"

#include <algorithm>
#include <string>

#include "chords/ChordRecognizer.h"

namespace lyrivo {

namespace {

bool IsNote(const TypMidiEvent* e, std::int32_t ch) {
  // Both status bytes count as notes; a 0x90 with velocity 0 is a release under IsNoteOff.
  return e->Command == 0x80 + ch || e->Command == 0x90 + ch;
}
bool IsNoteOn(const TypMidiEvent* e, std::int32_t ch) { return e->Command == 0x90 + ch && e->Value[1] != 0; }
bool IsNoteOff(const TypMidiEvent* e, std::int32_t ch) { return IsNote(e, ch) && !IsNoteOn(e, ch); }

// Unlinks and releases the node after `prev` in the scratch chain.
void RemoveAfter(TMyTrack& chain, PtrMidiEvent prev) {
  // Taking ownership of the link detaches the victim; it is freed at scope end, after its
  // successor is relinked to `prev`.
  EventOwner victim = std::move(prev->NextEvent);
  if (!victim) return;
  prev->NextEvent = std::move(victim->NextEvent);
  // Keeps the tail pointer on a live node when the last node is removed.
  if (chain.TrkLastEvent == victim.get()) chain.TrkLastEvent = prev;
  --chain.TrkEventCounter;
}

bool TrackHasChannelNotes(const TMyTrack& track, std::int32_t ch) {
  if (!track.First()) return false;
  // Starts after the head node, which is never a note.
  for (PtrMidiEvent e = track.First()->Next(); e; e = e->Next())
    if (IsNote(e, ch)) return true;
  return false;
}

std::size_t SourceTrackCount(const TSongStore& song) {
  // Guards against NumberOfSourceTracks exceeding the tracks actually held.
  return std::min<std::size_t>(song.NumberOfSourceTracks, song.MidiTrack.size());
}

void SetKey(std::string& pattern, const TypMidiEvent* e, char c) {
  const std::uint8_t key = e->Value[0];
  // Keys outside the pattern are ignored; the pattern holds 128 characters.
  if (key < pattern.size()) pattern[key] = c;
}

}  // namespace

void FreeChordChannelTrack(TSongStore& song) { song.XF_Track.Clear(); }

void BuildChordChannelTrack(TSongStore& song, std::int32_t chordMidiChannel) {
  // Clears any earlier chain first; the event counter is kept by hand, starting at 1 for the head.
  FreeChordChannelTrack(song);
  TMyTrack& chain = song.XF_Track;
  chain.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
  chain.TrkEventCounter = 1;
  for (std::size_t t = 0; t < SourceTrackCount(song); ++t) {
    const TMyTrack& track = song.MidiTrack[t];
    if (!track.First()) continue;
    bool any = false;
    for (PtrMidiEvent e = track.First()->Next(); e; e = e->Next()) {
      if (!IsNote(e, chordMidiChannel)) continue;
      chain.Append(CopyChannelEvent(*e));
      ++chain.TrkEventCounter;
      any = true;
    }
    // Only the first track with notes on the channel is copied.
    if (any) break;
  }
  // The closing node becomes the `last` sentinel where the walk in DetectChordsFromChannel stops.
  chain.Append(NewMetaEvent(0x2F, std::string(), song.MaxSongPosition));
  ++chain.TrkEventCounter;
}

void CloseRetriggeredNotes(TSongStore& song, std::int32_t ch) {
  TMyTrack& chain = song.XF_Track;
  for (PtrMidiEvent e = chain.First(); e; e = e->Next()) {
    // E.g. key on at 0, on at 100, off at 200, off at 300: a release at 100 is put before the
    // second strike and the off at 200 is removed, leaving on 0, off 100, on 100, off 300.
    if (!IsNoteOn(e, ch)) continue;
    const std::uint8_t key = e->Value[0];
    bool inserted = false;
    PtrMidiEvent prev = e;
    for (PtrMidiEvent cur = e->Next(); cur; prev = cur, cur = cur->Next()) {
      if (!IsNote(cur, ch) || cur->Value[0] != key) continue;
      if (IsNoteOff(cur, ch)) {
        if (inserted) RemoveAfter(chain, prev);
        break;
      }
      auto off = std::make_unique<TypMidiEvent>();
      off->Command = static_cast<std::uint8_t>(0x90 + ch);
      off->DLength = e->DLength;
      off->DType = e->DType;
      off->MType = e->MType;
      off->Value = {key, 0};
      off->ValueOrg = {e->ValueOrg[0], 0};
      off->Position = cur->Position;
      off->TimePosition = cur->TimePosition;
      // Inserted between `prev` and `cur`, so the later scan moves on past the second strike and
      // inserts again for a third one.
      chain.InsertAfter(prev, std::move(off));
      ++chain.TrkEventCounter;
      inserted = true;
    }
  }
}

void RemoveShortNotes(TSongStore& song, std::int32_t ch) {
  TMyTrack& chain = song.XF_Track;
  if (!chain.First()) return;
  // E.g. a time base of 480 gives (480 >> 4) / 2 = 15 ticks.
  const std::int32_t window = (song.SourceTimeBase >> 4) / 2;
  PtrMidiEvent before = chain.First();
  PtrMidiEvent e = before->Next();
  while (e) {
    if (IsNoteOn(e, ch)) {
      bool removed = false;
      PtrMidiEvent prev = e;
      for (PtrMidiEvent cur = e->Next(); cur && cur->Position - e->Position <= window;
           prev = cur, cur = cur->Next()) {
        if (IsNoteOff(cur, ch) && cur->Value[0] == e->Value[0]) {
          // The release is removed before the strike: when it directly follows the strike, `prev`
          // is the strike itself and would be freed first.
          RemoveAfter(chain, prev);
          removed = true;
          break;
        }
      }
      if (removed) {
        RemoveAfter(chain, before);
        // Goes on from the node after the removed strike, leaving `before` unchanged.
        e = before->Next();
        continue;
      }
    }
    before = e;
    e = e->Next();
  }
}

bool DetectChordsFromChannel(const TChordTable& table, TSongStore& song, std::int32_t ch,
                             ASChords& chordsArray, std::int32_t& chordsArrayElements,
                             bool handOverPattern) {
  // Status arithmetic with another number would read other channels' events.
  if (ch < 0 || ch > 15) return false;
  bool hasNotes = false;
  for (std::size_t t = 0; t < SourceTrackCount(song) && !hasNotes; ++t)
    hasNotes = TrackHasChannelNotes(song.MidiTrack[t], ch);
  if (!hasNotes) return false;

  BuildChordChannelTrack(song, ch);
  CloseRetriggeredNotes(song, ch);
  RemoveShortNotes(song, ch);

  // A 64th note: 30 ticks at a time base of 480.
  const std::int32_t minLen = song.SourceTimeBase >> 4;
  const PtrMidiEvent last = song.XF_Track.TrkLastEvent;
  ASChords found;
  std::string previousCode;
  TChord chord;
  // One character per key, '1' while held.
  chord.Topology.assign(128, '0');
  std::int32_t held = 0;
  std::int32_t start = 0;

  PtrMidiEvent node = song.XF_Track.First();
  while (node) {
    // Gather the notes struck up to the next release.
    while (node && node != last && !IsNoteOff(node, ch)) {
      if (IsNoteOn(node, ch)) {
        ++held;
        SetKey(chord.Topology, node, '1');
        // A chord's start is the last strike before the release, not the first.
        start = node->Position;
      }
      node = node->Next();
    }
    if (!node) break;
    const std::int32_t end = node->Position;

    // E.g. at 480, strikes at 0, 0 and 10 with a release at 30 span only 20 of the needed 30
    // ticks, so no chord is named. Fewer than three held notes never take this path.
    if (held >= 3 && end - start < minLen) {
      // Too short to name: the released note leaves, the others stay.
      if (IsNoteOff(node, ch)) {
        held = std::max(0, held - 1);
        SetKey(chord.Topology, node, '0');
      }
      // A song that ends with notes held has no node after the last.
      if (node == last) break;
      node = node->Next();
      continue;
    }

    if (held < 3) {
      // Clearing the code makes the same chord after a gap start a new record.
      previousCode.clear();
    } else {
      RecognizeChord(table, chord);
      if (chord.Code == kNoChordCode) {
        previousCode.clear();
      } else if (chord.Code == previousCode && !found.empty()) {
        found.back().TicksRight = end;
        found.back().TicksLength = end - found.back().TicksLeft;
      } else {
        TSChords rec;
        rec.Name = chord.Name;
        rec.TicksLeft = start;
        rec.TicksLength = end - start;
        rec.TicksRight = end;
        if (handOverPattern) rec.Topology = chord.Topology;
        found.push_back(std::move(rec));
        previousCode = chord.Code;
      }
    }

    // Release until nothing is held, a note is struck or the song ends.
    while (node != last && IsNoteOff(node, ch)) {
      held = std::max(0, held - 1);
      SetKey(chord.Topology, node, '0');
      node = node->Next();
      if (!node || held == 0) break;
    }
    if (node == last) break;
  }

  // The chain is freed whether or not chords were found; the outputs are written only on success.
  FreeChordChannelTrack(song);
  if (found.empty()) return false;
  chordsArrayElements = static_cast<std::int32_t>(found.size());
  chordsArray = std::move(found);
  return true;
}

}  // namespace lyrivo
