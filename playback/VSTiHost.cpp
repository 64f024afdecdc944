/*
 * Sets up and runs a software General MIDI synthesizer on an audio device for the MIDI player, or
 * falls back to a MIDI port. FormCreate picks the SoundFont and device and says whether SetupVSTi
 * is due. SetupVSTi calls SetupAudio, which builds the stream graph, and then LoadVSTi. The player
 * thread then sends MIDI, sysex and PutNewData slices under PlayerLock. SwitchAudioDevice and
 * ReopenOutput rebuild the same graph under that lock. FormDestroy tears the graph down in reverse
 * order and drops the library, after which every method that checks lib_ returns early.
 */
#include "playback/VSTiHost.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace lyrivo {

using namespace audio;

namespace {

// Priority given to the playing mixer's DSP callback in SetupAudio.
constexpr int kDspPriority = 1000;
// ListDevices asks for device numbers 1 through this many at most.
constexpr int kMaxDevices = 64;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Lowers bytes one at a time through unsigned char, so a byte above 127 never reaches tolower as a
// negative value.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A file counts when its first 12 bytes read fully, begin with "RIFF" and have the form type
// "sfbk" at offset 8; a missing or shorter file gives false.
bool IsSoundFontFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  if (!in.read(head, sizeof head)) return false;
  return std::string(head, 4) == "RIFF" && std::string(head + 8, 4) == "sfbk";
}

}  // namespace

// Maps 0..130 to an exponent on a 400 scale: 100 gives e=0 and gain 1.0, and 130 gives e=120 and
// 10^0.3, about 1.995.
float VolumeGain(std::int32_t volumeValue) {
  float e = static_cast<float>(volumeValue) * 4.0f - 400.0f;
  // 0 gives e=-400 and exact silence; 1 gives e=-396, which passes this test and goes on to the
  // steeper branch.
  if (e < -396.0f) return 0.0f;
  // Below 25 (e < -300) the fall is four times as steep. For 20, e=-320 becomes -320-60=-380, a
  // gain of about 0.112; for 1, e becomes -684, a gain of about 0.0195.
  if (e < -300.0f) e = e + (e + 300.0f) * 3.0f;
  return std::pow(10.0f, e / 400.0f);
}

// A reported current rate wins, then a range that allows only one rate.
std::uint32_t ChooseDeviceSampleRate(const TInfo& info) {
  if (info.freq != 0) return info.freq;
  if (info.minrate != 0 && info.minrate == info.maxrate) return info.minrate;
  // 44100 when the range includes it, and also when the range cannot include 48000. Example:
  // 8000..32000 gives 44100 because maxrate < 48000, and 0..0 gives 44100 the same way;
  // 48000..96000 gives 48000.
  if ((info.minrate <= 44100 && 44100 <= info.maxrate) || info.minrate > 48000 || info.maxrate < 48000)
    return 44100;
  return 48000;
}

// A stereo float frame is 8 bytes, so ms*rate*8/1000 reduces to ms*rate/125. 60 ms at 44100 gives
// 21168.
std::uint32_t LatencyBytes(std::uint32_t bufferMs, std::uint32_t rate) {
  const std::uint64_t bytes = std::uint64_t{bufferMs} * rate / 125;
  // Drops the part of a frame left by integer division: 7 ms at 44100 gives 2469, cut to 2464.
  return static_cast<std::uint32_t>(bytes - bytes % 8);
}

// Looks the code up in a fixed table of the audio library's error names. A code missing from the
// table keeps "BASS_ERROR_UNKNOWN: n".
std::string BassErrorText(int code, bool german) {
  static const struct {
    int code;
    const char* name;
  } names[] = {
      {0, "BASS_OK"},
      {1, "BASS_ERROR_MEM"},
      {2, "BASS_ERROR_FILEOPEN"},
      {3, "BASS_ERROR_DRIVER"},
      {4, "BASS_ERROR_BUFLOST"},
      {5, "BASS_ERROR_HANDLE"},
      {6, "BASS_ERROR_FORMAT"},
      {7, "BASS_ERROR_POSITION"},
      {8, "BASS_ERROR_INIT"},
      {9, "BASS_ERROR_START"},
      {14, "BASS_ERROR_ALREADY"},
      {16, "BASS_ERROR_NOPAUSE"},
      {18, "BASS_ERROR_NOCHAN"},
      {19, "BASS_ERROR_ILLTYPE"},
      {20, "BASS_ERROR_ILLPARAM"},
      {21, "BASS_ERROR_NO3D"},
      {22, "BASS_ERROR_NOEAX"},
      {23, "BASS_ERROR_DEVICE"},
      {24, "BASS_ERROR_NOPLAY"},
      {25, "BASS_ERROR_FREQ"},
      {27, "BASS_ERROR_NOTFILE"},
      {29, "BASS_ERROR_NOHW"},
      {31, "BASS_ERROR_EMPTY"},
      {32, "BASS_ERROR_NONET"},
      {33, "BASS_ERROR_CREATE"},
      {34, "BASS_ERROR_NOFX"},
      {35, "BASS_ERROR_PLAYING"},
      {37, "BASS_ERROR_NOTAVAIL"},
      {38, "BASS_ERROR_DECODE"},
      {39, "BASS_ERROR_DX"},
      {40, "BASS_ERROR_TIMEOUT"},
      {41, "BASS_ERROR_FILEFORM"},
      {42, "BASS_ERROR_SPEAKER"},
      {43, "BASS_ERROR_VERSION"},
      {44, "BASS_ERROR_CODEC"},
      {45, "BASS_ERROR_ENDED"},
      {46, "BASS_ERROR_BUSY"},
      {5000, "BASS_ERROR_WASAPI"},
      {5001, "BASS_ERROR_WASAPI_BUFFER"},
  };
  // Success comes back bare, without the "Error"/"Fehler" prefix or quotes.
  if (code == 0) return "BASS_OK";
  std::string name = "BASS_ERROR_UNKNOWN: " + std::to_string(code);
  for (const auto& n : names)
    if (n.code == code) name = n.name;
  return (german ? "Fehler " : "Error ") + Quoted(name);
}

// The file name is the outer loop, so an earlier name in a later folder beats a later name in the
// first folder. Folders are joined by plain concatenation and need their trailing separator.
std::string FindSoundFont(const std::vector<std::string>& folders) {
  static const char* const names[] = {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"};
  for (const char* name : names)
    for (const auto& folder : folders) {
      const std::string path = folder + name;
      if (IsSoundFontFile(path)) return path;
    }
  return {};
}

// The key is rebuilt on every comparison; tabs keep name, number and driver from running into one
// another.
void SortDeviceList(std::vector<TDeviceList>& list) {
  auto key = [](const TDeviceList& d) {
    return Lower(d.Name + "\t" + std::to_string(d.DeviceID) + "\t" + d.Driver);
  };
  std::sort(list.begin(), list.end(), [&](const TDeviceList& a, const TDeviceList& b) { return key(a) < key(b); });
}

// --- host -------------------------------------------------------------------

TVSTiHost::TVSTiHost(TMidiPlayer& player, TMessageQueue& messages, IVSTiHostWindow& window,
                     TVSTiSettings settings, TVSTiHostOptions options)
    : Settings(std::move(settings)),
      player_(player),
      messages_(messages),
      window_(window),
      options_(std::move(options)),
      lib_(std::make_unique<TAudioLibrary>(player.OutputClock())),
      german_(window_.German()) {
  // The player calls back into this host from now on; FormDestroy removes the registration.
  player_.SetInstrumentHost(this);
}

// FormDestroy guards itself with destroyed_, so an explicit earlier call makes this one do
// nothing.
TVSTiHost::~TVSTiHost() { FormDestroy(); }

std::string TVSTiHost::Text(const char* english, const char* german) const { return german_ ? german : english; }

void TVSTiHost::Say(const std::string& text) {
  // While ReopenOutput rebuilds the chain, every message is dropped here.
  if (!quiet_.load()) messages_.Post(text);
}

void TVSTiHost::SayNotAvailable(const char* english, const char* german) {
  Say(Text("The software synthesizer is not available: ", "Der Software-Synthesizer ist nicht verfügbar: ") +
      Text(english, german));
}

std::string TVSTiHost::GetBassError() { return BassErrorText(TAudioLibrary::ErrorGetCode(), german_); }

// Rebuilt from scratch on each call; the "No sound" entry gets device number 0.
void TVSTiHost::ListDevices() {
  AudioOutDeviceList.clear();
  if (options_.ListNoSoundDevice) AudioOutDeviceList.push_back({0, "", "No sound"});
  TDeviceInfo info;
  // Enumeration stops at the first number the library does not know; disabled devices are skipped
  // without ending it.
  if (options_.ListSystemDevices)
    for (int n = 1; n <= kMaxDevices && lib_->GetDeviceInfo(n, info); ++n)
      if (info.enabled) AudioOutDeviceList.push_back({n, info.driver, info.name});
  // With only one entry the sort changes nothing, so it is skipped.
  if (AudioOutDeviceList.size() >= 2) SortDeviceList(AudioOutDeviceList);
}

// An empty list leaves the output unopened and the setting unchanged. An unknown name falls back
// to the first port, and the setting is rewritten to that name.
void TVSTiHost::OpenMidiOutputByName() {
  const std::vector<TMidiOutDevRec> list = player_.OutputList();
  if (list.empty()) return;
  std::int32_t index = FindMidiOutput(list, Settings.MidiOutputDeviceName);
  if (index < 0) {
    index = 0;
    Settings.MidiOutputDeviceName = list[0].Name;
  }
  player_.OpenMidiOutput(index);
}

// Returns setupDue: true only with a SoundFont found, at least one listed device and VSTi enabled
// in the settings. Otherwise the MIDI port is opened and VSTi is switched off for this run.
bool TVSTiHost::FormCreate() {
  const bool wanted = Settings.VSTiEnabled;
  VSTiBasePath = options_.SoundFontFolders.empty() ? std::string() : options_.SoundFontFolders.front();
  VSTinstrum.FileName = FindSoundFont(options_.SoundFontFolders);
  bool setupDue = false;
  // "Not available" is said only when the user had VSTi enabled.
  if (VSTinstrum.FileName.empty()) {
    Settings.VSTiEnabled = false;
    if (wanted) SayNotAvailable("no General MIDI SoundFont found.", "keine General-MIDI-SoundFont gefunden.");
  } else {
    lib_->SetConfig(kConfigFloatDsp, 1);
    lib_->SetConfig(kConfigDevDefault, 0);
    ListDevices();
    if (!AudioOutDeviceList.empty()) {
      const TDeviceList* chosen = nullptr;
      // No break, so with duplicate names the last match wins.
      for (const auto& d : AudioOutDeviceList)
        if (d.Name == Settings.AudioOutDeviceName) chosen = &d;
      // An unknown or empty saved name falls back to the first entry after sorting, and that name
      // is written back to the window's setting.
      if (!chosen) {
        chosen = &AudioOutDeviceList.front();
        Settings.AudioOutDeviceName = chosen->Name;
        window_.WriteAudioOutDeviceName(chosen->Name);
      }
      AudioOutDeviceID = chosen->DeviceID;
      setupDue = Settings.VSTiEnabled;
    } else if (wanted) {
      SayNotAvailable("no audio output device found.", "kein Audio-Ausgabegerät gefunden.");
    }
  }
  if (!setupDue) {
    OpenMidiOutputByName();
    window_.SetMidiDriverReady(true);
    Settings.VSTiEnabled = false;
    player_.SetUseVSTi(false);
  }
  // The atomic copy the player reads is fixed here and is not touched again, so later setting
  // changes wait for the next start.
  VSTiEnabled_.store(Settings.VSTiEnabled);
  window_.SetAllFormsCreated(true);
  return setupDue;
}

// mark records the last step reached, so a caught exception is reported with its step.
void TVSTiHost::SetupVSTi() {
  std::string mark = "0";
  try {
    // The audio setup and the instrument load happen under the player's lock, so the player thread
    // never sees a half-built graph.
    player_.WithPlayerLock([&] {
      SetupAudio();
      if (AudioPlaying_.load()) LoadVSTi();
    });
    mark = "1";
    if (VSTiLoaded_.load())
      player_.AddInstrumentEntry(VSTinstrum.Name, VSTinstrum.Handle, VSTinstrum.uniqueID, VSTinstrum.isOK);
    mark = "2";
    // The instrument's own entry is sought in the output list; when it is absent, index stays 0
    // and the first output is used instead.
    Settings.MidiOutputDeviceName = kVSTiOutputName;
    mark = "3";
    const std::vector<TMidiOutDevRec> list = player_.OutputList();
    if (!list.empty()) {
      std::size_t index = 0;
      for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].Name == Settings.MidiOutputDeviceName) index = i;
      Settings.MidiOutputDeviceName = list[index].Name;
      // A VSTi entry plays through the host; any other entry is opened as a MIDI port by its
      // index.
      player_.SetUseVSTi(list[index].VSTi);
      if (list[index].VSTi) {
        window_.SetVolumeLabelVisible(true);
      } else {
        player_.OpenMidiOutput(static_cast<std::int32_t>(index));
      }
    }
    mark = "4";
  } catch (...) {
    Say("SetupVSTi debug: " + mark);
  }
  // Whatever failed, the output is settled now: a dropped file may open.
  window_.SetMidiDriverReady(true);
}

// Builds the graph in order: init the device, read its figures, set the buffer, create the playing
// mixer with its DSP, create the push stream in that mixer, create the instrument mixer, prefill
// with silence, then play. Any early return leaves AudioPlaying_ false, which every caller checks
// before loading the instrument.
void TVSTiHost::SetupAudio() {
  std::string mark = "0";
  try {
    AudioPlaying_.store(false);
    BASSisOK_.store(false);
    mark = "1";
    if (!lib_->Init(AudioOutDeviceID, options_.InitRate, kDeviceLatency)) {
      Say("Failed to init selected audio device: " + GetBassError());
      return;
    }
    BASSisOK_.store(true);
    mark = "2";
    // A negative config reading becomes 0.
    AudioUpdatePeriod = static_cast<std::uint32_t>(std::max<std::int64_t>(0, lib_->GetConfig(kConfigUpdatePeriod)));
    TInfo info;
    if (lib_->GetInfo(info)) {
      AudioLatencyTime = info.latency < 0 ? 0 : static_cast<std::uint32_t>(info.latency);
    } else {
      AudioLatencyTime = 0;
      Say("Can't read \"BASSInfo\": " + GetBassError());
    }
    mark = "3";
    // Asks for the device's minimum buffer plus one update period and 1 ms, then reads back what
    // the library kept.
    AudioBufferTime = info.minbuf + AudioUpdatePeriod + 1;
    if (!lib_->SetConfig(kConfigBuffer, AudioBufferTime))
      Say("Can't set \"BASS_CONFIG_BUFFER\" to 60: " + GetBassError());
    const std::int64_t buffer = lib_->GetConfig(kConfigBuffer);
    if (buffer == -1) {
      AudioBufferTime = 500;
      Say("Can't read \"BASS_CONFIG_BUFFER\": " + GetBassError());
    } else {
      AudioBufferTime = static_cast<std::uint32_t>(buffer);
    }
    mark = "4";
    // Buffer plus device latency is what the player is told via AudioTotalLatencyTime.
    AudioTotalLatencyTime_.store(AudioBufferTime + AudioLatencyTime);
    const std::uint32_t rate = ChooseDeviceSampleRate(info);
    DeviceSampleRate_.store(rate);
    mark = "5";
    // Samples here are stereo frames of 8 bytes.
    AudioLatencyBytes = LatencyBytes(AudioBufferTime, rate);
    AudioLatencySamples = AudioLatencyBytes / 8;
    AudioHintString = "BASSInfo.minbuf: " + std::to_string(info.minbuf) +
                      "\rAudioLatencyTime: " + std::to_string(AudioLatencyTime) +
                      "\rAudioUpdatePeriod: " + std::to_string(AudioUpdatePeriod) +
                      "\rAudioBufferTime: " + std::to_string(AudioBufferTime) +
                      "\rDeviceSampleRate: " + std::to_string(rate);
    mark = "6";
    // A repeat call (switch or reopen) frees the previous playing mixer first.
    if (AudioMixerStreamHandle_ != 0) lib_->StreamFree(AudioMixerStreamHandle_);
    AudioMixerDSPHandle_ = 0;
    // A nonstop mixer keeps running on silence when its sources run dry.
    AudioMixerStreamHandle_ = lib_->MixerStreamCreate(rate, 2, kSampleFloat | kMixerNonstop);
    if (AudioMixerStreamHandle_ == 0) {
      Say("ERR: Creating mixer stream: " + GetBassError());
      return;
    }
    // AudioMixerDSPProc: the mixing thread only counts the delayed start down.
    AudioMixerDSPHandle_ = lib_->ChannelSetDSP(
        AudioMixerStreamHandle_, [&player = player_](float*, std::uint32_t) { player.DelayedStartTick(); },
        kDspPriority);
    if (AudioMixerDSPHandle_ == 0) {
      Say("ERR: Creating mixer DSP stream: " + GetBassError());
      return;
    }
    mark = "7";
    // The push stream is decoding: the playing mixer pulls it, and it never plays on its own.
    if (VSTiPutStreamHandle != 0) lib_->StreamFree(VSTiPutStreamHandle);
    VSTiPutStreamHandle = lib_->StreamCreatePush(rate, 2, kSampleFloat | kStreamDecode);
    if (VSTiPutStreamHandle == 0) {
      Say("ERR: Creating VSTi put stream: " + GetBassError());
      return;
    }
    if (!lib_->MixerStreamAddChannel(AudioMixerStreamHandle_, VSTiPutStreamHandle, kMixerChanDownmix)) {
      Say("Adding VSTi mixer stream: " + GetBassError());
      return;
    }
    mark = "8";
    if (VSTiMixerStreamHandle != 0) lib_->StreamFree(VSTiMixerStreamHandle);
    // The instrument mixer is decoding too; PutNewData pulls it by hand.
    VSTiMixerStreamHandle = lib_->MixerStreamCreate(rate, 2, kSampleFloat | kStreamDecode | kMixerNonstop);
    if (VSTiMixerStreamHandle == 0) {
      Say("ERR: Creating VSTi mixer stream: " + GetBassError());
      return;
    }
    mark = "9";
    // The device must not starve at the start: one buffer of silence, sized
    // from the device's own figures rather than from a fixed buffer.
    const std::vector<float> silence(std::size_t{AudioLatencySamples} * 2, 0.0f);
    // AudioLatencySamples frames of 2 floats each are AudioLatencySamples*8 bytes, the same size
    // as the vector.
    if (!silence.empty() &&
        lib_->StreamPutData(VSTiPutStreamHandle, silence.data(), AudioLatencySamples * 8) == -1)
      Say("ERR: Putting \"VSTiPutStreamHandle\": " + GetBassError());
    mark = "9b";
    if (!lib_->ChannelPlay(AudioMixerStreamHandle_, true)) {
      Say("Error playing mixer stream: " + GetBassError());
      return;
    }
    AudioPlaying_.store(true);
  } catch (...) {
    Say("SetupAudio debug: " + mark);
  }
}

void TVSTiHost::LoadVSTi() {
  std::string mark = "0";
  try {
    VSTiLoaded_.store(false);
    VSTinstrum.isOK = false;
    // 1 marks "no file to load", kept apart from 0, which the library returns when a load fails.
    THandle handle = 1;
    std::error_code ec;
    if (!VSTinstrum.FileName.empty() && std::filesystem::exists(VSTinstrum.FileName, ec))
      handle = lib_->InstrumentChannelCreate(DeviceSampleRate_.load(), 2, VSTinstrum.FileName,
                                             kUnicode | kStreamDecode | kSampleFloat);
    mark = "1";
    if (handle == 1) {
      Say("File not found: " + Quoted(VSTinstrum.FileName));
      return;
    }
    if (handle == 0) {
      SayNotAvailable("the SoundFont does not load.", "die SoundFont lässt sich nicht laden.");
      return;
    }
    VSTinstrum.Handle = handle;
    mark = "2";
    if (!lib_->ChannelSetAttribute(handle, kAttribVol, VolumeGain(Settings.VolumeValue)))
      Say("\"BASS_ChannelSetAttribute\"" + Text(" error: ", " Fehler: ") + GetBassError());
    mark = "3";
    TInstrumentInfo info;
    // An instrument that does not identify as expected returns silently. Its handle stays in
    // VSTinstrum.Handle, so FreeInstrument later releases it.
    if (!lib_->InstrumentGetInfo(handle, info) || info.uniqueID != kInstrumentUniqueID || !info.isInstrument)
      return;
    VSTinstrum.initDelay = info.initialDelay;
    VSTinstrum.uniqueID = info.uniqueID;
    VSTinstrum.Name = kVSTiOutputName;
    mark = "4";
    // Only joining the instrument mixer makes the instrument count as loaded.
    if (lib_->MixerStreamAddChannel(VSTiMixerStreamHandle, handle, kMixerChanDownmix)) {
      VSTinstrum.isOK = true;
      VSTiLoaded_.store(true);
    } else {
      Say(Text("VSTinstrument not working!", "VSTinstrument nicht im Betrieb!"));
    }
  } catch (...) {
    Say("LoadVSTi debug: " + mark);
  }
}

// Takes the instrument out of its mixer before freeing it; without a handle it does nothing.
void TVSTiHost::FreeInstrument() {
  if (VSTinstrum.Handle == 0) return;
  lib_->MixerChannelRemove(VSTinstrum.Handle);
  lib_->InstrumentChannelFree(VSTinstrum.Handle);
  VSTinstrum.Handle = 0;
  VSTinstrum.isOK = false;
  VSTiLoaded_.store(false);
}

// Keeps the instrument when the new device runs at the old rate and the channel moves; otherwise
// it is loaded anew. The old device is freed after the new one is set up.
void TVSTiHost::SwitchAudioDevice(std::int32_t NewAudioDeviceID) {
  player_.WithPlayerLock([&] {
    // Nothing counts as loaded until the instrument plays on the new device.
    VSTiLoaded_.store(false);
    VSTinstrum.isOK = false;
    if (AudioMixerStreamHandle_ != 0) lib_->ChannelStop(AudioMixerStreamHandle_);
    AudioPlaying_.store(false);
    if (VSTinstrum.Handle != 0) lib_->MixerChannelRemove(VSTinstrum.Handle);
    if (VSTiPutStreamHandle != 0) lib_->MixerChannelRemove(VSTiPutStreamHandle);
    // Kept so the old device can be freed once the new graph exists.
    const std::int32_t old = AudioOutDeviceID;
    const std::uint32_t oldRate = DeviceSampleRate_.load();
    AudioOutDeviceID = NewAudioDeviceID;
    SetupAudio();
    // Without a playing graph there is nothing to feed, so the instrument is freed.
    if (AudioPlaying_.load()) {
      // The instrument renders at the device's rate: one of another rate is
      // loaded anew.
      const bool moved = VSTinstrum.Handle != 0 && DeviceSampleRate_.load() == oldRate &&
                         lib_->ChannelSetDevice(VSTinstrum.Handle, NewAudioDeviceID) &&
                         lib_->MixerStreamAddChannel(VSTiMixerStreamHandle, VSTinstrum.Handle, kMixerChanDownmix);
      if (moved) {
        VSTinstrum.isOK = true;
        VSTiLoaded_.store(true);
      } else {
        FreeInstrument();
        LoadVSTi();
      }
    } else {
      FreeInstrument();
    }
    // Freeing the old device requires selecting it first, so the new device is selected again
    // afterwards.
    if (old != NewAudioDeviceID && lib_->SetDevice(old)) lib_->Free();
    lib_->SetDevice(NewAudioDeviceID);
    player_.VSTiLastPutTime = 0;
  });
  // Outside the lock; ApplyVolume checks on its own whether the chain plays.
  if (VSTiLoaded_.load()) ApplyVolume(Settings.VolumeValue);
}

// Each step runs even when an earlier one threw. The player stops using the host before any stream
// goes, and streams are freed inside-out before the library itself.
void TVSTiHost::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // Each step runs whatever the one before did; the tail and the thread end
  // before anything of the chain goes.
  try {
    if (player_.PlayerState() == stPlaying) player_.Stop();
  } catch (...) {
  }
  try {
    player_.StopPlayerThread();
  } catch (...) {
  }
  // Resets the player's fade and tag so the stopped player is left idle.
  player_.MidiPlayerFadeout.store(false);
  player_.MidiPlayerTag.store(kTagIdle);
  player_.SetUseVSTi(false);
  player_.SetInstrumentHost(nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (AudioPlaying_.load()) lib_->ChannelStop(AudioMixerStreamHandle_);
  AudioPlaying_.store(false);
  // Releases the instrument before the mixers it was added to.
  FreeInstrument();
  if (VSTiPutStreamHandle != 0) {
    lib_->MixerChannelRemove(VSTiPutStreamHandle);
    lib_->StreamFree(VSTiPutStreamHandle);
    VSTiPutStreamHandle = 0;
  }
  if (AudioMixerStreamHandle_ != 0) lib_->StreamFree(AudioMixerStreamHandle_);
  AudioMixerStreamHandle_ = 0;
  if (VSTiMixerStreamHandle != 0) lib_->StreamFree(VSTiMixerStreamHandle);
  VSTiMixerStreamHandle = 0;
  // Only an initialised library is freed; lib_.reset then drops it, and every later lib_ check
  // returns early.
  if (BASSisOK_.load()) lib_->Free();
  BASSisOK_.store(false);
  // Devices left over from a failed switch close with the library.
  lib_.reset();
}

// The value is stored even when it cannot be applied, so LoadVSTi uses it the next time.
void TVSTiHost::ApplyVolume(std::int32_t volumeValue) {
  Settings.VolumeValue = volumeValue;
  if (!lib_ || !BASSisOK_.load() || !AudioPlaying_.load() || !VSTiLoaded_.load()) return;
  lib_->ChannelSetAttribute(VSTinstrum.Handle, kAttribVol, VolumeGain(volumeValue));
}

// --- the player's side (under PlayerLock) -----------------------------------

void TVSTiHost::SendMidiData(std::uint8_t MidiCommand, std::uint8_t Data1, std::uint8_t Data2) {
  // After FormDestroy or a failed load VSTiLoaded_ is false, so nothing reaches a freed handle.
  if (!VSTiLoaded_.load()) return;
  // Packs status, data1 and data2 into bits 16-23, 8-15 and 0-7: note-on 0x90, 60, 100 gives
  // 0x903C64.
  lib_->InstrumentProcessEventRaw(VSTinstrum.Handle, std::uint32_t{MidiCommand} * 65536 +
                                                         std::uint32_t{Data1} * 256 + Data2);
}

void TVSTiHost::SendSysex(const std::string& SysexStr) {
  if (!VSTiLoaded_.load()) return;
  lib_->InstrumentProcessSysex(VSTinstrum.Handle, reinterpret_cast<const std::uint8_t*>(SysexStr.data()),
                               SysexStr.size());
}

// Moves exactly BytesToPut bytes from the instrument mixer into the push stream. A short or failed
// read is reported and nothing is pushed.
void TVSTiHost::PutNewData(std::uint32_t BytesToPut) {
  if (!AudioPlaying_.load() || BytesToPut == 0) return;
  // Rounds up to whole floats so the buffer holds every byte; the buffer only grows.
  const std::size_t floats = (std::size_t{BytesToPut} + 3) / 4;
  if (transfer_.size() < floats) transfer_.resize(floats);
  const std::int64_t read = lib_->ChannelGetData(VSTiMixerStreamHandle, transfer_.data(), BytesToPut);
  if (read == -1) {
    Say("\"VSTi Mixer\" GetData Error: " + GetBassError());
    return;
  }
  if (read < BytesToPut) {
    Say("\"VSTi Mixer\"" + Text(" GetData not enough: BR/BTP = ", " GetData nicht genug: BR/BTP = ") +
        std::to_string(read) + "/" + std::to_string(BytesToPut) + ", " + GetBassError());
    return;
  }
  if (lib_->StreamPutData(VSTiPutStreamHandle, transfer_.data(), BytesToPut) == -1)
    Say("\"VSTi Mixer\" PutData: " + GetBassError());
}

// Pulls bytes from the instrument mixer into the scratch buffer and drops them; returns the
// library's count, or -1 without a library.
std::int64_t TVSTiHost::DiscardMixerData(std::uint32_t bytes) {
  if (!lib_) return -1;
  const std::size_t floats = (std::size_t{bytes} + 3) / 4;
  if (transfer_.size() < floats) transfer_.resize(floats);
  return lib_->ChannelGetData(VSTiMixerStreamHandle, transfer_.data(), bytes);
}

// A zero-length put with no data; it returns what the library reports for the push stream, or -1
// once the library is gone.
std::int64_t TVSTiHost::PutStreamQueued() {
  if (!lib_) return -1;
  return lib_->StreamPutData(VSTiPutStreamHandle, nullptr, 0);
}

bool TVSTiHost::ResetPutStream() { return lib_ && lib_->ChannelSetPosition(VSTiPutStreamHandle, 0); }

// --- a lost device ----------------------------------------------------------

bool TVSTiHost::OutputRunning() {
  // No output counts as running until the graph plays and the instrument is loaded.
  if (!lib_ || !AudioPlaying_.load() || !VSTiLoaded_.load()) return false;
  // "No sound" is pulled by its caller, whenever that may be.
  if (AudioOutDeviceID == 0) return true;
  // Running means the playing mixer mixed within kOutputSilenceMs of the output clock; a negative
  // last-mix time counts as stopped.
  const std::int64_t last = lib_->ChannelLastMix(AudioMixerStreamHandle_);
  return last >= 0 && player_.OutputClock().ElapsedMilliseconds() - last <= kOutputSilenceMs;
}

// -1 when there is no library or the graph does not play.
std::int64_t TVSTiHost::LastMixMs() {
  if (!lib_ || !AudioPlaying_.load()) return -1;
  return lib_->ChannelLastMix(AudioMixerStreamHandle_);
}

void TVSTiHost::OutputLost() {
  // Cleared first, even when the library is already gone, so callers stop feeding at once.
  AudioPlaying_.store(false);
  if (!lib_) return;
  if (AudioMixerStreamHandle_ != 0) lib_->ChannelStop(AudioMixerStreamHandle_);
  if (VSTiPutStreamHandle != 0) lib_->ChannelSetPosition(VSTiPutStreamHandle, 0);
}

bool TVSTiHost::ReopenOutput() {
  // -1 means no device was ever chosen.
  if (!lib_ || destroyed_ || AudioOutDeviceID < 0) return false;
  bool ok = false;
  player_.WithPlayerLock([&] {
    // Messages are held back during the rebuild; a failure is said once, after the lock.
    quiet_.store(true);
    // The old device takes its streams and the instrument with it.
    VSTiLoaded_.store(false);
    VSTinstrum.isOK = false;
    AudioPlaying_.store(false);
    // Freeing the device releases its streams and the instrument, so the handles below are only
    // zeroed and not freed one by one.
    if (BASSisOK_.load() && lib_->SetDevice(AudioOutDeviceID)) lib_->Free();
    BASSisOK_.store(false);
    VSTinstrum.Handle = 0;
    AudioMixerStreamHandle_ = 0;
    AudioMixerDSPHandle_ = 0;
    VSTiPutStreamHandle = 0;
    VSTiMixerStreamHandle = 0;
    SetupAudio();
    if (AudioPlaying_.load()) LoadVSTi();
    player_.VSTiLastPutTime = 0;
    quiet_.store(false);
    // Success means the instrument plays again, not just the device.
    ok = VSTiLoaded_.load();
  });
  if (!ok) SayNotAvailable("the audio output does not open.", "die Audioausgabe lässt sich nicht öffnen.");
  return ok;
}

}  // namespace lyrivo
