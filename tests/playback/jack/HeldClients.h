// Whether this process still holds a JACK client of a server, seen from
// outside the program's own bookkeeping: a client maps its server's
// semaphores (/dev/shm/jack_sem.<uid>_<server>_<client>) until it is closed,
// also after its server ended.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>

namespace lyrivo::test {

inline bool HoldsClientOf(const std::string& server) {
  const std::string mark = "/jack_sem." + std::to_string(getuid()) + "_" + server + "_";
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(mark) != std::string::npos) return true;
  return false;
}

}  // namespace lyrivo::test
