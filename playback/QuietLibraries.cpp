#include "playback/QuietLibraries.h"

#include <dlfcn.h>

#include <mutex>

namespace lyrivo {

namespace {

extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
extern "C" void QuietJack(const char*) {}

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaHandler = int (*)(AlsaHandler);
using JackHandler = void (*)(const char*);
using SetJackHandler = void (*)(JackHandler);

template <class F>
F Find(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
int depth = 0;

// A null handler puts each library's own printer back.
void Install(bool quiet) {
  if (auto alsa = Find<SetAlsaHandler>("snd_lib_error_set_handler")) alsa(quiet ? &QuietAlsa : nullptr);
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
    if (auto jack = Find<SetJackHandler>(name)) jack(quiet ? &QuietJack : nullptr);
}

}  // namespace

TQuietAudioLibraries::TQuietAudioLibraries() {
  std::scoped_lock lock(Lock());
  if (depth++ == 0) Install(true);
}

TQuietAudioLibraries::~TQuietAudioLibraries() {
  std::scoped_lock lock(Lock());
  if (--depth == 0) Install(false);
}

bool AlsaSequencerPresent() {
  using Open = int (*)(void**, const char*, int, int);
  using Close = int (*)(void*);
  auto open = Find<Open>("snd_seq_open");
  auto close = Find<Close>("snd_seq_close");
  if (!open || !close) return false;
  constexpr int kOpenOutput = 1;
  TQuietAudioLibraries quiet;
  void* seq = nullptr;
  if (open(&seq, "default", kOpenOutput, 0) < 0 || !seq) return false;
  close(seq);
  return true;
}

}  // namespace lyrivo
