// Voice names by bank and program: General MIDI programs, GM and XG drum
// kits, and the voice lists of two arranger keyboards. Built once at start-up
// from the row lists in VoiceNames.cpp and never changed afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "song/VoiceNames.h"

namespace lyrivo {

struct TPatch {
  std::int8_t Ctrl00 = 0;  // bank MSB
  std::int8_t Ctrl32 = 0;  // bank LSB
  std::string Name;
  std::int8_t Patch = 0;   // program, 0-based
};

// Drum rows: "<program> <name>".
std::vector<TPatch> ParseDrumRows(const std::vector<std::string_view>& rows);
// Voice rows: name TAB MSB TAB LSB TAB program [TAB category]. Rows that do
// not read are skipped. programFromOne: the list counts programs from 1.
std::vector<TPatch> ParseVoiceRows(const std::vector<std::string_view>& rows, bool programFromOne);

class TVoiceNames final : public IVoiceNames {
 public:
  TVoiceNames();

  std::string DrumName(std::int8_t ctrl00, std::int8_t ctrl32, std::int8_t patch) const override;
  std::string PatchName(std::int8_t ctrl00, std::int8_t ctrl32, std::int8_t patch) const override;
  std::string Tyros3PatchName(std::int8_t ctrl00, std::int8_t ctrl32,
                              std::int8_t patch) const override;
  std::string Tyros4PatchName(std::int8_t ctrl00, std::int8_t ctrl32,
                              std::int8_t patch) const override;
  std::string Tyros5PatchName(std::int8_t ctrl00, std::int8_t ctrl32, std::int8_t patch) const;
  std::string GenosPatchName(std::int8_t ctrl00, std::int8_t ctrl32, std::int8_t patch) const;

  std::array<std::string, 129> Map;  // GM program names; entry 128 stays empty
  std::vector<TPatch> Drums_GM;
  std::vector<TPatch> Drums_XG;
  std::vector<TPatch> YamahaTyros3;
  std::vector<TPatch> YamahaTyros4;
  std::vector<TPatch> YamahaTyros5;
  std::vector<TPatch> YamahaGenos;
};

}  // namespace lyrivo
