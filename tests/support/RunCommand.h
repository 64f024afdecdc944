// Runs a shell command and returns what it wrote to standard output
// (empty when it could not be started), for checks by outside tools.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace lyrivo::test {

inline std::string RunCommand(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  return out;
}

}  // namespace lyrivo::test
