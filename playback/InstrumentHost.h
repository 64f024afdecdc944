// What the player needs from the software-instrument host: the instrument's
// MIDI input, its rendered audio moved slice by slice into the device's push
// stream, and the flush of both before a playback starts.
#pragma once

#include <cstdint>
#include <string>

namespace lyrivo {

// A device that has taken no audio for this long counts as stopped.
inline constexpr std::int64_t kOutputSilenceMs = 500;

class IInstrumentHost {
 public:
  virtual ~IInstrumentHost() = default;

  // The instrument is switched on in the settings and works.
  virtual bool VSTiEnabled() const = 0;
  virtual bool VSTiLoaded() const = 0;
  // Device buffer plus device latency, ms.
  virtual std::uint32_t AudioTotalLatencyTime() const = 0;
  // Rate the instrument renders at, Hz; slices are sized from it.
  virtual std::uint32_t SampleRate() const = 0;

  virtual void SendMidiData(std::uint8_t command, std::uint8_t data1, std::uint8_t data2) = 0;
  // A complete system exclusive message, F0 or F7 first.
  virtual void SendSysex(const std::string& bytes) = 0;
  // Moves `bytes` of rendered stereo float audio into the push stream.
  virtual void PutNewData(std::uint32_t bytes) = 0;

  // Renders and drops `bytes` of the instrument mixer; -1 on failure.
  virtual std::int64_t DiscardMixerData(std::uint32_t bytes) = 0;
  // Bytes still queued in the push stream; -1 on failure.
  virtual std::int64_t PutStreamQueued() = 0;
  // Empties the push stream.
  virtual bool ResetPutStream() = 0;
  // Text of the audio layer's last error, in the current language.
  virtual std::string GetBassError() = 0;

  // The device stream runs and takes what is put. User-interface thread.
  virtual bool OutputRunning() { return true; }
  // Sets the audio chain up again on the same device (a server may be back);
  // says why when it fails. User-interface thread, PlayerLock not held.
  virtual bool ReopenOutput() { return false; }
  // When the device last took a block, on the player's output clock (ms);
  // -1 unknown.
  virtual std::int64_t LastMixMs() { return -1; }
  // The device is gone: put nothing more and let go of what is queued.
  // Under PlayerLock.
  virtual void OutputLost() {}
};

// Bytes of stereo 32-bit float audio for millisecond number m (from 1) at
// `rate`: slices of one second total exactly one second of frames.
inline std::uint32_t SliceBytes(std::int64_t m, std::uint32_t rate) {
  const std::int64_t frames = m * rate / 1000 - (m - 1) * rate / 1000;
  return static_cast<std::uint32_t>(frames * 8);
}

}  // namespace lyrivo
