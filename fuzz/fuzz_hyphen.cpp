// Feeds an arbitrary pattern file and word to the hyphenation engine: the
// last bytes are the word, the rest the file. Any crash or undefined
// behaviour is a finding, and so is a result whose letters differ from the
// word's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lyrics/Hyphen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t wordLength = size == 0 ? 0 : data[size - 1] % 80;
  if (wordLength + 1 > size) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size - 1);
  const std::string_view word = all.substr(all.size() - wordLength);
  lyrivo::THyphenation engine;
  engine.LoadPatterns(all.substr(0, all.size() - wordLength));
  std::string letters = engine.HyphenateWord(word);
  std::string plain(word);
  std::erase(letters, '-');
  std::erase(plain, '-');
  if (letters != plain) std::abort();
  lyrivo::HyphenateTextWord(engine, word);
  return 0;
}
