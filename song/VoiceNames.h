// Voice names by bank and program, as the MIDI file reader needs them. The
// tables live with the application; the reader sees only this interface.
#pragma once

#include <cstdint>
#include <string>

namespace lyrivo {

class IVoiceNames {
 public:
  virtual ~IVoiceNames() = default;
  // Each takes bank MSB, bank LSB and program (-1 for none).
  virtual std::string DrumName(std::int8_t ctrl00, std::int8_t ctrl32, std::int8_t patch) const = 0;
  virtual std::string PatchName(std::int8_t ctrl00, std::int8_t ctrl32, std::int8_t patch) const = 0;
  virtual std::string Tyros3PatchName(std::int8_t ctrl00, std::int8_t ctrl32,
                                      std::int8_t patch) const = 0;
  virtual std::string Tyros4PatchName(std::int8_t ctrl00, std::int8_t ctrl32,
                                      std::int8_t patch) const = 0;
};

}  // namespace lyrivo
