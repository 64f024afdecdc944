/*
 * Plays audio through RtAudio output devices and FluidSynth instruments, reached by integer
 * handles; each call reports failure through a per-thread error code that ErrorGetCode reads.
 * There are three kinds of channel: push streams fed through a ring by StreamPutData, mixers that
 * sum their decoding sources, and instruments that render a FluidSynth synthesizer. The
 * `registry_` mutex guards the handle map, the device map and the current device; each channel's
 * `mutex` guards its render state. A playing, non-decoding mixer is listed on its device, whose
 * RtAudio callback renders it using only try-locks. Decoding channels, and mixers on device 0 ("No
 * sound"), are pulled instead through ChannelGetData.
 */
#include "playback/AudioLib.h"

#include <fluidsynth.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "playback/InstrumentHost.h"
#include "playback/QuietLibraries.h"

namespace lyrivo::audio {

namespace {

// Each thread sees only the outcome of its own latest call.
thread_local int tlsError = errOk;

// Fail, FailHandle and FailCount record the code and return the failure value each kind of call
// uses: false, handle 0 or -1.
bool Fail(int code) {
  tlsError = code;
  return false;
}
THandle FailHandle(int code) {
  tlsError = code;
  return 0;
}
std::int64_t FailCount(int code) {
  tlsError = code;
  return -1;
}
// Resets the code, so a success after an earlier failure reads as errOk.
bool Ok() {
  tlsError = errOk;
  return true;
}

void QuietFluid() {
  // FluidSynth writes its warnings to stderr; our callers get error codes.
  static std::once_flag once;
  // call_once makes the handlers go once per process, however many libraries are built; a null
  // function drops the output of each of the four levels.
  std::call_once(once, [] {
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
  });
}

}  // namespace

// One handle's state. Owned through shared_ptr, so a mixer's `sources` list and a device's
// `playing` list keep it alive after Release drops it from the registry.
struct TAudioLibrary::Channel {
  enum Kind { kPush, kMixer, kInstrument };

  Channel(Kind k, std::uint32_t f, std::uint32_t fl, int dev) : kind(k), freq(f), flags(fl), device(dev) {}
  // The synthesizer is deleted before the settings it was made from. An instrument that failed
  // halfway through creation is cleaned up here too.
  ~Channel() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }

  // A decoding channel is never played by a device: ChannelPlay refuses it, and only such channels
  // can be added to a mixer.
  bool Decoding() const { return (flags & kStreamDecode) != 0; }

  const Kind kind;
  const std::uint32_t freq;
  const std::uint32_t flags;
  // Not const: ChannelSetDevice moves a channel to another device under the registry.
  int device;
  THandle handle = 0;
  // 0 means the channel is in no mixer.
  THandle mixer = 0;  // the mixer this channel is a source of

  // Render state, guarded by `mutex`; for a push stream also the reading end.
  std::mutex mutex;
  float volume = 1.0f;
  bool playing = false;
  // Shared owners of the sources; Unplug and Detach remove them under this `mutex`.
  std::vector<std::shared_ptr<Channel>> sources;
  // Grown to the largest block rendered so far and never shrunk.
  std::vector<float> scratch;
  struct Dsp {
    THandle handle;
    int priority;
    TDspProc proc;
  };
  // Kept in descending priority order; stable_sort keeps channels of equal priority in the order
  // they were added.
  std::vector<Dsp> dsps;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  // When a playing mixer last gave a block to its device (the library's clock).
  std::atomic<std::int64_t> lastMix{0};

  // A push stream is a ring with one writer (under `putMutex`) and one
  // reader (under `mutex`): neither waits for the other. Counts are floats
  // ever written and read; the ring is made at the first put and given back
  // when the stream is emptied.
  std::mutex putMutex;
  // Null and `ringSize` 0 until the first Put, and again after Empty.
  std::unique_ptr<float[]> ring;
  std::size_t ringSize = 0;
  // Counts only grow; a position in the ring is the count modulo `ringSize`.
  std::atomic<std::uint64_t> written{0};
  std::atomic<std::uint64_t> read{0};

  // Room for kPushStreamSeconds of stereo samples: at 44100 Hz that is 88200 floats per second.
  std::size_t RingFloats() const { return std::size_t{freq} * 2 * kPushStreamSeconds; }

  // Writer side; the caller holds `putMutex`. False when the ring is full.
  bool Put(const float* samples, std::size_t count) {
    if (!ring) {
      ringSize = RingFloats();
      ring = std::make_unique<float[]>(ringSize);
    }
    const std::uint64_t w = written.load(std::memory_order_relaxed);
    // The free space is `ringSize` minus what is queued. With a 100-float ring, 190 written and
    // 150 read, 40 are queued and 60 are free, so a put of 70 is refused whole and nothing is
    // written.
    if (count > ringSize - (w - read.load(std::memory_order_acquire))) return false;
    const std::size_t at = static_cast<std::size_t>(w % ringSize);
    // A put may wrap past the end. With a 100-float ring at count 190, 20 floats land at 90..99
    // (10) and 0..9 (10); without a wrap the second copy is empty.
    const std::size_t first = std::min(count, ringSize - at);
    std::memcpy(ring.get() + at, samples, first * sizeof(float));
    std::memcpy(ring.get(), samples + first, (count - first) * sizeof(float));
    // The release store makes the samples visible before the new count is; it pairs with the
    // acquire load in Render.
    written.store(w + count, std::memory_order_release);
    return true;
  }

  // Floats waiting to be read; StreamPutData reports this in bytes.
  std::uint64_t Queued() const {
    return written.load(std::memory_order_acquire) - read.load(std::memory_order_acquire);
  }

  // Drops what is queued and gives the memory back; the caller holds `mutex`.
  void Empty() {
    std::unique_ptr<float[]> gone;
    {
      // The lock waits out a writer in the middle of a Put. The counters are reset together, and
      // the ring's memory is freed by `gone` after the lock is released.
      std::scoped_lock lock(putMutex);
      gone = std::move(ring);
      ringSize = 0;
      written.store(0);
      read.store(0);
    }
  }

  // Renders up to `frames` stereo frames into `out`; returns frames made.
  // The caller holds `mutex`. On a device's thread (`realtime`) a source that
  // another thread holds gives silence instead of being waited for.
  std::size_t Render(float* out, std::size_t frames, bool realtime) {
    std::size_t made = 0;
    switch (kind) {
      case kPush: {
        // Relaxed is enough here, because only the reader, under `mutex`, stores `read`.
        const std::uint64_t r = read.load(std::memory_order_relaxed);
        const std::uint64_t available = written.load(std::memory_order_acquire) - r;
        // Only whole stereo frames are taken: 5 queued floats give 2 frames. While nothing is
        // queued, `made` stays 0, so the modulo below never meets a `ringSize` of 0.
        made = static_cast<std::size_t>(std::min<std::uint64_t>(frames, available / 2));
        if (made > 0) {
          const std::size_t at = static_cast<std::size_t>(r % ringSize);
          const std::size_t count = made * 2;
          const std::size_t first = std::min(count, ringSize - at);
          std::memcpy(out, ring.get() + at, first * sizeof(float));
          std::memcpy(out + first, ring.get(), (count - first) * sizeof(float));
          // Publishes the freed space to the writer's acquire load in Put.
          read.store(r + count, std::memory_order_release);
        }
        break;
      }
      case kInstrument:
        // Left goes to even offsets and right to odd ones (offset 0 or 1, stride 2), giving
        // interleaved stereo; every frame asked for is made.
        fluid_synth_write_float(synth, static_cast<int>(frames), out, 0, 2, out, 1, 2);
        made = frames;
        break;
      case kMixer: {
        // Zeroed first, so frames that a source leaves out, or a source that is skipped, add
        // silence.
        std::fill(out, out + frames * 2, 0.0f);
        if (scratch.size() < frames * 2) scratch.resize(frames * 2);
        for (const auto& source : sources) {
          std::unique_lock lock(source->mutex, std::defer_lock);
          if (realtime) {
            // On a device thread, a busy source is skipped for this block rather than waited for.
            if (!lock.try_lock()) continue;
          } else {
            lock.lock();
          }
          // The source may itself be a decoding mixer, which renders its own sources recursively
          // into its own scratch.
          const std::size_t got = source->Render(scratch.data(), frames, realtime);
          for (std::size_t i = 0; i < got * 2; ++i) out[i] += scratch[i];
          // The mixer's length is that of its longest source.
          made = std::max(made, got);
        }
        // A non-stop mixer plays silence where its sources have nothing.
        if (flags & kMixerNonstop) made = frames;
        break;
      }
    }
    if (volume != 1.0f)
      for (std::size_t i = 0; i < made * 2; ++i) out[i] *= volume;
    // DSP lengths are in bytes: 8 per stereo float frame, so 512 frames pass 4096. DSPs run in
    // priority order and also run on an empty block.
    for (auto& dsp : dsps) dsp.proc(out, static_cast<std::uint32_t>(made * 8));
    return made;
  }
};

// One opened output. `number` is the device index it was opened with; device 0 has no RtAudio
// stream.
struct TAudioLibrary::Device {
  explicit Device(const IStopWatch& c) : clock(c), lastCallback(c.ElapsedMilliseconds()) {}
  int number = 0;
  const IStopWatch& clock;
  std::atomic<std::int64_t> lastCallback;  // on the clock
  std::unique_ptr<RtAudio> rt;  // none for "No sound"
  TInfo info;
  std::vector<float> scratch;
  // The playing mixers of this device. The callback only tries the lock:
  // it is held just while the graph changes, and a block of silence then
  // does no harm.
  std::mutex playingMutex;
  std::vector<std::shared_ptr<Channel>> playing;

  // Idempotent: adding a mixer already listed, or removing one that is absent, changes nothing.
  void SetPlaying(const std::shared_ptr<Channel>& mixer, bool on) {
    std::scoped_lock lock(playingMutex);
    auto it = std::find(playing.begin(), playing.end(), mixer);
    if (on && it == playing.end()) playing.push_back(mixer);
    if (!on && it != playing.end()) playing.erase(it);
  }

  // The device's thread: never waits on a lock another thread may hold long.
  static int Callback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus,
                      void* user) {
    auto* self = static_cast<Device*>(user);
    auto* out = static_cast<float*>(output);
    // Stamped on every callback, even one that renders nothing.
    const std::int64_t now = self->clock.ElapsedMilliseconds();
    self->lastCallback.store(now);
    // The output is cleared first, so each early return or skipped mixer leaves silence.
    std::fill(out, out + frames * 2, 0.0f);
    if (self->scratch.size() < frames * 2) self->scratch.resize(frames * 2);
    std::unique_lock list(self->playingMutex, std::try_to_lock);
    // Returning 0 tells RtAudio to keep the stream running.
    if (!list.owns_lock()) return 0;
    for (auto& ch : self->playing) {
      std::unique_lock chLock(ch->mutex, std::try_to_lock);
      // Skips a mixer whose lock is busy, and one already marked stopped but not yet off the list.
      if (!chLock.owns_lock() || !ch->playing) continue;
      const std::size_t got = ch->Render(self->scratch.data(), frames, true);
      for (std::size_t i = 0; i < got * 2; ++i) out[i] += self->scratch[i];
      // Only the mixers actually rendered in this block get the new time.
      ch->lastMix.store(now);
    }
    return 0;
  }

  // Ends the stream; the callback runs no more afterwards. No drain: it
  // waits for callbacks that a silent device never makes.
  void CloseStream() {
    if (!rt) return;
    try {
      // abortStream drops the buffered audio at once. Errors are swallowed, because the device is
      // being torn down either way.
      if (rt->isStreamRunning()) rt->abortStream();
      if (rt->isStreamOpen()) rt->closeStream();
    } catch (const RtAudioError&) {
    }
  }

  // Closes and frees the device on a thread of its own, which owns it till
  // then: libjack may hold a close up for good, and the caller waits only
  // as long as a close that ends takes at most.
  static void CloseAndFree(std::unique_ptr<Device> device) {
    // The lambda owns the device through a shared_ptr, so the device is freed with the lambda once
    // its close has run, not by the caller.
    RunForAtMost(std::chrono::seconds(15), [device = std::shared_ptr<Device>(std::move(device))] {
      device->CloseStream();
    });
  }
};

TAudioLibrary::TAudioLibrary(const IStopWatch& clock) : clock_(clock) { QuietFluid(); }

TAudioLibrary::~TAudioLibrary() {
  // The devices are taken out under the lock and closed outside it; channels are cleared only
  // after their streams are closed.
  std::map<int, std::unique_ptr<Device>> devices;
  {
    std::scoped_lock lock(registry_);
    devices.swap(devices_);
  }
  // Close the streams before the channels go: the callbacks read them.
  for (auto& [n, d] : devices) Device::CloseAndFree(std::move(d));
  std::scoped_lock lock(registry_);
  channels_.clear();
}

int TAudioLibrary::ErrorGetCode() { return tlsError; }

// The returned shared_ptr keeps the channel usable after the lock is released, even if another
// thread releases the handle meanwhile. Returns null for an unknown handle.
std::shared_ptr<TAudioLibrary::Channel> TAudioLibrary::Find(THandle handle) {
  std::scoped_lock lock(registry_);
  auto it = channels_.find(handle);
  if (it == channels_.end()) return nullptr;
  return it->second;
}

THandle TAudioLibrary::Register(std::shared_ptr<Channel> channel) {
  std::scoped_lock lock(registry_);
  // Channel handles and DSP handles come from the one counter, so no two are equal.
  channel->handle = nextHandle_++;
  channels_[channel->handle] = channel;
  return channel->handle;
}

// --- devices ----------------------------------------------------------------

void TAudioLibrary::RefreshDevices() {
  const TQuietAudioLibraries quiet;
  // Device numbers are 1-based positions in `slots_`, so a refresh may renumber devices.
  slots_.clear();
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  for (RtAudio::Api api : apis) {
    if (api == RtAudio::RTAUDIO_DUMMY) continue;
    // Skips JACK entirely while JackHeldUp reports a held-up server.
    if (api == RtAudio::UNIX_JACK && JackHeldUp()) continue;
    try {
      RtAudio rt(api);
      rt.showWarnings(false);
      unsigned count = rt.getDeviceCount();
      // A busy JACK server may turn RtAudio's client away for a moment; a
      // running one always has devices.
      for (int attempt = 1; api == RtAudio::UNIX_JACK && count == 0 && attempt < kJackTries && JackServerRunning();
           ++attempt) {
        PauseBeforeAskingJackAgain();
        count = rt.getDeviceCount();
      }
      for (unsigned i = 0; i < count; ++i) {
        RtAudio::DeviceInfo di;
        // Each JACK device is read through a client of its own, which the
        // server may turn away for a moment too.
        for (int attempt = 1;; ++attempt) {
          try {
            di = rt.getDeviceInfo(i);
          } catch (const RtAudioError&) {
            // A thrown query counts as unprobed, so it is retried for JACK and skipped otherwise.
            di.probed = false;
          }
          if (di.probed || api != RtAudio::UNIX_JACK || attempt == kJackTries) break;
          PauseBeforeAskingJackAgain();
        }
        // Only devices with at least two output channels get a number.
        if (!di.probed || di.outputChannels < 2) continue;
        slots_.push_back({static_cast<int>(api), i,
                          {di.name, RtAudio::getApiDisplayName(api), true, di.isDefaultOutput}});
      }
    } catch (const RtAudioError&) {
    }
  }
  // Set even when no device was found, so later lookups do not probe again until device 0 is
  // asked.
  slotsRead_ = true;
}

bool TAudioLibrary::GetDeviceInfo(int device, TDeviceInfo& info) {
  std::scoped_lock lock(registry_);
  if (device == 0) {
    // Device 0 is the moment to look again: callers walk up from it.
    RefreshDevices();
    info = {"No sound", "", true, false};
    return Ok();
  }
  if (!slotsRead_) RefreshDevices();
  // Numbers 1..size map to slot number minus one: with 3 slots, device 3 reads `slots_[2]` and
  // device 4 fails with errDevice.
  if (device < 0 || static_cast<std::size_t>(device) > slots_.size()) return Fail(errDevice);
  info = slots_[static_cast<std::size_t>(device) - 1].info;
  return Ok();
}

// The third argument is ignored.
bool TAudioLibrary::Init(int device, std::uint32_t freq, std::uint32_t) {
  DeviceSlot slot;
  {
    std::scoped_lock lock(registry_);
    if (devices_.count(device)) return Fail(errAlready);
    if (device < 0) return Fail(errDevice);
    if (device > 0) {
      if (!slotsRead_) RefreshDevices();
      if (static_cast<std::size_t>(device) > slots_.size()) return Fail(errDevice);
      // The slot is copied so the slow open below runs without the registry held.
      slot = slots_[static_cast<std::size_t>(device) - 1];
    }
  }
  auto d = std::make_unique<Device>(clock_);
  d->number = device;
  // "No sound" opens no stream; its rates are just the rate asked for.
  if (device == 0) {
    d->info.freq = freq;
    d->info.minrate = d->info.maxrate = freq;
    d->info.latency = 0;
  } else {
    if (slot.api == RtAudio::UNIX_JACK && JackHeldUp()) return Fail(errDevice);
    // A busy JACK server may turn RtAudio's client away for a moment.
    for (int attempt = 1;; ++attempt) {
      try {
        const TQuietAudioLibraries quiet;
        d->rt = std::make_unique<RtAudio>(static_cast<RtAudio::Api>(slot.api));
        d->rt->showWarnings(false);
        const RtAudio::DeviceInfo di = d->rt->getDeviceInfo(slot.index);
        std::uint32_t rate = freq;
        const auto& rates = di.sampleRates;
        // When the device lists rates and the asked one is not among them, its preferred rate is
        // taken, else its first listed rate: asking 44100 of {48000, 96000} with 48000 preferred
        // gives 48000.
        if (!rates.empty() && std::find(rates.begin(), rates.end(), freq) == rates.end())
          rate = di.preferredSampleRate ? di.preferredSampleRate : rates.front();
        RtAudio::StreamParameters params;
        params.deviceId = slot.index;
        params.nChannels = 2;
        RtAudio::StreamOptions options;
        options.streamName = "Lyrivo 3";
        options.numberOfBuffers = 2;
        // One block per update period, at least 64 frames: 48000 Hz at 10 ms asks 480. RtAudio may
        // change `frames`.
        unsigned int frames = std::max(64u, rate * updatePeriodMs_ / 1000);
        // The callback gets the Device itself; moving the unique_ptr into `devices_` later does
        // not move the object. Until then, its playing list is empty.
        d->rt->openStream(&params, nullptr, RTAUDIO_FLOAT32, rate, &frames, &Device::Callback, d.get(),
                          &options);
        d->rt->startStream();
        const std::uint32_t actual = d->rt->getStreamSampleRate();
        d->info.freq = actual;
        // The block length in milliseconds, rounded up: 512 frames at 44100 Hz is 11.6 ms, which
        // gives 12.
        d->info.minbuf = static_cast<std::uint32_t>((std::uint64_t{frames} * 1000 + actual - 1) / actual);
        const long latency = d->rt->getStreamLatency();
        // The latency in frames is converted to milliseconds; -1 when RtAudio reports none.
        d->info.latency = latency > 0 ? static_cast<std::int32_t>(latency * 1000L / actual) : -1;
        if (rates.empty()) {
          d->info.minrate = d->info.maxrate = actual;
        } else {
          d->info.minrate = *std::min_element(rates.begin(), rates.end());
          d->info.maxrate = *std::max_element(rates.begin(), rates.end());
        }
        break;
      } catch (const RtAudioError& e) {
        d->rt.reset();
        // Only JACK retries, and only while its server runs; every other failure ends the call at
        // once, with a driver error told apart from a device error.
        if (slot.api != RtAudio::UNIX_JACK || attempt == kJackTries || !JackServerRunning())
          return Fail(e.getType() == RtAudioError::DRIVER_ERROR ? errDriver : errDevice);
        PauseBeforeAskingJackAgain();
      }
    }
  }
  std::scoped_lock lock(registry_);
  devices_[device] = std::move(d);
  // A newly opened device becomes the current one.
  current_ = device;
  return Ok();
}

bool TAudioLibrary::GetInfo(TInfo& info) {
  std::scoped_lock lock(registry_);
  auto it = devices_.find(current_);
  if (it == devices_.end()) return Fail(errInit);
  info = it->second->info;
  return Ok();
}

bool TAudioLibrary::SetConfig(int option, std::uint32_t value) {
  std::scoped_lock lock(registry_);
  switch (option) {
    // Out-of-range values are clamped, not refused: an update period of 200 becomes 100. The
    // update period only affects devices opened after this call.
    case kConfigBuffer: bufferMs_ = std::clamp<std::uint32_t>(value, 10, 5000); break;
    case kConfigUpdatePeriod: updatePeriodMs_ = std::clamp<std::uint32_t>(value, 5, 100); break;
    case kConfigFloatDsp: floatDsp_ = value; break;
    case kConfigDevDefault: devDefault_ = value; break;
    default: return Fail(errIllParam);
  }
  return Ok();
}

std::int64_t TAudioLibrary::GetConfig(int option) {
  std::scoped_lock lock(registry_);
  // Cleared first; an unknown option then sets errIllParam and returns -1.
  tlsError = errOk;
  switch (option) {
    case kConfigBuffer: return bufferMs_;
    case kConfigUpdatePeriod: return updatePeriodMs_;
    case kConfigFloatDsp: return floatDsp_;
    case kConfigDevDefault: return devDefault_;
    default: return FailCount(errIllParam);
  }
}

bool TAudioLibrary::SetDevice(int device) {
  std::scoped_lock lock(registry_);
  // Only a device already opened can become current.
  if (!devices_.count(device)) return Fail(errDevice);
  current_ = device;
  return Ok();
}

bool TAudioLibrary::Free() {
  std::unique_ptr<Device> device;
  std::vector<std::shared_ptr<Channel>> gone;
  {
    std::scoped_lock lock(registry_);
    auto it = devices_.find(current_);
    if (it == devices_.end()) return Fail(errInit);
    device = std::move(it->second);
    devices_.erase(it);
    // Every channel on the freed device leaves the registry, and each is detached while the
    // registry is still held, as Unplug requires.
    for (auto c = channels_.begin(); c != channels_.end();) {
      if (c->second->device == device->number) {
        gone.push_back(c->second);
        c = channels_.erase(c);
      } else {
        ++c;
      }
    }
    for (auto& ch : gone) Detach(*ch);
    // The lowest-numbered remaining device becomes current, or -1 when none is left.
    current_ = devices_.empty() ? -1 : devices_.begin()->first;
  }
  // Outside the registry: the callback takes it, and closing waits for it.
  Device::CloseAndFree(std::move(device));
  return Ok();
}

// --- streams ----------------------------------------------------------------

THandle TAudioLibrary::MixerStreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags) {
  int device;
  {
    std::scoped_lock lock(registry_);
    if (!devices_.count(current_)) return FailHandle(errInit);
    device = current_;
  }
  // Only stereo with a nonzero rate is accepted. The channel is bound to the current device at
  // creation.
  if (chans != 2 || freq == 0) return FailHandle(errFormat);
  THandle h = Register(std::make_shared<Channel>(Channel::kMixer, freq, flags, device));
  // Clears the error code, since Register cannot fail.
  Ok();
  return h;
}

THandle TAudioLibrary::StreamCreatePush(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags) {
  int device;
  {
    std::scoped_lock lock(registry_);
    if (!devices_.count(current_)) return FailHandle(errInit);
    device = current_;
  }
  if (chans != 2 || freq == 0) return FailHandle(errFormat);
  THandle h = Register(std::make_shared<Channel>(Channel::kPush, freq, flags, device));
  Ok();
  return h;
}

// The checks run in order: handles, self-add, decoding source, source already in a mixer, equal
// rates. Nothing is resampled.
bool TAudioLibrary::MixerStreamAddChannel(THandle mixer, THandle channel, std::uint32_t) {
  std::scoped_lock lock(registry_);
  auto m = channels_.find(mixer);
  auto c = channels_.find(channel);
  if (m == channels_.end() || c == channels_.end() || m->second->kind != Channel::kMixer)
    return Fail(errHandle);
  if (mixer == channel) return Fail(errIllParam);
  Channel& src = *c->second;
  if (!src.Decoding()) return Fail(errDecode);
  if (src.mixer != 0) return Fail(errAlready);
  if (src.freq != m->second->freq) return Fail(errFormat);
  {
    // Lock order is registry first, then the mixer's `mutex`; Unplug and Detach keep the same
    // order.
    std::scoped_lock mLock(m->second->mutex);
    m->second->sources.push_back(c->second);
  }
  src.mixer = mixer;
  return Ok();
}

THandle TAudioLibrary::MixerChannelGetMixer(THandle channel) {
  std::scoped_lock lock(registry_);
  auto c = channels_.find(channel);
  if (c == channels_.end() || c->second->mixer == 0) return FailHandle(errHandle);
  Ok();
  return c->second->mixer;
}

// Takes `channel` out of its mixer. The caller holds the registry.
void TAudioLibrary::Unplug(Channel& channel) {
  if (channel.mixer != 0) {
    auto m = channels_.find(channel.mixer);
    if (m != channels_.end()) {
      std::scoped_lock mLock(m->second->mutex);
      auto& s = m->second->sources;
      s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& p) { return p.get() == &channel; }),
              s.end());
    }
    channel.mixer = 0;
  }
}

// Unplugs `channel` and, for a mixer, lets its sources go.
void TAudioLibrary::Detach(Channel& channel) {
  Unplug(channel);
  if (channel.kind == Channel::kMixer) {
    std::scoped_lock cLock(channel.mutex);
    // Each source's back link is cleared too, so those sources can be added to another mixer.
    for (auto& s : channel.sources) s->mixer = 0;
    channel.sources.clear();
  }
}

bool TAudioLibrary::MixerChannelRemove(THandle channel) {
  std::scoped_lock lock(registry_);
  auto c = channels_.find(channel);
  // A channel that is in no mixer fails with errHandle.
  if (c == channels_.end() || c->second->mixer == 0) return Fail(errHandle);
  Unplug(*c->second);
  return Ok();
}

// The returned handle is not registered as a channel. A higher priority runs earlier.
THandle TAudioLibrary::ChannelSetDSP(THandle channel, TDspProc proc, int priority) {
  auto c = Find(channel);
  if (!c) return FailHandle(errHandle);
  if (!proc) return FailHandle(errIllParam);
  THandle h;
  {
    std::scoped_lock lock(registry_);
    h = nextHandle_++;
  }
  std::scoped_lock lock(c->mutex);
  c->dsps.push_back({h, priority, std::move(proc)});
  std::stable_sort(c->dsps.begin(), c->dsps.end(),
                   [](const auto& a, const auto& b) { return a.priority > b.priority; });
  Ok();
  return h;
}

// Adds a playing mixer to its device's list, or takes it off.
void TAudioLibrary::ListPlaying(const std::shared_ptr<Channel>& channel, bool on) {
  // Only non-decoding mixers go on a device's list; other channels are never rendered by the
  // callback.
  if (channel->kind != Channel::kMixer || channel->Decoding()) return;
  std::scoped_lock lock(registry_);
  auto d = devices_.find(channel->device);
  if (d != devices_.end()) d->second->SetPlaying(channel, on);
}

bool TAudioLibrary::ChannelPlay(THandle channel, bool restart) {
  auto c = Find(channel);
  if (!c) return Fail(errHandle);
  if (c->Decoding()) return Fail(errDecode);
  {
    std::scoped_lock lock(c->mutex);
    // A restart drops whatever a push stream still had queued.
    if (restart && c->kind == Channel::kPush) c->Empty();
    c->playing = true;
    // The clock is stamped at start, so the time since the last mix begins at zero.
    c->lastMix.store(clock_.ElapsedMilliseconds());
  }
  // `playing` is set before listing, so the callback never finds a listed mixer that has not yet
  // started.
  ListPlaying(c, true);
  return Ok();
}

bool TAudioLibrary::ChannelStop(THandle channel) {
  auto c = Find(channel);
  if (!c) return Fail(errHandle);
  // Taken off the list before `playing` is cleared; a callback in between skips the mixer because
  // of the `playing` check.
  ListPlaying(c, false);
  std::scoped_lock lock(c->mutex);
  c->playing = false;
  return Ok();
}

std::int64_t TAudioLibrary::ChannelLastMix(THandle channel) {
  auto c = Find(channel);
  // An unknown handle gives -1 with errHandle.
  if (!c) return FailCount(errHandle);
  tlsError = errOk;
  return c->lastMix.load();
}

bool TAudioLibrary::ChannelSetDevice(THandle channel, int device) {
  std::scoped_lock lock(registry_);
  auto c = channels_.find(channel);
  if (c == channels_.end()) return Fail(errHandle);
  auto to = devices_.find(device);
  if (to == devices_.end()) return Fail(errDevice);
  Channel& ch = *c->second;
  bool playing;
  {
    std::scoped_lock chLock(ch.mutex);
    playing = ch.playing;
  }
  // A playing mixer moves to the new device's list at once; otherwise only `device` changes.
  if (playing && ch.kind == Channel::kMixer && !ch.Decoding()) {
    auto from = devices_.find(ch.device);
    if (from != devices_.end()) from->second->SetPlaying(c->second, false);
    to->second->SetPlaying(c->second, true);
  }
  ch.device = device;
  return Ok();
}

bool TAudioLibrary::ChannelSetAttribute(THandle channel, int attrib, float value) {
  auto c = Find(channel);
  if (!c) return Fail(errHandle);
  // `!(value >= 0)` also refuses NaN, and isfinite refuses infinity, so -0.5 and NaN both fail.
  if (attrib != kAttribVol || !(value >= 0.0f) || !std::isfinite(value)) return Fail(errIllParam);
  std::scoped_lock lock(c->mutex);
  c->volume = value;
  return Ok();
}

bool TAudioLibrary::ChannelSetPosition(THandle channel, std::uint64_t pos) {
  auto c = Find(channel);
  if (!c) return Fail(errHandle);
  // Only a rewind to 0 is supported. It empties a push stream and does nothing to other kinds.
  if (pos != 0) return Fail(errPosition);
  std::scoped_lock lock(c->mutex);
  if (c->kind == Channel::kPush) c->Empty();
  return Ok();
}

void TAudioLibrary::Release(THandle handle) {
  std::shared_ptr<Channel> victim;
  {
    std::scoped_lock lock(registry_);
    auto c = channels_.find(handle);
    // An unknown handle is ignored silently here; StreamFree reports it instead.
    if (c == channels_.end()) return;
    victim = c->second;
    Detach(*victim);
    auto d = devices_.find(victim->device);
    if (d != devices_.end()) d->second->SetPlaying(victim, false);
    channels_.erase(c);
  }
  // The last reference may go on a rendering thread; FluidSynth is freed
  // there, outside any lock of ours.
}

bool TAudioLibrary::StreamFree(THandle channel) {
  // Find and Release lock separately, so a handle freed in between is ignored by Release.
  if (!Find(channel)) return Fail(errHandle);
  Release(channel);
  return Ok();
}

// --- data -------------------------------------------------------------------

std::int64_t TAudioLibrary::ChannelGetData(THandle channel, void* buffer, std::uint32_t bytes) {
  auto c = Find(channel);
  if (!c) return FailCount(errHandle);
  if (!buffer) return FailCount(errIllParam);
  std::scoped_lock lock(c->mutex);
  // A playing mixer on a real device belongs to that device's callback.
  if (!c->Decoding() && c->playing && c->device != 0) return FailCount(errNotAvail);
  // Whole stereo frames only: 4100 bytes give 512 frames, and at most 4096 bytes are returned.
  const std::size_t made = c->Render(static_cast<float*>(buffer), bytes / 8, false);
  // Pulling a playing mixer of "No sound" stands for the device's callback.
  if (!c->Decoding() && c->playing) c->lastMix.store(clock_.ElapsedMilliseconds());
  tlsError = errOk;
  return static_cast<std::int64_t>(made * 8);
}

std::int64_t TAudioLibrary::StreamPutData(THandle stream, const void* buffer, std::uint32_t bytes) {
  auto c = Find(stream);
  if (!c) return FailCount(errHandle);
  if (c->kind != Channel::kPush) return FailCount(errNotAvail);
  std::scoped_lock lock(c->putMutex);
  // A null buffer or fewer than 8 bytes queues nothing and just reports the queue. Trailing bytes
  // are cut to whole frames (4100 bytes put 1024 floats), and a full ring refuses the whole put
  // with errMem.
  if (buffer && bytes >= 8 && !c->Put(static_cast<const float*>(buffer), std::size_t{bytes / 8} * 2))
    return FailCount(errMem);
  tlsError = errOk;
  // The queue is reported in bytes: floats times 4.
  return static_cast<std::int64_t>(c->Queued() * sizeof(float));
}

// --- instrument -------------------------------------------------------------

THandle TAudioLibrary::InstrumentChannelCreate(std::uint32_t freq, std::uint32_t chans,
                                               const std::string& soundFont, std::uint32_t flags) {
  int device;
  {
    std::scoped_lock lock(registry_);
    if (!devices_.count(current_)) return FailHandle(errInit);
    device = current_;
  }
  // Stereo at 8000..192000 Hz only; the soundfont path must name a regular file.
  if (chans != 2 || freq < 8000 || freq > 192000) return FailHandle(errFormat);
  std::error_code ec;
  if (soundFont.empty() || !std::filesystem::is_regular_file(soundFont, ec))
    return FailHandle(errFileOpen);
  auto c = std::make_shared<Channel>(Channel::kInstrument, freq, flags, device);
  c->settings = new_fluid_settings();
  if (!c->settings) return FailHandle(errMem);
  fluid_settings_setnum(c->settings, "synth.sample-rate", freq);
  fluid_settings_setint(c->settings, "synth.cpu-cores", 1);
  // The synthesizer locks itself, so events may arrive while a device thread renders.
  fluid_settings_setint(c->settings, "synth.threadsafe-api", 1);
  // Headroom: dense songs through a full GM SoundFont peak near 8 at unit
  // gain; 0.1 keeps them below 1.0 at the default volume.
  fluid_settings_setnum(c->settings, "synth.gain", 0.1);
  c->synth = new_fluid_synth(c->settings);
  if (!c->synth) return FailHandle(errMem);
  // On each early return, the channel's destructor frees whatever settings or synthesizer were
  // made.
  if (fluid_synth_sfload(c->synth, soundFont.c_str(), 1) == FLUID_FAILED) return FailHandle(errFileForm);
  THandle h = Register(std::move(c));
  Ok();
  return h;
}

bool TAudioLibrary::InstrumentGetInfo(THandle instrument, TInstrumentInfo& info) {
  auto c = Find(instrument);
  if (!c || c->kind != Channel::kInstrument) return Fail(errHandle);
  // Fixed values, whatever the SoundFont.
  info = {kInstrumentUniqueID, false, true, 0};
  return Ok();
}

bool TAudioLibrary::InstrumentProcessEventRaw(THandle instrument, std::uint32_t packed) {
  auto c = Find(instrument);
  if (!c || c->kind != Channel::kInstrument) return Fail(errHandle);
  // The status is bits 16..23, and data 1 and data 2 are the low 7 bits of bits 8..15 and 0..7:
  // 0x903C64 is a note-on on channel 0, key 0x3C, velocity 0x64.
  const int status = static_cast<int>((packed >> 16) & 0xFF);
  const int d1 = static_cast<int>((packed >> 8) & 0x7F);
  const int d2 = static_cast<int>(packed & 0x7F);
  const int ch = status & 0x0F;
  fluid_synth_t* s = c->synth;
  // FluidSynth's calls lock the synthesizer themselves, so events may come
  // while another thread renders.
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, ch, d1); break;
    case 0x90: fluid_synth_noteon(s, ch, d1, d2); break;
    case 0xA0: fluid_synth_key_pressure(s, ch, d1, d2); break;
    case 0xB0: fluid_synth_cc(s, ch, d1, d2); break;
    case 0xC0: fluid_synth_program_change(s, ch, d1); break;
    case 0xD0: fluid_synth_channel_pressure(s, ch, d1); break;
    // The 14-bit bend takes data 2 as the high bits: data 1 = 0 with data 2 = 0x40 gives 8192, the
    // centre.
    case 0xE0: fluid_synth_pitch_bend(s, ch, (d2 << 7) | d1); break;
    // System messages (status 0xF0 and above) are refused.
    default: return Fail(errIllParam);
  }
  return Ok();
}

bool TAudioLibrary::InstrumentProcessSysex(THandle instrument, const std::uint8_t* data, std::size_t size) {
  auto c = Find(instrument);
  if (!c || c->kind != Channel::kInstrument) return Fail(errHandle);
  // Only complete F0 ... F7 messages mean anything to the synthesizer.
  if (!data || size < 3 || data[0] != 0xF0 || data[size - 1] != 0xF7) return Ok();
  // Only the bytes between F0 and F7 are passed on.
  fluid_synth_sysex(c->synth, reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 2), nullptr,
                    nullptr, nullptr, 0);
  return Ok();
}

bool TAudioLibrary::InstrumentChannelFree(THandle instrument) {
  auto c = Find(instrument);
  // Only instrument handles can be freed here.
  if (!c || c->kind != Channel::kInstrument) return Fail(errHandle);
  Release(instrument);
  return Ok();
}

}  // namespace lyrivo::audio
