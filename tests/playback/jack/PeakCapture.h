// A JACK client with two audio inputs that keeps the loudest sample it has
// heard, for tests that play to the fixture's server.
#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace lyrivo::test {

// Opens its client in the constructor and holds it until destruction; Process runs on the JACK
// thread and raises peak_, which Peak reads on the test's thread through the atomic.
class PeakCapture {
 public:
  explicit PeakCapture(const char* name = "lyrivo-capture") {
    // A busy server may turn a client away for a moment.
    for (int attempt = 0; attempt < 3 && !client_; ++attempt) {
      if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // With JackNoStartServer a missing server leaves client_ null instead of starting one; there
      // are at most three tries, 100 ms apart.
      client_ = jack_client_open(name, JackNoStartServer, nullptr);
    }
    // Without a client, Ok is false and no port or callback is set up.
    if (!client_) return;
    for (int i = 0; i < 2; ++i)
      ports_[i] = jack_port_register(client_, i ? "in_2" : "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &PeakCapture::Process, this);
    jack_activate(client_);
  }
  ~PeakCapture() {
    if (client_) jack_client_close(client_);
  }
  bool Ok() const { return client_ != nullptr; }
  jack_client_t* Client() const { return client_; }

  int ConnectFrom(const std::string& prefix) {
    int n = 0;
    const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    for (const char** p = names; p && *p; ++p)
      if (std::string(*p).rfind(prefix, 0) == 0 && jack_connect(client_, *p, jack_port_name(ports_[n % 2])) == 0) ++n;
    jack_free(names);
    return n;
  }
  // Connections of the server's playback ports.
  int PlaybackConnections() const {
    int n = 0;
    const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput | JackPortIsPhysical);
    // Adds up each physical input's connection count, not the number of connected ports.
    for (const char** p = names; p && *p; ++p) n += jack_port_connected(jack_port_by_name(client_, *p));
    jack_free(names);
    return n;
  }
  float Peak() const { return peak_.load(); }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* me = static_cast<PeakCapture*>(self);
    // Starts from the stored peak, so the value only grows across cycles and is never reset.
    float peak = me->peak_.load();
    for (auto* port : me->ports_) {
      const auto* s = static_cast<const float*>(jack_port_get_buffer(port, frames));
      // Takes the absolute value, so a sample of -0.5 counts as 0.5.
      for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(s[i]));
    }
    me->peak_.store(peak);
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {};
  std::atomic<float> peak_{0.0f};
};

}  // namespace lyrivo::test
