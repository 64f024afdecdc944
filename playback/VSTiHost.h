// The software-instrument host: a General MIDI synthesizer (FluidSynth with a
// SoundFont) on the user's audio device. It lists the devices, builds the
// audio graph on the chosen one, loads the instrument, feeds it the player's
// MIDI and moves its audio into the device's push stream one slice at a time.
// At start-up it decides whether the output is the instrument or a MIDI port.
//
// Graph (stereo float, all at the device's rate):
//   instrument channel -> instrument mixer (decoding) --PutNewData-->
//   push stream (decoding) -> playing mixer on the device (+ DSP callback)
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playback/AudioLib.h"
#include "playback/InstrumentHost.h"
#include "playback/MessageQueue.h"
#include "playback/MidiPlayer.h"

namespace lyrivo {

// The instrument's entry in the output list; the settings window looks for it.
inline constexpr const char* kVSTiOutputName = "VSTi - FluidSynth GM";

struct TDeviceList {
  std::int32_t DeviceID = 0;  // the audio library's device number
  std::string Driver;
  std::string Name;
  bool DefaultDev = false;
  std::int32_t ErrorCode = 0;
  bool InitOK = false;
};

struct TVSTiRec {
  std::string FileName;  // the SoundFont; empty when none was found
  audio::THandle Handle = 0;
  std::uint32_t initDelay = 0;
  bool isOK = false;
  std::string Name;
  std::uint32_t uniqueID = 0;
};

// The main window's fields that the host reads and changes.
struct TVSTiSettings {
  bool VSTiEnabled = false;
  std::string AudioOutDeviceName;
  std::string MidiOutputDeviceName;
  std::int32_t VolumeValue = 100;
};

// What the host does to the main window.
class IVSTiHostWindow {
 public:
  virtual ~IVSTiHostWindow() = default;
  virtual void SetMidiDriverReady(bool on) = 0;
  virtual void SetAllFormsCreated(bool on) = 0;
  virtual void SetVolumeLabelVisible(bool on) = 0;
  // Stores the setting "AudioOutDeviceName".
  virtual void WriteAudioOutDeviceName(const std::string& name) = 0;
  // Read once, when the host is made.
  virtual bool German() const = 0;
};

struct TVSTiHostOptions {
  // Searched in order for the SoundFonts, the first folder counting as
  // VSTiBasePath.
  std::vector<std::string> SoundFontFolders = {"/usr/share/sounds/sf2/", "/usr/share/soundfonts/"};
  bool ListSystemDevices = true;
  // Lists the library's "No sound" device too: the graph then runs without
  // hardware and the caller pulls the playing mixer (tests, benchmarks).
  bool ListNoSoundDevice = false;
  // Rate asked of the device.
  std::uint32_t InitRate = 44100;
};

// Gain of the volume attribute for a VolumeValue: 100 gives 1.0, 130 about
// 2.0, 0 silence.
float VolumeGain(std::int32_t volumeValue);
// The rate the playing mixer runs at, from what the device reports.
std::uint32_t ChooseDeviceSampleRate(const audio::TInfo& info);
// Bytes of stereo float audio in `bufferMs` at `rate`, whole frames.
std::uint32_t LatencyBytes(std::uint32_t bufferMs, std::uint32_t rate);
// The text of an audio library error code.
std::string BassErrorText(int code, bool german);
// The first SoundFont of the usual names (default-GM, FluidR3_GM, TimGM6mb)
// found in `folders` that is a SoundFont file; "" when none.
std::string FindSoundFont(const std::vector<std::string>& folders);
// Sorts by name, then number and driver, ignoring case.
void SortDeviceList(std::vector<TDeviceList>& list);

class TVSTiHost final : public IInstrumentHost {
 public:
  TVSTiHost(TMidiPlayer& player, TMessageQueue& messages, IVSTiHostWindow& window,
            TVSTiSettings settings, TVSTiHostOptions options = {});
  ~TVSTiHost() override;  // runs FormDestroy when nobody did
  TVSTiHost(const TVSTiHost&) = delete;
  TVSTiHost& operator=(const TVSTiHost&) = delete;

  // Start-up. True when SetupVSTi is due (the window runs it 100 ms later).
  bool FormCreate();
  void SetupVSTi();
  void SwitchAudioDevice(std::int32_t NewAudioDeviceID);
  // Stops the player and its thread, then releases the audio chain. Safe to
  // call again.
  void FormDestroy();
  // The volume slider: sets the instrument's gain when it plays.
  void ApplyVolume(std::int32_t volumeValue);

  // IInstrumentHost
  // As decided at start-up; a later change of the setting counts at the next start.
  bool VSTiEnabled() const override { return VSTiEnabled_.load(); }
  bool VSTiLoaded() const override { return VSTiLoaded_.load(); }
  std::uint32_t AudioTotalLatencyTime() const override { return AudioTotalLatencyTime_.load(); }
  std::uint32_t SampleRate() const override { return DeviceSampleRate_.load(); }
  void SendMidiData(std::uint8_t MidiCommand, std::uint8_t Data1, std::uint8_t Data2) override;
  void SendSysex(const std::string& SysexStr) override;
  void PutNewData(std::uint32_t BytesToPut) override;
  std::int64_t DiscardMixerData(std::uint32_t bytes) override;
  std::int64_t PutStreamQueued() override;
  bool ResetPutStream() override;
  std::string GetBassError() override;
  bool OutputRunning() override;
  bool ReopenOutput() override;
  std::int64_t LastMixMs() override;
  void OutputLost() override;

  bool AudioPlaying() const { return AudioPlaying_.load(); }
  bool BASSisOK() const { return BASSisOK_.load(); }
  audio::TAudioLibrary& Library() { return *lib_; }
  audio::THandle AudioMixerStreamHandle() const { return AudioMixerStreamHandle_; }

  TVSTiSettings Settings;
  std::vector<TDeviceList> AudioOutDeviceList;
  std::int32_t AudioOutDeviceID = -1;
  std::uint32_t AudioUpdatePeriod = 0;
  std::uint32_t AudioLatencyTime = 0;
  std::uint32_t AudioBufferTime = 0;
  std::uint32_t AudioLatencyBytes = 0;
  std::uint32_t AudioLatencySamples = 0;
  std::string AudioHintString;
  std::string VSTiBasePath;
  TVSTiRec VSTinstrum;
  audio::THandle VSTiMixerStreamHandle = 0;
  audio::THandle VSTiPutStreamHandle = 0;

 private:
  void SetupAudio();
  void LoadVSTi();
  void ListDevices();
  void OpenMidiOutputByName();
  void FreeInstrument();
  void Say(const std::string& text);
  void SayNotAvailable(const char* english, const char* german);
  std::string Text(const char* english, const char* german) const;

  TMidiPlayer& player_;
  TMessageQueue& messages_;
  IVSTiHostWindow& window_;
  TVSTiHostOptions options_;
  std::unique_ptr<audio::TAudioLibrary> lib_;
  // The language is chosen at start-up; the player thread reads it too.
  const bool german_;

  audio::THandle AudioMixerStreamHandle_ = 0;
  audio::THandle AudioMixerDSPHandle_ = 0;
  std::atomic<std::uint32_t> DeviceSampleRate_{44100};
  std::atomic<std::uint32_t> AudioTotalLatencyTime_{0};
  std::atomic<bool> AudioPlaying_{false};
  std::atomic<bool> BASSisOK_{false};
  std::atomic<bool> VSTiLoaded_{false};
  std::atomic<bool> VSTiEnabled_{false};
  bool destroyed_ = false;
  // Set while the chain is set up again: its failures are said once, as one.
  std::atomic<bool> quiet_{false};
  std::vector<float> transfer_;  // PutNewData and the player's flush, under PlayerLock
};

}  // namespace lyrivo
