#include "song/XFChords.h"

namespace lyrivo {

bool IsXFChordEvent(const TypMidiEvent&) { return false; }
const char* XFChordSuffix(std::uint8_t) { return nullptr; }
std::string XFToneName(std::uint8_t, bool) { return {}; }
std::string XFChordName(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, bool) { return {}; }
void ReadXFChords(TSongStore&) {}
void SetXFChordNames(TSongStore&) {}

}  // namespace lyrivo
