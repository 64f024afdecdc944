// The settings window: copyright text, melody channel, quantize grid,
// practice speed, MIDI output and audio device, chord spelling, MP11 chords,
// the software synthesizer and the language. The output and the device
// change at once; everything else waits for OK, and Cancel drops it.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/OptionsFormHost.h"
#include "playback/OutputSwitch.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lyrivo {

class TOptionsForm final : public QDialog {
  Q_OBJECT

 public:
  TOptionsForm(QWidget* parent, IOptionsFormHost& main, IOutputSwitch* outputs);

  // Fills the controls from the host and shows the window; when it
  // is already open it only comes to the front.
  void Open();

  void Btn_CloseClick();
  void Btn_CancelClick();

  // Working copies.
  std::string CopyrightString;
  std::uint8_t MelodyChannel = 0;
  std::uint8_t QuantizeFactor = 1;
  std::int32_t PlaybackSpeed = 0;
  std::string MidiOutputDeviceName;
  std::string AudioOutDeviceName;
  bool MP11Chords = false;
  bool UseGermanChords = false;

  QLineEdit* E_CopyrightString = nullptr;
  QComboBox* CB_MelodyChannel = nullptr;
  QComboBox* CB_QuantizeFactor = nullptr;
  QComboBox* CB_PlaybackSpeed = nullptr;
  QGroupBox* GB_MidiOutput = nullptr;
  QComboBox* CB_MidiOutput = nullptr;
  QLabel* L_AudioPort = nullptr;
  QComboBox* CB_AudioOutput = nullptr;
  QCheckBox* CB_UseGermanChords = nullptr;
  QCheckBox* CB_MP11Chords = nullptr;
  QCheckBox* CB_VSTiEnabled = nullptr;
  QCheckBox* CB_SwitchToEnglish = nullptr;
  QPushButton* Btn_Close = nullptr;
  QPushButton* Btn_Cancel = nullptr;

 private:
  void FormCreate();
  void Fill();
  void ShowAudioRow(bool on);
  void CB_MidiOutputChange(int index);
  void CB_AudioOutputChange(int index);
  void CB_SwitchToEnglishChange();
  void CB_VSTiEnabledChange();
  void CleanCopyright();
  void ApplySpeed();
  void ApplyChordSpelling();
  std::string Text(const char* english, const char* german) const;

  IOptionsFormHost& main_;
  IOutputSwitch* outputs_;
  bool german_ = false;
  // The synthesizer setting as it stands (the box may differ until OK).
  bool vstiEnabled_ = false;
  bool vstiKnown_ = false;
  QTabWidget* PageControl = nullptr;
};

}  // namespace lyrivo
