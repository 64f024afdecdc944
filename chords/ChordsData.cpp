/*
 * Builds the chord lookup table and its hash index from two lists of source rows. Each row's note
 * offsets become a pattern string. Consecutive rows are grouped into voicing rows of one name
 * followed by bass rows. Each group is expanded with octave variants of its first voicing, and
 * each item is written once per root as a 48-character topology. An open-addressing index keyed by
 * the topology's bit mask then finds the first entry of each topology. ChordsTable builds all of
 * this once, on its first call.
 */
#include "chords/ChordsData.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace lyrivo {

namespace {

// Each run of digits is one number, and any other character ends it. So "0 4 7" gives {0, 4, 7}, a
// '-' cannot make a negative value, and an empty text gives no numbers.
std::vector<int> ParseOffsets(const char* text) {
  std::vector<int> out;
  int value = -1;
  for (const char* p = text;; ++p) {
    if (*p >= '0' && *p <= '9') {
      value = (value < 0 ? 0 : value * 10) + (*p - '0');
    } else {
      if (value >= 0) out.push_back(value);
      value = -1;
      // The end check comes after the push, so a number that runs up to the terminator is still
      // kept.
      if (*p == '\0') break;
    }
  }
  return out;
}

std::vector<T_StringChords> ToStringChords(std::span<const TChordSourceRow> rows, bool secondTable) {
  std::vector<T_StringChords> out;
  out.reserve(rows.size());
  for (const auto& row : rows)
    out.push_back({row.Name, row.Code, row.Bass, ChordRowPattern(row, secondTable)});
  return out;
}

// Bit i set for a "1" at character i; false for any character other than
// "0" and "1", which no topology holds.
constexpr std::uint64_t kTopologyBits = (std::uint64_t{1} << kTopologyLength) - 1;

// Callers check that the length is kTopologyLength, so every bit index fits in 64 bits.
bool PatternMask(std::string_view pattern, std::uint64_t& mask) {
  mask = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '1')
      mask |= std::uint64_t{1} << i;
    else if (pattern[i] != '0')
      return false;
  }
  return true;
}

// Topologies differ mostly by shifts of one shape: mix all bits, then take
// the high ones.
std::uint64_t HashMask(std::uint64_t key) {
  // Only the top bits of the result are used, shifted right by shift_, so BuildIndex and Find must
  // both hash through this function.
  key ^= key >> 31;
  key *= 0xBF58476D1CE4E5B9ULL;
  key ^= key >> 29;
  return key * 0x9E3779B97F4A7C15ULL;
}

// The notes of {2..v} that a variant moves up, by size and then
// lexicographically, as lists of note numbers.
std::vector<std::vector<int>> VariantSets(int v) {
  // Lists every subset of {2..v}, so there are 2^(v-1) sets. For v = 3 they are {}, {2}, {3},
  // {2,3}.
  std::vector<std::vector<int>> sets;
  const int m = v - 1;
  for (int size = 0; size <= m; ++size) {
    std::vector<int> pick(static_cast<std::size_t>(size));
    // Each size starts from its smallest combination 2..size+1; size 0 adds the empty set once.
    for (int i = 0; i < size; ++i) pick[static_cast<std::size_t>(i)] = i + 2;
    while (true) {
      sets.push_back(pick);
      int i = size - 1;
      while (i >= 0 && pick[static_cast<std::size_t>(i)] == v - (size - 1 - i)) --i;
      if (i < 0) break;
      ++pick[static_cast<std::size_t>(i)];
      for (int j = i + 1; j < size; ++j)
        pick[static_cast<std::size_t>(j)] = pick[static_cast<std::size_t>(j - 1)] + 1;
    }
  }
  return sets;
}

// The 24-character octave variants of a group's first voicing row.
std::vector<std::string> Variants(const std::string& firstRow) {
  // Notes are numbered from 1 upwards in the first octave; note 1, the lowest, is never moved.
  const std::string low = firstRow.substr(0, 12);
  std::vector<int> notes;
  for (int i = 0; i < static_cast<int>(low.size()); ++i)
    if (low[static_cast<std::size_t>(i)] == '1') notes.push_back(i);
  const int v = static_cast<int>(notes.size());
  // Only voicings of 3 to 6 notes get variants.
  if (v < 3 || v > 6) return {};

  auto make = [&](const std::vector<int>& moved, bool upperC) {
    std::string first = low;
    // With upperC, a C is also set at the bottom of the second octave.
    std::string second = upperC ? "100000000000" : "000000000000";
    // For C major "100010010000" and the set {2}, E moves up: the first half becomes
    // "100000010000" and the second "000010000000".
    for (int n : moved) {
      const auto pos = static_cast<std::size_t>(notes[static_cast<std::size_t>(n - 1)]);
      first[pos] = '0';
      second[pos] = '1';
    }
    return first + second;
  };

  std::vector<std::string> out;
  const auto sets = VariantSets(v);
  for (const auto& s : sets) out.push_back(make(s, false));
  // Voicings of up to four notes get every set twice, once without and once with the upper C; 5 or
  // 6 notes add only the unmoved voicing with the C. So 3 notes give 8 variants and 5 notes give
  // 17.
  if (v <= 4) {
    for (const auto& s : sets) out.push_back(make(s, true));
  } else {
    out.push_back(make({}, true));
  }
  return out;
}

class TableWriter {
 public:
  TableWriter(std::vector<T_ChordsRec>& entries, std::vector<std::uint64_t>& masks)
      : entries_(entries), masks_(masks) {}

  // Twelve entries, one per root, the item `shift` characters in from the
  // left of a 48-character topology.
  void AddItem(std::string_view item, const std::string& name, std::uint8_t code, std::uint8_t bass) {
    std::uint64_t itemMask = 0;
    for (std::size_t i = 0; i < item.size() && i < kTopologyLength; ++i)
      if (item[i] == '1') itemMask |= std::uint64_t{1} << i;
    for (std::size_t k = 0; k < 12; ++k) {
      // The mask gets the same shift and the same cut at 48 bits as the topology below, so the
      // index key always matches the entry's topology.
      masks_.push_back((itemMask << k) & kTopologyBits);
      T_ChordsRec rec;
      rec.Bass = bass;
      rec.ChordRoot = kXFRootBytes[k];
      rec.ChordType = code;
      rec.Name.reserve(name.size() + 1);
      rec.Name.append(kTableRootNames[k]);
      // The name's first character is dropped and the k-th root name is put in front of the rest.
      if (!name.empty()) rec.Name.append(name, 1);
      rec.Topology.assign(kTopologyLength, '0');
      // Characters that would go past 48 after the shift of k are cut off.
      const std::size_t n = std::min(item.size(), kTopologyLength - k);
      rec.Topology.replace(k, n, item.substr(0, n));
      entries_.push_back(std::move(rec));
    }
  }

 private:
  std::vector<T_ChordsRec>& entries_;
  std::vector<std::uint64_t>& masks_;
};

struct Group {
  // First..VoicingEnd holds the voicing rows and VoicingEnd..BassEnd the bass rows, both as
  // half-open ranges.
  std::size_t First = 0;
  std::size_t VoicingEnd = 0;
  std::size_t BassEnd = 0;
};

// A run of voicing rows of one name, then the run of bass rows after it.
Group NextGroup(std::span<const T_StringChords> rows, std::size_t i) {
  Group g{i, i, i};
  const std::string& name = rows[i].Name;
  while (g.VoicingEnd < rows.size() && rows[g.VoicingEnd].Value.size() > 12 &&
         rows[g.VoicingEnd].Name == name)
    ++g.VoicingEnd;
  g.BassEnd = g.VoicingEnd;
  // Bass rows are exactly 12 characters long with a nonzero Bass; they may carry any name.
  while (g.BassEnd < rows.size() && rows[g.BassEnd].Value.size() == 12 && rows[g.BassEnd].Bass != 0)
    ++g.BassEnd;
  return g;
}

}  // namespace

// Bass rows are 12 characters long; voicing rows are 24, or in the second table as long as their
// top offset needs.
std::string ChordRowPattern(const TChordSourceRow& row, bool secondTable) {
  const auto offsets = ParseOffsets(row.Offsets);
  int top = 0;
  for (int o : offsets) top = std::max(top, o);
  std::size_t length = 12;
  if (row.Kind == TChordRowKind::Voicing)
    length = secondTable ? static_cast<std::size_t>(std::max(24, top + 1)) : 24;
  std::string pattern(length, '0');
  for (int o : offsets) {
    // An offset past the pattern length throws instead of writing out of range.
    if (o < 0 || static_cast<std::size_t>(o) >= length)
      throw std::logic_error(std::string("chord row note out of range: ") + row.Name + " " + row.Offsets);
    pattern[static_cast<std::size_t>(o)] = '1';
  }
  return pattern;
}

std::vector<T_StringChords> StringChordsTable() { return ToStringChords(ChordSourceRows1(), false); }
std::vector<T_StringChords> StringChordsTable2() { return ToStringChords(ChordSourceRows2(), true); }

TChordTable BuildChordTable(std::span<const T_StringChords> first, std::span<const T_StringChords> second) {
  TChordTable table;
  auto& entries = table.ChordsTable;
  entries.reserve(100000);
  std::vector<std::uint64_t> masks;
  // masks runs in step with entries, one mask per entry, and BuildIndex reads it by entry number.
  masks.reserve(entries.capacity());
  TableWriter out(entries, masks);
  static const std::string kOctave(12, '0');

  for (std::size_t i = 0; i < first.size();) {
    const Group g = NextGroup(first, i);
    // A group starts only at a row longer than 12 characters; any other row is skipped.
    if (g.VoicingEnd == g.First) {  // a stray row outside any group
      ++i;
      continue;
    }
    const T_StringChords& head = first[g.First];
    const auto variants = Variants(head.Value);
    for (std::size_t r = g.First; r < g.VoicingEnd; ++r)
      out.AddItem(first[r].Value + kOctave, first[r].Name, first[r].Code, first[r].Bass);
    for (const auto& v : variants) out.AddItem(v + kOctave, head.Name, head.Code, head.Bass);
    for (std::size_t r = g.VoicingEnd; r < g.BassEnd; ++r)
      for (const auto& v : variants) out.AddItem(first[r].Value + v, first[r].Name, first[r].Code, first[r].Bass);
    i = g.BassEnd;
  }

  for (std::size_t i = 0; i < second.size();) {
    const Group g = NextGroup(second, i);
    if (g.VoicingEnd == g.First) {
      ++i;
      continue;
    }
    const T_StringChords& head = second[g.First];
    for (std::size_t r = g.First; r < g.VoicingEnd; ++r)
      out.AddItem(second[r].Value, second[r].Name, second[r].Code, second[r].Bass);
    for (std::size_t r = g.VoicingEnd; r < g.BassEnd; ++r)
      out.AddItem(second[r].Value + head.Value, second[r].Name, second[r].Code, second[r].Bass);
    i = g.BassEnd;
  }

  // The count is set before BuildIndex, which loops up to it.
  table.ChordsTableCount = static_cast<std::int32_t>(entries.size());
  table.BuildIndex(masks);
  return table;
}

TChordTable BuildChordTable() {
  const auto first = StringChordsTable();
  const auto second = StringChordsTable2();
  return BuildChordTable(first, second);
}

const TChordTable& ChordsTable() {
  static const TChordTable table = BuildChordTable();
  return table;
}

void TChordTable::BuildIndex(const std::vector<std::uint64_t>& masks) {
  // The capacity is a power of two at least twice the entry count, and at least 16. So the table
  // is never more than half full and probing always reaches an empty slot. For 100000 entries it
  // is 2^18 and shift_ is 46.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, ChordsTable.size() * 2));
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  shift_ = 64 - std::countr_zero(capacity);
  for (std::int32_t e = 0; e < ChordsTableCount; ++e) {
    const std::uint64_t key = masks[static_cast<std::size_t>(e)];
    for (std::uint64_t s = HashMask(key) >> shift_;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.Entry < 0) {
        slot = {key, e};
        break;
      }
      // A duplicate key leaves the slot of the earlier entry, which is the same entry FindLinear
      // returns.
      if (slot.Key == key) break;  // an earlier entry keeps the topology
    }
  }
}

std::int32_t TChordTable::Find(std::string_view pattern) const {
  std::uint64_t key = 0;
  // A wrong length, any character other than '0' or '1', or an index not yet built all give -1.
  if (pattern.size() != kTopologyLength || !PatternMask(pattern, key) || slots_.empty()) return -1;
  for (std::uint64_t s = HashMask(key) >> shift_;; s = (s + 1) & mask_) {
    const Slot& slot = slots_[s];
    if (slot.Entry < 0) return -1;
    if (slot.Key == key) return slot.Entry;
  }
}

// Compares whole strings, so a pattern of another length never matches.
std::int32_t TChordTable::FindLinear(std::string_view pattern) const {
  for (std::int32_t e = 0; e < ChordsTableCount; ++e)
    if (ChordsTable[static_cast<std::size_t>(e)].Topology == pattern) return e;
  return -1;
}

}  // namespace lyrivo
