// The chord import window: the channels found to carry chords, the bass
// channel, flats or sharps, and a preview of the chords laid on the beat
// grid above the lyrics. Import runs the grid, Save writes the chords into
// the song. Made once, shown without blocking the main window.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "chords/ChordImport.h"
#include "chords/XFChordWriter.h"
#include "chords/ui/ChordWindowsHost.h"

class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace lyrivo {

class TImportChordsForm final : public QWidget {
  Q_OBJECT

 public:
  TImportChordsForm(IChordWindowsHost& host, QWidget* parent);

  // The menu command: analyses the song the first time after it was opened,
  // then shows the window.
  void ShowForSong();
  // The song is being replaced (or its notes transposed): closes the window
  // and forgets the analysis, the grid and the chords not yet saved.
  void ForgetSong();

  void Btn_ImportClick();
  void Btn_SaveClick();
  void Btn_EditClick();
  void Btn_CancelClick();
  void Btn_AllChannelsClick();

  // 1 while an analysis waits to be imported, else 0.
  int Tag = 0;
  bool CalculateChords = true;
  TChannelAnalysis Analysis;
  std::vector<TMeasureRec> MeasuresArray;
  AXFArrayRec XFNewArray;

  std::array<QCheckBox*, 16> CB_MidiChannel{};
  std::array<QRadioButton*, 16> RB_BassChannel{};
  QCheckBox* CB_Flat = nullptr;
  QCheckBox* CB_Sharp = nullptr;
  QPushButton* Btn_AllChannels = nullptr;
  QPushButton* Btn_Import = nullptr;
  QPushButton* Btn_Edit = nullptr;
  QPushButton* Btn_Cancel = nullptr;
  QPushButton* Btn_Save = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QGroupBox* GB_MidiChannels = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void SetEnglishTexts();
  void ResetChannels();
  void CheckBassRadio(std::int32_t channel);
  std::int32_t CheckedBassRadio() const;
  bool InsertSupportingLyrics();

  IChordWindowsHost& host_;
  QButtonGroup* bassGroup_ = nullptr;
};

}  // namespace lyrivo
