// The song records and the song store: one song at a time, owned by the main
// window and reached by the player and the windows through that one owner.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lyrivo {

// Raised by the MIDI file reader and writers. A failed opening shows its text
// with the offset as the reason. `Offset` is the byte offset of the failure in
// the file being read, -1 when it does not apply.
class EMidiError : public std::runtime_error {
 public:
  explicit EMidiError(const std::string& text, std::int64_t offset = -1)
      : std::runtime_error(text), Offset(offset) {}
  std::int64_t Offset;
};

struct TypMidiEvent;
// Observing pointer to an event node; nodes are owned through `NextEvent`.
using PtrMidiEvent = TypMidiEvent*;

// One event of a track: a node of the track's singly linked list. Each node
// owns the rest of its list through `NextEvent`; the destructor releases a
// chain iteratively so that long tracks cannot overflow the stack.
struct TypMidiEvent {
  std::uint8_t Command = 0;          // status byte, 0xFF for meta events
  std::int32_t DLength = 0;          // channel: 2 or 3 with status; else bytes in Meta
  std::uint8_t DType = 0;            // 1 channel message, 2 sysex or meta
  bool Hidden = false;
  std::string Meta;                  // data bytes of sysex/meta events (8-bit)
  std::int16_t MType = -1;           // meta type, -1 for other events
  // A lyric event of the file that gave no syllable (a "%" chord name): the
  // write-back of the syllables leaves it where it is.
  bool NoSyllable = false;
  std::unique_ptr<TypMidiEvent> NextEvent;
  std::int32_t Position = 0;         // ticks
  std::int32_t TimePosition = 0;     // milliseconds
  std::array<std::uint8_t, 2> Value{};
  std::array<std::uint8_t, 2> ValueOrg{};

  TypMidiEvent() = default;
  TypMidiEvent(const TypMidiEvent&) = delete;
  TypMidiEvent& operator=(const TypMidiEvent&) = delete;
  ~TypMidiEvent();

  PtrMidiEvent Next() const { return NextEvent.get(); }
};

using EventOwner = std::unique_ptr<TypMidiEvent>;

// Makes a detached node; the caller links it into a track.
EventOwner NewMetaEvent(std::int16_t type, std::string data, std::int32_t position);
EventOwner NewChannelEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                           std::int32_t position);
// A detached copy of a channel event's fields (not Hidden, Meta or the link).
EventOwner CopyChannelEvent(const TypMidiEvent& e);

// One track. The list starts with a head node (meta 0x21, one byte 0) and ends
// with an end-of-track node at MaxSongPosition once read.
struct TMyTrack {
  std::int32_t TrkEventCounter = 0;
  EventOwner TrkFirstEvent;          // head node; owns the whole list
  PtrMidiEvent TrkLastEvent = nullptr;
  PtrMidiEvent TrkPlayEvent = nullptr;  // the player's cursor

  TMyTrack() = default;
  TMyTrack(TMyTrack&&) = default;
  TMyTrack& operator=(TMyTrack&&) = default;

  PtrMidiEvent First() const { return TrkFirstEvent.get(); }
  // Links `node` behind TrkLastEvent (or as head of an empty list).
  PtrMidiEvent Append(EventOwner node);
  // Links `node` behind `after`, which must belong to this track.
  PtrMidiEvent InsertAfter(PtrMidiEvent after, EventOwner node);
  // Releases the whole list; observers of its nodes outside the track are
  // the caller's to clear.
  void Clear();
};

using AByte = std::vector<std::uint8_t>;

struct TTempo {
  std::int32_t OldTempoLongInt = 0;
  std::int32_t OriginalTempoLongint = 0;
  std::int32_t SongPosition = 0;
  std::uint16_t Tempo = 0;
  std::int32_t TempoLongInt = 0;
};
using ATempo = std::vector<TTempo>;

struct TTimeSign {
  std::uint8_t _32NotesInQNote = 0;
  std::uint8_t Denominator = 0;      // the note value (4, 8), not the exponent
  std::uint8_t Numerator = 0;
  std::int32_t SongPosition = 0;
  std::uint8_t TicksInMClick = 0;
};
using ATimeSign = std::vector<TTimeSign>;

struct TKeySigns {
  PtrMidiEvent MidiEvent = nullptr;
  std::int32_t SF = 0;  // first data byte, unsigned: n flats read as 256 - n
  std::int32_t MI = 0;  // 0 major, 1 minor
};

struct TKeySignArray {
  std::int32_t Elements = 0;
  std::vector<TKeySigns> ValArray;
};

struct TTimeZone {
  std::uint16_t Measure = 0;
  std::uint8_t Beat = 0;
  std::uint16_t Ticks = 0;
  std::int32_t SongPosition = 0;
  std::uint8_t TS_Denominator = 0;
  std::uint8_t TS_Numerator = 0;
  std::uint16_t Tempo = 0;
  float TempoComp = 0.0f;            // milliseconds per tick
  std::int32_t TempoLongInt = 0;
  std::int32_t Time = 0;             // milliseconds
};
using ATimeZone = std::vector<TTimeZone>;

struct THyphens {
  std::string MTC;
  std::int32_t OrgIndex = 0;
  std::int32_t SongPosition = 0;
  std::string Text;                  // UTF-8; "\r" alone is a line break
  std::int32_t TimePosition = 0;
  std::int32_t UndoSongPosition = 0;
  std::int32_t UVertLine = 0;
};
using AHyphens = std::vector<THyphens>;

struct TXF_Chords {
  std::uint8_t BassIndex = 0;
  std::uint8_t BassOrgTone = 0;
  std::uint8_t BassTone = 0;
  std::uint8_t ChordIndex = 0;
  std::string ChordName;
  std::uint8_t ChordOrgTone = 0;
  std::uint8_t ChordTone = 0;
  std::string MTC;
  std::int32_t Position = 0;
};

struct TXF_IHDCommonData {
  std::string HeaderID, Date, Country, Category, Beat, Instrument, VocalGender,
      Composer, Lyricist, Arranger, Performer, Programmer, Keyword;
};

struct TXF_IHDLangData {
  std::string HeaderID, Language, SongName, Composer, Lyricist, Arranger, Performer,
      Programmer;
};

struct TChord {
  std::string Code;
  std::string Name;
  std::string Topology;
};

struct TSChords {
  std::string Name;
  std::int32_t TicksLeft = 0;
  std::int32_t TicksLength = 0;
  std::int32_t TicksRight = 0;
  std::string Topology;
};
using ASChords = std::vector<TSChords>;

// GS instrument names by program number, the track names of format-1 files.
extern const std::array<const char*, 128> GSInstrumentNames;

// The settings that the song operations read; the main window keeps them in
// step with the settings store.
struct TSongSettings {
  std::uint8_t PrevCommandMode = 1;  // 0: a system message cancels running status
  std::uint8_t PlaybackSpeed = 0;    // 0 = 100 %, 1..5 = 90..50 %
  std::string CopyrightString;
  std::uint8_t MelodyChannel = 0;    // 0-based
  bool UseGermanChords = false;
  std::string CurrLanguage = "Englisch";  // "Deutsch" selects German texts

  bool German() const { return CurrLanguage == "Deutsch"; }
};

// The song store. Integer fields are 32-bit signed unless the record says
// otherwise. Dynamic arrays are replaced wholesale when a song is read.
struct TSongStore {
  TSongStore() = default;
  TSongStore(const TSongStore&) = delete;
  TSongStore& operator=(const TSongStore&) = delete;

  TSongSettings Settings;

  // File and tracks
  std::string MidiFileName;
  bool MidiFileLoaded = false;
  std::uint8_t MidiFileFormat = 0;
  std::uint16_t NumberOfSourceTracks = 0;
  std::uint16_t SourceTimeBase = 0;
  std::vector<TMyTrack> MidiTrack;   // NumberOfSourceTracks + 1 (lyrics track last)
  std::string SongMetaName;          // 8-bit
  AByte SourceData;
  AByte DestMidi;
  // Well-formed chunks behind the declared tracks (XF information, karaoke
  // data): never edited, written back behind the tracks unchanged.
  AByte TrailingChunks;
  std::vector<TKeySignArray> KeySignArray;
  std::int32_t MaxSongPosition = 0;
  std::int32_t MaxSongPositionMeasure = 0;
  std::int32_t MaxSongPositionTime = 0;
  std::string MaxSongPositionMTC;

  // Tempo and metre
  ATempo TempoArray;
  std::int32_t TempoArrayElements = 0;
  std::int32_t TempoArrayCounter = 0;
  ATimeSign TimeSignature;
  std::int32_t TimeSignElements = 0;
  std::int32_t TimeSignCounter = 0;
  ATimeZone TimeZone;
  std::int32_t TimeZoneElements = 0;
  // The tempo window's offset in beats per minute that the tempo events
  // carry beside the practice speed; a speed change or a new song drops it.
  std::int32_t TempoOffset = 0;

  // Voices per MIDI channel (0-15)
  std::array<std::int32_t, 16> Ctrl00Arr{};
  std::array<std::int32_t, 16> Ctrl32Arr{};
  std::array<std::int32_t, 16> ProgChangeArr{};
  std::array<std::string, 16> ProgChangeNames;
  std::array<bool, 16> BassOnChannel{};
  bool YamahaFile = false;

  // Lyrics
  AHyphens HyphenArray;
  std::int32_t HyphenArrayElements = 0;
  std::int32_t HyphenArrayCounter = 0;
  AHyphens dHyphenArray;
  std::int32_t dHyphenArrayElements = 0;
  std::int32_t LyricsMetaType = 0;
  std::int32_t LyricsTrack = 0;
  bool LyricsOnlyLines = false;
  bool TextChanged = false;
  PtrMidiEvent LastHiddenNote = nullptr;

  // XF information
  std::vector<TXF_Chords> XF_ChordsArray;
  std::int32_t XF_Counter = 0;
  std::int32_t XF_TrackNb = -1;
  bool XF_Present = false;
  // The transposition in force (semitones), and the one that was in force when
  // the chord events were last written: their bytes as read already carry it.
  std::int32_t TransposeShift = 0;
  std::int32_t XF_ChordsShift = 0;
  PtrMidiEvent XF_IHDCommonEvent = nullptr;
  std::string XF_IHDCommonAStr;      // 8-bit
  TXF_IHDCommonData XF_IHDCommonData;
  PtrMidiEvent XF_IHDLangEvent = nullptr;
  std::string XF_IHDLangAStr;        // 8-bit
  TXF_IHDLangData XF_IHDLangData;
  PtrMidiEvent XF_LyrHeaderEvent = nullptr;
  TMyTrack XF_Track;

  // Melody
  TMyTrack MelodyTrack;
  bool UpdateMelodyTrack = false;

  // Empties the song store so that a new song can be read (see the record
  // comments for what stays). Clears every field that observes a node.
  void ClearMidiMemory();

  // Clears every song field that points at `node`, before it is released.
  void ForgetEvent(PtrMidiEvent node);

  // Unlinks and releases the node behind `prev` in `track`, clearing every
  // observer of it. TrkLastEvent moves back to `prev` when it was the node.
  void ReleaseEventAfter(TMyTrack& track, PtrMidiEvent prev);

  // Releases a whole list (head node and all) iteratively, clearing observers.
  void ReleaseTrackEvents(TMyTrack& track);
};

// Empties the store to a consistent song without tracks: one empty lyrics
// track slot, empty tables, nothing loaded. What a failed read leaves.
void ResetToEmptySong(TSongStore& song);

}  // namespace lyrivo
