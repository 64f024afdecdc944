#include "song/MidiWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "song/Cp1252.h"
#include "song/PlaybackSpeed.h"

namespace lyrivo {

void TMidiEncoder::PutVarLen(std::int64_t value) {
  auto v = static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0));
  std::uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) PutByte(static_cast<std::uint8_t>(groups[--n] | 0x80));
  PutByte(groups[0]);
}

void TMidiEncoder::PutBytes(std::string_view bytes) {
  if (out_ && !bytes.empty()) std::memcpy(out_ + count_, bytes.data(), bytes.size());
  count_ += bytes.size();
}

void TMidiEncoder::PutData(std::string_view bytes) {
  PutVarLen(static_cast<std::int64_t>(bytes.size()));
  PutBytes(bytes);
}

void TMidiEncoder::Patch32(std::size_t at, std::uint32_t value) {
  if (!out_) return;
  out_[at] = static_cast<std::uint8_t>(value >> 24);
  out_[at + 1] = static_cast<std::uint8_t>(value >> 16);
  out_[at + 2] = static_cast<std::uint8_t>(value >> 8);
  out_[at + 3] = static_cast<std::uint8_t>(value);
}

namespace {

using EventList = std::vector<const TypMidiEvent*>;

constexpr std::int16_t kCopyright = 2;
constexpr std::int16_t kTrackName = 3;
constexpr std::int16_t kInstrumentName = 4;
constexpr std::int16_t kLyric = 5;
constexpr std::int16_t kEndOfTrack = 47;
constexpr std::int16_t kTempo = 0x51;

bool IsMeta(const TypMidiEvent& e, std::int16_t type) {
  return e.Command == 0xFF && e.MType == type;
}
bool IsEnd(const TypMidiEvent& e) { return IsMeta(e, kEndOfTrack); }

// Meta data as written: never more bytes than the event holds.
std::string_view DataOf(const TypMidiEvent& e) {
  const auto n = std::clamp<std::int64_t>(e.DLength, 0, static_cast<std::int64_t>(e.Meta.size()));
  return std::string_view(e.Meta).substr(0, static_cast<std::size_t>(n));
}

bool IsXFChord(const TypMidiEvent& e) {
  return IsMeta(e, 0x7F) && DataOf(e).substr(0, 3) == std::string_view("\x43\x7B\x01", 3) &&
         DataOf(e).size() >= 7;
}

// Such a syllable (a line to fill in) written as spaces would read back as
// blank and be dropped, so its underscores stay.
bool OnlyUnderscoresAndSpaces(std::string_view data) {
  return data.find('_') != std::string_view::npos && data.find_first_not_of("_ ") == std::string_view::npos;
}

[[noreturn]] void ThrowCodingError(bool german) {
  throw EMidiError(german ? "Fehler bei der kodierung der MidiDatei!"
                          : "Error coding the midi file!");
}

// Format 0 drops every empty system exclusive or meta event; format 1 only
// empty meta events.
enum class TEmptyRule { DropEmptyEvents, DropEmptyMeta };

struct TTrackCoder {
  std::int64_t LastTick = 0;
  std::uint8_t RunningStatus = 0;
};

void PutDelta(TMidiEncoder& enc, const TypMidiEvent& e, TTrackCoder& st) {
  enc.PutVarLen(e.Position - st.LastTick);
  // An event out of order is written at the tick before it; the ones after
  // it keep their own ticks.
  st.LastTick = std::max<std::int64_t>(st.LastTick, e.Position);
}

void PutEvent(TMidiEncoder& enc, const TypMidiEvent& e, TTrackCoder& st, TEmptyRule rule,
              bool german) {
  if (e.DType == 1) {
    if (e.Command < 0x80 || e.Command > 0xEF) ThrowCodingError(german);
    PutDelta(enc, e, st);
    if (e.Command != st.RunningStatus) {
      enc.PutByte(e.Command);
      st.RunningStatus = e.Command;
    }
    // A data byte with bit 7 set would be read as a status byte.
    enc.PutByte(std::min<std::uint8_t>(e.Value[0], 0x7F));
    const std::uint8_t kind = e.Command & 0xF0;
    if (kind != 0xC0 && kind != 0xD0) enc.PutByte(std::min<std::uint8_t>(e.Value[1], 0x7F));
    return;
  }
  if (e.DType != 2) ThrowCodingError(german);

  const bool meta = e.Command == 0xFF;
  const bool empty = e.DLength <= 0;
  if (empty && !IsEnd(e) && (meta || rule == TEmptyRule::DropEmptyEvents)) return;

  switch (e.Command) {
    case 0xF0:
    case 0xF7:
      PutDelta(enc, e, st);
      enc.PutByte(e.Command);
      enc.PutData(DataOf(e));
      break;
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
      PutDelta(enc, e, st);
      enc.PutByte(e.Command);
      break;
    case 0xFF: {
      if (e.MType < 0 || e.MType > 0x7F) ThrowCodingError(german);
      PutDelta(enc, e, st);
      enc.PutByte(0xFF);
      enc.PutByte(static_cast<std::uint8_t>(e.MType));
      const std::string_view data = DataOf(e);
      enc.PutVarLen(static_cast<std::int64_t>(data.size()));
      if (e.MType == kLyric && !enc.Counting() && !OnlyUnderscoresAndSpaces(data)) {
        // "_" is how the lyrics editor keeps a space inside a syllable.
        for (char c : data) enc.PutByte(static_cast<std::uint8_t>(c == '_' ? ' ' : c));
      } else {
        enc.PutBytes(data);
      }
      break;
    }
    default: ThrowCodingError(german);
  }
  st.RunningStatus = 0;
}

void PutTrackChunk(TMidiEncoder& enc, const EventList& events, TEmptyRule rule, bool german) {
  enc.PutBytes("MTrk");
  const std::size_t lengthAt = enc.Count();
  enc.PutBytes(std::string_view("\0\0\0\0", 4));
  TTrackCoder st;
  for (const TypMidiEvent* e : events) PutEvent(enc, *e, st, rule, german);
  const std::size_t length = enc.Count() - lengthAt - 4;
  if (length > std::numeric_limits<std::uint32_t>::max()) ThrowCodingError(german);
  enc.Patch32(lengthAt, static_cast<std::uint32_t>(length));
}

void PutHeader(TMidiEncoder& enc, std::uint16_t format, std::size_t tracks,
               std::uint16_t division) {
  enc.PutBytes(std::string_view("MThd\0\0\0\6", 8));
  enc.PutByte(static_cast<std::uint8_t>(format >> 8));
  enc.PutByte(static_cast<std::uint8_t>(format));
  enc.PutByte(static_cast<std::uint8_t>(tracks >> 8));
  enc.PutByte(static_cast<std::uint8_t>(tracks));
  enc.PutByte(static_cast<std::uint8_t>(division >> 8));
  enc.PutByte(static_cast<std::uint8_t>(division));
}

// The chunks that followed the tracks of the file read, behind the tracks.
void PutTrailingChunks(TMidiEncoder& enc, const TSongStore& song) {
  enc.PutBytes(std::string_view(reinterpret_cast<const char*>(song.TrailingChunks.data()),
                                song.TrailingChunks.size()));
}

// Runs `put` once to size the image and once to fill it.
template <class Put>
void Encode(TSongStore& song, const Put& put) {
  TMidiEncoder sizing;
  put(sizing);
  song.DestMidi.clear();
  song.DestMidi.resize(sizing.Count());
  TMidiEncoder writing(song.DestMidi.data());
  put(writing);
}

// Events being merged carry their tick, so that merging touches no node.
struct TTimed {
  std::int32_t Tick;
  const TypMidiEvent* Event;
};
using TimedList = std::vector<TTimed>;

TTimed Timed(const TypMidiEvent* e) { return {e->Position, e}; }

// Merges `add` into `merged` by tick: an event goes before the first event at
// a later tick, so equal ticks keep `merged` first and `add` in its own order.
// `out` is scratch space, kept between merges so that its memory is reused.
void MergeByTick(TimedList& merged, const TimedList& add, TimedList& out) {
  if (add.empty()) return;
  out.clear();
  out.reserve(merged.size() + add.size());
  std::size_t i = 0;
  for (const TTimed& e : add) {
    while (i < merged.size() && merged[i].Tick <= e.Tick) out.push_back(merged[i++]);
    out.push_back(e);
  }
  out.insert(out.end(), merged.begin() + static_cast<std::ptrdiff_t>(i), merged.end());
  merged.swap(out);
}

// The same as merging `lists` one after another into the first, in one pass
// when every list is in tick order (as the reader leaves them).
TimedList MergeAllByTick(std::vector<TimedList>& lists) {
  if (lists.empty()) return {};
  const bool sorted = std::all_of(lists.begin(), lists.end(), [](const TimedList& l) {
    return std::is_sorted(l.begin(), l.end(),
                          [](const TTimed& a, const TTimed& b) { return a.Tick < b.Tick; });
  });
  if (!sorted) {
    TimedList merged = std::move(lists.front()), scratch;
    for (std::size_t i = 1; i < lists.size(); ++i) MergeByTick(merged, lists[i], scratch);
    return merged;
  }
  std::size_t total = 0;
  for (const auto& l : lists) total += l.size();
  // Heap of list heads; equal ticks go to the earlier list.
  struct THead {
    std::int32_t Tick;
    std::size_t List;
    std::size_t At;
  };
  auto later = [](const THead& a, const THead& b) {
    return a.Tick != b.Tick ? a.Tick > b.Tick : a.List > b.List;
  };
  std::vector<THead> heap;
  for (std::size_t i = 0; i < lists.size(); ++i)
    if (!lists[i].empty()) heap.push_back({lists[i][0].Tick, i, 0});
  std::make_heap(heap.begin(), heap.end(), later);
  TimedList out;
  out.reserve(total);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    THead& h = heap.back();
    const TimedList& l = lists[h.List];
    // Take the whole run of this list that comes before the next list's head.
    const bool alone = heap.size() == 1;
    const std::int32_t limit = alone ? std::numeric_limits<std::int32_t>::max() : heap.front().Tick;
    const bool winsTies = alone || h.List < heap.front().List;
    do {
      out.push_back(l[h.At++]);
    } while (h.At < l.size() && (l[h.At].Tick < limit || (l[h.At].Tick == limit && winsTies)));
    if (h.At < l.size()) {
      h.Tick = l[h.At].Tick;
      std::push_heap(heap.begin(), heap.end(), later);
    } else {
      heap.pop_back();
    }
  }
  return out;
}

void AppendEvents(EventList& list, const TimedList& timed) {
  list.reserve(list.size() + timed.size());
  for (const TTimed& t : timed) list.push_back(t.Event);
}

// Nodes that the writers add of their own; they live until the file is built.
class TOwnEvents {
 public:
  const TypMidiEvent* Meta(std::int16_t type, std::string data, std::int32_t position) {
    nodes_.push_back(NewMetaEvent(type, std::move(data), position));
    return nodes_.back().get();
  }
  const TypMidiEvent* Head() { return Meta(0x21, std::string(1, '\0'), 0); }

 private:
  std::vector<EventOwner> nodes_;
};

// Tempo events as a file holds them: without the practice speed.
class TSavedTempoEvents {
 public:
  TSavedTempoEvents(const TSongStore& song, TOwnEvents& own) {
    for (const TSavedTempo& t : SavedTempos(song))
      saved_.emplace(t.Event, own.Meta(kTempo, t.Data, t.Event->Position));
  }
  const TypMidiEvent* operator()(const TypMidiEvent* e) const {
    if (saved_.empty() || !IsMeta(*e, kTempo)) return e;
    const auto it = saved_.find(e);
    return it == saved_.end() ? e : it->second;
  }

 private:
  std::unordered_map<const TypMidiEvent*, const TypMidiEvent*> saved_;
};

// The XF information header texts entered for a song that has no such events.
std::vector<std::string> EnteredHeaderTexts(const TSongStore& song) {
  std::vector<std::string> texts;
  if (!song.XF_IHDCommonEvent && !song.XF_IHDCommonAStr.empty())
    texts.push_back(song.XF_IHDCommonAStr);
  if (!song.XF_IHDLangEvent && !song.XF_IHDLangAStr.empty()) texts.push_back(song.XF_IHDLangAStr);
  return texts;
}

// Puts the header texts behind the track names at tick 0 of a format-1 conductor.
void InsertHeaderTexts(const TSongStore& song, EventList& events, std::size_t from,
                       TOwnEvents& own) {
  const auto texts = EnteredHeaderTexts(song);
  if (texts.empty()) return;
  std::size_t at = from;
  while (at < events.size() && events[at]->Position <= 0 && IsMeta(*events[at], kTrackName)) ++at;
  EventList add;
  for (const auto& text : texts) add.push_back(own.Meta(1, text, 0));
  events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
}

std::size_t TrackCount(const TSongStore& song) {
  // The lyrics track is entry NumberOfSourceTracks; never read past the array.
  return std::min<std::size_t>(song.NumberOfSourceTracks + std::size_t{1}, song.MidiTrack.size());
}

std::string FileStem(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// XF chords and the XF header events that a track may hold without any
// counted event.
bool HoldsXFData(const TSongStore& song, const TMyTrack& track) {
  for (PtrMidiEvent e = track.First(); e; e = e->Next())
    if (IsXFChord(*e) || e == song.XF_IHDCommonEvent || e == song.XF_IHDLangEvent ||
        e == song.XF_LyrHeaderEvent)
      return true;
  return false;
}

bool HoldsLyric(const TMyTrack& track) {
  for (PtrMidiEvent e = track.First(); e; e = e->Next())
    if (IsMeta(*e, kLyric) && e->DLength > 0) return true;
  return false;
}

// ---- format 1, split by channel ----

constexpr std::array<const char*, 8> kInstrumentPrefixes = {
    "MO4P_ch.", "MO5P_ch.", "MO6P_ch.", "MO7_ch.", "MO8_ch.", "MO9_ch.", "MOX_ch.", "MOXI_ch."};

// Target track of an instrument name "MO..._ch.<n> <name>", or -1.
int InstrumentNameTrack(std::string_view text) {
  for (std::string_view prefix : kInstrumentPrefixes) {
    if (text.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = text.substr(prefix.size());
    const auto space = rest.find(' ');
    if (space == std::string_view::npos || space == 0) return -1;
    int n = 0;
    for (char c : rest.substr(0, space)) {
      if (c < '0' || c > '9') return -1;
      n = n * 10 + (c - '0');
      if (n > 16) return -1;
    }
    return n >= 1 ? n : -1;
  }
  return -1;
}

int SplitTarget(const TypMidiEvent& e) {
  if (e.Command >= 0x80 && e.Command <= 0xEF) return (e.Command & 0x0F) + 1;
  if (e.Command == 0xF0 || e.Command == 0xF7) return 10;
  if (e.Command != 0xFF) return -1;
  switch (e.MType) {
    case 1:
    case 6:
    case 7:
    case 75:
    case 127: return 1;
    case 3:
    case 81:
    case 84:
    case 88:
    case 89: return 0;
    case kInstrumentName: return InstrumentNameTrack(DataOf(e));
    default: return -1;
  }
}

std::string DrumKitName(int program) {
  switch (program) {
    case 8: return "Room";
    case 16: return "Power";
    case 24: return "Electronic";
    case 25: return "TR-808";
    case 32: return "Jazz";
    case 40: return "Brush";
    case 48: return "Orchestra";
    case 56: return "SFX";
    case 127: return "CM-64/32L";
    default: return "Standard";
  }
}

void BuildSplit(TSongStore& song, bool german) {
  constexpr std::size_t kTracks = 18;
  constexpr std::size_t kLyricsTrack = 17;
  TOwnEvents own;
  const TSavedTempoEvents asSaved(song, own);
  std::array<TimedList, kTracks> events;  // between the head (and name) and the end
  std::array<std::int32_t, kTracks> counter;
  std::array<std::int16_t, kTracks> patch;
  counter.fill(1);
  patch.fill(-1);

  const std::size_t lyricsIndex = song.NumberOfSourceTracks;
  const std::size_t sources = std::min<std::size_t>(lyricsIndex, song.MidiTrack.size());
  for (std::size_t s = 0; s < sources; ++s) {
    const PtrMidiEvent head = song.MidiTrack[s].First();
    if (!head) continue;
    std::array<TimedList, kTracks> part;
    TimedList scratch;
    for (PtrMidiEvent e = head->Next(); e; e = e->Next()) {
      const int k = SplitTarget(*e);
      if (k < 0) continue;
      part[k].push_back(Timed(asSaved(e)));
      ++counter[k];
      if ((e->Command & 0xF0) == 0xC0 && patch[k] == -1) patch[k] = e->Value[0];
    }
    // Several source tracks (format 2, extra chunks) are merged by tick.
    for (std::size_t k = 0; k < kTracks; ++k) MergeByTick(events[k], part[k], scratch);
  }

  // Lyric events that became no syllable are written too rather than lost.
  if (lyricsIndex < song.MidiTrack.size() && song.MidiTrack[lyricsIndex].First() &&
      (song.HyphenArrayElements > 0 || HoldsLyric(song.MidiTrack[lyricsIndex]))) {
    for (PtrMidiEvent e = song.MidiTrack[lyricsIndex].First()->Next(); e; e = e->Next()) {
      events[kLyricsTrack].push_back(Timed(e));
      ++counter[kLyricsTrack];
    }
  }

  std::vector<EventList> written;
  for (std::size_t k = 0; k < kTracks; ++k) {
    if (events[k].empty() || !IsEnd(*events[k].back().Event)) {
      events[k].push_back(Timed(own.Meta(kEndOfTrack, "", song.MaxSongPosition)));
      ++counter[k];
    }
    if (k > 0 && counter[k] <= 2) continue;
    EventList list{own.Head()};
    if (k >= 1 && k <= 16) {
      std::string name;
      if (patch[k] >= 0)
        name = k == 10 ? DrumKitName(patch[k])
                       : GSInstrumentNames[static_cast<std::size_t>(patch[k] & 0x7F)];
      list.push_back(own.Meta(kTrackName, std::move(name), 0));
    }
    AppendEvents(list, events[k]);
    if (k == 0) InsertHeaderTexts(song, list, 1, own);
    written.push_back(std::move(list));
  }

  Encode(song, [&](TMidiEncoder& enc) {
    PutHeader(enc, 1, written.size(), song.SourceTimeBase);
    for (const auto& list : written) PutTrackChunk(enc, list, TEmptyRule::DropEmptyMeta, german);
    PutTrailingChunks(enc, song);
  });
}

// ---- format 1, track by track ----

// A lyrics track with nothing to write behind its name. Its event count
// is no guide: XF chords and texts are not counted.
bool IsEmptyLyricsTrack(const TMyTrack& track) {
  const PtrMidiEvent first = track.First() ? track.First()->Next() : nullptr;
  if (!first || !IsMeta(*first, kTrackName)) return false;
  const std::string_view name = DataOf(*first);
  if (name != "Lyrics" && name != "Vadozova") return false;
  for (PtrMidiEvent e = first->Next(); e; e = e->Next()) {
    const bool written = !IsEnd(*e) && (e->Command != 0xFF || e->DLength > 0);
    if (written) return false;
  }
  return true;
}

void BuildTrackByTrack(TSongStore& song, bool german) {
  TOwnEvents own;
  const TSavedTempoEvents asSaved(song, own);
  std::vector<EventList> written;
  const std::size_t tracks = TrackCount(song);
  for (std::size_t t = 0; t < tracks; ++t) {
    const TMyTrack& track = song.MidiTrack[t];
    if (!track.First() || IsEmptyLyricsTrack(track)) continue;
    EventList list;
    for (PtrMidiEvent e = track.First(); e; e = e->Next()) {
      // An end of track inside the list would hide what follows it.
      if (IsEnd(*e) && e->Next()) continue;
      list.push_back(asSaved(e));
    }
    if (!IsEnd(*list.back())) list.push_back(own.Meta(kEndOfTrack, "", song.MaxSongPosition));
    if (t == 0) InsertHeaderTexts(song, list, 1, own);
    written.push_back(std::move(list));
  }
  // A file without tracks is too short to be opened again.
  if (written.empty()) written.push_back({own.Head(), own.Meta(kEndOfTrack, "", song.MaxSongPosition)});
  if (written.size() > 0xFFFF) ThrowCodingError(german);

  Encode(song, [&](TMidiEncoder& enc) {
    PutHeader(enc, 1, written.size(), song.SourceTimeBase);
    for (const auto& list : written) PutTrackChunk(enc, list, TEmptyRule::DropEmptyMeta, german);
    PutTrailingChunks(enc, song);
  });
}

// ---- saving ----

struct TReleaseDest {
  AByte& Dest;
  ~TReleaseDest() { AByte().swap(Dest); }
};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The words of the two writers' failure texts that differ.
struct TSaveWords {
  const char* WriteError;
  const char* ShortGerman;
  const char* ShortEnglish;
  const char* BytesSaved;
  const char* NotStarted;
};

std::string SaveStageText(const TSaveResult& r, const std::string& name, bool german, const TSaveWords& w) {
  const std::string q = Quoted(name);
  switch (r.Stage) {
    case TSaveStage::Write:
      return german ? "Fehler beim Schreiben der Datei " + q : w.WriteError + q;
    case TSaveStage::Short:
      return german ? w.ShortGerman + q + " sind nur " + std::to_string(r.Written) + " aus " +
                          std::to_string(r.Size) + " Bytes gespeichert"
                    : w.ShortEnglish + q + "\rThere were only " + std::to_string(r.Written) + " from " +
                          std::to_string(r.Size) + w.BytesSaved;
    default:
      return german ? "Fehler: Schreibvorgang der Datei " + q + " konnnte nicht eingeleitet werden!"
                    : w.NotStarted + q + "!";
  }
}

}  // namespace

void BuildFormat0(TSongStore& song, const std::string& NewFileName) {
  const bool german = song.Settings.German();
  TOwnEvents own;
  const TSavedTempoEvents asSaved(song, own);
  TimedList merged{Timed(own.Head())};
  merged.push_back(Timed(own.Meta(
      kTrackName,
      song.SongMetaName.empty() ? Utf8ToCp1252(FileStem(NewFileName)) : song.SongMetaName, 0)));
  for (const auto& text : EnteredHeaderTexts(song)) merged.push_back(Timed(own.Meta(1, text, 0)));

  bool copyrightKept = false;
  std::vector<TimedList> lists;
  const std::size_t tracks = TrackCount(song);
  for (std::size_t t = 0; t < tracks; ++t) {
    const TMyTrack& track = song.MidiTrack[t];
    if (!track.First()) continue;
    // The count ignores most meta events; a track of XF chords or XF header
    // events alone still counts, or converting would lose them.
    if (t > 0 && track.TrkEventCounter <= 2 && !HoldsXFData(song, track)) continue;

    PtrMidiEvent e = track.First()->Next();
    for (; e && e->Command == 0xFF && !IsEnd(*e); e = e->Next()) {
      const auto type = e->MType;
      const bool leading = type == kTrackName || type == kInstrumentName || type == 32 ||
                           type == 33 || (type == kCopyright && copyrightKept);
      if (!leading) break;
    }
    if (e && IsMeta(*e, kCopyright)) copyrightKept = true;

    TimedList add;
    for (; e && !IsEnd(*e); e = e->Next()) {
      if (e->Command == 0xFF && e->MType >= 0 && e->MType <= 9 && e->DLength <= 0) continue;
      // Events after the last counted tick (a closing tempo change, a final
      // XF chord) stay, before the end of track.
      add.push_back(Timed(asSaved(e)));
    }
    lists.push_back(std::move(add));
  }
  lists.insert(lists.begin(), std::move(merged));
  EventList track;
  AppendEvents(track, MergeAllByTick(lists));
  track.push_back(own.Meta(kEndOfTrack, "", song.MaxSongPosition));

  Encode(song, [&](TMidiEncoder& enc) {
    PutHeader(enc, 0, 1, song.SourceTimeBase);
    PutTrackChunk(enc, track, TEmptyRule::DropEmptyEvents, german);
    PutTrailingChunks(enc, song);
  });
}

void BuildFormat1(TSongStore& song) {
  const bool german = song.Settings.German();
  if (song.MidiFileFormat == 1)
    BuildTrackByTrack(song, german);
  else
    BuildSplit(song, german);
}

bool SaveToFileFormat0(TSongStore& song, const std::string& NewFileName, ISongHooks& hooks,
                       IFileOps& ops) {
  TReleaseDest release{song.DestMidi};
  BuildFormat0(song, NewFileName);
  const TSaveResult result = SafeSaveFile(NewFileName, song.DestMidi, ops);
  if (result.Ok()) return true;
  hooks.ShowMessage(SaveFailureMessage(result, NewFileName, song.Settings.German(), 0, false));
  return false;
}

bool SaveToFileFormat1(TSongStore& song, const std::string& NewFileName, ISongHooks& hooks,
                       IFileOps& ops) {
  TReleaseDest release{song.DestMidi};
  BuildFormat1(song);
  const TSaveResult result = SafeSaveFile(NewFileName, song.DestMidi, ops);
  if (result.Ok()) return true;
  hooks.ShowMessage(
      SaveFailureMessage(result, NewFileName, song.Settings.German(), 1, song.MidiFileFormat != 1));
  return false;
}

std::string SaveFailureMessage(const TSaveResult& result, const std::string& NewFileName,
                               bool german, int format, bool split) {
  const TSaveWords words =
      format == 0 ? TSaveWords{"Error saving the midifile ", "Beim Speichern der Datei ", " Error saving ",
                               " Bytes saved", "Error rewriting the midifile "}
                  : TSaveWords{"Error writing the midifile ", "Beim speichern der Datei ",
                               "Error saving the midifile ", split ? " Bytes saved" : " bytes saved",
                               "Error saving the midifile "};
  std::string text = SaveStageText(result, NewFileName, german, words);
  // The system's own words for what went wrong, on a line of their own.
  if (result.Error != 0) text += "\r" + std::generic_category().message(result.Error);
  return text;
}

}  // namespace lyrivo
