// What the settings window offers as outputs, behind an interface of its own
// so that the window needs nothing of the player and tests pass a double.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lyrivo {

struct TOutputChoice {
  std::string Name;
  bool Instrument = false;  // the software synthesizer
};

struct TAudioChoice {
  std::int32_t DeviceID = 0;
  std::string Name;
};

// The outputs of the player and the synthesizer's audio devices; the program
// passes the real ones, tests a double.
class IOutputSwitch {
 public:
  virtual ~IOutputSwitch() = default;
  // Looks for outputs again: ports may have come or gone since the last look.
  virtual void RefreshOutputs() = 0;
  virtual std::vector<TOutputChoice> Outputs() const = 0;
  // The output in use: the synthesizer while it plays the song, else the
  // open port; -1 for none.
  virtual std::int32_t OutputInUse() const = 0;
  virtual std::vector<TAudioChoice> AudioDevices() const = 0;
  // DeviceID of the synthesizer's device, -1 for none.
  virtual std::int32_t AudioDeviceInUse() const = 0;
  virtual std::string AudioHint() const = 0;
  // The SoundFont found at start-up, "" for none.
  virtual std::string SoundFont() const = 0;
  // Whether the synthesizer was switched on at start-up.
  virtual bool InstrumentEnabled() const = 0;
  // Makes output `index` the output; a running song goes on there from the
  // same time. "" when done, else the message for the user.
  virtual std::string ChooseOutput(std::int32_t index) = 0;
  // Moves the synthesizer to the device. False when it failed: the reason
  // has been reported and the previous device is back.
  virtual bool ChooseAudioDevice(std::int32_t deviceId) = 0;
};

}  // namespace lyrivo
