// Every JACK client of the process, RtMidi's, RtAudio's and our own, is
// opened, used and closed through these stand-ins for libjack's functions.
//
// When a server ends, libjack deletes every client the process still has as
// soon as the process opens its next client (it marks the server gone, then
// tells each client's owner); a later call on one of them (RtMidi
// unregistering its port, closing it) used freed memory and crashed the
// program. So each client hears of its server's end, and while a client
// whose server ended is still held by its owner no new client opens: the
// open fails as it does without a server.
//
// That alone leaves a gap: libjack marks the server gone before it tells
// the first owner, so an open in between still deletes the clients. Such a
// deletion is seen (libjack reports it through the error printer, which is
// always ours), and every client libjack deleted is then only forgotten:
// calls on it do nothing and fail, its close frees nothing, and nothing
// opens until its owner has closed it. The calls on a client hold the same
// lock as every open, so none is inside libjack while one is deleted.
//
// libjack binds each client's notification socket at a path made of the
// client's name alone, and the client's own thread removes it once the
// server has connected, which may be after the open returned. Two clients
// of one name opening at once, in this process or in another one on any
// server, took each other's socket: one open failed, or a client came up
// deaf to its server, never heard of its end, and in a synchronous server
// stalled every cycle (no sound at all). So an open waits while a socket
// of its name is listening, holds its name among this program's processes
// meanwhile, and returns only once its own socket is gone.
#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "playback/QuietLibraries.h"

namespace {

struct TClient {
  std::atomic<bool> ended{false};  // its server ended
  bool deleted = false;            // libjack deleted it; under the clients' lock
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
  // Held around every open and close and every call on a client: a client's
  // record goes only once libjack has let it go, before its address can
  // come back for another.
  std::recursive_mutex mutex;
  std::unordered_map<jack_client_t*, std::unique_ptr<TClient>> held;

  bool AnyGone() const {
    for (const auto& [client, record] : held)
      if (record->ended.load() || record->deleted) return true;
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

// --- libjack's error printer ---------------------------------------------

using TPrinter = void (*)(const char*);
// What the program last asked for; none: libjack's own way, to stderr.
std::atomic<TPrinter> wantedPrinter{nullptr};
// libjack said it is deleting the clients of an ended server.
std::atomic<bool> deletionSeen{false};

void PrintError(const char* text) {
  // libjack's words when an open finds clients of an ended server.
  if (std::strstr(text, "clients are still allocated")) deletionSeen.store(true);
  if (const TPrinter printer = wantedPrinter.load()) {
    printer(text);
  } else {
    // libjack's threads may be cancelled at any point: not while printing.
    int before = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    pthread_setcancelstate(before, nullptr);
  }
}

void InstallPrinter() {
  using Set = void (*)(TPrinter);
  static const auto real = Real<Set>("jack_set_error_function");
  if (real) real(&PrintError);
}

// --- clients' notification sockets ---------------------------------------

// Opens take milliseconds; one that listens longer is stuck.
constexpr auto kSocketWait = std::chrono::seconds(5);

// Where libjack binds the notification socket of a client of this name.
std::string SocketPath(const char* name) {
  std::string file = name;
  for (char& c : file)
    if (c == '/' || c == '\\') c = '_';
  if (std::getenv("JACK_PROMISCUOUS_SERVER")) return "/dev/shm/jack_" + file + "_0";
  return "/dev/shm/jack_" + file + "_" + std::to_string(getuid()) + "_0";
}

// Someone listens at `path`: a socket left by a program that died is no
// open under way.
bool Listening(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  std::ifstream sockets("/proc/net/unix");
  const std::string tail = " " + path;
  for (std::string line; std::getline(sockets, line);)
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) return true;
  return false;
}

void WaitUntilNotListening(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kSocketWait;
  while (Listening(path) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A client name held among this program's processes: an abstract socket,
// let go with its holder whatever way that ends. Waited for a while only.
class TNameHeld {
 public:
  explicit TNameHeld(const char* name) {
    const std::string key = "lyrivo-jack-client-" + std::to_string(getuid()) + "-" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(key.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, key.data(), length);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    const auto deadline = std::chrono::steady_clock::now() + kSocketWait;
    for (;;) {
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) == 0) return;
      close(fd_);
      fd_ = -1;
      if (std::chrono::steady_clock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~TNameHeld() {
    if (fd_ >= 0) close(fd_);
  }
  TNameHeld(const TNameHeld&) = delete;
  TNameHeld& operator=(const TNameHeld&) = delete;

 private:
  int fd_ = -1;
};

// Runs `call` on a client under the clients' lock; `gone` when libjack
// deleted the client.
template <class Call, class Result>
Result OnClient(jack_client_t* client, Result gone, Call&& call) {
  TClients& clients = Clients();
  std::scoped_lock lock(clients.mutex);
  const auto it = clients.held.find(client);
  if (it != clients.held.end() && it->second->deleted) return gone;
  return call();
}

}  // namespace

extern "C" void jack_set_error_function(void (*printer)(const char*)) {
  wantedPrinter.store(printer);
  InstallPrinter();
}

extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...) {
  using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
  using OnEnd = void (*)(jack_client_t*, JackInfoShutdownCallback, void*);
  using Close = int (*)(jack_client_t*);
  static const auto real = Real<Open>("jack_client_open");
  static const auto onEnd = Real<OnEnd>("jack_on_info_shutdown");
  static const auto close = Real<Close>("jack_client_close");
  using NameOf = const char* (*)(jack_client_t*);
  static const auto nameOf = Real<NameOf>("jack_get_client_name");
  const char* server = nullptr;
  if (options & JackServerName) {
    va_list more;
    va_start(more, status);
    server = va_arg(more, const char*);
    va_end(more);
  }
  // Waited for outside the clients' lock, which the calls on clients take.
  const TNameHeld held(name);
  WaitUntilNotListening(SocketPath(name));
  std::string opened;
  jack_client_t* client = nullptr;
  {
    TClients& clients = Clients();
    std::scoped_lock lock(clients.mutex);
    if (!real || clients.AnyGone()) {
      if (status) *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
      return nullptr;
    }
    InstallPrinter();
    deletionSeen.store(false);
    client = (options & JackServerName) ? real(name, options, status, server) : real(name, options, status);
    if (deletionSeen.exchange(false)) {
      // Every client held here is gone inside libjack. The new one goes too,
      // so that its address, which may be one of theirs, stays no owner's.
      for (auto& [gone, record] : clients.held) record->deleted = true;
      if (client && close) close(client);
      if (status) *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
      return nullptr;
    }
    if (client && onEnd) {
      auto record = std::make_unique<TClient>();
      onEnd(client, &Ended, record.get());
      clients.held[client] = std::move(record);
    }
    // The server may have given it a name of its own ("name-01").
    if (client && nameOf) opened = nameOf(client);
  }
  if (!opened.empty()) WaitUntilNotListening(SocketPath(opened.c_str()));
  return client;
}

extern "C" int jack_client_close(jack_client_t* client) {
  using Close = int (*)(jack_client_t*);
  static const auto real = Real<Close>("jack_client_close");
  TClients& clients = Clients();
  std::scoped_lock lock(clients.mutex);
  const auto it = clients.held.find(client);
  const bool deleted = it != clients.held.end() && it->second->deleted;
  const int result = deleted ? 0 : real ? real(client) : -1;
  clients.held.erase(client);
  return result;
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

// The other calls on a client that the process makes from its own threads
// (libjack's own threads call none of them): under the lock, and failing
// without libjack once libjack deleted the client.
#define LYRIVO_ON_CLIENT(Result, name, gone, params, args)                   \
  extern "C" Result name params {                                            \
    using Real_t = Result(*) params;                                         \
    static const auto real = Real<Real_t>(#name);                            \
    return OnClient(client, static_cast<Result>(gone), [&]() -> Result {     \
      return real ? real args : static_cast<Result>(gone);                   \
    });                                                                      \
  }

LYRIVO_ON_CLIENT(int, jack_activate, -1, (jack_client_t * client), (client))
LYRIVO_ON_CLIENT(int, jack_deactivate, 0, (jack_client_t * client), (client))
LYRIVO_ON_CLIENT(int, jack_connect, -1, (jack_client_t * client, const char* from, const char* to),
                 (client, from, to))
LYRIVO_ON_CLIENT(int, jack_disconnect, -1, (jack_client_t * client, const char* from, const char* to),
                 (client, from, to))
LYRIVO_ON_CLIENT(const char**, jack_get_ports, nullptr,
                 (jack_client_t * client, const char* names, const char* types, unsigned long flags),
                 (client, names, types, flags))
LYRIVO_ON_CLIENT(jack_port_t*, jack_port_register, nullptr,
                 (jack_client_t * client, const char* name, const char* type, unsigned long flags,
                  unsigned long size),
                 (client, name, type, flags, size))
LYRIVO_ON_CLIENT(jack_port_t*, jack_port_by_name, nullptr, (jack_client_t * client, const char* name),
                 (client, name))
LYRIVO_ON_CLIENT(int, jack_port_rename, -1, (jack_client_t * client, jack_port_t* port, const char* name),
                 (client, port, name))
LYRIVO_ON_CLIENT(int, jack_set_process_callback, -1,
                 (jack_client_t * client, JackProcessCallback callback, void* arg), (client, callback, arg))
LYRIVO_ON_CLIENT(int, jack_set_xrun_callback, -1, (jack_client_t * client, JackXRunCallback callback, void* arg),
                 (client, callback, arg))
LYRIVO_ON_CLIENT(jack_nframes_t, jack_get_buffer_size, 0, (jack_client_t * client), (client))
LYRIVO_ON_CLIENT(jack_nframes_t, jack_get_sample_rate, 0, (jack_client_t * client), (client))

#undef LYRIVO_ON_CLIENT

namespace lyrivo {

bool JackEndedClientHeld() {
  TClients& clients = Clients();
  std::scoped_lock lock(clients.mutex);
  return clients.AnyGone();
}

}  // namespace lyrivo
