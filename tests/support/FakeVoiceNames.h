// Voice names that spell out which table was asked with which bank and
// program, e.g. "Patch(0,0,33)", so tests see the reader's choice. The Tyros
// tables know only the voices listed in Tyros3/Tyros4 and answer "-" otherwise.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include "song/VoiceNames.h"

namespace lyrivo::test {

class FakeVoiceNames : public IVoiceNames {
 public:
  using Voice = std::tuple<int, int, int>;
  std::set<Voice> Tyros3;
  std::set<Voice> Tyros4;

  std::string DrumName(std::int8_t msb, std::int8_t lsb, std::int8_t prg) const override {
    return Spell("Drum", msb, lsb, prg);
  }
  std::string PatchName(std::int8_t msb, std::int8_t lsb, std::int8_t prg) const override {
    return Spell("Patch", msb, lsb, prg);
  }
  std::string Tyros3PatchName(std::int8_t msb, std::int8_t lsb, std::int8_t prg) const override {
    return Tyros3.count({msb, lsb, prg}) ? Spell("Tyros3", msb, lsb, prg) : "-";
  }
  std::string Tyros4PatchName(std::int8_t msb, std::int8_t lsb, std::int8_t prg) const override {
    return Tyros4.count({msb, lsb, prg}) ? Spell("Tyros4", msb, lsb, prg) : "-";
  }

  static std::string Spell(const char* table, int msb, int lsb, int prg) {
    return std::string(table) + "(" + std::to_string(msb) + "," + std::to_string(lsb) + "," +
           std::to_string(prg) + ")";
  }
};

}  // namespace lyrivo::test
