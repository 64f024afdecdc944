#include "song/Lyrics.h"

#include <algorithm>
#include <array>
#include <limits>

#include "song/Cp1252.h"
#include "song/TimeMap.h"

namespace lyrivo {
namespace {

// Standard MIDI meta types: 1 is a text event, 5 a lyric event.
constexpr std::int16_t kText = 1;
constexpr std::int16_t kLyric = 5;
// A line break is an entry whose whole text is one carriage return.
const std::string kLineBreak = "\r";

bool IsMetaOfType(const TypMidiEvent& e, std::int16_t type) {
  return e.Command == 0xFF && e.DType == 2 && e.MType == type;
}

bool IsLineBreak(const THyphens& h) { return h.Text == kLineBreak; }

// Spacing may push syllables crowded at the end of a long song past the
// 32-bit range; they stop at its top instead of wrapping.
std::int32_t After(std::int32_t value, std::int32_t ticks) {
  // 2147483645 plus 4 gives 2147483647 instead of wrapping to a negative tick.
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{value} + ticks,
                                                          std::numeric_limits<std::int32_t>::max()));
}

bool IsTrimmable(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Control characters, space and DEL are trimmable, so a line of tabs is blank here although
  // isBlankLine rejects it.
  return u <= 0x20 || u == 0x7F;
}

bool IsBlankAfterTrim(std::string_view s) {
  return std::all_of(s.begin(), s.end(), IsTrimmable);
}

// The notice as a saved file holds it: in Windows-1252, "_" written as a space.
std::string StoredNotice(const std::string& setting) {
  // The round trip turns characters Windows-1252 lacks into '?', as writing and rereading the
  // notice would.
  std::string stored = Cp1252ToUtf8(Utf8ToCp1252(setting));
  std::replace(stored.begin(), stored.end(), '_', ' ');
  return stored;
}

bool IsCopyrightLine(std::string_view text, const std::string& setting, const std::string& stored) {
  if (setting.empty()) return false;
  static constexpr std::array<std::string_view, 5> kMarks = {
      "all rights reserved", "copyright", "quorbit", "vor-lund", "vorlund"};
  // The marks are matched case-sensitively anywhere in the line.
  for (auto mark : kMarks)
    if (text.find(mark) != std::string_view::npos) return true;
  // The stored form may be as short as "?", so it must be the whole line.
  return text.find(setting) != std::string_view::npos || text == stored;
}

// Line feeds count as line breaks once; a NUL ends the text.
std::string PrepareText(std::string data) {
  // Only the first line feed is handled: it becomes the break when the text has no carriage
  // return, otherwise it is removed.
  const auto lf = data.find('\n');
  if (lf != std::string::npos) {
    if (data.find('\r') == std::string::npos)
      data[lf] = '\r';
    else
      data.erase(lf, 1);
  }
  const auto nul = data.find('\0');
  if (nul != std::string::npos) data.resize(nul);
  // Conversion comes last, so the byte tests above work on raw bytes.
  return Cp1252ToUtf8(data);
}

// Karaoke text files carry their info lines as "@" events and, after "@K",
// free text until the first "\" line; only the titles ("@T") are lyrics.
void ApplyKaraokeHeaders(TypMidiEvent& e, bool& afterK) {
  // Only the first DLength bytes of Meta count, clamped to zero and to the stored size.
  const std::string_view data(e.Meta.data(), std::min<std::size_t>(e.Meta.size(),
                                                                    static_cast<std::size_t>(std::max(0, e.DLength))));
  // Emptied events (DLength 0) are removed later by ExtractLyrics; this covers '%' lines and the
  // @I, @K, @L and @V info lines.
  if (!data.empty() && data[0] == '%') e.DLength = 0;
  if (data.size() >= 2 && data[0] == '@' &&
      (data[1] == 'I' || data[1] == 'K' || data[1] == 'L' || data[1] == 'V')) {
    e.DLength = 0;
    if (data[1] == 'K') afterK = true;
  }
  // After @K, every line of two or more bytes not starting with '@' is emptied until one starting
  // with a backslash, which ends the skipping and is itself kept.
  if (afterK && data.size() >= 2 && data[0] != '@') {
    if (data[0] == '\\')
      afterK = false;
    else
      e.DLength = 0;
  }
  if (data.size() >= 2 && data[0] == '@' && data[1] == 'T') {
    std::size_t rest = 2;
    while (rest < data.size() && data[rest] == ' ') ++rest;
    // "@T  My Song" becomes "/My Song", so the collector starts a new line with it; a bare "@T"
    // gives "/" and is emptied.
    std::string title = "/" + std::string(data.substr(rest));
    if (title.size() >= 2) {
      e.DLength = static_cast<std::int32_t>(title.size());
      e.Meta = std::move(title);
    } else {
      e.DLength = 0;
    }
  }
}

class TSyllableCollector {
 public:
  explicit TSyllableCollector(AHyphens& out) : out_(out) {}

  void Add(std::string text, std::int32_t position, std::int32_t time) {
    THyphens h;
    h.Text = std::move(text);
    h.SongPosition = position;
    h.TimePosition = time;
    out_.push_back(std::move(h));
  }
  void AddBreak(std::int32_t position, std::int32_t time) { Add(kLineBreak, position, time); }
  bool Empty() const { return out_.empty(); }

  // Files that give every syllable or letter its own lyric mark a word's end
  // with a lyric of spaces; the syllable list marks it with a trailing space.
  void EndWord() {
    // "lo" followed by a lyric of spaces becomes "lo "; a line break, an empty entry or one
    // already ending in a space is left alone.
    if (out_.empty()) return;
    std::string& last = out_.back().Text;
    if (last != kLineBreak && !last.empty() && last.back() != ' ') last += ' ';
  }

  // Entries from the text of one kept event; any plain text ends the
  // skipping of a line break after a dropped leading line.
  void FromText(std::string text, TypMidiEvent& e, bool& removedBeforeFirst) {
    const std::int32_t pos = e.Position;
    const std::int32_t time = e.TimePosition;
    if (text == kLineBreak) {
      AddBreak(pos, time);
      return;
    }
    // A '%' text makes no entry; NoSyllable keeps its event when DeleteLyrics runs.
    if (!text.empty() && text[0] == '%') {
      e.NoSyllable = true;
      return;
    }
    // A leading slash or backslash starts a new line: a syllable at 480 gets a break at 476 before
    // it, except as the first entry, where no break is added.
    if (!text.empty() && (text[0] == '/' || text[0] == '\\')) {
      text.erase(0, 1);
      if (!IsBlankAfterTrim(text)) {
        if (!Empty()) AddBreak(pos - 4, time - 4);
        Add(std::move(text), pos, time);
      } else {
        // A slash or backslash with only blank text stands for a line break alone.
        AddBreak(pos, time);
      }
      return;
    }
    // Once real text has come, a later line break is no longer dropped for a leading line removed
    // earlier.
    removedBeforeFirst = false;
    if (text.find('\r') == std::string::npos) {
      Add(std::move(text), pos, time);
      return;
    }
    // "ab\rcd" gives "ab", a break, then "cd" after the loop; "ab\r" gives "ab" and a break;
    // "\r\rx" gives two breaks and "x". All share the event's ticks until PostProcess spaces them.
    for (;;) {
      const auto cr = text.find('\r');
      if (cr == std::string::npos) break;
      if (cr == 0) {
        AddBreak(pos, time);
        text.erase(0, 1);
      } else if (cr + 1 < text.size()) {
        Add(text.substr(0, cr), pos, time);
        AddBreak(pos, time);
        text.erase(0, cr + 1);
      } else {
        text.pop_back();
        // A piece ending in a carriage return is tested with isBlankLine, so tabs alone still make
        // an entry, while after the loop IsBlankAfterTrim drops them.
        if (!isBlankLine(text)) Add(std::move(text), pos, time);
        AddBreak(pos, time);
        return;
      }
    }
    if (!IsBlankAfterTrim(text)) Add(std::move(text), pos, time);
  }

 private:
  AHyphens& out_;
};

// "Verse 2 now" keeps its number inside the syllable: the spaces around a
// one- or two-digit number become protected spaces.
void ProtectNumber(std::string& s) {
  // "Verse 2 now" becomes "Verse_2_now" and "Part 12 b" becomes "Part_12_b"; only the first match
  // changes, a one-digit match is looked for first, and numbers starting with 0 stay unprotected.
  if (s.find(' ') == std::string::npos) return;
  auto digit19 = [](char c) { return c >= '1' && c <= '9'; };
  auto digit09 = [](char c) { return c >= '0' && c <= '9'; };
  if (s.size() >= 5) {
    for (std::size_t i = 0; i + 4 < s.size(); ++i) {
      if (s[i] != ' ' && s[i + 1] == ' ' && digit19(s[i + 2]) && s[i + 3] == ' ' && s[i + 4] != ' ') {
        s[i + 1] = '_';
        s[i + 3] = '_';
        return;
      }
    }
  }
  if (s.size() >= 6) {
    for (std::size_t i = 0; i + 5 < s.size(); ++i) {
      if (s[i] != ' ' && s[i + 1] == ' ' && digit19(s[i + 2]) && digit09(s[i + 3]) &&
          s[i + 4] == ' ' && s[i + 5] != ' ') {
        s[i + 1] = '_';
        s[i + 4] = '_';
        return;
      }
    }
  }
}

// Both ticks are set from the anchor, so the moved entry keeps nothing of its own position.
void MoveBefore(THyphens& moved, const THyphens& anchor, std::int32_t ticks) {
  moved.SongPosition = anchor.SongPosition - ticks;
  moved.TimePosition = anchor.TimePosition - ticks;
}

void PostProcess(AHyphens& h, bool fromText) {
  const std::size_t n = h.size();
  if (fromText) {
    // Starting at index 2 leaves entry 1 untouched. ["ab", " cd"] becomes ["ab ", "cd"]; after a
    // line break the space is only dropped.
    for (std::size_t i = 2; i < n; ++i) {
      auto& prev = h[i - 1].Text;
      auto& cur = h[i].Text;
      if (prev.empty() || cur.empty() || cur[0] != ' ' || prev.back() == ' ') continue;
      cur.erase(0, 1);
      // A line break already ends the word; with a space it would be a break no more.
      if (!IsLineBreak(h[i - 1])) prev += ' ';
    }
  }
  // When entry 1 is a break, entry 0 is the title line, and both its ticks go to kTitlePosition.
  if (OpensWithTitleLine(h, static_cast<std::int64_t>(n)) && h[0].SongPosition != kTitlePosition) {
    h[0].SongPosition = kTitlePosition;
    h[0].TimePosition = kTitlePosition;
  }
  // Each entry ends up at least 4 ticks after the one before: 100, 100, 102 become 100, 104, 108.
  for (std::size_t i = 1; i < n; ++i) {
    const auto& prev = h[i - 1];
    auto& cur = h[i];
    if (cur.SongPosition == prev.SongPosition) {
      cur.SongPosition = After(cur.SongPosition, 4);
      cur.TimePosition = After(cur.TimePosition, 4);
    } else if (cur.SongPosition < After(prev.SongPosition, 4)) {
      cur.SongPosition = After(prev.SongPosition, 4);
      cur.TimePosition = After(prev.TimePosition, 4);
    }
  }
  // Every trailing space goes, not just one: otherwise each open-and-save
  // of a syllable like "ve,  " would shorten it by one more space.
  for (std::size_t i = 1; i < n; ++i) {
    auto& prev = h[i - 1].Text;
    if (IsLineBreak(h[i]))
      while (!prev.empty() && prev.back() == ' ') prev.pop_back();
  }
  // Breaks at 500 and 504 before a syllable at 960 put the second at 956; three breaks put the
  // second and third at 952 and 956; runs of four or more, and runs near the start, stay where
  // they are.
  for (std::size_t i = 4; i < n; ++i) {
    if (IsLineBreak(h[i])) continue;
    const bool b1 = IsLineBreak(h[i - 1]), b2 = IsLineBreak(h[i - 2]), b3 = IsLineBreak(h[i - 3]);
    if (b1 && b2 && !b3) {
      MoveBefore(h[i - 1], h[i], 4);
    } else if (b1 && b2 && b3 && !IsLineBreak(h[i - 4])) {
      MoveBefore(h[i - 2], h[i], 8);
      MoveBefore(h[i - 1], h[i], 4);
    }
  }
  // Numbers are protected from entry 3 on, or from entry 4 when entry 3 is a break, so the opening
  // entries keep their spaces.
  const std::size_t firstNumbered = (n > 3 && IsLineBreak(h[3])) ? 4 : 3;
  for (std::size_t i = firstNumbered; i < n; ++i) ProtectNumber(h[i].Text);
}

}  // namespace

bool OpensWithTitleLine(const AHyphens& list, std::int64_t count) {
  return count > 1 && list.size() > 1 && IsLineBreak(list[1]);
}

bool isBlankLine(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

TTextEventCounts CountTextEventsPerTrack(const TSongStore& song) {
  TTextEventCounts best;
  // Covers the source tracks and the lyrics track after them at index NumberOfSourceTracks, as far
  // as MidiTrack holds them.
  const std::size_t tracks = std::min<std::size_t>(song.MidiTrack.size(), song.NumberOfSourceTracks + 1u);
  for (std::size_t t = 0; t < tracks; ++t) {
    std::int32_t text = 0, lyric = 0;
    // The last node of each track is not examined.
    for (PtrMidiEvent e = song.MidiTrack[t].First(); e && e->Next(); e = e->Next()) {
      if (IsMetaOfType(*e, kText)) ++text;
      if (IsMetaOfType(*e, kLyric)) ++lyric;
    }
    // Only a strictly greater count replaces the best, so on a tie the lower track wins.
    if (text > best.TextCount) {
      best.TextCount = text;
      best.TextTrack = static_cast<std::int32_t>(t);
    }
    if (lyric > best.LyricCount) {
      best.LyricCount = lyric;
      best.LyricTrack = static_cast<std::int32_t>(t);
    }
  }
  return best;
}

std::string LineWiseMessage(bool german) {
  if (german)
    return "Die Lyrics in diesem Midifile wurde zeilenweise synchronisiert!\r"
           "Die meisten Keyboards werden Schwierigkeiten bei der Anzeige haben.\r"
           "Auch k\xC3\xB6nnen die Akkorde nicht \xC3\xBC" "ber die Textzeilen angezeigt werden!";
  return "The Lyrics in this midifile are synchronized line wise!\r"
         "Many keyboards will not display the lyrics corectly.\r"
         "Also the chords can't be displayed over the text lines!";
}

void ExtractLyrics(TSongStore& song, ISongHooks& hooks) {
  const TTextEventCounts counts = CountTextEventsPerTrack(song);
  song.HyphenArray.clear();
  song.LyricsOnlyLines = false;
  auto noLyrics = [&song] {
    song.HyphenArray.clear();
    song.HyphenArrayCounter = 0;
    song.HyphenArrayElements = 0;
  };
  // Without a track after the source tracks there is nowhere to keep lyrics.
  if (song.MidiTrack.size() <= song.NumberOfSourceTracks) {
    noLyrics();
    return;
  }
  // More than four events are needed; lyric events win whenever they qualify: 5 lyrics and 50
  // texts still choose lyrics.
  if (counts.LyricCount > 4) {
    song.LyricsMetaType = kLyric;
    song.LyricsTrack = counts.LyricTrack;
  } else if (counts.TextCount > 4) {
    song.LyricsMetaType = kText;
    song.LyricsTrack = counts.TextTrack;
  } else {
    noLyrics();
    song.LyricsMetaType = kLyric;
    song.LyricsTrack = 0;
    return;
  }

  const auto type = static_cast<std::int16_t>(song.LyricsMetaType);
  const bool fromText = type == kText;
  TMyTrack& source = song.MidiTrack[static_cast<std::size_t>(song.LyricsTrack)];
  TMyTrack& lyricsTrack = song.MidiTrack[song.NumberOfSourceTracks];
  // Only lyric events of the lyrics track are counted; dropping anything else
  // must leave the count alone, or the writer may take the track for empty.
  const bool removalsCounted = !fromText && &source == &lyricsTrack;

  AHyphens entries;
  TSyllableCollector collect(entries);
  const std::string storedNotice = StoredNotice(song.Settings.CopyrightString);
  bool afterK = false;
  bool removedBeforeFirst = false;
  // prev trails the examined event so ReleaseEventAfter can unlink it; after a removal prev stays
  // and the loop reads its new successor.
  PtrMidiEvent prev = source.First();
  while (prev && prev->Next()) {
    PtrMidiEvent e = prev->Next();
    if (!IsMetaOfType(*e, type)) {
      prev = e;
      continue;
    }
    if (fromText) ApplyKaraokeHeaders(*e, afterK);

    // Events with no data, including those ApplyKaraokeHeaders emptied, are removed.
    bool remove = e->DLength <= 0;
    std::string text;
    if (!remove) {
      text = PrepareText(e->Meta.substr(0, static_cast<std::size_t>(e->DLength)));
      if (IsCopyrightLine(text, song.Settings.CopyrightString, storedNotice)) {
        remove = true;
        // A line dropped before any syllable makes the break that ended it droppable too, handled
        // two branches below.
        if (collect.Empty()) removedBeforeFirst = true;
      } else if (isBlankLine(text)) {
        remove = true;
        if (collect.Empty()) removedBeforeFirst = true;
        // In lyric mode a lyric of spaces ends the previous syllable's word; an empty text does
        // not.
        if (!fromText && !text.empty()) collect.EndWord();
      } else if (text == kLineBreak && removedBeforeFirst) {
        remove = true;
        removedBeforeFirst = false;
      }
    }
    if (remove) {
      song.ReleaseEventAfter(source, prev);
      // The counter is never taken below 2.
      if (removalsCounted && lyricsTrack.TrkEventCounter >= 3) --lyricsTrack.TrkEventCounter;
      continue;
    }
    // " \" loses its space so the collector sees the backslash that opens a line.
    if (fromText && text.size() >= 2 && text[0] == ' ' && text[1] == '\\') text.erase(0, 1);
    collect.FromText(std::move(text), *e, removedBeforeFirst);
    prev = e;
  }

  // Leading line breaks are dropped; four or fewer entries after that count as no lyrics.
  entries.erase(entries.begin(), std::find_if_not(entries.begin(), entries.end(), IsLineBreak));
  if (entries.size() <= 4) {
    noLyrics();
    return;
  }
  PostProcess(entries, fromText);

  const auto n = static_cast<std::int32_t>(entries.size());
  const auto breaks = static_cast<std::int32_t>(std::count_if(entries.begin(), entries.end(), IsLineBreak));
  entries.emplace_back();  // room for the closing line break
  song.HyphenArray = std::move(entries);
  song.HyphenArrayElements = n;
  song.HyphenArrayCounter = n;
  // 30 entries with 10 breaks give 10 >= 30 / 3, so the lyrics count as line-wise and the warning
  // is shown.
  song.LyricsOnlyLines = breaks >= n / 3;
  if (song.LyricsOnlyLines) hooks.ShowMessage(LineWiseMessage(song.Settings.German()));
}

bool CheckLyricsSync(const TSongStore& song) {
  const auto& h = song.HyphenArray;
  const std::int32_t n = std::min<std::int32_t>(song.HyphenArrayElements, static_cast<std::int32_t>(h.size()));
  int steps = 0;
  // Starting at index 4 skips the opening entries; the 64-bit sum keeps +4 from overflowing at the
  // top of the range.
  for (std::int32_t i = 4; i < n; ++i) {
    const auto& cur = h[static_cast<std::size_t>(i)];
    if (std::int64_t{cur.SongPosition} == std::int64_t{h[static_cast<std::size_t>(i - 1)].SongPosition} + 4 &&
        !IsLineBreak(cur))
      ++steps;
  }
  return steps < 10;
}

void DeleteLyrics(TSongStore& song) {
  auto removeAll = [&song](TMyTrack& track, std::int16_t type, bool counted) {
    PtrMidiEvent prev = track.First();
    while (prev && prev->Next()) {
      // Events marked NoSyllable, from '%' texts, stay.
      if (IsMetaOfType(*prev->Next(), type) && !prev->Next()->NoSyllable) {
        song.ReleaseEventAfter(track, prev);
        // Only the lyrics track's counter follows the removals, and never below 2.
        if (counted && track.TrkEventCounter > 2) --track.TrkEventCounter;
      } else {
        prev = prev->Next();
      }
    }
  };
  if (song.MidiTrack.size() <= song.NumberOfSourceTracks) return;
  // Text events go only from the track they were read from, and only when that index is valid.
  if (song.LyricsMetaType == kText && song.LyricsTrack >= 0 &&
      static_cast<std::size_t>(song.LyricsTrack) < song.MidiTrack.size())
    removeAll(song.MidiTrack[static_cast<std::size_t>(song.LyricsTrack)], kText, false);
  removeAll(song.MidiTrack[song.NumberOfSourceTracks], kLyric, true);
}

void InsertLyrics(TSongStore& song, ISongHooks& hooks) {
  // Read before the track changes; the player is moved back to it at the end.
  const std::int32_t playerTime = hooks.PlayerTimePosition();
  DeleteLyrics(song);
  const std::int32_t n = std::min<std::int32_t>(song.HyphenArrayElements,
                                                static_cast<std::int32_t>(song.HyphenArray.size()));
  if (n <= 0 || song.MidiTrack.size() <= song.NumberOfSourceTracks) return;
  auto& h = song.HyphenArray;

  // A title at 108, a break at 112 and two header entries at -1 get those two placed. With 4 beats
  // and time base 480 the measure is 1920: a first sung entry at 1000 puts them at 116 and 120,
  // one at 2000 at 1920 and 1924.
  if (n >= 6 && h[0].SongPosition == 108 && h[1].SongPosition == 112 && h[2].SongPosition == -1 &&
      h[3].SongPosition == -1) {
    // Without a time signature a 4-beat measure is assumed.
    const std::int32_t numerator = song.TimeZone.empty() ? 4 : song.TimeZone[0].TS_Numerator;
    const std::int32_t measure = numerator * song.SourceTimeBase;
    const bool early = h[4].SongPosition < measure + 4;
    h[2].SongPosition = early ? 116 : measure;
    h[3].SongPosition = early ? 120 : measure + 4;
    h[2].MTC = SongPositionToMTC(song, h[2].SongPosition);
    h[3].MTC = SongPositionToMTC(song, h[3].SongPosition);
  }

  // Entries with empty text get no event; only the first n entries are walked, which leaves out
  // the reserved closing entry.
  auto nextWithText = [&h, n](std::int32_t i) {
    while (i < n && h[static_cast<std::size_t>(i)].Text.empty()) ++i;
    return i;
  };
  TMyTrack& track = song.MidiTrack[song.NumberOfSourceTracks];
  std::int32_t& counter = song.HyphenArrayCounter;
  counter = nextWithText(0);
  bool copyrightDue = !song.Settings.CopyrightString.empty();
  PtrMidiEvent prev = track.First();
  // An insertion becomes prev and continues the loop, so the same node is tested again against the
  // next syllable.
  while (prev && prev->Next() && counter < n) {
    PtrMidiEvent cur = prev->Next();
    const bool last = cur->Next() == nullptr;
    // The last node is pushed to at least MaxSongPosition, so every remaining syllable lands
    // before it.
    if (last && cur->Position < song.MaxSongPosition) cur->Position = song.MaxSongPosition;
    if (copyrightDue) {
      // Before the closing node too, or a song ending at tick 0 would lose its lyrics.
      if (cur->Position > 0 || last) {
        auto notice = NewMetaEvent(kLyric, Utf8ToCp1252(song.Settings.CopyrightString), 0);
        notice->Hidden = true;
        auto lineBreak = NewMetaEvent(kLyric, kLineBreak, 0);
        lineBreak->Hidden = true;
        prev = track.InsertAfter(prev, std::move(notice));
        prev = track.InsertAfter(prev, std::move(lineBreak));
        // Two events were added: the notice and its line break.
        track.TrkEventCounter += 2;
        copyrightDue = false;
        continue;
      }
    } else {
      // A syllable at or after the song's end (the last lyric of a file often
      // lies on its last tick) is kept at that end rather than lost on save;
      // reading it back spaces it out to where it was.
      const auto& syllable = h[static_cast<std::size_t>(counter)];
      if (syllable.SongPosition < cur->Position || last) {
        // A syllable at 5000 before a last node at 4800 is written at 4800.
        const std::int32_t tick = std::min(syllable.SongPosition, cur->Position);
        prev = track.InsertAfter(prev, NewMetaEvent(kLyric, Utf8ToCp1252(syllable.Text), tick));
        ++track.TrkEventCounter;
        counter = nextWithText(counter + 1);
        continue;
      }
    }
    if (last) break;
    prev = cur;
  }
  // The track now matches the list.
  song.TextChanged = false;
  hooks.MoveToPosition(playerTime);
}

std::vector<std::string> HyphensOnlyLines(const TSongStore& song) {
  std::string joined;
  const std::int32_t n = std::min<std::int32_t>(song.HyphenArrayElements,
                                                static_cast<std::int32_t>(song.HyphenArray.size()));
  // "Hel", "lo ", "\r", "you" gives the lines "Hello " and "you"; a trailing break leaves no empty
  // last line, while two breaks in a row give an empty line.
  for (std::int32_t i = 0; i < n; ++i) joined += song.HyphenArray[static_cast<std::size_t>(i)].Text;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto cr = joined.find('\r', start);
    if (cr == std::string::npos) break;
    lines.push_back(joined.substr(start, cr - start));
    start = cr + 1;
  }
  if (start < joined.size()) lines.push_back(joined.substr(start));
  return lines;
}

std::string NormaliseApostrophes(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kMarks = {
      "\xC2\xB4", "`", "\xE2\x80\x9A", "\xE2\x80\x98", "\xE2\x80\x99"};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Only a backtick or a byte that can begin one of the marks is checked against the table;
    // every other byte, including those of other multi-byte characters, is copied unchanged.
    if (c != '`' && c != '\xC2' && c != '\xE2') {
      out += c;
      ++i;
      continue;
    }
    bool replaced = false;
    for (auto mark : kMarks) {
      if (text.substr(i, mark.size()) == mark) {
        out += '\'';
        i += mark.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace lyrivo
