// The audio library: devices, mixers, push streams and the General MIDI
// software instrument, with one handle per stream. The device side runs over
// RtAudio, the instrument over FluidSynth. Decoding streams work without any
// device (device 0, "No sound"), so the whole chain renders offline.
//
// Conventions the callers rely on: handles are nonzero on success; a zero or
// false result leaves its reason in ErrorGetCode() of the calling thread. All
// streams are stereo 32-bit float. A mixer and its sources share one rate:
// there is no resampling, the instrument runs at the device's rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "playback/StopWatch.h"

namespace lyrivo::audio {

using THandle = std::uint32_t;

// Error codes, numbered as the host's error table expects.
enum TAudioError : int {
  errOk = 0,
  errMem = 1,
  errFileOpen = 2,
  errDriver = 3,
  errHandle = 5,
  errFormat = 6,
  errPosition = 7,
  errInit = 8,
  errStart = 9,
  errAlready = 14,
  errIllParam = 20,
  errDevice = 23,
  errNotAvail = 37,
  errDecode = 38,
  errFileForm = 41,
  errUnknown = -1,
};

// Flags (the numbers of the host's calls).
inline constexpr std::uint32_t kDeviceLatency = 0x100;
inline constexpr std::uint32_t kSampleFloat = 0x100;
inline constexpr std::uint32_t kMixerNonstop = 0x20000;
inline constexpr std::uint32_t kStreamDecode = 0x200000;
inline constexpr std::uint32_t kMixerChanDownmix = 0x400000;
inline constexpr std::uint32_t kUnicode = 0x80000000;

// Options of SetConfig/GetConfig.
inline constexpr int kConfigBuffer = 0;        // ms
inline constexpr int kConfigUpdatePeriod = 1;  // ms
inline constexpr int kConfigFloatDsp = 9;
inline constexpr int kConfigDevDefault = 36;

// Channel attributes.
inline constexpr int kAttribVol = 2;

struct TDeviceInfo {
  std::string name;    // UTF-8
  std::string driver;  // the audio API
  bool enabled = false;
  bool isDefault = false;
};

struct TInfo {
  std::uint32_t minbuf = 0;   // ms of the device's own buffering
  std::int32_t latency = -1;  // ms, -1 when not measured
  std::uint32_t freq = 0;     // current output rate, 0 when unknown
  std::uint32_t minrate = 0;
  std::uint32_t maxrate = 0;
};

struct TInstrumentInfo {
  std::uint32_t uniqueID = 0;
  bool hasEditor = false;
  bool isInstrument = false;
  std::uint32_t initialDelay = 0;
};

// Runs on the thread that renders the channel (the device's for a playing
// mixer), on `bytes` of interleaved stereo float samples.
using TDspProc = std::function<void(float* buffer, std::uint32_t bytes)>;

// A push stream holds at most this much audio; a put beyond it fails with
// errMem, so a stream that nobody plays cannot grow without bound.
inline constexpr std::size_t kPushStreamSeconds = 4;

// FluidSynth's identity as an instrument ("flui").
inline constexpr std::uint32_t kInstrumentUniqueID = 0x666C7569;

class TAudioLibrary {
 public:
  // `clock` (running, outliving the library) stamps ChannelLastMix.
  explicit TAudioLibrary(const IStopWatch& clock);
  ~TAudioLibrary();
  TAudioLibrary(const TAudioLibrary&) = delete;
  TAudioLibrary& operator=(const TAudioLibrary&) = delete;

  // The last error of the calling thread, errOk when the last call worked.
  static int ErrorGetCode();

  // Devices: 0 is "No sound"; 1 and up are the output devices of every audio
  // API that has some. False once `device` is past the last.
  bool GetDeviceInfo(int device, TDeviceInfo& info);
  // Opens `device` and makes it current. The device plays at `freq` when it
  // offers that rate, else at its own.
  bool Init(int device, std::uint32_t freq, std::uint32_t flags);
  bool GetInfo(TInfo& info);
  bool SetConfig(int option, std::uint32_t value);
  std::int64_t GetConfig(int option);  // -1 on failure
  bool SetDevice(int device);
  // Closes the current device and every stream made on it.
  bool Free();

  // Streams.
  THandle MixerStreamCreate(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags);
  THandle StreamCreatePush(std::uint32_t freq, std::uint32_t chans, std::uint32_t flags);
  bool MixerStreamAddChannel(THandle mixer, THandle channel, std::uint32_t flags);
  THandle MixerChannelGetMixer(THandle channel);
  bool MixerChannelRemove(THandle channel);
  THandle ChannelSetDSP(THandle channel, TDspProc proc, int priority);
  bool ChannelPlay(THandle channel, bool restart);
  bool ChannelStop(THandle channel);
  bool ChannelSetDevice(THandle channel, int device);
  bool ChannelSetAttribute(THandle channel, int attrib, float value);
  // Only position 0 is meaningful: it empties a push stream and gives its
  // memory back.
  bool ChannelSetPosition(THandle channel, std::uint64_t pos);
  // When the device last took a block of a playing mixer (on the clock; the
  // start of playing until then). For "No sound" a pull by the caller
  // counts. -1 for an unknown handle.
  std::int64_t ChannelLastMix(THandle channel);
  bool StreamFree(THandle channel);

  // Data. GetData renders `bytes` of a decoding channel (or a mixer) on the
  // calling thread; -1 on failure. PutData appends to a push stream and
  // returns the bytes queued; with no data it only reports them.
  std::int64_t ChannelGetData(THandle channel, void* buffer, std::uint32_t bytes);
  std::int64_t StreamPutData(THandle stream, const void* buffer, std::uint32_t bytes);

  // The instrument: a General MIDI synthesizer playing `soundFont`.
  THandle InstrumentChannelCreate(std::uint32_t freq, std::uint32_t chans, const std::string& soundFont,
                                  std::uint32_t flags);
  bool InstrumentGetInfo(THandle instrument, TInstrumentInfo& info);
  // A channel message packed as status * 65536 + data1 * 256 + data2.
  bool InstrumentProcessEventRaw(THandle instrument, std::uint32_t packed);
  // A system exclusive message, F0 ... F7.
  bool InstrumentProcessSysex(THandle instrument, const std::uint8_t* data, std::size_t size);
  bool InstrumentChannelFree(THandle instrument);

  struct Channel;
  struct Device;

 private:
  std::shared_ptr<Channel> Find(THandle handle);
  THandle Register(std::shared_ptr<Channel> channel);
  void Unplug(Channel& channel);
  void Detach(Channel& channel);
  void RefreshDevices();
  void ListPlaying(const std::shared_ptr<Channel>& channel, bool on);
  void Release(THandle handle);

  struct DeviceSlot {
    int api = 0;
    unsigned index = 0;
    TDeviceInfo info;
  };

  std::mutex registry_;
  std::map<THandle, std::shared_ptr<Channel>> channels_;
  std::map<int, std::unique_ptr<Device>> devices_;
  std::vector<DeviceSlot> slots_;  // device n is slots_[n - 1]
  bool slotsRead_ = false;
  THandle nextHandle_ = 0x10000;
  int current_ = -1;
  std::uint32_t bufferMs_ = 500;
  std::uint32_t updatePeriodMs_ = 10;
  std::uint32_t floatDsp_ = 0;
  std::uint32_t devDefault_ = 0;
  const IStopWatch& clock_;
};

}  // namespace lyrivo::audio
