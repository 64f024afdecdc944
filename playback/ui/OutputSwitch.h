// The settings window's view of the outputs: the player's MIDI ports and the
// software synthesizer, and the synthesizer's audio devices. A change while
// a song plays pauses it through the transport (which silences the old
// output), switches, and plays on from the same time on the new output.
#pragma once

#include "playback/OutputSwitch.h"

namespace lyrivo {

class TMidiPlayer;
class TTransport;
class TVSTiForm;

class TOutputSwitch final : public IOutputSwitch {
 public:
  // `vsti` may be null (no synthesizer host).
  TOutputSwitch(TMidiPlayer& player, TTransport& transport, TVSTiForm* vsti, bool german);

  void RefreshOutputs() override;
  std::vector<TOutputChoice> Outputs() const override;
  std::int32_t OutputInUse() const override;
  std::vector<TAudioChoice> AudioDevices() const override;
  std::int32_t AudioDeviceInUse() const override;
  std::string AudioHint() const override;
  std::string SoundFont() const override;
  bool InstrumentEnabled() const override;
  std::string ChooseOutput(std::int32_t index) override;
  bool ChooseAudioDevice(std::int32_t deviceId) override;

 private:
  TMidiPlayer& player_;
  TTransport& transport_;
  TVSTiForm* vsti_;
  bool german_;
};

}  // namespace lyrivo
