// The chord topology table: every voicing of the two source tables, its
// octave variants and its bass combinations, in all twelve keys. The
// recogniser names a chord by the first entry whose topology equals its
// normalised note pattern, so the order of the entries is part of their
// meaning.
//
// Note patterns are strings of "0" and "1", one character per semitone, the
// first character a C.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lyrivo {

// How a source row is used: a voicing of its own, or notes of one octave that
// go under the voicings of its group.
enum class TChordRowKind : std::uint8_t { Voicing, BassNotes };

// One row of a source table as written: the sounding notes as semitone
// offsets, space separated ("0 4 7"), counted from the lowest C of the row.
struct TChordSourceRow {
  const char* Name;    // the chord on C, such as "CM7(#11)"
  std::uint8_t Code;   // XF chord type
  std::uint8_t Bass;   // 0, or 12 minus the offset of the lowest note
  TChordRowKind Kind;
  const char* Offsets;
};

// A source row with its note pattern: 12 characters for bass rows; 24 for the
// voicings of the first table; at least 24 for those of the second.
struct T_StringChords {
  std::string Name;
  std::uint8_t Code = 0;
  std::uint8_t Bass = 0;
  std::string Value;
};

std::span<const TChordSourceRow> ChordSourceRows1();
std::span<const TChordSourceRow> ChordSourceRows2();

// The pattern of a row (see T_StringChords for the lengths).
std::string ChordRowPattern(const TChordSourceRow& row, bool secondTable);

std::vector<T_StringChords> StringChordsTable();
std::vector<T_StringChords> StringChordsTable2();

inline constexpr std::size_t kTopologyLength = 48;

// XF root bytes of the table's roots C Db D Eb E F Gb G Ab A Bb B.
inline constexpr std::array<std::uint8_t, 12> kXFRootBytes = {0x31, 0x22, 0x32, 0x23, 0x33, 0x34,
                                                             0x25, 0x35, 0x26, 0x36, 0x27, 0x37};
inline constexpr std::array<std::string_view, 12> kTableRootNames = {
    "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
// Names of a bass note by pitch class (from C), as slash chords spell them.
inline constexpr std::array<std::string_view, 12> kBassNoteNames = {
    "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

struct T_ChordsRec {
  std::uint8_t Bass = 0;
  std::uint8_t ChordRoot = 0;
  std::uint8_t ChordType = 0;
  std::string Name;
  std::string Topology;  // 48 characters
};

// The built table with a hash index over the topologies. Built once; only
// read afterwards, so it may be shared between threads.
class TChordTable {
 public:
  std::vector<T_ChordsRec> ChordsTable;
  std::int32_t ChordsTableCount = 0;

  // Index of the first entry whose topology equals `pattern`, -1 when none.
  // Always the entry that FindLinear returns.
  std::int32_t Find(std::string_view pattern) const;
  // The same by scanning the entries in order.
  std::int32_t FindLinear(std::string_view pattern) const;

 private:
  friend TChordTable BuildChordTable(std::span<const T_StringChords>, std::span<const T_StringChords>);
  // masks[e]: bit i set for a "1" at character i of entry e's topology.
  void BuildIndex(const std::vector<std::uint64_t>& masks);

  struct Slot {
    std::uint64_t Key = 0;
    std::int32_t Entry = -1;
  };
  std::vector<Slot> slots_;
  std::uint64_t mask_ = 0;
  int shift_ = 64;
};

// Expands two source tables into a table (the groups of each table in order,
// the first table with octave variants and bass combinations, the second
// without variants).
TChordTable BuildChordTable(std::span<const T_StringChords> first,
                            std::span<const T_StringChords> second);
// The table of this program's source rows.
TChordTable BuildChordTable();

// The program's table, built on first use; call it at start-up so that the
// first recognition does not pay for the build.
const TChordTable& ChordsTable();

}  // namespace lyrivo
