/*
 * A settings window with one General page. Open refreshes the output list and calls Fill, which
 * copies the song settings, stored settings and output switch into the controls and into member
 * copies, with signals blocked. The controls' signals then update those copies, and OK writes each
 * copy that differs to the song, the current settings and the settings file. Speed and chord
 * spelling are passed on to the song through ApplySpeed and ApplyChordSpelling. The MIDI and audio
 * output combos act at once through IOutputSwitch, while the language and synthesizer choices are
 * only stored for the next start.
 */
#include "app/ui/OptionsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "app/SettingsStore.h"
#include "playback/PositionLabel.h"
#include "song/PlaybackSpeed.h"
#include "song/XFChords.h"

namespace lyrivo {

namespace {

// The const char* overload reads the text as UTF-8, so literals with umlauts convert intact.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

QLabel* Label(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(Q(text), parent);
  label->setObjectName(Q(name));
  return label;
}

// Returns the widget it names, so a control can be created, named and assigned in one expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(Q(name));
  return widget;
}

}  // namespace

TOptionsForm::TOptionsForm(QWidget* parent, IOptionsFormHost& main, IOutputSwitch* outputs)
    : QDialog(parent), main_(main), outputs_(outputs) {
  FormCreate();
}

std::string TOptionsForm::Text(const char* english, const char* german) const {
  return german_ ? german : english;
}

void TOptionsForm::FormCreate() {
  setObjectName(QStringLiteral("OptionsForm"));
  // The language is fixed here for the window's lifetime; switching it needs a restart, which
  // CB_SwitchToEnglishChange tells the user.
  german_ = main_.CurrLanguage() == "Deutsch";
  setWindowTitle(Q(Text(" Options", "Einstellungen")));
  setModal(false);

  auto* outer = new QVBoxLayout(this);
  PageControl = Named(new QTabWidget(this), "PageControl");
  outer->addWidget(PageControl);
  auto* general = Named(new QWidget(PageControl), "TI_General");
  // The two other pages of the design are empty and never shown.
  PageControl->addTab(general, Q(Text("General", "Allgemein")));

  auto* columns = new QHBoxLayout(general);
  auto* left = new QGroupBox(QStringLiteral(" "), general);
  auto* form = new QFormLayout(left);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  E_CopyrightString = Named(new QLineEdit(left), "E_CopyrightString");
  form->addRow(Label(left, "L_CopyrightString", "Copyright"), E_CopyrightString);

  CB_MelodyChannel = Named(new QComboBox(left), "CB_MelodyChannel");
  // MelodyChannel holds the item's index, not its caption: choosing "10" stores 9.
  for (int c = 1; c <= 16; ++c) CB_MelodyChannel->addItem(QString::number(c));
  form->addRow(Label(left, "L_MelodyMidiChannel", german_ ? "Midikanal der Melodie" : "Melody midi channel"),
               CB_MelodyChannel);

  CB_QuantizeFactor = Named(new QComboBox(left), "CB_QuantizeFactor");
  if (german_) {
    // The item order gives QuantizeFactor 0 to 3 in both languages.
    CB_QuantizeFactor->addItems({Q("Viertel"), Q("Achtel"), Q("Achteltriole"), Q("Sechzehntel")});
  } else {
    CB_QuantizeFactor->addItems({Q("quarter"), Q("eigth"), Q("eigth triola"), Q("sixteenth")});
  }
  form->addRow(Label(left, "L_Quantize", german_ ? "Quantisierung" : "Quantize window"), CB_QuantizeFactor);

  CB_PlaybackSpeed = Named(new QComboBox(left), "CB_PlaybackSpeed");
  // PlaybackSpeed is the item index: 0 is 100 % and restores the tempo in ApplySpeed, and any
  // other index slows it down; "80%" is index 2.
  CB_PlaybackSpeed->addItems({Q("100%"), Q("90%"), Q("80%"), Q("70%"), Q("60%"), Q("50%")});
  form->addRow(Label(left, "L_PlaybackSpeed", german_ ? "Play-Tempo:" : "Playback speed"), CB_PlaybackSpeed);
  columns->addWidget(left, 1);

  auto* right = new QVBoxLayout();
  GB_MidiOutput = Named(new QGroupBox(Q(Text("Midi output", "Midi-Ausgabe")), general), "GB_MidiOutput");
  auto* outputForm = new QFormLayout(GB_MidiOutput);
  outputForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  CB_MidiOutput = Named(new QComboBox(GB_MidiOutput), "CB_MidiOutput");
  outputForm->addRow(Label(GB_MidiOutput, "L_MidiPort", "Port"), CB_MidiOutput);
  L_AudioPort = Label(GB_MidiOutput, "L_AudioPort", "Audio");
  CB_AudioOutput = Named(new QComboBox(GB_MidiOutput), "CB_AudioOutput");
  outputForm->addRow(L_AudioPort, CB_AudioOutput);
  right->addWidget(GB_MidiOutput);

  auto* boxes = new QGroupBox(QStringLiteral(" "), general);
  auto* boxColumn = new QVBoxLayout(boxes);
  CB_UseGermanChords = Named(new QCheckBox(Q("Akkorde in deutscher Schreibweise"), boxes), "CB_UseGermanChords");
  CB_MP11Chords = Named(
      new QCheckBox(Q(german_ ? "Miditemp MP11 Akkorde speichern" : "Miditemp MP11 chords"), boxes),
      "CB_MP11Chords");
  CB_VSTiEnabled = Named(new QCheckBox(boxes), "CB_VSTiEnabled");
  CB_SwitchToEnglish = Named(
      new QCheckBox(Q(german_ ? "Menüs und Texte in Englisch" : "Menues and text in english"), boxes),
      "CB_SwitchToEnglish");
  if (!german_) {
    CB_SwitchToEnglish->setToolTip(
        Q("Deactivating this setting the Lyrivo will show all menues and messages in german"));
  }
  for (QCheckBox* box : {CB_UseGermanChords, CB_MP11Chords, CB_VSTiEnabled, CB_SwitchToEnglish})
    boxColumn->addWidget(box);
  right->addWidget(boxes);
  right->addStretch(1);
  columns->addLayout(right, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  Btn_Close = Named(new QPushButton(QStringLiteral("OK"), this), "Btn_Close");
  Btn_Cancel = Named(new QPushButton(Q(Text("Cancel", "Abbrechen")), this), "Btn_Cancel");
  buttons->addWidget(Btn_Close);
  buttons->addWidget(Btn_Cancel);
  outer->addLayout(buttons);

  connect(E_CopyrightString, &QLineEdit::textChanged, this, &TOptionsForm::CleanCopyright);
  // The clamps keep the copies in the combos' index ranges, so an index of -1 (no item) becomes 0.
  connect(CB_MelodyChannel, &QComboBox::currentIndexChanged, this,
          [this](int i) { MelodyChannel = static_cast<std::uint8_t>(std::clamp(i, 0, 15)); });
  connect(CB_QuantizeFactor, &QComboBox::currentIndexChanged, this,
          [this](int i) { QuantizeFactor = static_cast<std::uint8_t>(std::clamp(i, 0, 3)); });
  connect(CB_PlaybackSpeed, &QComboBox::currentIndexChanged, this,
          [this](int i) { PlaybackSpeed = std::clamp(i, 0, 5); });
  // activated fires only on the user's choice, not on setCurrentIndex, so refilling the lists
  // never switches the output.
  connect(CB_MidiOutput, &QComboBox::activated, this, &TOptionsForm::CB_MidiOutputChange);
  connect(CB_AudioOutput, &QComboBox::activated, this, &TOptionsForm::CB_AudioOutputChange);
  connect(CB_MP11Chords, &QCheckBox::toggled, this, [this](bool on) { MP11Chords = on; });
  connect(CB_UseGermanChords, &QCheckBox::toggled, this, [this](bool on) { UseGermanChords = on; });
  connect(CB_SwitchToEnglish, &QCheckBox::toggled, this, &TOptionsForm::CB_SwitchToEnglishChange);
  connect(CB_VSTiEnabled, &QCheckBox::toggled, this, &TOptionsForm::CB_VSTiEnabledChange);
  connect(Btn_Close, &QPushButton::clicked, this, &TOptionsForm::Btn_CloseClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TOptionsForm::Btn_CancelClick);
}

// When the window is already open it is only brought forward, so edits the user has not yet
// confirmed stay in the controls.
void TOptionsForm::Open() {
  if (isVisible()) {
    raise();
    activateWindow();
    return;
  }
  // The outputs are refreshed before Fill so the list shows the devices as they are now.
  if (outputs_) outputs_->RefreshOutputs();
  Fill();
  PageControl->setCurrentIndex(0);
  show();
  raise();
  activateWindow();
}

// Each member copy is the value that OK compares with. The combo index is capped, but the copy
// keeps the raw value. For example, a stored MelodyChannel of 20 shows item "16", but the copy
// stays 20, so OK sees no change and writes nothing.
void TOptionsForm::Fill() {
  const TSongSettings& song = main_.Song().Settings;
  const TSettings& current = main_.CurrentSettings();
  // Showing the values is no choice of the user.
  const QSignalBlocker b1(E_CopyrightString), b2(CB_MelodyChannel), b3(CB_QuantizeFactor),
      b4(CB_PlaybackSpeed), b5(CB_MidiOutput), b6(CB_AudioOutput), b7(CB_MP11Chords),
      b8(CB_SwitchToEnglish), b9(CB_UseGermanChords), b10(CB_VSTiEnabled);

  E_CopyrightString->setText(Q(song.CopyrightString));
  CopyrightString = song.CopyrightString;
  CB_MelodyChannel->setCurrentIndex(std::min<int>(song.MelodyChannel, 15));
  MelodyChannel = song.MelodyChannel;
  CB_QuantizeFactor->setCurrentIndex(std::min<int>(current.QuantizeFactor, 3));
  QuantizeFactor = current.QuantizeFactor;
  CB_PlaybackSpeed->setCurrentIndex(std::min<int>(song.PlaybackSpeed, 5));
  PlaybackSpeed = song.PlaybackSpeed;

  MidiOutputDeviceName = current.MidiOutputDeviceName;
  AudioOutDeviceName = current.AudioOutDeviceName;
  const std::vector<TOutputChoice> outputs = outputs_ ? outputs_->Outputs() : std::vector<TOutputChoice>{};
  CB_MidiOutput->clear();
  if (outputs.empty()) {
    CB_MidiOutput->addItem(Q(Text("no MIDI port", "kein MIDI-Ausgang")));
    CB_MidiOutput->setCurrentIndex(0);
    CB_MidiOutput->setEnabled(false);
    // Nothing to choose from (a server that is down): the stored port stays
    // the one chosen.
    ShowAudioRow(false);
  } else {
    CB_MidiOutput->setEnabled(true);
    for (const TOutputChoice& o : outputs) CB_MidiOutput->addItem(Q(o.Name));
    const std::int32_t inUse = outputs_->OutputInUse();
    // OutputInUse is an index into the same list; a negative value leaves no item selected.
    CB_MidiOutput->setCurrentIndex(inUse);
    const std::vector<TAudioChoice> devices = outputs_->AudioDevices();
    CB_AudioOutput->clear();
    L_AudioPort->setToolTip(Q(outputs_->AudioHint()).replace(QChar('\r'), QChar('\n')));
    const std::int32_t device = outputs_->AudioDeviceInUse();
    for (std::size_t i = 0; i < devices.size(); ++i) {
      CB_AudioOutput->addItem(Q(devices[i].Name));
      // The device in use is found by DeviceID, and its name replaces the stored one in the copy.
      if (devices[i].DeviceID == device) {
        CB_AudioOutput->setCurrentIndex(static_cast<int>(i));
        AudioOutDeviceName = devices[i].Name;
      }
    }
    // The audio row shows only when the output in use is the instrument.
    ShowAudioRow(inUse >= 0 && outputs[static_cast<std::size_t>(inUse)].Instrument);
  }

  CB_MP11Chords->setChecked(current.MP11Chords);
  MP11Chords = current.MP11Chords;
  CB_SwitchToEnglish->setChecked(!german_);
  CB_UseGermanChords->setChecked(song.UseGermanChords);
  UseGermanChords = song.UseGermanChords;
  // Read only once per window, so after an OK the box shows the choice stored for the next start
  // and not the output now running.
  if (!vstiKnown_) {
    vstiEnabled_ = outputs_ ? outputs_->InstrumentEnabled() : current.VSTiEnabled;
    vstiKnown_ = true;
  }
  CB_VSTiEnabled->setChecked(vstiEnabled_);
  const std::string soundFont = outputs_ ? outputs_->SoundFont() : std::string();
  // Only the SoundFont's file name is shown. The box can be changed only with a SoundFont and at
  // least one audio device.
  const std::string file = std::filesystem::path(soundFont).filename().string();
  CB_VSTiEnabled->setText(Q(german_ ? "Software-Synthesizer verwenden (SoundFont: " + file + ")"
                                    : "Use the software synthesizer (SoundFont: " + file + ")"));
  CB_VSTiEnabled->setEnabled(!soundFont.empty() && outputs_ && !outputs_->AudioDevices().empty());
}

void TOptionsForm::ShowAudioRow(bool on) {
  L_AudioPort->setVisible(on);
  CB_AudioOutput->setVisible(on);
}

void TOptionsForm::CleanCopyright() {
  // The text goes into the lyrics and into one line of the settings file.
  QString text = E_CopyrightString->text();
  // Control characters and DEL become spaces: pasting "a<tab>b" gives "a b".
  bool changed = false;
  for (QChar& c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
      c = QChar(' ');
      changed = true;
    }
  }
  // Unchanged text is not set again, so normal typing keeps the cursor where Qt put it.
  if (!changed) return;
  const int at = E_CopyrightString->cursorPosition();
  // The rewrite is done with signals blocked so it does not call this slot again, and the cursor
  // is put back where it was.
  const QSignalBlocker quiet(E_CopyrightString);
  E_CopyrightString->setText(text);
  E_CopyrightString->setCursorPosition(at);
}

void TOptionsForm::CB_MidiOutputChange(int index) {
  if (!outputs_ || index < 0) return;
  // The list is read again, and indexes outside it are ignored.
  const std::vector<TOutputChoice> outputs = outputs_->Outputs();
  if (static_cast<std::size_t>(index) >= outputs.size()) return;
  const TOutputChoice& e = outputs[static_cast<std::size_t>(index)];
  // The output in use again: the song plays on undisturbed.
  if (index == outputs_->OutputInUse()) return;
  // The switch happens now, not on OK, and Cancel does not undo it. Only a port that is not the
  // instrument becomes the MIDI device name that OK stores.
  const std::string message = outputs_->ChooseOutput(index);
  ShowAudioRow(e.Instrument);
  if (!e.Instrument) MidiOutputDeviceName = e.Name;
  if (!message.empty()) main_.ShowMessage(message);
}

void TOptionsForm::CB_AudioOutputChange(int index) {
  if (!outputs_ || index < 0) return;
  const std::vector<TAudioChoice> devices = outputs_->AudioDevices();
  if (static_cast<std::size_t>(index) >= devices.size()) return;
  const TAudioChoice& d = devices[static_cast<std::size_t>(index)];
  // The device changes at once and is stored at once, outside OK and Cancel.
  const std::int32_t old = outputs_->AudioDeviceInUse();
  if (d.DeviceID == old) return;
  if (!outputs_->ChooseAudioDevice(d.DeviceID)) {
    // Back on the device that plays; nothing is stored.
    const QSignalBlocker quiet(CB_AudioOutput);
    for (std::size_t i = 0; i < devices.size(); ++i)
      if (devices[i].DeviceID == old) CB_AudioOutput->setCurrentIndex(static_cast<int>(i));
    return;
  }
  AudioOutDeviceName = d.Name;
  main_.CurrentSettings().AudioOutDeviceName = d.Name;
  main_.SettingsStore().WriteStrToIniFile(SettingsSection, "AudioOutDeviceName", d.Name);
}

void TOptionsForm::CB_SwitchToEnglishChange() {
  // Only a notice: the language is written on OK, and a checked box means English.
  main_.ShowMessage(CB_SwitchToEnglish->isChecked()
                        ? "Der Wechsel zur englischen Sprache erfolgt nach einem Neustart vom Lyrivo."
                        : "Please restart the Lyrivo to switch to german language.");
}

void TOptionsForm::CB_VSTiEnabledChange() {
  const bool on = CB_VSTiEnabled->isChecked();
  if (german_) {
    main_.ShowMessage(on ? "Der Software-Synthesizer wird nach einem Neustart vom Lyrivo verwendet."
                         : "Beim nächsten Start wird der Software-Synthesizer nicht mehr verwendet.");
  } else {
    main_.ShowMessage(on ? "The software synthesizer will be used after you restart the Lyrivo."
                         : "After you restart the Lyrivo the software synthesizer will not be used anymore.");
  }
}

// Each setting is written only when its copy differs from the song or stored value. Each change
// goes to the song or current settings and to the file together.
void TOptionsForm::Btn_CloseClick() {
  TSongSettings& song = main_.Song().Settings;
  TSettings& current = main_.CurrentSettings();
  const TSettingsStore& ini = main_.SettingsStore();

  std::string copyright = E_CopyrightString->text().toStdString();
  if (copyright != song.CopyrightString) {
    if (!copyright.empty() && copyright.back() != ' ') {
      copyright += ' ';
      const QSignalBlocker quiet(E_CopyrightString);
      E_CopyrightString->setText(Q(copyright));
    }
    song.CopyrightString = copyright;
    current.CopyrightString = copyright;
    ini.WriteStrToIniFile(SettingsSection, "CopyrightString", copyright);
  }
  if (MelodyChannel != song.MelodyChannel) {
    song.MelodyChannel = MelodyChannel;
    current.MelodyChannel = MelodyChannel;
    // Besides the stored channel, the song is flagged through UpdateMelodyTrack.
    main_.Song().UpdateMelodyTrack = true;
    ini.WriteIntToIniFile(SettingsSection, "MelodyChannel", MelodyChannel);
  }
  if (QuantizeFactor != current.QuantizeFactor) {
    current.QuantizeFactor = QuantizeFactor;
    ini.WriteIntToIniFile(SettingsSection, "QuantizeFactor", QuantizeFactor);
  }
  // The speed goes through ApplySpeed because it changes the song's event times, not only a
  // setting.
  if (PlaybackSpeed != song.PlaybackSpeed) ApplySpeed();
  if (MidiOutputDeviceName != current.MidiOutputDeviceName) {
    current.MidiOutputDeviceName = MidiOutputDeviceName;
    // The file gets EncodeDeviceName's form of the name; the current settings keep the plain name.
    ini.WriteStrToIniFile(SettingsSection, "MidiOutputDeviceName", EncodeDeviceName(MidiOutputDeviceName));
  }
  if (MP11Chords != current.MP11Chords) {
    current.MP11Chords = MP11Chords;
    ini.WriteBoolToIniFile(SettingsSection, "MP11Chords", MP11Chords);
  }
  if (UseGermanChords != song.UseGermanChords) ApplyChordSpelling();
  // Only the setting: the running output stays until the next start.
  if (CB_VSTiEnabled->isChecked() != vstiEnabled_) {
    vstiEnabled_ = CB_VSTiEnabled->isChecked();
    current.VSTiEnabled = vstiEnabled_;
    ini.WriteBoolToIniFile(SettingsSection, "VSTiEnabled", vstiEnabled_);
  }
  // The language is written only when the box disagrees with the window's language: checked while
  // German writes "en", and unchecked while English writes "de".
  if (CB_SwitchToEnglish->isChecked() == german_)
    ini.WriteStrToIniFile(SettingsSection, "Lang", CB_SwitchToEnglish->isChecked() ? "en" : "de");
  close();
}

// The player is stopped before the tempo is reworked. Its time position is read after the stop and
// reused afterwards.
void TOptionsForm::ApplySpeed() {
  TSongStore& song = main_.Song();
  ISongHooks& hooks = main_.SongHooks();
  // The event times change under the player: it rests first.
  main_.StopForSongChange();
  std::int32_t t = hooks.PlayerTimePosition();
  song.Settings.PlaybackSpeed = static_cast<std::uint8_t>(PlaybackSpeed);
  main_.CurrentSettings().PlaybackSpeed = static_cast<std::uint8_t>(PlaybackSpeed);
  main_.SettingsStore().WriteIntToIniFile(SettingsSection, "PlaybackSpeed", PlaybackSpeed);
  if (PlaybackSpeed != 0) {
    SlowDownTempo(song, hooks);
  } else {
    RestoreTempo(song, hooks);
  }
  main_.ShowRescaledTempo();
  // With no song loaded there is nothing to move; the tempo change and redraw have already been
  // done.
  if (!song.MidiFileLoaded) return;
  const std::int32_t length = main_.SongLength();
  // A position outside the new length goes to the start. For example, 95000 ms in a song now 90000
  // ms long becomes 0.
  if (t > length || t < 0) t = 0;
  hooks.MoveToPosition(t);
  hooks.SetPosSlider(t, length);
  // The measure and beat label is set only when a tempo zone and beat are found at t; the slider
  // and highlight are always set.
  if (const auto zone = ZoneAtTime(song, t)) {
    if (const auto at = MeasureBeatAt(song, *zone, t)) hooks.SetPositionLabel(PositionLabelText(*at));
  }
  hooks.SelectHyphenAtPosition(t);
}

void TOptionsForm::ApplyChordSpelling() {
  TSongStore& song = main_.Song();
  song.Settings.UseGermanChords = UseGermanChords;
  main_.CurrentSettings().UseGermanChords = UseGermanChords;
  main_.SettingsStore().WriteBoolToIniFile(SettingsSection, "UseGermanChords", UseGermanChords);
  // Chord names are recomputed and redrawn only when the song has XF chords (XF_Counter above 0).
  // The setting is stored either way.
  if (song.XF_Counter <= 0) return;
  SetXFChordNames(song);
  main_.ShowRespelledChords();
}

// Cancel writes none of the copies, and the next Open refills them. Output and audio changes made
// in the combos have already taken effect and stay.
void TOptionsForm::Btn_CancelClick() { close(); }

}  // namespace lyrivo
