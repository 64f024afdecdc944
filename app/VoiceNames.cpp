/*
 * Builds voice-name tables from built-in row lists and answers name lookups by bank MSB, bank LSB
 * and program. The constructor copies the General MIDI names into Map and parses the drum and
 * keyboard lists with ParseDrumRows and ParseVoiceRows. The lookup methods then only read these
 * vectors, searching them one entry at a time. When nothing matches they fall back to "-", to a
 * General MIDI name or to the first kit's name.
 */
#include "app/VoiceNames.h"

#include <charconv>
#include <optional>

namespace lyrivo {
namespace {

// ---- source lists ----------------------------------------------------------

// Row i names General MIDI program i.
constexpr std::string_view SourcePatchNames[128] = {
    "Piano 1", "Piano 2", "Piano 3", "Honky-tonk", "E.Piano", "E.Piano 2", "Harpsichord", "Clav.",  // 0-7
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubularbell", "Santur",  // 8-15
    "Organ 1", "Organ 2", "Organ 3", "Church Org", "Reed Organ", "Accordion F", "Harmonica", "Bandneon",  // 16-23
    "Nylon Gt.", "Steel Gt.", "Jazz Gt.", "Clean Gt.", "Muted Gt.", "OverdriveGt", "Dist.Gt", "Gt.Harmonix",  // 24-31
    "Acoustic Bs", "Fingered Bs", "Picked Bass", "Fretless Bs", "Slap Bass 1", "Slap Bass 2", "Syn.Bass 1", "Syn.Bass 2",  // 32-39
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Str", "Pizz.Str.", "Harp", "Timpani",  // 40-47
    "Strings", "SlowStrings", "SynStrings1", "SynStrings2", "Choir Aahs", "Voice Oohs", "SynVox", "Orchest.Hit",  // 48-55
    "Trumpet", "Trombone", "Tuba", "MuteTrumpet", "French Horn", "Brass", "Syn.Brass 1", "Syn.Brass 2",  // 56-63
    "Soprano Sax", "Alto Sax", "Tenor Sax", "BaritoneSax", "Oboe", "EnglishHorn", "Bassoon", "Clarinet",  // 64-71
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Bottle Blow", "Shakuhachi", "Whistle", "Ocarina",  // 72-79
    "Square Wave", "Saw Wave", "SynCalliope", "ChifferLead", "Charang", "Solo Vox", "5th Saw", "Bass & Lead",  // 80-87
    "Fantasia", "Warm Pad", "Polysynth", "Space Voice", "Bowed Glass", "Metal Pad", "Halo Pad", "Sweep Pad",  // 88-95
    "Ice Rain", "Soundtrack", "Crystal", "Atmosphere", "Brightness", "Goblin", "Echo Drops", "Star Theme",  // 96-103
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bag Pipe", "Fiddle", "Shanai",  // 104-111
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko", "Melo. Tom", "Synth Drum", "Reverse Cym.",  // 112-119
    "Gt.FretNoiz", "BreathNoise", "Seashore", "Bird", "Telephone", "Helicopter", "Applause", "Gun Shot",  // 120-127
};

// Drum rows hold the program before the first space and the kit name after it.
const std::vector<std::string_view> SourceDrumsGM = {
    "0 Standard",
    "8 Room",
    "16 Powe",
    "24 Electronic",
    "25 TR-808",
    "32 Jazz",
    "40 Brush",
    "48 Orchestra",
    "56 SFX",
};

// The kits chosen when bank MSB is 127; see DrumName.
const std::vector<std::string_view> SourceDrumsXG = {
    "0 Standard Kit 1 (Live!)",
    "1 Standard Kit 2 (Live!)",
    "4 Hit Kit",
    "8 Room Kit",
    "16 Rock Kit",
    "24 Electro Kit",
    "25 Analog Kit",
    "27 Dance Kit",
    "32 Jazz Kit",
    "40 Brush Kit",
    "48 Symphony Kit",
    "56 HipHop Kit",
    "57 Break Kit",
    "58 AnalogT8 Kit",
    "59 AnalogT9 Kit",
    "86 Studio Kit (Live!)",
    "87 Power Kit 1 (Live!)",
    "88 Power Kit 2 (Live!)",
    "89 Acoustic Kit (Live!)",
    "90 Rock Kit (Live!)",
};

// name, bank MSB, bank LSB, program counted from 1, optional category.
const std::vector<std::string_view> SourceYamahaTyros3 = {
    "ConcertGrand\t0\t115\t1\tLive!",
    "PopGrand\t104\t5\t1\tLive!",
    "RockPiano\t104\t4\t1\tLive!",
    "Harpsichord\t8\t32\t113",
    "Explosion\t121\t3\t128",
};

// name, bank MSB, bank LSB, program counted from 0.
const std::vector<std::string_view> SourceYamahaTyros4 = {
    "ConcertGrand (S.Articulation!)\t0\t122\t0",
    "Explosion (GM2)\t121\t3\t127",
};

// Empty, so Tyros5PatchName gives "-" for every voice.
const std::vector<std::string_view> SourceYamahaTyros5 = {};

// ---- parsing ---------------------------------------------------------------

std::optional<int> ParseInt(std::string_view v) {
  // Accepts only a whole field of digits with an optional leading minus. "12" gives 12, while
  // "12a", "+5", "" or a value beyond int give nothing.
  int n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

std::optional<std::int8_t> ParseInt8(std::string_view v) {
  const std::optional<int> n = ParseInt(v);
  // Bank bytes and programs are stored as int8, so anything outside -128..127 is rejected here:
  // "121" passes, "128" does not.
  if (!n || *n < -128 || *n > 127) return std::nullopt;
  return static_cast<std::int8_t>(*n);
}

// An empty row gives one empty field, and "a\t\tb" gives "a", "" and "b".
std::vector<std::string_view> SplitFields(std::string_view row) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = row.find('\t', start);
    fields.push_back(row.substr(start, tab == std::string_view::npos ? std::string_view::npos
                                                                       : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// What the lookups give where a list holds no matching voice.
const std::string None = "-";

// Linear search in which the first entry matching all three numbers wins, so a later duplicate in
// a list is never returned.
const TPatch* FindVoice(const std::vector<TPatch>& list, std::int8_t ctrl00, std::int8_t ctrl32,
                        std::int8_t patch) {
  for (const TPatch& p : list) {
    if (p.Ctrl00 == ctrl00 && p.Ctrl32 == ctrl32 && p.Patch == patch) return &p;
  }
  return nullptr;
}

std::string NameOrNone(const TPatch* p) { return p ? p->Name : None; }

}  // namespace

std::vector<TPatch> ParseDrumRows(const std::vector<std::string_view>& rows) {
  std::vector<TPatch> out;
  for (const std::string_view row : rows) {
    // Rows without a space, or with a program that does not read or falls outside int8, are
    // dropped. "24 Electronic" becomes program 24 with the name "Electronic".
    const std::size_t space = row.find(' ');
    if (space == std::string_view::npos) continue;
    const std::optional<std::int8_t> patch = ParseInt8(row.substr(0, space));
    if (!patch) continue;
    TPatch p;
    p.Patch = *patch;
    p.Name = std::string(row.substr(space + 1));
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<TPatch> ParseVoiceRows(const std::vector<std::string_view>& rows, bool programFromOne) {
  std::vector<TPatch> out;
  for (const std::string_view row : rows) {
    const std::vector<std::string_view> f = SplitFields(row);
    if (f.size() < 4) continue;
    const std::optional<std::int8_t> msb = ParseInt8(f[1]);
    const std::optional<std::int8_t> lsb = ParseInt8(f[2]);
    std::optional<int> program = ParseInt(f[3]);
    // With programFromOne, Tyros3 program 1 becomes 0 and 128 becomes 127. The range check after
    // the shift drops a listed 0, which would turn into -1.
    if (program && programFromOne) *program -= 1;
    // Fields after the fourth, such as the category, are read by nothing.
    if (!msb || !lsb || !program || *program < 0 || *program > 127) continue;
    TPatch p;
    p.Name = std::string(f[0]);
    p.Ctrl00 = *msb;
    p.Ctrl32 = *lsb;
    p.Patch = static_cast<std::int8_t>(*program);
    out.push_back(std::move(p));
  }
  return out;
}

TVoiceNames::TVoiceNames() {
  for (std::size_t i = 0; i < 128; ++i) Map[i] = std::string(SourcePatchNames[i]);
  Drums_GM = ParseDrumRows(SourceDrumsGM);
  Drums_XG = ParseDrumRows(SourceDrumsXG);
  YamahaTyros3 = ParseVoiceRows(SourceYamahaTyros3, true);
  YamahaTyros4 = ParseVoiceRows(SourceYamahaTyros4, false);
  YamahaTyros5 = ParseVoiceRows(SourceYamahaTyros5, false);
}

std::string TVoiceNames::DrumName(std::int8_t ctrl00, std::int8_t /*ctrl32*/,
                                  std::int8_t patch) const {
  // Bank MSB 127 selects the XG kits and any other value the GM kits; the LSB plays no part. A
  // program not in the list gives the first kit's name, e.g. GM program 4 gives "Standard".
  const std::vector<TPatch>& kits = ctrl00 == 127 ? Drums_XG : Drums_GM;
  for (const TPatch& p : kits) {
    if (p.Patch == patch) return p.Name;
  }
  return kits.empty() ? None : kits.front().Name;
}

std::string TVoiceNames::PatchName(std::int8_t ctrl00, std::int8_t ctrl32,
                                   std::int8_t patch) const {
  // Negative programs give "-", which also keeps the Map index within 0..127.
  if (patch < 0) return None;
  // Only bank MSB 8 is looked up in the Tyros3 list. MSB 8, LSB 32, program 112 gives
  // "Harpsichord"; without that match, program 112 falls back to the General MIDI "Tinkle Bell".
  if (ctrl00 == 8 && ctrl32 >= 0) {
    if (const TPatch* p = FindVoice(YamahaTyros3, ctrl00, ctrl32, patch)) return p->Name;
  }
  return Map[static_cast<std::size_t>(patch)];
}

std::string TVoiceNames::Tyros3PatchName(std::int8_t ctrl00, std::int8_t ctrl32,
                                         std::int8_t patch) const {
  // These keyboard lookups need an exact match of all three numbers and give "-" otherwise, with
  // no General MIDI fallback.
  return NameOrNone(FindVoice(YamahaTyros3, ctrl00, ctrl32, patch));
}

std::string TVoiceNames::Tyros4PatchName(std::int8_t ctrl00, std::int8_t ctrl32,
                                         std::int8_t patch) const {
  return NameOrNone(FindVoice(YamahaTyros4, ctrl00, ctrl32, patch));
}

std::string TVoiceNames::Tyros5PatchName(std::int8_t ctrl00, std::int8_t ctrl32,
                                         std::int8_t patch) const {
  return NameOrNone(FindVoice(YamahaTyros5, ctrl00, ctrl32, patch));
}

std::string TVoiceNames::GenosPatchName(std::int8_t ctrl00, std::int8_t ctrl32,
                                        std::int8_t patch) const {
  return NameOrNone(FindVoice(YamahaGenos, ctrl00, ctrl32, patch));
}

}  // namespace lyrivo
