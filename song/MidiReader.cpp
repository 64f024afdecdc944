/*
 * Reads a Standard MIDI File in two passes over song.SourceData through one bounds-checked cursor.
 * The counting pass walks every declared track chunk, checks event structure, finds the last tick
 * and counts key signatures. The building pass rereads from the first chunk and links events into
 * one list per track, plus a trailing lyrics list. TReader carries state between the passes: key
 * counts, lyric events set aside, and each tempo or signature event with its predecessor. The
 * format-1 move and then the tempo and signature maps consume that last list in that order. Any
 * exception makes ParseMidiFile reset the store and rethrow.
 */
#include "song/MidiReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "song/Cp1252.h"

namespace lyrivo {

// ReadBytes fails first when fewer than two bytes remain; e.g. bytes 01 E0 give 480.
std::uint16_t TSourceCursor::ReadBE16() {
  const auto b = ReadBytes(2);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t TSourceCursor::ReadBE32() {
  const auto b = ReadBytes(4);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         std::uint32_t{b[3]};
}

// The bound is checked before moving, so a failed read leaves the cursor where it was; a zero
// count returns an empty view without forming a pointer into the data.
std::span<const std::uint8_t> TSourceCursor::ReadBytes(std::size_t count) {
  if (count > Remaining()) Fail(pos_);
  if (count == 0) return {};
  const std::span<const std::uint8_t> view(data_ + pos_, count);
  pos_ += count;
  return view;
}

// offset == size_ is allowed and means the end, where Remaining() is 0.
void TSourceCursor::MoveTo(std::size_t offset) {
  if (offset > size_) Fail(pos_);
  pos_ = offset;
}

// A tag longer than the rest never matches, so std::equal never reads past the data.
bool TSourceCursor::LooksAt(std::span<const std::uint8_t> tag) const {
  return tag.size() <= Remaining() && std::equal(tag.begin(), tag.end(), data_ + pos_);
}

void TSourceCursor::Fail(std::size_t offset) const {
  Fail("Error in midi file!", "Fehler in der MidiDatei!", offset);
}

// The language chosen at construction picks the message; the offset is widened to int64 for the
// exception.
void TSourceCursor::Fail(const char* english, const char* german, std::size_t offset) const {
  throw EMidiError(german_ ? german : english, static_cast<std::int64_t>(offset));
}

std::int32_t ReadVarLen(TSourceCursor& cursor) {
  const std::size_t start = cursor.Offset();
  // Five bytes give at most 35 bits, which fit in 64, so the range check below sees the true value
  // before the narrowing cast.
  std::uint64_t value = 0;
  for (int i = 0; i < 5; ++i) {
    // Running out of data mid-number fails at the number's first byte.
    if (cursor.Remaining() == 0) cursor.Fail(start);
    const std::uint8_t b = cursor.ReadSourceByte();
    // E.g. bytes 81 00: value 1, then (1 << 7) | 0 = 128, ending at the clear top bit of 00.
    value = (value << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0) {
      if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        cursor.Fail(start);
      return static_cast<std::int32_t>(value);
    }
  }
  // Five bytes that all have the top bit set make a number that is too long.
  cursor.Fail(start);
}

namespace {

constexpr std::array<std::uint8_t, 4> kMThd = {'M', 'T', 'h', 'd'};
constexpr std::array<std::uint8_t, 4> kMTrk = {'M', 'T', 'r', 'k'};
constexpr std::uint8_t kEndOfTrack = 0x2F;

// Program change (0xC_) and channel pressure (0xD_) take one data byte; callers pass only statuses
// 0x80 to 0xEF.
bool HasTwoDataBytes(std::uint8_t status) {
  const std::uint8_t kind = status & 0xF0;
  return kind != 0xC0 && kind != 0xD0;
}

// Each char is compared as an unsigned byte, so the result does not depend on char signedness.
bool StartsWith(std::span<const std::uint8_t> data, std::string_view prefix) {
  return data.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), data.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The explicit size keeps embedded zero bytes.
std::string ToBytes(std::span<const std::uint8_t> data) {
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

// One event as found in the file, before it is kept or dropped.
struct TFileEvent {
  std::uint8_t Status = 0;  // the running status for a data-byte event
  std::uint8_t Data1 = 0;
  std::uint8_t Data2 = 0;
  // Stays -1 unless the event is a meta event.
  std::int16_t MType = -1;
  std::span<const std::uint8_t> Data;  // system exclusive and meta data bytes
};

// Decodes the event after a delta time. Both passes use it, so they always
// agree on where an event ends.
TFileEvent ReadEvent(TSourceCursor& c, std::uint8_t& running, bool systemCancelsRunning) {
  TFileEvent e;
  const std::size_t at = c.Offset();
  const std::uint8_t s = c.ReadSourceByte();
  // A data byte in status position means running status: the last channel status is reused, and
  // this byte is already the first data byte.
  if (s < 0x80) {
    // No channel status has appeared yet in this track, or a system event cancelled it, so there
    // is nothing to run on.
    if (running == 0) c.Fail("Error in midifile!", "Fehler in der MidiDatei!", at);
    e.Status = running;
    e.Data1 = s;
    if (HasTwoDataBytes(running)) e.Data2 = c.ReadSourceByte();
    return e;
  }
  e.Status = s;
  if (s < 0xF0) {
    // Only channel statuses become running status.
    running = s;
    e.Data1 = c.ReadSourceByte();
    if (HasTwoDataBytes(s)) e.Data2 = c.ReadSourceByte();
    return e;
  }
  // These system statuses are refused. 0xF8 to 0xFC pass as events without data bytes, and only
  // 0xF0, 0xF7 and 0xFF read a length.
  if ((s >= 0xF1 && s <= 0xF6) || s == 0xFD || s == 0xFE) c.Fail(at);
  // With PrevCommandMode 0, a system exclusive, meta or realtime event ends running status, so a
  // data byte after it fails above.
  if (systemCancelsRunning) running = 0;
  if (s == 0xF0 || s == 0xF7) {
    const auto length = static_cast<std::size_t>(ReadVarLen(c));
    e.Data = c.ReadBytes(length);
  } else if (s == 0xFF) {
    e.MType = c.ReadSourceByte();
    const auto length = static_cast<std::size_t>(ReadVarLen(c));
    // An end-of-track that carries data is a structure error, not something to skip.
    if (e.MType == kEndOfTrack && length != 0) c.Fail(at);
    e.Data = c.ReadBytes(length);
  }
  return e;
}

// Used on the two note bytes of an XF chord; other values pass unchanged.
std::uint8_t RespellXFNote(std::uint8_t note) {
  switch (note) {
    case 0x21: return 0x37;  // C flat -> B
    case 0x24: return 0x33;  // F flat -> E
    case 0x43: return 0x34;  // E sharp -> F
    case 0x47: return 0x31;  // B sharp -> C
    default: return note;
  }
}

// Programs 32 to 39 are bass on any bank. Otherwise the exact bank MSB, LSB and program must
// appear in the table, which no -1 (not seen) ever matches.
bool IsBassVoice(std::int32_t msb, std::int32_t lsb, std::int32_t prg) {
  if (prg >= 32 && prg <= 39) return true;
  static constexpr std::array<std::array<std::int32_t, 3>, 15> kBassVoices = {{
      {8, 0, 16}, {8, 0, 17}, {8, 0, 18}, {8, 0, 19}, {104, 3, 80}, {104, 17, 81},
      {8, 1, 17}, {8, 2, 17}, {8, 1, 18}, {8, 33, 16}, {8, 32, 19}, {8, 32, 17},
      {8, 33, 17}, {8, 32, 18}, {8, 32, 16},
  }};
  const std::array<std::int32_t, 3> voice = {msb, lsb, prg};
  return std::find(kBassVoices.begin(), kBassVoices.end(), voice) != kBassVoices.end();
}

std::uint16_t BeatsPerMinute(std::int32_t microsPerQuarter) {
  // Below 916 microseconds the tempo no longer fits 16 bits.
  const double bpm = std::nearbyint(60000000.0 / microsPerQuarter);
  return static_cast<std::uint16_t>(std::min(bpm, 65535.0));
}

// Lets go of the previous song's tracks and of every field that observes
// their nodes.
void DropTracks(TSongStore& song) {
  // The observer fields go before MidiTrack, so none is left pointing at a freed node.
  song.XF_IHDCommonEvent = nullptr;
  song.XF_IHDLangEvent = nullptr;
  song.XF_LyrHeaderEvent = nullptr;
  song.LastHiddenNote = nullptr;
  // Key signature entries hold event nodes too.
  song.KeySignArray.clear();
  song.MidiTrack.clear();
}


// One parse of song.SourceData into song. Run is its only entry point and fixes the order of the
// steps, and each step relies on state the one before left in the store or in the members.
class TReader {
 public:
  // PrevCommandMode 0 makes system events cancel running status.
  TReader(TSongStore& song, const IVoiceNames& voices)
      : song_(song), voices_(voices), c_(song.SourceData, song.Settings.German()),
        cancelRunning_(song.Settings.PrevCommandMode == 0) {}

  void Run() {
    Prepare();
    ReadHeader();
    CountingPass();
    // The track lists are created only after every chunk has been checked, and the cursor is
    // rewound here for the second pass.
    PrepareBuilding();
    for (std::size_t t = 0; t < song_.NumberOfSourceTracks; ++t) BuildTrack(t);
    // Formats 0 and 2 leave conductor events where they stand; in those formats only track 0's
    // events feed the maps.
    if (song_.MidiFileFormat == 1) MoveConductorEventsToFirstTrack();
    FillTempoAndSignatureMaps();
    // Lyrics of every track are collected while the tracks are built, so they can only be merged
    // now.
    AddLyrics();
    // Must run while the cursor still stands behind the last declared track.
    KeepTrailingChunks();
    for (auto& track : song_.MidiTrack) {
      // Every list, the lyrics list included, ends at the song's last tick.
      track.Append(NewMetaEvent(kEndOfTrack, {}, song_.MaxSongPosition));
      ++track.TrkEventCounter;
    }
    // Only now are all event nodes in place and both header pointers final.
    if (song_.XF_IHDCommonEvent || song_.XF_IHDLangEvent) SplitXFInfoHeader(song_);
    AssignVoices();
    // Asks for BuildMelodyTrack to rebuild the melody from the new tracks.
    song_.UpdateMelodyTrack = true;
  }

 private:
  void Prepare() {
    song_.BassOnChannel.fill(false);
    // -1 marks a controller or program not seen yet; only the first value per channel is kept.
    song_.Ctrl00Arr.fill(-1);
    song_.Ctrl32Arr.fill(-1);
    song_.ProgChangeArr.fill(-1);
    song_.ProgChangeNames.fill(std::string());
    DropTracks(song_);
    song_.TrailingChunks.clear();
    // A song without header events must not keep the previous song's header.
    song_.XF_IHDCommonAStr.clear();
    song_.XF_IHDLangAStr.clear();
    song_.XF_IHDCommonData = {};
    song_.XF_IHDLangData = {};
  }

  void ReadHeader() {
    if (!c_.LooksAt(kMThd)) c_.Fail("Error in MidiDateiHeader - 1!", "Fehler im MidiDateiHeader - 1!", 0);
    c_.Skip(4);
    // The header chunk's length must be exactly 6.
    if (c_.Remaining() < 4 || c_.ReadBE32() != 6)
      c_.Fail("Error in MidiDateiHeader - 2!", "Fehler im MidiDateiHeader - 2!", 4);
    song_.MaxSongPosition = 0;
    // Only the low byte of the format is kept.
    song_.MidiFileFormat = static_cast<std::uint8_t>(c_.ReadBE16() & 0xFF);
    // The declared count, not the chunks actually present, decides how many track chunks must
    // follow; a missing one fails on its tag.
    song_.NumberOfSourceTracks = c_.ReadBE16();
    const std::size_t divisionAt = c_.Offset();
    song_.SourceTimeBase = c_.ReadBE16();
    // Zero ticks per quarter would divide by zero in the time map; SMPTE
    // frames per second are not ticks per quarter at all.
    if (song_.SourceTimeBase == 0 || (song_.SourceTimeBase & 0x8000) != 0) c_.Fail(divisionAt);
    song_.HyphenArrayElements = 0;
    song_.TempoArrayElements = 0;
    song_.TimeSignElements = 0;
    song_.XF_Counter = 0;
    song_.XF_Present = false;
    song_.XF_TrackNb = -1;
    song_.TransposeShift = 0;
    song_.XF_ChordsShift = 0;
  }

  // Returns the chunk end; the cursor stands at the first event.
  std::size_t EnterTrackChunk() {
    const std::size_t start = c_.Offset();
    if (!c_.LooksAt(kMTrk)) c_.Fail("Error in TrackHeader - 1!", "Fehler im TrackHeader - 1!", start);
    c_.Skip(4);
    const std::uint32_t length = c_.ReadBE32();
    // A declared length past the data fails at the chunk start.
    if (length > c_.Remaining()) c_.Fail(start);
    // E.g. a chunk at offset 14 with length 100 has its events from 22 up to 122.
    return c_.Offset() + length;
  }

  std::int32_t AdvanceTick(std::int64_t& tick) {
    const std::size_t at = c_.Offset();
    // Each delta is at most INT32_MAX and the sum is checked after every one, so the 64-bit tick
    // never overflows.
    tick += ReadVarLen(c_);
    if (tick > MaxReadableTick) c_.Fail(at);
    return static_cast<std::int32_t>(tick);
  }

  // Checks the structure of every track and sizes the tables. No allocation
  // here depends on a count that the bytes have not backed yet.
  void CountingPass() {
    const std::size_t tracks = song_.NumberOfSourceTracks;
    keyCounts_.clear();
    for (std::size_t t = 0; t < tracks; ++t) {
      const std::size_t end = EnterTrackChunk();
      keyCounts_.push_back(0);
      std::uint8_t running = 0;
      std::int64_t tick = 0;
      while (c_.Offset() < end) {
        const std::int32_t position = AdvanceTick(tick);
        const std::size_t at = c_.Offset();
        const TFileEvent e = ReadEvent(c_, running, cancelRunning_);
        if (e.Status == 0xFF) {
          // Bytes after an end-of-track, up to the chunk end, are ignored.
          if (e.MType == kEndOfTrack) c_.MoveTo(end);
          CountMeta(t, e, at);
          // End-of-track and meta types from 0x2F up do not extend MaxSongPosition; lower metas,
          // channel events and system exclusive events do.
          if (e.MType >= kEndOfTrack) continue;
        }
        song_.MaxSongPosition = std::max(song_.MaxSongPosition, position);
      }
    }
  }

  void CountMeta(std::size_t t, const TFileEvent& e, std::size_t at) {
    switch (e.MType) {
      case 0x51:
        // An all-zero tempo would divide by zero in BeatsPerMinute.
        if (e.Data.size() == 3 && e.Data[0] == 0 && e.Data[1] == 0 && e.Data[2] == 0) c_.Fail(at);
        break;
      case 0x58:
        // 2^8 and beyond is 0 in the 8-bit denominator.
        if (e.Data.size() == 4 && e.Data[1] >= 8) c_.Fail(at);
        break;
      case 0x59:
        // Empty key signatures are not counted because AddMeta drops every empty meta; this keeps
        // the two passes in step.
        if (!e.Data.empty()) ++keyCounts_[t];
        break;
      default:
        break;
    }
  }

  void PrepareBuilding() {
    const std::size_t tracks = song_.NumberOfSourceTracks;
    // One list per declared track, plus the lyrics list at index tracks.
    song_.MidiTrack.resize(tracks + 1);
    song_.KeySignArray.resize(tracks + 1);
    for (std::size_t t = 0; t <= tracks; ++t) {
      auto& keys = song_.KeySignArray[t];
      // The lyrics list gets no key signatures.
      keys.Elements = t < tracks ? keyCounts_[t] : 0;
      keys.ValArray.assign(static_cast<std::size_t>(keys.Elements), TKeySigns{});
      auto& track = song_.MidiTrack[t];
      track.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
      track.TrkEventCounter = 1;
    }
    // A track-name meta names the lyrics list.
    song_.MidiTrack[tracks].Append(NewMetaEvent(0x03, "Lyrics", 0));
    song_.SongMetaName.clear();
    // 14 is the first byte after the header: 4 tag bytes, 4 length bytes and the 6 checked data
    // bytes.
    c_.MoveTo(14);
  }

  void BuildTrack(std::size_t t) {
    TMyTrack& track = song_.MidiTrack[t];
    const std::size_t end = EnterTrackChunk();
    std::size_t keyIndex = 0;
    std::uint8_t running = 0;
    std::int64_t tick = 0;
    while (c_.Offset() < end) {
      const std::int32_t position = AdvanceTick(tick);
      const TFileEvent e = ReadEvent(c_, running, cancelRunning_);
      // 0xF7 events, system statuses without data and empty system exclusives are read and
      // dropped.
      if (e.Status < 0xF0) {
        AddChannelEvent(track, e, position);
      } else if (e.Status == 0xF0) {
        if (!e.Data.empty()) AddSysEx(track, t, e, position);
      } else if (e.Status == 0xFF) {
        if (e.MType == kEndOfTrack) {
          c_.MoveTo(end);
          continue;
        }
        AddMeta(track, t, keyIndex, e, position);
      }
    }
  }

  void AddChannelEvent(TMyTrack& track, const TFileEvent& e, std::int32_t position) {
    std::uint8_t status = e.Status;
    std::uint8_t data2 = e.Data2;
    const std::uint8_t channel = status & 0x0F;
    // A note-on with velocity 0 is stored as a note-off with velocity 17; e.g. 93 3C 00 becomes 83
    // 3C 11.
    if ((status & 0xF0) == 0x90 && data2 == 0) {
      status = static_cast<std::uint8_t>(0x80 | channel);
      data2 = 17;
    }
    // Data1 is above 127 only when a full status was followed by another status byte; the error
    // names the offset after the event.
    if (e.Data1 > 127) {
      const std::string p = std::to_string(c_.Offset());
      const std::string v = std::to_string(e.Data1);
      const std::string english =
          "Error in Midifile at position: " + p + "\rValue1 = " + v + "\rshouldn't be greater than 127!";
      const std::string german = "Fehler im Midifile bei Position: " + p + "\rWert1 = " + v +
                                 "\rEs d\xC3\xBCrfte nicht gr\xC3\xB6\xC3\x9F" "er als 127 sein!";
      c_.Fail(english.c_str(), german.c_str(), c_.Offset());
    }
    // An out-of-range Data2 is clamped to 64 for a note-off and 127 otherwise; the 17 set above is
    // not affected.
    if (data2 > 127) data2 = (status & 0xF0) == 0x80 ? 64 : 127;

    switch (status & 0xF0) {
      // Bank select MSB and LSB (controllers 0 and 32) and program change are kept only the first
      // time each channel shows them, over all tracks in file order. AssignVoices names the voices
      // from these values.
      case 0xB0:
        if (e.Data1 == 0 && song_.Ctrl00Arr[channel] < 0) song_.Ctrl00Arr[channel] = data2;
        if (e.Data1 == 32 && song_.Ctrl32Arr[channel] < 0) song_.Ctrl32Arr[channel] = data2;
        break;
      case 0xC0:
        if (song_.ProgChangeArr[channel] < 0) song_.ProgChangeArr[channel] = e.Data1;
        break;
      default:
        break;
    }
    track.Append(NewChannelEvent(status, e.Data1, data2, position));
    ++track.TrkEventCounter;
  }

  void AddSysEx(TMyTrack& track, std::size_t t, const TFileEvent& e, std::int32_t position) {
    auto node = std::make_unique<TypMidiEvent>();
    node->Command = 0xF0;
    node->DType = 2;
    node->MType = -1;
    node->DLength = static_cast<std::int32_t>(e.Data.size());
    node->Meta = ToBytes(e.Data);
    node->Position = position;
    PtrMidiEvent added = track.Append(std::move(node));
    ++track.TrkEventCounter;
    // The system exclusive form of an XF chord becomes the meta form.
    if (e.Data.size() == 8 && e.Data[0] == 0x43 && e.Data[1] == 0x7E && e.Data[2] == 0x02) {
      // The node is rewritten in place. Its first 7 bytes stay, bytes 1 and 2 are set so the node
      // looks like the meta form AddMeta checks for, and the chord bytes stay at 3 and 5 for
      // TakeXFChord.
      added->Command = 0xFF;
      added->MType = 0x7F;
      added->Meta.resize(7);
      added->Meta[1] = '\x7B';
      added->Meta[2] = '\x01';
      added->DLength = 7;
      TakeXFChord(added, t);
    }
  }

  // Both callers pass at least 7 bytes, so Meta[3] and Meta[5] exist; XF_TrackNb ends as the last
  // track that held a chord.
  void TakeXFChord(PtrMidiEvent node, std::size_t t) {
    auto respell = [](char& c) {
      c = static_cast<char>(RespellXFNote(static_cast<std::uint8_t>(c)));
    };
    respell(node->Meta[3]);
    respell(node->Meta[5]);
    song_.XF_Present = true;
    song_.XF_TrackNb = static_cast<std::int32_t>(t);
    ++song_.XF_Counter;
  }

  void AddMeta(TMyTrack& track, std::size_t t, std::size_t& keyIndex, const TFileEvent& e,
               std::int32_t position) {
    const std::size_t length = e.Data.size();
    // Empty metas are neither linked nor counted.
    if (length == 0) return;
    // Only tempo, signature, key and 0x54 metas are counted in TrkEventCounter; the others are
    // linked without counting.
    auto append = [&](bool counted) {
      PtrMidiEvent node = track.Append(NewMetaEvent(e.MType, ToBytes(e.Data), position));
      if (counted) ++track.TrkEventCounter;
      return node;
    };
    switch (e.MType) {
      // Linked without further bookkeeping.
      case 0x00: case 0x02: case 0x04: case 0x06: case 0x08: case 0x09: case 0x4B:
        append(false);
        break;
      case 0x01: {
        PtrMidiEvent node = append(false);
        // A later XFhd or XFln event replaces the one recorded before.
        if (StartsWith(e.Data, "XFhd")) song_.XF_IHDCommonEvent = node;
        else if (StartsWith(e.Data, "XFln")) song_.XF_IHDLangEvent = node;
        break;
      }
      case 0x03: {
        PtrMidiEvent node = append(false);
        // The first track name of track 0, or of any track in format 0, becomes the song's name.
        if (song_.SongMetaName.empty() && (song_.MidiFileFormat == 0 || t == 0))
          song_.SongMetaName = node->Meta;
        break;
      }
      case 0x05:
        // Lyrics go aside for the lyrics list, not into this track.
        lyrics_.push_back(NewMetaEvent(e.MType, ToBytes(e.Data), position));
        ++song_.HyphenArrayElements;
        break;
      case 0x07: {
        PtrMidiEvent node = append(false);
        if (StartsWith(e.Data, "$Lyrc:")) song_.XF_LyrHeaderEvent = node;
        break;
      }
      case 0x51:
      case 0x58:
        // Tempo needs 3 bytes and time signature 4; events of any other length are dropped, so the
        // maps always read full data.
        if (length == (e.MType == 0x51 ? 3u : 4u)) {
          // Taken before the append, so it is the event the new one follows.
          const PtrMidiEvent before = track.TrkLastEvent;
          mapEvents_.push_back({t, before, append(true)});
        }
        break;
      case 0x54:
        append(true);
        break;
      case 0x59: {
        PtrMidiEvent node = append(true);
        auto& keys = song_.KeySignArray[t];
        // The counting pass made one slot per nonempty key signature of this track, so each one
        // gets the next slot in reading order.
        if (keyIndex < keys.ValArray.size()) {
          // A one-byte key signature gets 0 as its second value.
          keys.ValArray[keyIndex++] = {node, e.Data[0], length > 1 ? e.Data[1] : 0};
        }
        break;
      }
      case 0x7F: {
        PtrMidiEvent node = append(false);
        // At least 7 bytes beginning 43 7B 01, the same shape the system exclusive form is
        // rewritten to.
        if (length >= 7 && StartsWith(e.Data, "\x43\x7B\x01")) TakeXFChord(node, t);
        break;
      }
      default:
        break;
    }
  }

  // The lyrics track holds its events by rising tick: the lyrics of several
  // tracks are merged, at one tick the lower track first.
  void AddLyrics() {
    // stable_sort keeps reading order at equal ticks, and reading order is track order.
    std::stable_sort(lyrics_.begin(), lyrics_.end(),
                     [](const EventOwner& a, const EventOwner& b) { return a->Position < b->Position; });
    TMyTrack& track = song_.MidiTrack[song_.NumberOfSourceTracks];
    for (EventOwner& e : lyrics_) {
      track.Append(std::move(e));
      ++track.TrkEventCounter;
    }
    lyrics_.clear();
  }

  // Chunks behind the declared tracks are kept as they are, as long as they
  // are whole chunks with a readable type; whatever follows the first thing
  // that is not such a chunk stays ignored.
  void KeepTrailingChunks() {
    const std::size_t start = c_.Offset();
    std::size_t end = start;
    // A separate cursor that never fails: every read below is bounded first, and the loop just
    // stops.
    TSourceCursor probe(song_.SourceData, false);
    probe.MoveTo(start);
    while (probe.Remaining() >= 8) {
      const auto type = probe.ReadBytes(4);
      // Type bytes must be printable ASCII, 0x20 to 0x7E.
      if (!std::all_of(type.begin(), type.end(), [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; }))
        break;
      const std::uint32_t length = probe.ReadBE32();
      if (length > probe.Remaining()) break;
      probe.Skip(length);
      // end advances only after a whole chunk.
      end = probe.Offset();
    }
    // E.g. start 1000, one chunk of 8 + 20 bytes, then junk: end is 1028 and 28 bytes are kept.
    song_.TrailingChunks.assign(song_.SourceData.begin() + static_cast<std::ptrdiff_t>(start),
                                song_.SourceData.begin() + static_cast<std::ptrdiff_t>(end));
  }

  // Tempo and time signatures hold for the whole song, and the standard puts
  // them in the first track of a format-1 file; other players honour them
  // wherever they stand. Those of later tracks move into the first track at
  // their ticks, unless the first track (or a lower track moved before) has
  // one of the same kind at that tick already: that one is in force, and the
  // other stays where it is.
  void MoveConductorEventsToFirstTrack() {
    TMyTrack& first = song_.MidiTrack[0];
    // (type, tick) pairs already in force in the first track.
    std::set<std::pair<std::int16_t, std::int32_t>> taken;
    for (const TMapEventAt& m : mapEvents_)
      if (m.Track == 0) taken.insert({m.Node->MType, m.Node->Position});

    std::vector<EventOwner> moved;
    // Events are unlinked in reading order, so a predecessor that went
    // before stands for its own predecessor.
    PtrMidiEvent lastMoved = nullptr, lastMovedPrev = nullptr;
    for (const TMapEventAt& m : mapEvents_) {
      // insert fails when the same kind already stands at that tick; that event then stays in its
      // own track.
      if (m.Track == 0 || !taken.insert({m.Node->MType, m.Node->Position}).second) continue;
      TMyTrack& track = song_.MidiTrack[m.Track];
      // E.g. A then B in track 2, with B's Prev being A: once A is unlinked, A's own predecessor
      // becomes B's predecessor.
      const PtrMidiEvent prev = m.Prev == lastMoved ? lastMovedPrev : m.Prev;
      EventOwner node = std::move(prev->NextEvent);
      prev->NextEvent = std::move(node->NextEvent);
      // Unlinking a track's last event moves TrkLastEvent back, so the end-of-track added later
      // lands at the list's end.
      if (track.TrkLastEvent == m.Node) track.TrkLastEvent = prev;
      --track.TrkEventCounter;
      lastMoved = m.Node;
      lastMovedPrev = prev;
      moved.push_back(std::move(node));
    }
    // Each track's events rise by tick; at one tick the lower track's go first.
    std::stable_sort(moved.begin(), moved.end(),
                     [](const EventOwner& a, const EventOwner& b) { return a->Position < b->Position; });
    PtrMidiEvent at = first.First();
    std::vector<TMapEventAt> inFirst;
    auto own = mapEvents_.begin();
    for (EventOwner& node : moved) {
      while (at->Next() && at->Next()->Position <= node->Position) at = at->Next();
      // The first track's own events up to here stand before the moved one.
      for (; own != mapEvents_.end() && own->Track == 0 && own->Node->Position <= node->Position; ++own)
        inFirst.push_back(*own);
      at = first.InsertAfter(at, std::move(node));
      // Prev is not needed from here on; only Node is read.
      inFirst.push_back({0, nullptr, at});
      ++first.TrkEventCounter;
    }
    for (; own != mapEvents_.end() && own->Track == 0; ++own) inFirst.push_back(*own);
    // The list now holds only first-track events, in tick order; events left in later tracks enter
    // no map.
    mapEvents_ = std::move(inFirst);
  }

  // The tempo and signature maps from the first track, each with room for
  // the opener's default and closing entries (SongPosition -1).
  void FillTempoAndSignatureMaps() {
    std::int32_t tempos = 0, signatures = 0;
    for (const TMapEventAt& m : mapEvents_) {
      if (m.Track != 0) continue;
      // Outside format 1, the events of other tracks are simply skipped.
      ++(m.Node->MType == 0x51 ? tempos : signatures);
    }
    auto sizeTable = [](std::int32_t count, std::int32_t& elements, auto& table) {
      // E.g. 3 tempos give 4 elements and a table of 5, with the first 4 at SongPosition -1; no
      // tempo at all gives 2 elements.
      elements = std::max(count, 1) + 1;
      table.assign(static_cast<std::size_t>(elements) + 1, {});
      for (std::int32_t i = 0; i < elements; ++i) table[static_cast<std::size_t>(i)].SongPosition = -1;
    };
    sizeTable(tempos, song_.TempoArrayElements, song_.TempoArray);
    sizeTable(signatures, song_.TimeSignElements, song_.TimeSignature);
    song_.TempoArrayCounter = 0;
    song_.TimeSignCounter = 0;
    for (const TMapEventAt& m : mapEvents_) {
      if (m.Track != 0) continue;
      // AddMeta kept only 3-byte tempos and 4-byte signatures, so the data is complete.
      const auto* data = reinterpret_cast<const std::uint8_t*>(m.Node->Meta.data());
      if (m.Node->MType == 0x51)
        AddTempo(data, m.Node->Position);
      else
        AddTimeSignature(data, m.Node->Position);
    }
    mapEvents_.clear();
  }

  void AddTempo(const std::uint8_t* data, std::int32_t position) {
    TTempo& entry = song_.TempoArray[static_cast<std::size_t>(song_.TempoArrayCounter++)];
    // 24-bit big-endian microseconds per quarter; e.g. 07 A1 20 is 500000, which is 120 bpm.
    const std::int32_t micros = (data[0] << 16) | (data[1] << 8) | data[2];
    entry.SongPosition = position;
    entry.TempoLongInt = micros;
    entry.Tempo = BeatsPerMinute(micros);
    entry.OriginalTempoLongint = micros;
    entry.OldTempoLongInt = micros;
  }

  void AddTimeSignature(const std::uint8_t* data, std::int32_t position) {
    TTimeSign& entry = song_.TimeSignature[static_cast<std::size_t>(song_.TimeSignCounter++)];
    entry.Numerator = data[0];
    // 2 gives 4; the counting pass keeps the exponent below 8 so the result fits the byte.
    entry.Denominator = static_cast<std::uint8_t>(1u << data[1]);
    entry.TicksInMClick = data[2];
    entry._32NotesInQNote = data[3];
    entry.SongPosition = position;
  }

  void AssignVoices() {
    // Bank MSB 127 on channel index 9 switches every channel to the other naming rules.
    song_.YamahaFile = song_.Ctrl00Arr[9] == 127;
    for (std::size_t n = 0; n < 16; ++n) {
      // -1 (not seen) stays -1 through the int8 cast; values 0 to 127 are unchanged.
      const auto msb = static_cast<std::int8_t>(song_.Ctrl00Arr[n]);
      const auto lsb = static_cast<std::int8_t>(song_.Ctrl32Arr[n]);
      const auto prg = static_cast<std::int8_t>(song_.ProgChangeArr[n]);
      std::string name;
      if (song_.YamahaFile) {
        if (msb == 127) {
          name = voices_.DrumName(msb, lsb, prg);
        } else if (msb >= 0 && lsb >= 0) {
          name = voices_.Tyros4PatchName(msb, lsb, prg);
          // "-" means no name, so two tables are tried in turn before the general one.
          if (name == "-") name = voices_.Tyros3PatchName(msb, lsb, prg);
          if (name == "-") name = voices_.PatchName(msb, lsb, prg);
        } else {
          // Without a bank select, the bank is taken as 0/0.
          name = voices_.PatchName(0, 0, prg);
        }
      } else if (n == 9) {
        // Outside that mode, channel index 9 always takes drum names.
        name = voices_.DrumName(msb, lsb, prg);
      } else if (msb >= 0 && lsb >= 0) {
        name = voices_.PatchName(msb, lsb, prg);
      } else {
        name = voices_.PatchName(0, 0, prg);
      }
      song_.ProgChangeNames[n] = std::move(name);
      song_.BassOnChannel[n] = IsBassVoice(song_.Ctrl00Arr[n], song_.Ctrl32Arr[n], song_.ProgChangeArr[n]);
    }
  }

  TSongStore& song_;
  const IVoiceNames& voices_;
  TSourceCursor c_;
  const bool cancelRunning_;
  std::vector<std::int32_t> keyCounts_;
  std::vector<EventOwner> lyrics_;  // of every track, in reading order
  // Tempo and time-signature events as they were linked, with the event
  // before each, so that neither the move into the first track nor the maps
  // walk every list again.
  struct TMapEventAt {
    std::size_t Track;
    PtrMidiEvent Prev;
    PtrMidiEvent Node;
  };
  std::vector<TMapEventAt> mapEvents_;
};

// Text lines as a string list splits them: CR, LF or CR LF end a line, and a
// final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      // CR LF counts as one break; e.g. "a\r\nb\n" gives a and b, while "a\n\nb" keeps an empty
      // line between them.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += ch;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

template <std::size_t N>
void SplitHeaderEvent(const std::string& bytes, const std::array<std::string*, N>& fields) {
  std::string text = Cp1252ToUtf8(bytes);
  // Colons become line breaks so the colon-separated fields split like lines; e.g. "A::B" fills
  // the first three fields with A, an empty string and B.
  std::replace(text.begin(), text.end(), ':', '\n');
  const std::vector<std::string> lines = SplitLines(text);
  // Extra lines are ignored, and fields without a line keep their value.
  for (std::size_t k = 0; k < std::min(N, lines.size()); ++k) *fields[k] = lines[k];
}

}  // namespace

void ParseMidiFile(TSongStore& song, const IVoiceNames& voices) {
  try {
    TReader(song, voices).Run();
  } catch (...) {
    ResetToEmptySong(song);
    throw;
  }
}

void SplitXFInfoHeader(TSongStore& song) {
  if (song.XF_IHDCommonEvent) {
    // The raw event bytes are kept alongside the split fields.
    song.XF_IHDCommonAStr = song.XF_IHDCommonEvent->Meta;
    auto& d = song.XF_IHDCommonData;
    SplitHeaderEvent<13>(song.XF_IHDCommonAStr,
                         {&d.HeaderID, &d.Date, &d.Country, &d.Category, &d.Beat, &d.Instrument,
                          &d.VocalGender, &d.Composer, &d.Lyricist, &d.Arranger, &d.Performer,
                          &d.Programmer, &d.Keyword});
  }
  if (song.XF_IHDLangEvent) {
    song.XF_IHDLangAStr = song.XF_IHDLangEvent->Meta;
    auto& d = song.XF_IHDLangData;
    SplitHeaderEvent<8>(song.XF_IHDLangAStr, {&d.HeaderID, &d.Language, &d.SongName, &d.Composer,
                                              &d.Lyricist, &d.Arranger, &d.Performer, &d.Programmer});
  }
}

}  // namespace lyrivo
