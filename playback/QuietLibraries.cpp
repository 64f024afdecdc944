#include "playback/QuietLibraries.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lyrivo {

namespace {

extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
extern "C" void QuietJack(const char*) {}

// libjack prints from its own threads, and closing a client cancels them: a
// thread cancelled inside the C library's printing leaves the stream locked,
// and the next print (the close's own) waits for good. These print as
// libjack does, with cancellation held off.
void PrintUncancelled(std::FILE* stream, const char* text) {
  int before = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
  std::fprintf(stream, "%s\n", text);
  std::fflush(stream);
  pthread_setcancelstate(before, nullptr);
}
extern "C" void JackError(const char* text) { PrintUncancelled(stderr, text); }
extern "C" void JackInfo(const char* text) { PrintUncancelled(stdout, text); }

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

// A null handler puts ALSA's own printer back.
void Install(bool quiet) {
  if (auto alsa = Find<SetAlsaHandler>("snd_lib_error_set_handler")) alsa(quiet ? &QuietAlsa : nullptr);
  // Through the process's own stand-in, which keeps libjack's printer its
  // own and passes the words on (and does nothing without libjack).
  jack_set_error_function(quiet ? &QuietJack : &JackError);
  if (auto jack = Find<SetJackHandler>("jack_set_info_function")) jack(quiet ? &QuietJack : &JackInfo);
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

namespace {

// The default server's socket, where libjack looks for it.
bool JackSocketThere() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  const std::string path = "/dev/shm/jack_" + std::string(name && *name ? name : "default") + "_" +
                           std::to_string(getuid()) + "_0";
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool JackClientOpens() {
  using Open = void* (*)(const char*, int, int*, ...);
  using Close = int (*)(void*);
  auto open = Find<Open>("jack_client_open");
  auto close = Find<Close>("jack_client_close");
  if (!open || !close) return false;
  TQuietAudioLibraries quiet;
  constexpr int kNoStartServer = 0x01;
  // A busy server turns a client away now and then: one whose socket is
  // there is asked again.
  for (int attempt = 1;; ++attempt) {
    int status = 0;
    if (void* client = open("Lyrivo 3 probe", kNoStartServer, &status)) {
      close(client);
      return true;
    }
    if (attempt == kJackTries || !JackSocketThere()) return false;
    PauseBeforeAskingJackAgain();
  }
}

// Probes that did not come back in time and are still inside libjack.
std::atomic<int> heldUp{0};

}  // namespace

bool JackServerRunning() {
  if (JackHeldUp()) return false;
  struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool given = false;
    bool running = false;
    bool late = false;
  };
  auto answer = std::make_shared<Answer>();
  std::thread([answer] {
    const bool running = JackClientOpens();
    std::scoped_lock lock(answer->mutex);
    answer->given = true;
    answer->running = running;
    if (answer->late) --heldUp;
    answer->done.notify_all();
  }).detach();
  std::unique_lock lock(answer->mutex);
  if (answer->done.wait_for(lock, std::chrono::seconds(10), [&] { return answer->given; })) return answer->running;
  answer->late = true;
  ++heldUp;
  return false;
}

bool JackHeldUp() { return heldUp.load() > 0; }

void PauseBeforeAskingJackAgain() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

void RunForAtMost(std::chrono::seconds limit, std::function<void()> work) {
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  std::thread([work = std::move(work), finished]() mutable {
    work();
    work = nullptr;  // what it owns goes before the caller hears
    finished->set_value();
  }).detach();
  done.wait_for(limit);
}

}  // namespace lyrivo
