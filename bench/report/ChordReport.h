// What an import would write into a song, as timed chord labels: the rows
// of the chord report (song, start and end in seconds, label in Harte
// syntax, "N" for no chord).
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "chords/XFChordWriter.h"
#include "song/Song.h"
#include "song/VoiceNames.h"

namespace lyrivo {

// The label of written chord bytes ("C:maj", "Bb:min7", "C:maj/3",
// "Db:(3,b5,b7)"); "N" for type 34, no root or an unknown type.
std::string HarteLabel(const std::string& meta);

struct TReportRow {
  std::int32_t StartMs = 0;
  std::int32_t EndMs = 0;
  std::string Label;
};

// Rows from 0 to the song's end: "N" up to the first chord, each chord up to
// the next, the last up to the end. One "N" row when there is no chord.
std::vector<TReportRow> ReportRows(const TSongStore& song, const AXFArrayRec& chords);

// Analyses the opened song and imports with every channel checked, flats,
// and the bass notes of the analysis' bass channel (channel 2 when it has
// none), as Save would write it. Empty when the import finds nothing.
AXFArrayRec ImportAllChannels(TSongStore& song, bool handOverPattern);

// A CSV field: quoted, with doubled quotes, when it holds a comma, a quote or
// a line break ("C:(3,b5,b7)").
std::string CsvField(const std::string& s);

// The chord report program: `args` as given after the program's name. Writes
// the CSV to `out`, and to `err` what failed or found nothing. Returns the
// exit status: 0, 1 when no MIDI file was found, 2 for an unknown option or a
// file or folder that is not there.
int RunChordReport(std::span<const std::string> args, const IVoiceNames& voices, std::ostream& out,
                   std::ostream& err);

}  // namespace lyrivo
