#include "playback/MidiOutput.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

#include "playback/JackClients.h"
#include "playback/QuietLibraries.h"

namespace lyrivo {

namespace {

constexpr auto kCloseWait = std::chrono::seconds(2);

// Whether the destination of an open connection is still there, and whether
// the port still reaches it. RtMidi writes to a vanished port without a word
// (JACK queues into a ring nobody reads), so the port is looked for by name;
// and a destination that went and came back under its name keeps the name
// but not the connection.
class IPortWatch {
 public:
  virtual ~IPortWatch() = default;
  virtual bool Gone() = 0;
  // False when the port no longer reaches the destination and cannot be
  // connected to it again; true when that cannot be told.
  virtual bool Reaches() = 0;
};

// A JACK client of its own that hears the server go, finds ports by name and
// connects the program's port again. libjack is already loaded with RtMidi.
// A busy server may refuse a client for a moment: only a refusal that lasts
// counts as a server gone.
class TJackPortWatch final : public IPortWatch {
 public:
  // `port` is the destination, `from` the program's port ("" unknown).
  TJackPortWatch(std::string port, std::string from) : port_(std::move(port)), from_(std::move(from)) {
    open_ = reinterpret_cast<OpenFn>(dlsym(RTLD_DEFAULT, "jack_client_open"));
    close_ = reinterpret_cast<Close>(dlsym(RTLD_DEFAULT, "jack_client_close"));
    onShutdown_ = reinterpret_cast<SetShutdown>(dlsym(RTLD_DEFAULT, "jack_on_shutdown"));
    activate_ = reinterpret_cast<Close>(dlsym(RTLD_DEFAULT, "jack_activate"));
    byName_ = reinterpret_cast<ByName>(dlsym(RTLD_DEFAULT, "jack_port_by_name"));
    links_ = reinterpret_cast<Links>(dlsym(RTLD_DEFAULT, "jack_port_get_all_connections"));
    connect_ = reinterpret_cast<Connect>(dlsym(RTLD_DEFAULT, "jack_connect"));
    free_ = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "jack_free"));
    Open();
  }
  ~TJackPortWatch() override {
    if (client_) close_(client_);
  }
  bool Gone() override {
    if (shutdown_.load()) return true;
    if (!client_ && !Open()) {
      const auto now = std::chrono::steady_clock::now();
      if (refusedSince_ == std::chrono::steady_clock::time_point{}) refusedSince_ = now;
      return now - refusedSince_ >= kRefusalLasts;
    }
    refusedSince_ = {};
    return !byName_(client_, port_.c_str());
  }
  bool Reaches() override {
    if (from_.empty() || !links_ || !connect_ || !free_ || (!client_ && !Open())) return true;
    void* ours = byName_(client_, from_.c_str());
    if (!ours) return false;
    bool linked = false;
    if (const char** links = links_(client_, ours)) {
      for (const char** l = links; *l && !linked; ++l) linked = port_ == *l;
      free_(links);
    }
    if (linked) return true;
    const int made = connect_(client_, from_.c_str(), port_.c_str());
    return made == 0 || made == EEXIST;
  }

 private:
  using OpenFn = void* (*)(const char*, int, int*, ...);
  using Close = int (*)(void*);
  using SetShutdown = void (*)(void*, void (*)(void*), void*);
  using ByName = void* (*)(void*, const char*);
  using Links = const char** (*)(const void*, const void*);
  using Connect = int (*)(void*, const char*, const char*);
  using Free = void (*)(void*);
  static constexpr auto kRefusalLasts = std::chrono::seconds(1);

  bool Open() {
    if (!open_ || !close_ || !onShutdown_ || !activate_ || !byName_ || JackHeldUp()) return false;
    const TQuietAudioLibraries quiet;
    constexpr int kNoStartServer = 0x01;
    int status = 0;
    client_ = open_("Lyrivo 3 watch", kNoStartServer, &status);
    if (!client_) return false;
    onShutdown_(client_, &TJackPortWatch::OnShutdown, this);
    activate_(client_);
    return true;
  }
  static void OnShutdown(void* self) { static_cast<TJackPortWatch*>(self)->shutdown_.store(true); }

  std::string port_;
  std::string from_;
  OpenFn open_ = nullptr;
  Close close_ = nullptr;
  SetShutdown onShutdown_ = nullptr;
  Close activate_ = nullptr;
  ByName byName_ = nullptr;
  Links links_ = nullptr;
  Connect connect_ = nullptr;
  Free free_ = nullptr;
  void* client_ = nullptr;
  std::atomic<bool> shutdown_{false};
  std::chrono::steady_clock::time_point refusedSince_{};
};

// The client:port numbers that RtMidi's ALSA port names end in.
bool AlsaAddress(const std::string& name, int& client, int& port) {
  const std::size_t space = name.rfind(' ');
  if (space == std::string::npos || StripClientPortNumbers(name) == name) return false;
  return std::sscanf(name.c_str() + space + 1, "%d:%d", &client, &port) == 2;
}

// Whether a client of this process named `sender` is subscribed to write to
// ALSA port `client`:`port`; true when that cannot be told. A destination
// that went and came back under its numbers has lost the subscription.
bool AlsaSubscribed(const std::string& sender, int client, int port) {
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0 || !seq) return true;
  snd_seq_query_subscribe_t* query = nullptr;
  snd_seq_client_info_t* info = nullptr;
  bool subscribed = true;
  if (snd_seq_query_subscribe_malloc(&query) == 0 && snd_seq_client_info_malloc(&info) == 0) {
    snd_seq_addr_t root{};
    root.client = static_cast<unsigned char>(client);
    root.port = static_cast<unsigned char>(port);
    snd_seq_query_subscribe_set_root(query, &root);
    snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_WRITE);
    subscribed = false;
    for (int i = 0; !subscribed; ++i) {
      snd_seq_query_subscribe_set_index(query, i);
      if (snd_seq_query_port_subscribers(seq, query) < 0) break;
      const snd_seq_addr_t* from = snd_seq_query_subscribe_get_addr(query);
      if (!from || snd_seq_get_any_client_info(seq, from->client, info) < 0) continue;
      const int pid = snd_seq_client_info_get_pid(info);
      subscribed = sender == snd_seq_client_info_get_name(info) && (pid < 0 || pid == getpid());
    }
  }
  if (info) snd_seq_client_info_free(info);
  if (query) snd_seq_query_subscribe_free(query);
  snd_seq_close(seq);
  return subscribed;
}

// Other APIs: the port must still be listed; on ALSA the program's client
// `sender` must still be subscribed to it.
class TListedPortWatch final : public IPortWatch {
 public:
  TListedPortWatch(RtMidi::Api api, std::string port, std::string sender)
      : api_(api), port_(std::move(port)), sender_(std::move(sender)) {
    try {
      lister_ = std::make_unique<RtMidiOut>(api, "Lyrivo 3 watch");
      lister_->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {}, nullptr);
    } catch (const RtMidiError&) {
    }
  }
  bool Gone() override {
    if (!lister_) return false;
    try {
      const unsigned count = lister_->getPortCount();
      for (unsigned i = 0; i < count; ++i)
        if (lister_->getPortName(i) == port_) return false;
    } catch (const RtMidiError&) {
    }
    return true;
  }
  bool Reaches() override {
    int client = 0;
    int port = 0;
    if (api_ != RtMidi::LINUX_ALSA || !AlsaAddress(port_, client, port)) return true;
    const TQuietAudioLibraries quiet;
    return AlsaSubscribed(sender_, client, port);
  }

 private:
  RtMidi::Api api_;
  std::string port_;
  std::string sender_;
  std::unique_ptr<RtMidiOut> lister_;
};

class TRtMidiConnection final : public IMidiConnection {
 public:
  TRtMidiConnection(std::unique_ptr<RtMidiOut> out, std::unique_ptr<IPortWatch> watch)
      : out_(std::move(out)), watch_(std::move(watch)) {
    out_->setErrorCallback(&TRtMidiConnection::OnError, this);
  }
  // Closing talks to the server, and one that died while the client was in
  // use may keep it waiting: the close runs on a thread of its own, and the
  // caller waits for it only so long.
  ~TRtMidiConnection() override {
    out_->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {}, nullptr);
    RunForAtMost(kCloseWait, [out = std::shared_ptr<RtMidiOut>(std::move(out_)),
                              watch = std::shared_ptr<IPortWatch>(std::move(watch_))] {
      try {
        out->closePort();
      } catch (const RtMidiError&) {
      }
    });
  }

  bool Send(const std::uint8_t* data, std::size_t size, int& code) override {
    failed_ = false;
    try {
      out_->sendMessage(data, size);
    } catch (const RtMidiError& e) {
      failed_ = true;
      code_ = static_cast<int>(e.getType());
    }
    if (failed_) code = code_;
    return !failed_;
  }

  bool ReadyToPlay() override {
    if (lost_ || !watch_) return !lost_;
    lost_ = watch_->Gone();
    return !lost_ && watch_->Reaches();
  }

  bool Lost() override {
    if (lost_ || !watch_) return lost_;
    // Looking costs a round through the system; a few times a second will do.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ < std::chrono::milliseconds(100)) return false;
    lastLook_ = now;
    lost_ = watch_->Gone();
    return lost_;
  }

 private:
  static void OnError(RtMidiError::Type type, const std::string&, void* self) {
    // Warnings are RtMidi's notes to itself; only errors fail a send.
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    auto* me = static_cast<TRtMidiConnection*>(self);
    me->failed_ = true;
    me->code_ = static_cast<int>(type);
  }

  std::unique_ptr<RtMidiOut> out_;
  std::unique_ptr<IPortWatch> watch_;
  bool failed_ = false;
  int code_ = 0;
  bool lost_ = false;
  std::chrono::steady_clock::time_point lastLook_{};
};

// `refused`, when given, is set once the back end turns the client away.
std::unique_ptr<RtMidiOut> MakeOut(RtMidi::Api api, const std::string& clientName, bool* refused = nullptr) {
  try {
    auto out = std::make_unique<RtMidiOut>(api, clientName);
    // RtMidi reports a missing back end through the error callback of a
    // half-made object; a closed port list is all we need to know.
    out->setErrorCallback(
        [](RtMidiError::Type, const std::string&, void* flag) {
          if (flag) *static_cast<bool*>(flag) = true;
        },
        refused);
    return out;
  } catch (const RtMidiError&) {
    if (refused) *refused = true;
    return nullptr;
  }
}

}  // namespace

TRtMidiDestinations::TRtMidiDestinations() = default;
TRtMidiDestinations::~TRtMidiDestinations() = default;

std::vector<std::string> TRtMidiDestinations::List() {
  const TQuietAudioLibraries quiet;
  ports_.clear();
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  for (RtMidi::Api api : apis) {
    if (api == RtMidi::RTMIDI_DUMMY) continue;
    // RtMidi's JACK back end loses a buffer each time it looks for a server
    // that is not running, so look first.
    if (api == RtMidi::UNIX_JACK && !JackServerRunning()) continue;
    // RtMidi itself prints a missing sequencer before it gives up.
    if (api == RtMidi::LINUX_ALSA && !AlsaSequencerPresent()) continue;
    for (int attempt = 1;; ++attempt) {
      bool refused = false;
      auto out = MakeOut(api, "Lyrivo 3", &refused);
      std::vector<Port> found;
      try {
        const unsigned count = out ? out->getPortCount() : 0;
        for (unsigned i = 0; i < count; ++i) found.push_back({static_cast<int>(api), i, out->getPortName(i)});
      } catch (const RtMidiError&) {
      }
      if (!refused || api != RtMidi::UNIX_JACK || attempt == kJackTries) {
        ports_.insert(ports_.end(), found.begin(), found.end());
        break;
      }
      PauseBeforeAskingJackAgain();
    }
  }
  std::vector<std::string> names;
  names.reserve(ports_.size());
  for (const auto& p : ports_) names.push_back(p.name);
  return names;
}

std::unique_ptr<IMidiConnection> TRtMidiDestinations::Open(std::size_t index,
                                                           const std::string& clientName,
                                                           const std::string& portName) {
  if (index >= ports_.size()) return nullptr;
  const bool jack = static_cast<RtMidi::Api>(ports_[index].api) == RtMidi::UNIX_JACK;
  for (int attempt = 1;; ++attempt) {
    auto connection = OpenOnce(ports_[index], clientName, portName);
    if (connection || !jack || attempt == kJackTries || !JackServerRunning()) return connection;
    PauseBeforeAskingJackAgain();
  }
}

std::unique_ptr<IMidiConnection> TRtMidiDestinations::OpenOnce(const Port& p, const std::string& clientName,
                                                               const std::string& portName) {
  const TQuietAudioLibraries quiet;
  auto out = MakeOut(static_cast<RtMidi::Api>(p.api), clientName);
  if (!out) return nullptr;
  std::string from;  // the program's JACK port
  try {
    // Port numbers shift when other programs come and go: find it by name.
    unsigned number = p.number;
    const unsigned count = out->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (out->getPortName(i) == p.name) {
        number = i;
        break;
      }
    }
    if (number >= count) return nullptr;
    bool failed = false;
    out->setErrorCallback(
        [](RtMidiError::Type type, const std::string&, void* flag) {
          if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
            *static_cast<bool*>(flag) = true;
        },
        &failed);
    const TJackConnectionsAsked asked;
    out->openPort(number, portName);
    if (failed || !out->isPortOpen()) return nullptr;
    // RtMidi looks the port up again by its number, which another program's
    // port coming or going may have given to another port, and does not look
    // whether its connection was made: the open counts only when it reached
    // the destination.
    for (const TJackConnection& c : asked.List())
      if (c.made && c.to == p.name) from = c.from;
    if (static_cast<RtMidi::Api>(p.api) == RtMidi::UNIX_JACK && from.empty()) return nullptr;
  } catch (const RtMidiError&) {
    return nullptr;
  }
  std::unique_ptr<IPortWatch> watch;
  if (static_cast<RtMidi::Api>(p.api) == RtMidi::UNIX_JACK)
    watch = std::make_unique<TJackPortWatch>(p.name, from);
  else
    watch = std::make_unique<TListedPortWatch>(static_cast<RtMidi::Api>(p.api), p.name, clientName);
  return std::make_unique<TRtMidiConnection>(std::move(out), std::move(watch));
}

std::string StripClientPortNumbers(const std::string& name) {
  // Trailing " <digits>:<digits>".
  std::size_t end = name.size();
  std::size_t i = end;
  auto digitsBack = [&](std::size_t& pos) {
    const std::size_t start = pos;
    while (pos > 0 && std::isdigit(static_cast<unsigned char>(name[pos - 1]))) --pos;
    return pos < start;
  };
  if (!digitsBack(i) || i == 0 || name[i - 1] != ':') return name;
  --i;
  if (!digitsBack(i) || i == 0 || name[i - 1] != ' ') return name;
  return name.substr(0, i - 1);
}

std::int32_t FindMidiOutput(const std::vector<TMidiOutDevRec>& list, const std::string& stored) {
  const std::string want = StripClientPortNumbers(stored);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (StripClientPortNumbers(list[i].Name) == want) return static_cast<std::int32_t>(i);
  return -1;
}

TMidiOutDevRec MakeMidiOutDevRec(std::size_t index, const std::string& name) {
  static thread_local std::mt19937 random{std::random_device{}()};
  TMidiOutDevRec rec;
  rec.DeviceHandle = 2000000u + std::uniform_int_distribution<std::uint32_t>(0, 99998)(random);
  rec.DeviceID = static_cast<std::int32_t>(index);
  rec.DeviceRef = static_cast<std::int64_t>(index);
  rec.Name = name.empty() ? "MIDI Output " + std::to_string(index + 1) : name;
  return rec;
}

}  // namespace lyrivo
