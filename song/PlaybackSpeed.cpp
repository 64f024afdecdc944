#include "song/PlaybackSpeed.h"

namespace lyrivo {

std::int32_t ScaledTempo(std::int32_t tempoAsRead, std::uint8_t) { return tempoAsRead; }
std::uint16_t TempoToBpm(std::int32_t) { return 120; }
void SetWorkingTempo(TSongStore&) {}
void SlowDownTempo(TSongStore&, ISongHooks&) {}
void RestoreTempo(TSongStore&, ISongHooks&) {}

}  // namespace lyrivo
