// Every JACK client of the process, RtMidi's, RtAudio's and our own, is
// opened, used and closed through these stand-ins for libjack's functions.
//
// When a server ends, libjack deletes every client the process still has at
// the process's next open, under their owners, whose later calls then used
// freed memory. So the stand-ins let go of a client themselves once its
// server's end is heard (LetGoOfEnded says when), whoever owns it and
// whether it is in use or not, and its owner keeps a handle of ours whose
// calls fail without libjack and whose close frees nothing. Handles are
// never libjack's own addresses: one that libjack freed could come back as
// another owner's client. Should libjack still delete clients at an open,
// they are only forgotten. Every call on a client holds the lock of the
// opens and closes, so none is inside libjack while a client goes.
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
#include "playback/JackClients.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "playback/QuietLibraries.h"

namespace {

// One client as its owner sees it; the owner's handle is this record's
// address.
struct TClient {
  jack_client_t* real = nullptr;  // libjack's; null once let go or deleted. Under the lock
  std::string server;
  std::uint64_t opened = 0;  // the open's number
  int notices = -1;          // our own descriptor of the socket its thread reads notices from
  std::atomic<bool> ended{false};
  std::atomic<std::uint64_t> endHeardAt{0};  // opens counted when the end was heard
  std::atomic<bool> quiet{false};            // its own thread reads no more notices
  std::atomic<bool> closing{false};          // let go on purpose: no end to tell of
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
  // Held around every open and close and every call on a client.
  std::recursive_mutex mutex;
  std::unordered_map<jack_client_t*, std::unique_ptr<TClient>> held;  // by handle
  std::atomic<std::uint64_t> opens{0};
  // Written by the end notices, read by the thread that lets go.
  std::atomic<int> wake{-1};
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

// The owner's handle becomes libjack's client; false when that is gone.
// A pointer that is no handle of ours (libjack's own) is left as it is.
// The caller holds the lock.
template <class Client>
bool Translate(Client*& client) {
  TClients& clients = Clients();
  const auto it = clients.held.find(const_cast<jack_client_t*>(client));
  if (it == clients.held.end()) return true;
  client = it->second->real;
  return client != nullptr;
}

// Set on a libjack thread: the client it told of its end, and whether it has
// read the last of its notices.
thread_local TClient* toldHere = nullptr;
thread_local bool noticesEndedHere = false;

void WakeLettingGo() {
  const int wake = Clients().wake.load();
  const std::uint64_t one = 1;
  if (wake >= 0 && write(wake, &one, sizeof one) < 0) {
  }
}

// A client's own thread takes a lock of libjack's for every notice it
// handles, and libjack's close cancels that thread wherever it is: one
// cancelled inside a notice keeps the lock for good, and every later open
// and close of the process waits forever. A server that stops sends notices
// after the one that tells of the end, then goes, and the thread reads the
// end of them and ends by itself; a client of an ended server is closed
// once that has happened. A thread that does not get there in time (its
// server hangs, or it never heard) is made to read the end of its notices.
constexpr auto kNoticesEnd = std::chrono::seconds(1);

void ForgetNotices(TClient& c) {
  if (c.notices >= 0) ::close(c.notices);
  c.notices = -1;
}

bool WaitUntilQuiet(const TClient& c) {
  const auto deadline = std::chrono::steady_clock::now() + kNoticesEnd;
  while (!c.quiet.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return c.quiet.load();
}

// The caller holds the clients' lock.
int LetGo(TClient& c, bool serverEnded) {
  using Call = int (*)(jack_client_t*);
  static const auto close = Real<Call>("jack_client_close");
  c.closing.store(true);
  if (serverEnded && !WaitUntilQuiet(c) && c.notices >= 0) {
    shutdown(c.notices, SHUT_RD);
    WaitUntilQuiet(c);
  }
  const int result = close ? close(c.real) : -1;
  c.real = nullptr;
  ForgetNotices(c);
  return result;
}

// Lets go of every client that libjack still has of a server that ended:
// the ones told of the end, and those of that server opened before it that
// were not told (yet). Their owners hear of it. The caller holds the lock.
void LetGoOfEnded() {
  TClients& clients = Clients();
  std::unordered_map<std::string, std::uint64_t> ended;  // server, opens before its end
  for (const auto& [handle, c] : clients.held) {
    if (!c->real || !c->ended.load()) continue;
    std::uint64_t& before = ended[c->server];
    before = std::max(before, c->endHeardAt.load());
  }
  if (ended.empty()) return;
  for (const auto& [handle, c] : clients.held) {
    if (!c->real) continue;
    const auto it = ended.find(c->server);
    if (!c->ended.load() && (it == ended.end() || c->opened > it->second)) continue;
    LetGo(*c, true);
    c->ended.store(true);
    c->Tell();
  }
}

// From libjack's thread, which libjack may cancel at any instruction: no
// lock, no allocation.
void Ended(jack_status_t, const char*, void* record) {
  auto* client = static_cast<TClient*>(record);
  toldHere = client;
  if (noticesEndedHere) client->quiet.store(true);
  if (client->closing.load()) return;
  client->endHeardAt.store(Clients().opens.load());
  client->ended.store(true);
  client->Tell();
  WakeLettingGo();
}

// The thread that lets go of the clients of an ended server, woken by the
// end notices (libjack's own thread cannot close its client).
void StartLettingGo() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) return;
    Clients().wake.store(wake);
    std::thread([wake] {
      for (;;) {
        std::uint64_t count = 0;
        if (read(wake, &count, sizeof count) < 0 && errno != EINTR) return;
        TClients& clients = Clients();
        std::scoped_lock lock(clients.mutex);
        LetGoOfEnded();
      }
    }).detach();
  });
}

// What the descriptor is, "socket:[inode]".
std::string Identity(int fd) {
  char target[64] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  return readlink(link.c_str(), target, sizeof target - 1) > 0 ? target : "";
}

// A descriptor of our own of the socket that a client of this process reads
// its notices from (the connection the server made to the client's bound
// name at `path`), so that libjack closing its own cannot make ours another
// one; -1 when none is found. Sockets in `taken` belong to other clients of
// the name (on other servers).
int NoticeSocket(const std::string& path, const std::vector<std::string>& taken) {
  std::vector<std::string> connected;  // "socket:[inode]"
  std::ifstream sockets("/proc/net/unix");
  for (std::string line; std::getline(sockets, line);) {
    std::istringstream fields(line);
    std::string slot, refs, protocol, flags, type, state, inode, where;
    // The path may hold spaces: it is the rest of the line.
    if (fields >> slot >> refs >> protocol >> flags >> type >> state >> inode && std::getline(fields >> std::ws, where) &&
        where == path && state == "03")
      connected.push_back("socket:[" + inode + "]");
  }
  if (connected.empty()) return -1;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return -1;
  int found = -1;
  while (dirent* e = readdir(fds)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    const std::string target = Identity(fd);
    if (std::find(connected.begin(), connected.end(), target) != connected.end() &&
        std::find(taken.begin(), taken.end(), target) == taken.end()) {
      found = fcntl(fd, F_DUPFD_CLOEXEC, 0);
      break;
    }
  }
  closedir(fds);
  return found;
}

std::string DefaultServer() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  return name ? name : "default";
}

bool FromRtAudio(void* function) {
  Dl_info from{};
  return dladdr(function, &from) && from.dli_fname && std::strstr(from.dli_fname, "librtaudio");
}

// Connections asked for on this thread, while a TJackConnectionsAsked exists.
thread_local std::vector<lyrivo::TJackConnection>* asked = nullptr;

// --- libjack's error printer ---------------------------------------------

using TPrinter = void (*)(const char*);
// What the program last asked for; none: libjack's own way, to stderr.
std::atomic<TPrinter> wantedPrinter{nullptr};
// libjack said it is deleting the clients of an ended server.
std::atomic<bool> deletionSeen{false};

void PrintError(const char* text) {
  // libjack's words when an open finds clients of an ended server.
  if (std::strstr(text, "clients are still allocated")) deletionSeen.store(true);
  // And when a client's own thread has read the end of its notices; it
  // reads nothing more.
  if (std::strstr(text, "JackSocketClientChannel read fail") || std::strstr(text, "JackSocketClientChannel write fail")) {
    noticesEndedHere = true;
    if (toldHere) toldHere->quiet.store(true);
  }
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

}  // namespace

extern "C" void jack_set_error_function(void (*printer)(const char*)) {
  wantedPrinter.store(printer);
  InstallPrinter();
}

extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...) {
  using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
  using OnEnd = void (*)(jack_client_t*, JackInfoShutdownCallback, void*);
  using NameOf = const char* (*)(jack_client_t*);
  static const auto real = Real<Open>("jack_client_open");
  static const auto onEnd = Real<OnEnd>("jack_on_info_shutdown");
  static const auto nameOf = Real<NameOf>("jack_get_client_name");
  const char* server = nullptr;
  if (options & JackServerName) {
    va_list more;
    va_start(more, status);
    server = va_arg(more, const char*);
    va_end(more);
  }
  StartLettingGo();
  // Waited for outside the clients' lock, which the calls on clients take.
  const TNameHeld held(name);
  WaitUntilNotListening(SocketPath(name));
  std::string opened;
  jack_client_t* handle = nullptr;
  {
    TClients& clients = Clients();
    std::scoped_lock lock(clients.mutex);
    if (!real) {
      if (status) *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
      return nullptr;
    }
    // An open would delete them under their owners.
    LetGoOfEnded();
    InstallPrinter();
    deletionSeen.store(false);
    jack_client_t* client =
        (options & JackServerName) ? real(name, options, status, server) : real(name, options, status);
    if (deletionSeen.exchange(false)) {
      // libjack took every client it had: their owners' calls fail from now on.
      for (const auto& [gone, record] : clients.held) {
        record->real = nullptr;
        ForgetNotices(*record);
        record->ended.store(true);
        record->Tell();
      }
    }
    if (!client) return nullptr;
    auto record = std::make_unique<TClient>();
    record->real = client;
    record->server = server ? server : DefaultServer();
    record->opened = ++clients.opens;
    if (onEnd) onEnd(client, &Ended, record.get());
    // The server may have given it a name of its own ("name-01").
    if (nameOf) opened = nameOf(client);
    handle = reinterpret_cast<jack_client_t*>(record.get());
    clients.held[handle] = std::move(record);
  }
  if (opened.empty()) return handle;
  const std::string path = SocketPath(opened.c_str());
  WaitUntilNotListening(path);
  TClients& clients = Clients();
  std::scoped_lock lock(clients.mutex);
  std::vector<std::string> taken;
  for (const auto& [other, c] : clients.held)
    if (c->notices >= 0) taken.push_back(Identity(c->notices));
  const auto it = clients.held.find(handle);
  if (it != clients.held.end() && it->second->real) it->second->notices = NoticeSocket(path, taken);
  return handle;
}

extern "C" int jack_client_close(jack_client_t* client) {
  using Close = int (*)(jack_client_t*);
  static const auto real = Real<Close>("jack_client_close");
  TClients& clients = Clients();
  std::scoped_lock lock(clients.mutex);
  const auto it = clients.held.find(client);
  if (it == clients.held.end()) return real ? real(client) : -1;
  TClient& c = *it->second;
  const int result = c.real ? LetGo(c, c.ended.load()) : 0;
  // libjack has let go of it, and its end notice can no longer come.
  clients.held.erase(it);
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
// library finds its device silent and sets it up again.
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
// (libjack's own threads call none of them): under the lock, on libjack's
// client, and failing without libjack once that is gone. An owner's own
// info notice replaces the stand-ins' one, so its client is let go only
// with the others of its server.
#define LYRIVO_ON_CLIENT(Result, name, gone, params, args) \
  extern "C" Result name params {                          \
    using Real_t = Result(*) params;                       \
    static const auto real = Real<Real_t>(#name);          \
    TClients& clients = Clients();                         \
    std::scoped_lock lock(clients.mutex);                  \
    if (!Translate(client) || !real) return gone;          \
    return real args;                                      \
  }

LYRIVO_ON_CLIENT(int, jack_activate, -1, (jack_client_t * client), (client))
LYRIVO_ON_CLIENT(int, jack_deactivate, 0, (jack_client_t * client), (client))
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
LYRIVO_ON_CLIENT(const char**, jack_port_get_all_connections, nullptr,
                 (const jack_client_t* client, const jack_port_t* port), (client, port))
LYRIVO_ON_CLIENT(int, jack_port_rename, -1, (jack_client_t * client, jack_port_t* port, const char* name),
                 (client, port, name))
LYRIVO_ON_CLIENT(char*, jack_get_client_name, nullptr, (jack_client_t * client), (client))
LYRIVO_ON_CLIENT(int, jack_set_process_callback, -1,
                 (jack_client_t * client, JackProcessCallback callback, void* arg), (client, callback, arg))
LYRIVO_ON_CLIENT(int, jack_set_xrun_callback, -1, (jack_client_t * client, JackXRunCallback callback, void* arg),
                 (client, callback, arg))
LYRIVO_ON_CLIENT(jack_nframes_t, jack_get_buffer_size, 0, (jack_client_t * client), (client))
LYRIVO_ON_CLIENT(jack_nframes_t, jack_get_sample_rate, 0, (jack_client_t * client), (client))
LYRIVO_ON_CLIENT(void, jack_on_info_shutdown, ,
                 (jack_client_t * client, JackInfoShutdownCallback callback, void* arg), (client, callback, arg))

#undef LYRIVO_ON_CLIENT

// Calls on a port that the process makes from its own threads read libjack's
// shared state, which goes with the last client: under the lock too.
#define LYRIVO_ON_PORT(Result, name, params, args) \
  extern "C" Result name params {                   \
    using Real_t = Result(*) params;                \
    static const auto real = Real<Real_t>(#name);   \
    TClients& clients = Clients();                  \
    std::scoped_lock lock(clients.mutex);           \
    return real ? real args : static_cast<Result>(0); \
  }

LYRIVO_ON_PORT(const char*, jack_port_name, (const jack_port_t* port), (port))
LYRIVO_ON_PORT(int, jack_port_connected, (const jack_port_t* port), (port))

#undef LYRIVO_ON_PORT

// Noted for TJackConnectionsAsked.
extern "C" int jack_connect(jack_client_t* client, const char* from, const char* to) {
  using Connect = int (*)(jack_client_t*, const char*, const char*);
  static const auto real = Real<Connect>("jack_connect");
  int result = -1;
  {
    TClients& clients = Clients();
    std::scoped_lock lock(clients.mutex);
    if (Translate(client) && real) result = real(client, from, to);
  }
  if (asked) asked->push_back({from ? from : "", to ? to : "", result == 0 || result == EEXIST});
  return result;
}

namespace lyrivo {

bool JackEndedClientHeld() {
  TClients& clients = Clients();
  std::scoped_lock lock(clients.mutex);
  for (const auto& [handle, c] : clients.held)
    if (c->real && c->ended.load()) return true;
  return false;
}

TJackConnectionsAsked::TJackConnectionsAsked() : outer_(asked) { asked = &asked_; }
TJackConnectionsAsked::~TJackConnectionsAsked() { asked = outer_; }

}  // namespace lyrivo
