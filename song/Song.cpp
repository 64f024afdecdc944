/*
 * Builds detached event nodes, links them into a track's singly linked list and releases them
 * without leaving dangling pointers in the store. Nodes are owned only through a track's head and
 * each NextEvent link. TrkLastEvent, TrkPlayEvent, the XF header pointers, LastHiddenNote and the
 * key signature entries only observe them. Every release first nulls or moves those observers and
 * only then frees the nodes. ResetToEmptySong builds on ClearMidiMemory to leave the store as a
 * song without tracks.
 */
#include "song/Song.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace lyrivo {

// Each step moves the successor out before the old owner is destroyed, so the node freed in the
// loop already has a null link and its own destructor loops no further.
TypMidiEvent::~TypMidiEvent() {
  // Take the chain apart one node at a time: a recursive release of a track
  // with a million events would exhaust the stack.
  EventOwner rest = std::move(NextEvent);
  while (rest) rest = std::move(rest->NextEvent);
}

// DLength is read from data before data is moved into Meta; three tempo bytes give DLength 3.
EventOwner NewMetaEvent(std::int16_t type, std::string data, std::int32_t position) {
  auto e = std::make_unique<TypMidiEvent>();
  e->Command = 0xFF;
  e->DType = 2;
  e->MType = type;
  e->DLength = static_cast<std::int32_t>(data.size());
  e->Meta = std::move(data);
  e->Position = position;
  return e;
}

// Program change and channel pressure carry one data byte. Status 0xC3 masks to 0xC0, so DLength
// is 2 and data2 is forced to 0. ValueOrg starts equal to Value.
EventOwner NewChannelEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                           std::int32_t position) {
  auto e = std::make_unique<TypMidiEvent>();
  e->Command = status;
  e->DType = 1;
  e->MType = -1;
  const std::uint8_t kind = status & 0xF0;
  e->DLength = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
  if (e->DLength == 2) data2 = 0;
  e->Value = {data1, data2};
  e->ValueOrg = e->Value;
  e->Position = position;
  return e;
}

// Hidden, Meta and NoSyllable keep their defaults, and the copy is linked to nothing.
EventOwner CopyChannelEvent(const TypMidiEvent& e) {
  auto copy = std::make_unique<TypMidiEvent>();
  copy->Command = e.Command;
  copy->DLength = e.DLength;
  copy->DType = e.DType;
  copy->MType = e.MType;
  copy->Position = e.Position;
  copy->TimePosition = e.TimePosition;
  copy->Value = e.Value;
  copy->ValueOrg = e.ValueOrg;
  return copy;
}

// TrkLastEvent must be set whenever the list is not empty, since the tail is reached through it;
// TrkEventCounter is left to the caller.
PtrMidiEvent TMyTrack::Append(EventOwner node) {
  PtrMidiEvent raw = node.get();
  if (!TrkFirstEvent) {
    TrkFirstEvent = std::move(node);
  } else {
    TrkLastEvent->NextEvent = std::move(node);
  }
  TrkLastEvent = raw;
  return raw;
}

// The old successor is moved onto the new node before the new node is linked behind after, so no
// node is released on the way.
PtrMidiEvent TMyTrack::InsertAfter(PtrMidiEvent after, EventOwner node) {
  PtrMidiEvent raw = node.get();
  node->NextEvent = std::move(after->NextEvent);
  after->NextEvent = std::move(node);
  if (TrkLastEvent == after) TrkLastEvent = raw;
  return raw;
}

// Resetting the head frees the whole chain through the iterative destructor; the cursors are
// nulled because they pointed into it.
void TMyTrack::Clear() {
  TrkFirstEvent.reset();
  TrkLastEvent = nullptr;
  TrkPlayEvent = nullptr;
  TrkEventCounter = 0;
}

namespace {

// Every field outside the tracks' own cursors that observes an event node.
template <class Visit>
void ForEachObserver(TSongStore& song, Visit visit) {
  visit(song.XF_IHDCommonEvent);
  visit(song.XF_IHDLangEvent);
  visit(song.XF_LyrHeaderEvent);
  visit(song.LastHiddenNote);
  for (auto& keys : song.KeySignArray)
    for (auto& k : keys.ValArray) visit(k.MidiEvent);
}

}  // namespace

// A play cursor on the node falls back to its track's head, or to null when the node is the head
// itself.
void TSongStore::ForgetEvent(PtrMidiEvent node) {
  if (!node) return;
  ForEachObserver(*this, [node](PtrMidiEvent& p) {
    if (p == node) p = nullptr;
  });
  for (auto& t : MidiTrack) {
    if (t.TrkPlayEvent == node) t.TrkPlayEvent = t.First() == node ? nullptr : t.First();
  }
}

// With no node behind prev nothing happens. The victim stays alive until the call returns, after
// its observers are cleared.
void TSongStore::ReleaseEventAfter(TMyTrack& track, PtrMidiEvent prev) {
  EventOwner victim = std::move(prev->NextEvent);
  if (!victim) return;
  prev->NextEvent = std::move(victim->NextEvent);
  if (track.TrkLastEvent == victim.get()) track.TrkLastEvent = prev;
  if (track.TrkPlayEvent == victim.get()) track.TrkPlayEvent = prev;
  ForgetEvent(victim.get());
}

// The watched set lets each node be checked in constant time; the observer list is scanned only
// for nodes that something actually points at.
void TSongStore::ReleaseTrackEvents(TMyTrack& track) {
  // Gather the observers first, so the walk stays linear in the list length.
  std::vector<PtrMidiEvent*> observers;
  ForEachObserver(*this, [&observers](PtrMidiEvent& p) { observers.push_back(&p); });
  for (auto& t : MidiTrack) observers.push_back(&t.TrkPlayEvent);
  std::unordered_set<PtrMidiEvent> watched;
  for (PtrMidiEvent* o : observers)
    if (*o) watched.insert(*o);
  if (!watched.empty()) {
    for (PtrMidiEvent p = track.First(); p; p = p->Next()) {
      if (!watched.contains(p)) continue;
      for (PtrMidiEvent* o : observers)
        if (*o == p) *o = nullptr;
    }
  }
  track.Clear();
}

// Track slots stay in MidiTrack; only their lists are freed.
void TSongStore::ClearMidiMemory() {
  // Every observer of a node goes before the nodes do.
  ForEachObserver(*this, [](PtrMidiEvent& p) { p = nullptr; });
  for (auto& t : MidiTrack) t.Clear();
  MelodyTrack.Clear();
  UpdateMelodyTrack = true;
  HyphenArray.clear();
  HyphenArrayElements = 0;
  TrailingChunks.clear();
  MidiFileLoaded = false;
}

// One track slot and one key signature list are kept, so that index 0 stays valid. XF_TrackNb
// returns to its default of -1.
void ResetToEmptySong(TSongStore& song) {
  song.ClearMidiMemory();
  song.MidiTrack.clear();
  song.MidiTrack.resize(1);
  song.KeySignArray.clear();
  song.KeySignArray.resize(1);
  song.NumberOfSourceTracks = 0;
  song.MaxSongPosition = 0;
  song.TempoArray.clear();
  song.TempoArrayElements = 0;
  song.TempoArrayCounter = 0;
  song.TempoOffset = 0;
  song.TimeSignature.clear();
  song.TimeSignElements = 0;
  song.TimeSignCounter = 0;
  song.TimeZone.clear();
  song.TimeZoneElements = 0;
  song.HyphenArrayCounter = 0;
  song.dHyphenArray.clear();
  song.dHyphenArrayElements = 0;
  song.LyricsOnlyLines = false;
  song.XF_ChordsArray.clear();
  song.XF_Counter = 0;
  song.XF_Present = false;
  song.XF_TrackNb = -1;
  song.TransposeShift = 0;
  song.XF_ChordsShift = 0;
  song.MidiFileLoaded = false;
}

// Indexed by program number, 0 to 127.
const std::array<const char*, 128> GSInstrumentNames = {
    "Piano 1", "Piano 2", "Piano 3", "Honky-Tonk Piano", "E. Piano 1", "E. Piano 2",
    "Harpsichord", "Clav.", "Celeste", "Glockenspiel", "Music Box", "Vibraphone", "Marimba",
    "Xylophone", "Tubular-bell", "Santur", "Organ 1", "Organ 2", "Organ 3", "Church Org. 1",
    "Reed Organ", "Accordion Fr", "Harmonica", "Bandoneon", "Nylon-str. Gt", "Steel-str. Gt",
    "Jazz Gt.", "Clean Gt.", "Muted Gt.", "Overdrive Gt", "DistortionGt", "Gt.Harmonics",
    "Acoustic Bs.", "Fingered Bs.", "Picked Bs.", "Fretless Bs.", "Slap Bass 1", "Slap Bass 2",
    "Synth Bass 1", "Synth Bass 2", "Violin", "Viola", "Cello", "Contrabass", "Tremolo Str",
    "PizzicatoStr", "Harp", "Timpani", "Strings", "Slow Strings", "Syn.Strings1",
    "Syn.Strings2", "Choir Aahs", "Voice Oohs", "SynVox", "OrchestralHit", "Trumpet",
    "Trombone", "Tuba", "MutedTrumpet", "French Horn", "Brass 1", "Synth Brass1",
    "Synth Brass2", "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe",
    "English Horn", "Bassoon", "Clarinet", "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Bottle Blow", "Shakuhachi", "Whistle", "Ocarina", "Square Wave", "Saw Wave",
    "Syn.Calliope", "Chiffer Lead", "Charang", "Solo Vox", "5th Saw Wave", "Bass&Lead",
    "Fantasia", "Warm Pad", "Polysynth", "Space Voice", "Bowed Glass", "Metal Pad",
    "Helo Pad", "Sweep Pad", "Ice Rain", "Soundtrack", "Crystal", "Atmosphere", "Brightness",
    "Goblin", "Echo Drops", "Star Theme", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba",
    "Bag Pipe", "Fiddle", "Shanai", "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko", "Melo. Tom 1", "Synth Drum", "Reverse Cym.", "Gt.Fretnoise", "Breath Noise",
    "Seashore", "Bird", "Telephone 1", "Helicopter", "Applause", "Gun Shot"};

}  // namespace lyrivo
