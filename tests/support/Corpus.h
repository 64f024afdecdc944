// The project's folder of MIDI files written by other programs
// (tests/corpus). A test that needs it fails when it is missing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song/Song.h"

namespace lyrivo::test {

inline const std::filesystem::path kCorpusDir = LYRIVO_CORPUS_DIR;

inline AByte LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return AByte(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below the corpus folder, sorted so that failures name
// the same file from run to run. Without a corpus the calling test fails.
inline std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpusDir, ec))
    if (entry.is_regular_file()) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  if (out.empty()) ADD_FAILURE() << "no corpus at " << kCorpusDir;
  return out;
}

inline bool IsMidiName(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".mid" || ext == ".midi" || ext == ".kar";
}

}  // namespace lyrivo::test
