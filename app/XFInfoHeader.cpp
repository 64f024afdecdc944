/*
 * Moves the song name and authors between a song's XF header blocks and the header window.
 * XFInfoFieldsOfSong reads them for display. ApplyXFInfoHeader writes edited fields back into both
 * blocks, joins each block with ":" into a Windows-1252 text and copies that text into the
 * matching header event. XFInfoTextAllowed and XFInfoDate limit typed text and the date to what
 * such a text can hold.
 */
#include "app/XFInfoHeader.h"

#include <cstdio>

#include "song/Cp1252.h"

namespace lyrivo {

namespace {

// A field holding "-" counts as empty, matching the "-" that ApplyXFInfoHeader writes for an empty
// field.
bool NoName(const std::string& s) { return s.empty() || s == "-"; }

std::string Author(const std::string& language, const std::string& common) {
  if (!NoName(language)) return language;
  if (!NoName(common)) return common;
  return {};
}

std::string OrDash(const std::string& s) { return s.empty() ? std::string("-") : s; }

// Puts ":" only between fields, so {"a", "", "b"} gives "a::b".
std::string Join(std::initializer_list<std::string> fields) {
  std::string out;
  for (const std::string& f : fields) {
    if (!out.empty()) out += ':';
    out += f;
  }
  return out;
}

// Without an event only the stored text changes. DLength follows the byte count of the
// Windows-1252 text, not of any UTF-8 form.
void Store(PtrMidiEvent event, const std::string& bytes) {
  if (event == nullptr) return;
  event->Meta = bytes;
  event->DLength = static_cast<std::int32_t>(bytes.size());
}

}  // namespace

TXFInfoFields XFInfoFieldsOfSong(const TSongStore& song) {
  const TXF_IHDLangData& l = song.XF_IHDLangData;
  const TXF_IHDCommonData& c = song.XF_IHDCommonData;
  return {l.SongName,
          Author(l.Composer, c.Composer),
          Author(l.Lyricist, c.Lyricist),
          Author(l.Arranger, c.Arranger),
          Author(l.Performer, c.Performer),
          Author(l.Programmer, c.Programmer)};
}

bool XFInfoTextAllowed(std::string_view utf8) {
  for (char ch : utf8)
    if (ch == ':' || ch == '\r' || ch == '\n') return false;
  // Whatever survives the round trip is held by Windows-1252; "?" maps to itself.
  return Cp1252ToUtf8(Utf8ToCp1252(utf8)) == utf8;
}

std::string XFInfoDate(int year, int month, int day, const std::string& separator) {
  // An empty separator, or one that fails XFInfoTextAllowed, falls back to "/". The year is padded
  // to four digits and the month and day to two, so month 5 is written "05".
  const std::string sep = !separator.empty() && XFInfoTextAllowed(separator) ? separator : "/";
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04d", year);
  std::string out = digits;
  std::snprintf(digits, sizeof digits, "%02d", month);
  out += sep + digits;
  std::snprintf(digits, sizeof digits, "%02d", day);
  out += sep + digits;
  return out;
}

void ApplyXFInfoHeader(TSongStore& song, const TXFInfoFields& f, const std::string& date) {
  TXF_IHDCommonData& c = song.XF_IHDCommonData;
  c = {"XFhd", date, "DE", "-", "-", "-", "no", OrDash(f.Composer), OrDash(f.Lyricist),
       OrDash(f.Arranger), OrDash(f.Performer), OrDash(f.Programmer), "-"};
  // Converted after joining. The fixed fields ("DE", "no" and the dashes) replace whatever the
  // common block held before.
  song.XF_IHDCommonAStr = Utf8ToCp1252(Join({c.HeaderID, c.Date, c.Country, c.Category, c.Beat,
                                             c.Instrument, c.VocalGender, c.Composer, c.Lyricist,
                                             c.Arranger, c.Performer, c.Programmer, c.Keyword}));
  Store(song.XF_IHDCommonEvent, song.XF_IHDCommonAStr);

  TXF_IHDLangData& l = song.XF_IHDLangData;
  l = {"XFln", "L1", OrDash(f.SongName), OrDash(f.Composer), OrDash(f.Lyricist),
       OrDash(f.Arranger), OrDash(f.Performer), OrDash(f.Programmer)};
  song.XF_IHDLangAStr = Utf8ToCp1252(
      Join({l.HeaderID, l.Language, l.SongName, l.Composer, l.Lyricist, l.Arranger, l.Performer,
            l.Programmer}));
  Store(song.XF_IHDLangEvent, song.XF_IHDLangAStr);
}

}  // namespace lyrivo
