/*
 * Implements the settings window's output choices over the player and the optional synthesizer
 * form. Queries read the player's output list and the host's audio fields. Each choice records
 * whether the song was playing, stops it through the transport, switches, and plays on if it was
 * playing.
 */
#include "playback/ui/OutputSwitch.h"

#include "playback/MidiPlayer.h"
#include "playback/VSTiHost.h"
#include "playback/ui/Transport.h"
#include "playback/ui/VSTiForm.h"
#include "playback/ui/VolumeControls.h"

namespace lyrivo {

TOutputSwitch::TOutputSwitch(TMidiPlayer& player, TTransport& transport, TVSTiForm* vsti, bool german)
    : player_(player), transport_(transport), vsti_(vsti), german_(german) {}

void TOutputSwitch::RefreshOutputs() { player_.RebuildOutputList(); }

std::vector<TOutputChoice> TOutputSwitch::Outputs() const {
  std::vector<TOutputChoice> outputs;
  // An entry with a negative DeviceRef is the software synthesizer, so only that entry gets true
  // as its second field.
  for (const TMidiOutDevRec& e : player_.OutputList()) outputs.push_back({e.Name, e.DeviceRef < 0});
  return outputs;
}

std::int32_t TOutputSwitch::OutputInUse() const {
  const std::vector<TMidiOutDevRec> list = player_.OutputList();
  // With the synthesizer in use, the first entry with a negative DeviceRef is the answer.
  if (player_.UseVSTi.load()) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].DeviceRef < 0) return static_cast<std::int32_t>(i);
  }
  // Otherwise the port index, read under the player lock, counts only if it fits the current list:
  // index 3 in a three-entry list gives -1.
  const std::int32_t port = player_.WithPlayerLock([this] { return player_.MidiOutDeviceIdx; });
  return port >= 0 && static_cast<std::size_t>(port) < list.size() ? port : -1;
}

std::vector<TAudioChoice> TOutputSwitch::AudioDevices() const {
  std::vector<TAudioChoice> devices;
  if (vsti_)
    for (const TDeviceList& d : vsti_->Host().AudioOutDeviceList) devices.push_back({d.DeviceID, d.Name});
  return devices;
}

// Without a synthesizer form, this and the three queries below return -1, an empty string or
// false.
std::int32_t TOutputSwitch::AudioDeviceInUse() const { return vsti_ ? vsti_->Host().AudioOutDeviceID : -1; }

std::string TOutputSwitch::AudioHint() const { return vsti_ ? vsti_->Host().AudioHintString : std::string(); }

std::string TOutputSwitch::SoundFont() const { return vsti_ ? vsti_->Host().VSTinstrum.FileName : std::string(); }

bool TOutputSwitch::InstrumentEnabled() const { return vsti_ && vsti_->Host().VSTiEnabled(); }

std::string TOutputSwitch::ChooseOutput(std::int32_t index) {
  const std::vector<TMidiOutDevRec> list = player_.OutputList();
  // An index outside the list changes nothing and returns an empty message.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return {};
  const TMidiOutDevRec& e = list[static_cast<std::size_t>(index)];
  // Read before the stop, which leaves the player at rest.
  const bool wasPlaying = player_.PlayerState() == stPlaying;
  // Notes still sounding on the old output end here.
  transport_.StopForSongChange();
  std::string message;
  TVolumeControls* volume = vsti_ ? vsti_->VolumeControls() : nullptr;
  if (e.DeviceRef < 0) {
    player_.SetUseVSTi(true);
    if (volume) volume->SetLabelVisible(true);
  } else {
    // A port that fails to open still turns synthesizer use off and returns a message naming the
    // port.
    if (!player_.OpenMidiOutput(index))
      message = (german_ ? "Der MIDI-Ausgang lässt sich nicht öffnen: " : "The MIDI port cannot be opened: ") + e.Name;
    player_.SetUseVSTi(false);
    if (volume) {
      volume->SetLabelVisible(false);
      volume->PanelVolume()->hide();
      volume->PanelVolume()->setProperty("tag", 0);
    }
  }
  // The resume sends the chased programs and controllers to the new output.
  if (wasPlaying) transport_.Btn_PlayClick();
  return message;
}

bool TOutputSwitch::ChooseAudioDevice(std::int32_t deviceId) {
  if (!vsti_) return false;
  TVSTiHost& host = vsti_->Host();
  // Kept so that a device that does not start playing can be switched back.
  const std::int32_t old = host.AudioOutDeviceID;
  const bool wasPlaying = player_.PlayerState() == stPlaying;
  transport_.StopForSongChange();
  host.SwitchAudioDevice(deviceId);
  // Success is judged only by whether the host plays audio after the switch.
  const bool ok = host.AudioPlaying();
  // The host has reported why; the synthesizer goes back where it played.
  if (!ok) host.SwitchAudioDevice(old);
  if (wasPlaying) transport_.Btn_PlayClick();
  return ok;
}

}  // namespace lyrivo
