// The song name and authors of the XF information header ("XFhd" and "XFln"
// text events) as the header window edits them.
#pragma once

#include <string>
#include <string_view>

#include "song/Song.h"

namespace lyrivo {

struct TXFInfoFields {
  std::string SongName, Composer, Lyricist, Arranger, Performer, Programmer;

  friend bool operator==(const TXFInfoFields&, const TXFInfoFields&) = default;
};

// What the window shows for the song: the song name as stored; each author
// from the language block, else from the common block, where a field holds
// "-" or nothing; empty when neither has one.
TXFInfoFields XFInfoFieldsOfSong(const TSongStore& song);

// Whether a typed text can go into a header field: a ":" would split the
// field and a line break end it, and a character Windows-1252 lacks would be
// stored as "?", so the file would not hold what the window shows.
bool XFInfoTextAllowed(std::string_view utf8);

// "yyyy/mm/dd" with `separator` in place of each "/"; "/" when the separator
// cannot stand in the header (a ":" or a character Windows-1252 lacks).
std::string XFInfoDate(int year, int month, int day, const std::string& separator);

// Rebuilds both header texts from the fields (an empty field as "-") and puts
// them into the song's header events where they exist; without events only
// the texts change, which the format-0 writer adds as new events.
void ApplyXFInfoHeader(TSongStore& song, const TXFInfoFields& fields, const std::string& date);

}  // namespace lyrivo
