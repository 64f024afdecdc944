// Every JACK client of the process, RtMidi's, RtAudio's and our own, is
// opened and closed, and its ports let go, through these stand-ins for
// libjack's functions.
//
// When a server ends, libjack deletes every client the process still has of
// it as soon as the process opens its next client; a later call on one of
// them (RtMidi unregistering its port, closing it) used freed memory and
// crashed the program. So each client hears of its server's end, and while a
// client whose server ended is still held by its owner no new client opens:
// the open fails as it does without a server. Once the owners have closed
// theirs, clients open again.
#include <dlfcn.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "playback/QuietLibraries.h"

namespace {

struct TClient {
  std::atomic<bool> ended{false};
  std::atomic<bool> told{false};
  std::atomic<void*> arg{nullptr};
  std::atomic<JackShutdownCallback> onShutdown{nullptr};

  // The owner's own notice, once, whether it asked before the end or after.
  void Tell() {
    const JackShutdownCallback callback = onShutdown.load();
    if (callback && !told.exchange(true)) callback(arg.load());
  }
};

struct TClients {
  // Held around every open and close: a client's record goes only once
  // libjack has let it go, before its address can come back for another.
  std::recursive_mutex mutex;
  std::unordered_map<jack_client_t*, std::unique_ptr<TClient>> held;

  bool AnyEnded() const {
    for (const auto& [client, record] : held)
      if (record->ended.load()) return true;
    return false;
  }
};

// Never destroyed: libjack's threads may still call in while the process ends.
TClients& Clients() {
  static auto* clients = new TClients;
  return *clients;
}

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// From libjack's thread, which libjack may cancel at any point: no lock.
void Ended(jack_status_t, const char*, void* record) {
  auto* client = static_cast<TClient*>(record);
  client->ended.store(true);
  client->Tell();
}

bool FromRtAudio(void* function) {
  Dl_info from{};
  return dladdr(function, &from) && from.dli_fname && std::strstr(from.dli_fname, "librtaudio");
}

}  // namespace

extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...) {
  using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
  using OnEnd = void (*)(jack_client_t*, JackInfoShutdownCallback, void*);
  static const auto real = Real<Open>("jack_client_open");
  static const auto onEnd = Real<OnEnd>("jack_on_info_shutdown");
  const char* server = nullptr;
  if (options & JackServerName) {
    va_list more;
    va_start(more, status);
    server = va_arg(more, const char*);
    va_end(more);
  }
  TClients& clients = Clients();
  std::scoped_lock lock(clients.mutex);
  if (!real || clients.AnyEnded()) {
    if (status) *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
    return nullptr;
  }
  jack_client_t* client = (options & JackServerName) ? real(name, options, status, server) : real(name, options, status);
  if (client && onEnd) {
    auto record = std::make_unique<TClient>();
    onEnd(client, &Ended, record.get());
    clients.held[client] = std::move(record);
  }
  return client;
}

// libjack walks a client's port list on the client's own thread whenever the
// graph changes, while unregistering a port erases from that list on the
// caller's: RtMidi closing its port just as another client went crashed
// inside libjack. The program closes a port only to close its client next,
// and the client takes its ports along once its own thread has stopped, so
// the port of a client opened here is left to the client's close.
extern "C" int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
  {
    TClients& clients = Clients();
    std::scoped_lock lock(clients.mutex);
    if (clients.held.count(client)) return 0;
  }
  using Unregister = int (*)(jack_client_t*, jack_port_t*);
  static const auto real = Real<Unregister>("jack_port_unregister");
  return real ? real(client, port) : -1;
}

extern "C" int jack_client_close(jack_client_t* client) {
  using Close = int (*)(jack_client_t*);
  static const auto real = Real<Close>("jack_client_close");
  TClients& clients = Clients();
  std::scoped_lock lock(clients.mutex);
  const int result = real ? real(client) : -1;
  clients.held.erase(client);
  return result;
}

// The owner's notice of the end comes from the record, which libjack tells
// (libjack calls only one of a client's two end notices).
//
// RtAudio's JACK back end answers the end of its server from libjack's own
// thread: it starts a thread that closes the client and prints a notice.
// libjack cancels its threads at any instruction when a client closes, so
// that close cuts the notice (and whatever else the thread was doing) short:
// the program ended in std::terminate, or libjack kept a lock for good and
// every later JACK call waited forever. RtAudio is not told of the end; the
// device is closed by the library when the output is found silent, from a
// thread of the library's own.
extern "C" void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* arg) {
  if (FromRtAudio(reinterpret_cast<void*>(callback))) return;
  {
    TClients& clients = Clients();
    std::scoped_lock lock(clients.mutex);
    const auto it = clients.held.find(client);
    if (it != clients.held.end()) {
      TClient& record = *it->second;
      record.arg.store(arg);
      record.onShutdown.store(callback);
      if (record.ended.load()) record.Tell();
      return;
    }
  }
  using Set = void (*)(jack_client_t*, JackShutdownCallback, void*);
  static const auto real = Real<Set>("jack_on_shutdown");
  if (real) real(client, callback, arg);
}

namespace lyrivo {

bool JackEndedClientHeld() {
  TClients& clients = Clients();
  std::scoped_lock lock(clients.mutex);
  return clients.AnyEnded();
}

}  // namespace lyrivo
