/*
 * Builds the synthesizer host for the main window. It reads the stored settings, installs the
 * volume controls, and creates the host with a Window adapter that forwards to the main form and
 * its own settings store. When FormCreate succeeds, SetupVSTi runs after a 100 ms single-shot
 * timer.
 */
#include "playback/ui/VSTiForm.h"

#include <QTimer>

#include <algorithm>

#include "app/SettingsStore.h"
#include "playback/ui/VolumeControls.h"

namespace lyrivo {

namespace {

constexpr int kSetupDelayMs = 100;

// Missing keys fall back to the defaults given here. The volume is clamped to 0..130, so a stored
// 150 becomes 130.
TVSTiSettings ReadSettings(const TSettingsStore& ini) {
  TVSTiSettings s;
  s.VSTiEnabled = ini.ReadBoolFromIniFile(SettingsSection, "VSTiEnabled", kVSTiEnabledDefault);
  s.AudioOutDeviceName = ini.ReadStringFromIniFile(SettingsSection, "AudioOutDeviceName", "");
  s.MidiOutputDeviceName = ini.ReadStringFromIniFile(SettingsSection, "MidiOutputDeviceName", "");
  // Only a name with the "##," prefix goes through DecodeHexByteList; any other name is used as
  // stored.
  if (s.MidiOutputDeviceName.starts_with("##,")) s.MidiOutputDeviceName = DecodeHexByteList(s.MidiOutputDeviceName);
  s.VolumeValue = std::clamp(ini.ReadIntegerFromIniFile(SettingsSection, "VolumeValue", 100), 0, 130);
  return s;
}

}  // namespace

// The host's view of the main window.
class TVSTiForm::Window final : public IVSTiHostWindow {
 public:
  // Binds to the form's volume_ pointer itself, so it sees controls installed after construction
  // and null once they are destroyed.
  Window(IVSTiFormHost& main, QPointer<TVolumeControls>& volume) : main_(main), volume_(volume), ini_(main.IniFileName()) {}
  void SetMidiDriverReady(bool on) override { main_.SetMidiDriverReady(on); }
  void SetAllFormsCreated(bool on) override { main_.SetAllFormsCreated(on); }
  void SetVolumeLabelVisible(bool on) override {
    if (volume_) volume_->SetLabelVisible(on);
  }
  void WriteAudioOutDeviceName(const std::string& name) override {
    ini_.WriteStrToIniFile(SettingsSection, "AudioOutDeviceName", name);
  }
  bool German() const override { return main_.CurrLanguage() == "Deutsch"; }
  const TSettingsStore& Ini() const { return ini_; }

 private:
  IVSTiFormHost& main_;
  QPointer<TVolumeControls>& volume_;
  TSettingsStore ini_;
};

TVSTiForm::TVSTiForm(IVSTiFormHost& mainForm, TMidiPlayer& player, TMessageQueue& messages, TVSTiHostOptions options)
    : QWidget(nullptr), window_(std::make_unique<Window>(mainForm, volume_)) {
  setObjectName(QStringLiteral("VSTiForm"));
  const TVSTiSettings settings = ReadSettings(window_->Ini());
  // Assigned after window_ exists; the Window reads it through its reference.
  volume_ = InstallVolumeControls(mainForm.TopPanel(), mainForm.IniFileName(), settings.VolumeValue);
  setupTimer_ = new QTimer(this);
  setupTimer_->setSingleShot(true);
  setupTimer_->setInterval(kSetupDelayMs);
  connect(setupTimer_, &QTimer::timeout, this, &TVSTiForm::SetupTimerTimer);

  host_ = std::make_unique<TVSTiHost>(player, messages, *window_, settings, std::move(options));
  if (volume_) volume_->SetHost(host_.get());
  // If FormCreate fails, no setup is scheduled.
  if (host_->FormCreate()) setupTimer_->start();
}

TVSTiForm::~TVSTiForm() {
  // Stopping the timer first keeps SetupVSTi from firing during teardown, and the volume controls
  // drop the host pointer before FormDestroy.
  setupTimer_->stop();
  if (volume_) volume_->SetHost(nullptr);
  host_->FormDestroy();
}

void TVSTiForm::SetupTimerTimer() {
  setupTimer_->stop();
  host_->SetupVSTi();
}

}  // namespace lyrivo
