/*
 * Builds the two editable texts of a song's chords and reads an edited text back into a chord list
 * to write. ChordLineText puts a chord line over each bracketed lyric line and records where each
 * chord's name stands; PositionText gives one "position name" line per chord, line i showing chord
 * i. The parsers return the default result for an unchanged text. Otherwise they keep each chord
 * whose name still stands as opened, read every other name through TNameReader, and place it by
 * lyric syllable or by bar.beat.tick through TChordGrid. ForWriting merges the two lists by tick,
 * while a bad line refuses the text with a message. WriteXFChords then writes the list and rereads
 * the song's chords.
 */
#include "chords/XFChordsEditor.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <iterator>
#include <map>
#include <set>

#include "chords/ChordGrid.h"
#include "lyrics/LyricsView.h"
#include "song/Cp1252.h"
#include "song/Lyrics.h"
#include "song/TimeMap.h"
#include "song/XFChords.h"

namespace lyrivo {

namespace {

// Only spaces are trimmed; tabs stay part of a name.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Columns in these texts count code points, not bytes.
std::int32_t Len(std::string_view s) { return static_cast<std::int32_t>(Utf8Length(s)); }

// The text after the first `count` code points.
std::string_view AfterCodePoints(std::string_view s, std::int32_t count) {
  // Each step passes a lead byte and its continuation bytes (10xxxxxx), so "ä1" after one code
  // point is "1"; a count beyond the text gives an empty view.
  std::size_t i = 0;
  for (std::int32_t n = 0; n < count && i < s.size(); ++n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(i);
}


// German letters read as English: B is B flat, H is B natural.
std::string FromGerman(std::string_view part) {
  if (part.empty()) return {};
  // Example: "Bm" becomes "Bbm" and "H7" becomes "B7"; a lowercase first letter is read the same
  // way.
  if (part[0] == 'B' || part[0] == 'b') return "Bb" + std::string(part.substr(1));
  if (part[0] == 'H' || part[0] == 'h') return "B" + std::string(part.substr(1));
  return std::string(part);
}


// A suffix after a bass letter: the chord list with "m9" for type 12.
int BassType(std::string_view suffix) {
  // Unlike XFBassTypeOfSuffix, only "m9" is special here; "m7b5" and "7b5" go through the chord
  // list like any other suffix.
  if (suffix == "m9") return 12;
  if (suffix == "m(9)") return -1;
  const std::uint8_t type = XFChordTypeOfSuffix(suffix);
  return type == 34 ? -1 : type;
}

// The same byte layout that ChordNameToNewXFMeta writes, so a song chord and a typed name compare
// byte for byte.
std::string ChordBytes(const TXF_Chords& c) {
  return {'\x43', '\x7B', '\x01', static_cast<char>(c.ChordTone), static_cast<char>(c.ChordIndex),
          static_cast<char>(c.BassTone), static_cast<char>(c.BassIndex)};
}

AXFArrayRec SongChords(const TSongStore& song) {
  AXFArrayRec chords;
  // A negative XF_Counter reads as no chords, and the count never runs past the array.
  const auto n = std::min(static_cast<std::size_t>(std::max(0, song.XF_Counter)),
                          song.XF_ChordsArray.size());
  for (std::size_t i = 0; i < n; ++i) {
    const TXF_Chords& c = song.XF_ChordsArray[i];
    chords.push_back({c.ChordName, ChordBytes(c), c.Position});
  }
  return chords;
}

// A typed name's bytes: those of a song chord shown under that very name
// ("/G", "cc", "C???" read back as they were), else the name parsed.
class TNameReader {
 public:
  // Song chords with an empty name are not indexed; for a name held by several chords, emplace
  // keeps the first one's bytes.
  TNameReader(const AXFArrayRec& songChords, bool german) : german_(german) {
    for (const TXFArrayRec& c : songChords)
      if (!c.Chord.empty()) known_.emplace(c.Chord, c.NewMeta);
  }
  bool Read(const std::string& name, std::string& meta) const {
    // The name is looked up trimmed of spaces. A known name wins over parsing, so a song chord's
    // name reads back as its stored bytes even where parsing would differ or fail.
    if (const auto it = known_.find(std::string(Trim(name))); it != known_.end()) {
      meta = it->second;
      return true;
    }
    return ChordNameToNewXFMeta(name, german_, meta);
  }

 private:
  std::map<std::string, std::string> known_;
  bool german_;
};

// Picks the language by the settings' German(), not by UseGermanChords, which governs how chord
// letters are read.
std::string German(const TSongStore& song, const std::string& english, const std::string& german) {
  return song.Settings.German() ? german : english;
}

std::string InvalidChordMessage(const TSongStore& song, std::size_t lineNumber) {
  return German(song, "Invalid chord in line ", "Fehlerhafter Akkord in Zeile ") +
         std::to_string(lineNumber);
}

// The chords to write by tick: those kept as they stood in the song's order,
// then at each tick the typed ones in the order typed.
AXFArrayRec ForWriting(const AXFArrayRec& songChords, const std::vector<bool>& kept, AXFArrayRec typed) {
  const auto byTick = [](const TXFArrayRec& a, const TXFArrayRec& b) { return a.TickPosition < b.TickPosition; };
  AXFArrayRec stood;
  for (std::size_t i = 0; i < songChords.size(); ++i)
    if (kept[i]) stood.push_back(songChords[i]);
  // Stable sorts keep the song's order and the typed order among chords of equal tick.
  std::stable_sort(stood.begin(), stood.end(), byTick);
  std::stable_sort(typed.begin(), typed.end(), byTick);
  AXFArrayRec out;
  out.reserve(stood.size() + typed.size());
  // On equal ticks std::merge takes from the first range first, so kept chords come before typed
  // ones: kept C at 480 with typed F at 0 and G at 480 gives F, C, G.
  std::merge(stood.begin(), stood.end(), typed.begin(), typed.end(), std::back_inserter(out), byTick);
  return out;
}

// A chord name of a chord line and its column (in code points).
struct TNameAt {
  std::string Name;
  std::int32_t Column = 0;
};

// Example: "C  G7" gives C at column 0 and G7 at column 3.
std::vector<TNameAt> NamesOf(std::string_view line) {
  std::vector<TNameAt> names;
  std::int32_t column = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      ++column;
      continue;
    }
    // The min turns npos into the line's end for the last name.
    const std::size_t end = std::min(line.find(' ', i), line.size());
    const std::string_view name = line.substr(i, end - i);
    names.push_back({std::string(name), column});
    column += Len(name);
    i = end;
  }
  return names;
}

// The song's chords by where the opened chord-line text named them.
class TChordsShown {
 public:
  explicit TChordsShown(const TXFChordsText& opened) {
    for (std::size_t j = 0; j < opened.Chords.size() && j < opened.Places.size(); ++j) {
      const TChordPlace& at = opened.Places[j];
      const auto line = 2 * static_cast<std::size_t>(at.Pair);
      // A chord with no place, no name or a place beyond the text is not registered, and so counts
      // as not shown.
      if (at.Pair < 0 || opened.Chords[j].Chord.empty() || line >= opened.Lines.size()) continue;
      // Only a name that the text really shows there.
      const std::string_view c = opened.Lines[line];
      // Where two chords share a place, emplace keeps the first one registered.
      for (const TNameAt& n : NamesOf(c.substr(c.empty() ? 0 : 1)))
        if (n.Column == at.Column && n.Name == opened.Chords[j].Chord) at_.emplace(std::pair(at.Pair, at.Column), j);
    }
    for (const auto& [place, j] : at_) shown_.insert(j);
  }
  // The chord whose name stood at this place, when the name is still that.
  const std::size_t* Find(std::int32_t pair, const TNameAt& name, const AXFArrayRec& chords) const {
    const auto it = at_.find(std::pair(pair, name.Column));
    // Matches only when the name at that place still equals the chord's name, so an edited name
    // there is read as typed.
    return it != at_.end() && chords[it->second].Chord == name.Name ? &it->second : nullptr;
  }
  bool Shown(std::size_t j) const { return shown_.count(j) != 0; }

 private:
  std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> at_;
  std::set<std::size_t> shown_;
};

// The names of one chord line C (pair `pair`) over the syllables s .. e - 1 of
// lyric line Y: names as they stood mark their chords in `kept`, the others
// go to `typed`. False when a name is no chord.
bool ParseChordLine(const TSongStore& song, const TNameReader& reader, const TXFChordsText& opened,
                    const TChordsShown& shown, std::int32_t pair, std::string_view c, std::string_view y,
                    std::int32_t s, std::int32_t e, std::vector<bool>& kept, AXFArrayRec& typed) {
  const std::vector<TNameAt> names = NamesOf(c);
  std::vector<std::string> metas(names.size());
  std::vector<const std::size_t*> stood(names.size());
  for (std::size_t j = 0; j < names.size(); ++j) {
    // A name that stood needs no reading; any other name that reads as no chord refuses the whole
    // line.
    stood[j] = shown.Find(pair, names[j], opened.Chords);
    if (!stood[j] && !reader.Read(names[j].Name, metas[j])) return false;
  }

  const auto syllable = [&](std::int32_t i) -> const THyphens& {
    return song.HyphenArray[static_cast<std::size_t>(i)];
  };
  const std::int32_t lineLength = Len(y);
  std::int32_t base = 0, step = 0, past = 0;
  for (std::size_t j = 0; j < names.size(); ++j) {
    const std::int32_t column = names[j].Column;
    std::int32_t position = 0;
    // A name at column 0 takes the line's first syllable.
    if (column == 0 && s < e) {
      position = syllable(s).SongPosition;
    } else if (column < lineLength) {
      std::int32_t total = 0;
      // owner defaults to the line's last syllable.
      std::int32_t owner = e - 1;
      // Adds syllable lengths until the column is reached. With "Sun" and "shine" (3 and 5):
      // column 3 ends exactly on "Sun", so "shine" owns it; column 4 lies 4 short of the total of
      // 8, and 4 >= 5 / 2, so "shine" owns it; column 7 lies only 1 short, so the next entry owns
      // it.
      for (std::int32_t i = s; i < e; ++i) {
        const std::int32_t length = Len(syllable(i).Text);
        total += length;
        if (total == column) {
          owner = i + 1;
          break;
        }
        if (total > column) {
          owner = total - column >= length / 2 ? i : i + 1;
          break;
        }
      }
      // The closing entry lies past the song: the line's last syllable instead.
      owner = std::min(owner, song.HyphenArrayElements - 1);
      position = syllable(owner).SongPosition;
    } else {
      // The step is set once, for the first name past the lyric's end; the later names follow it,
      // since columns only grow along the line.
      if (past == 0) {
        const auto missing = static_cast<std::int32_t>(names.size() - j);
        // The gap from the line's last syllable to the entry after its break is split among the
        // remaining names, capped at twice SourceTimeBase: two names, base 1920, next 3840 and
        // time base 480 give step min(960, 960) = 960 and positions 2880 and 3840.
        base = e > 0 ? syllable(e - 1).SongPosition : 0;
        const std::int32_t next =
            e < song.HyphenArrayElements - 1 ? syllable(e + 1).SongPosition : song.MaxSongPosition;
        step = std::min((next - base) / missing, 2 * static_cast<std::int32_t>(song.SourceTimeBase));
      }
      ++past;
      // The last step ends on the song's end, where no chord can be written.
      position = std::min(base + past * step, song.MaxSongPosition - 1);
    }
    // A name that stood marks its chord kept, at its old position; only typed names take the
    // computed position.
    if (stood[j])
      kept[*stood[j]] = true;
    else
      typed.push_back({names[j].Name, metas[j], position});
  }
  return true;
}

// A decimal number of the position text; false for anything else.
bool ReadNumber(std::string_view text, std::int32_t& value) {
  // The whole trimmed text must be decimal digits; a leading "+" stops from_chars, and a minus
  // fails the value check.
  text = Trim(text);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

// Splits the name like ChordNameToXFMeta, but reads German letters on input and does no
// respelling; false when the chord part has no root letter, "/G" included, since its chord part
// becomes "X".
bool ChordNameToNewXFMeta(std::string_view name, bool german, std::string& newXFMeta) {
  name = Trim(name);
  if (name.empty()) return false;
  std::string chordPart(name), bassPart;
  if (const auto slash = name.find('/'); slash != std::string_view::npos) {
    chordPart = Trim(name.substr(0, slash));
    bassPart = Trim(name.substr(slash + 1));
    if (chordPart.empty()) chordPart = "X";
  }
  if (german) {
    chordPart = FromGerman(chordPart);
    bassPart = FromGerman(bassPart);
  }
  std::string_view suffix;
  const std::uint8_t cr = XFToneByte(chordPart, suffix);
  if (cr == 0) return false;
  const std::uint8_t ct = XFChordTypeOfSuffix(suffix);
  std::uint8_t bn = 0x7F, bt = 0x7F;
  std::string_view bassSuffix;
  // An unknown type (34) leaves the bass out, so its bytes stay 7F 7F.
  const std::uint8_t bassTone = ct == 34 ? 0 : XFToneByte(bassPart, bassSuffix);
  if (bassTone != 0) {
    bn = bassTone;
    // A bass of one letter ("C/G") gets type 0; a bass with only an accidental, or with an unknown
    // suffix, keeps 7F.
    if (bassPart.size() == 1) {
      bt = 0;
    } else if (!bassSuffix.empty()) {
      const int type = BassType(bassSuffix);
      if (type >= 0) bt = static_cast<std::uint8_t>(type);
    }
  }
  newXFMeta = {'\x43', '\x7B', '\x01', static_cast<char>(cr), static_cast<char>(ct),
               static_cast<char>(bn), static_cast<char>(bt)};
  return true;
}

TXFChordsText ChordLineText(const TSongStore& song, const std::vector<std::string>& hyphensOnlyMemo) {
  TXFChordsText text;
  text.Chords = SongChords(song);
  // Without chords no places are recorded, and each lyric line gets a chord line of one space
  // above its bracketed text.
  if (song.XF_Counter > 0) {
    text.Lines = XFChordLineText(song, hyphensOnlyMemo, &text.Places);
  } else {
    for (const std::string& line : hyphensOnlyMemo) {
      text.Lines.emplace_back(" ");
      text.Lines.push_back("[" + line + "]");
    }
  }
  return text;
}

TXFChordsText PositionText(const TSongStore& song) {
  TXFChordsText text;
  text.Chords = SongChords(song);
  const auto n = std::min(static_cast<std::size_t>(std::max(0, song.XF_Counter)),
                          song.XF_ChordsArray.size());
  // Line i shows chord i, which ParsePositionText relies on to find lines left as opened.
  for (std::size_t i = 0; i < n; ++i)
    text.Lines.push_back(song.XF_ChordsArray[i].MTC + " " + song.XF_ChordsArray[i].ChordName);
  return text;
}

TXFChordsParse ParseChordLineText(const TSongStore& song, const TXFChordsText& opened,
                                  const std::vector<std::string>& lines) {
  TXFChordsParse result;
  // An unchanged text returns the default result, with no chords.
  if (lines == opened.Lines) return result;
  result.Outcome = TXFChordsParse::Refused;
  // Chords are placed by the lyric lines: with one of them lost, joined or
  // changed every chord after it would land on the wrong syllables.
  bool sameLyrics = lines.size() == opened.Lines.size();
  // Odd indexes are the lyric lines.
  for (std::size_t m = 1; sameLyrics && m < lines.size(); m += 2) sameLyrics = lines[m] == opened.Lines[m];
  if (!sameLyrics) {
    result.Message = German(song,
                            "The lyric lines in square brackets must stay as they are!\r"
                            "Please correct or cancel...",
                            "Die Textzeilen in eckigen Klammern müssen bleiben, wie sie sind!\r"
                            "Bitte korrigieren oder abbrechen...");
    return result;
  }
  const TNameReader reader(opened.Chords, song.Settings.UseGermanChords);
  const TChordsShown shown(opened);
  std::vector<bool> kept(opened.Chords.size(), false);
  // Chords without a shown name cannot be edited here and are always kept; shown ones are kept
  // only where their name is found again.
  for (std::size_t j = 0; j < kept.size(); ++j) kept[j] = !shown.Shown(j);
  AXFArrayRec typed;
  const std::int32_t n = std::min<std::int32_t>(song.HyphenArrayElements,
                                                static_cast<std::int32_t>(song.HyphenArray.size()));
  std::int32_t k = 0;
  for (std::size_t m = 0; m + 1 < lines.size(); m += 2) {
    const auto pair = static_cast<std::int32_t>(m / 2);
    // The chord line's first character is skipped, as in TChordsShown, and the lyric line loses
    // its brackets.
    const std::string_view c = std::string_view(lines[m]).substr(lines[m].empty() ? 0 : 1);
    std::string_view y = lines[m + 1];
    y = y.size() >= 2 ? y.substr(1, y.size() - 2) : std::string_view();
    const std::int32_t s = k;
    std::int32_t e = s;
    std::string joined;
    // The line's syllables run up to the "\r" entry that ends it; k then starts after that entry.
    while (e < n && song.HyphenArray[static_cast<std::size_t>(e)].Text != "\r")
      joined += song.HyphenArray[static_cast<std::size_t>(e++)].Text;
    k = e + 1;
    if (joined != y) {
      // No syllables to place names on: only those left as they were stay.
      for (const TNameAt& name : NamesOf(c))
        if (const std::size_t* j = shown.Find(pair, name, opened.Chords)) kept[*j] = true;
      continue;
    }
    // A blank chord line keeps none of the chords shown on it, which deletes them.
    if (isBlankLine(c)) continue;
    if (!ParseChordLine(song, reader, opened, shown, pair, c, y, s, e, kept, typed)) {
      // m + 2 is the 1-based number of the lyric line under chord line m.
      result.Message = InvalidChordMessage(song, m + 2) + "\r" + std::string(c) + "\r" + std::string(y);
      return result;
    }
  }
  result.Chords = ForWriting(opened.Chords, kept, std::move(typed));
  result.Outcome = TXFChordsParse::Write;
  return result;
}

TXFChordsParse ParsePositionText(const TSongStore& song, const TXFChordsText& opened,
                                 std::vector<std::string>& lines) {
  TXFChordsParse result;
  if (lines == opened.Lines) return result;
  // The prefix is the position text plus one separating character.
  const std::int32_t width = MTCWidth(song) + 1;
  const auto nameless = [width](const std::string& line) {
    return isBlankLine(line) || isBlankLine(AfterCodePoints(line, width));
  };
  std::vector<std::string> named;
  // The first two lines stay even without a name; every later nameless line and any nameless tail
  // are dropped, and the result replaces the caller's lines.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (i < 2 || !nameless(lines[i])) named.push_back(lines[i]);
  while (!named.empty() && nameless(named.back())) named.pop_back();
  lines = std::move(named);

  // Lines left as opened, each with its chord as it stood.
  std::map<std::string, std::deque<std::size_t>> untouched;
  // Identical opened lines queue their chords in order, so each copy left in the text keeps one of
  // them.
  for (std::size_t i = 0; i < opened.Lines.size() && i < opened.Chords.size(); ++i)
    if (!opened.Chords[i].Chord.empty()) untouched[opened.Lines[i]].push_back(i);

  const TNameReader reader(opened.Chords, song.Settings.UseGermanChords);
  TChordGrid grid(song);
  std::vector<bool> kept(opened.Chords.size(), false);
  // Their lines show no name and the clean-up drops them.
  for (std::size_t j = 0; j < kept.size(); ++j) kept[j] = opened.Chords[j].Chord.empty();
  AXFArrayRec typed;
  result.Outcome = TXFChordsParse::Refused;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (auto it = untouched.find(line); it != untouched.end() && !it->second.empty()) {
      kept[it->second.front()] = true;
      it->second.pop_front();
      continue;
    }
    const std::string_view rest = AfterCodePoints(line, width);
    if (isBlankLine(rest)) continue;
    const std::string_view prefix = std::string_view(line).substr(0, line.size() - rest.size());
    // The position is the prefix without its separator, read as bar.beat.tick, such as "12.3.240";
    // a missing part, a non-number or a position the grid rejects as negative refuses the text.
    const std::string_view mtc = prefix.substr(0, prefix.empty() ? 0 : prefix.size() - 1);
    const auto dot1 = mtc.find('.');
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : mtc.find('.', dot1 + 1);
    std::int32_t bar = 0, beat = 0, tick = 0;
    std::int32_t position = -1;
    if (dot2 != std::string_view::npos && ReadNumber(mtc.substr(0, dot1), bar) &&
        ReadNumber(mtc.substr(dot1 + 1, dot2 - dot1 - 1), beat) &&
        ReadNumber(mtc.substr(dot2 + 1), tick)) {
      position = grid.MBTToSongPosition(bar, beat, tick);
    }
    if (position < 0) {
      result.Message = German(song, "The MTC entry in line ", "Die MTC Angabe in Zeile ") +
                       std::to_string(i + 1) +
                       German(song, " is invalid!\rPlease correct...\r\r",
                              " ist falsch!\rBitte korigieren...\r\r") +
                       line;
      return result;
    }
    TXFArrayRec chord;
    chord.Chord = std::string(Trim(rest));
    chord.TickPosition = position;
    // Read looks the name up among the song's chords before parsing it.
    if (!reader.Read(chord.Chord, chord.NewMeta)) {
      result.Message = InvalidChordMessage(song, i + 1) + "\r" + line;
      return result;
    }
    typed.push_back(std::move(chord));
  }
  result.Chords = ForWriting(opened.Chords, kept, std::move(typed));
  result.Outcome = TXFChordsParse::Write;
  return result;
}

void WriteXFChords(TSongStore& song, std::span<const TXFArrayRec> chords, bool mp11) {
  // An empty list only clears; the chords are reread in both cases.
  if (chords.empty()) {
    ClearXFChordEvents(song, mp11);
  } else {
    InsertXFChordEvents(song, chords, mp11);
  }
  RereadXFChords(song);
}

std::int32_t RespellXFChords(TSongStore& song, bool toSharps) {
  if (song.XF_TrackNb < 0 || static_cast<std::size_t>(song.XF_TrackNb) >= song.MidiTrack.size())
    return 0;
  // Db Eb Gb Ab Bb and C# D# F# G# A#, pair by pair.
  static constexpr std::uint8_t kFlat[] = {0x22, 0x23, 0x25, 0x26, 0x27};
  static constexpr std::uint8_t kSharp[] = {0x41, 0x42, 0x44, 0x45, 0x46};
  // The bytes follow XFToneByte's nibbles: 0x20 plus the letter is a flat and 0x40 plus the letter
  // a sharp, so 0x22 pairs with 0x41.
  const std::uint8_t* from = toSharps ? kFlat : kSharp;
  const std::uint8_t* to = toSharps ? kSharp : kFlat;
  const auto respell = [&](char& byte) {
    for (int i = 0; i < 5; ++i) {
      if (static_cast<std::uint8_t>(byte) == from[i]) {
        byte = static_cast<char>(to[i]);
        return true;
      }
    }
    return false;
  };
  std::int32_t changed = 0;
  for (PtrMidiEvent e = song.MidiTrack[static_cast<std::size_t>(song.XF_TrackNb)].First();
       e != nullptr; e = e->Next()) {
    if (!IsXFChordEvent(*e)) continue;
    // Meta[3] is the root tone byte and Meta[5] the bass tone byte of the cr ct bn bt layout; a
    // chord counts once even when both change.
    const bool root = respell(e->Meta[3]);
    const bool bass = respell(e->Meta[5]);
    if (root || bass) ++changed;
  }
  // Rereads so that the song's chord list follows the changed bytes.
  RereadXFChords(song);
  return changed;
}

}  // namespace lyrivo
