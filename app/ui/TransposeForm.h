// The transpose window: shifts the whole song by -9 to +9 semitones while the
// user listens, each change starting again from the song as read.
#pragma once

#include <QWidget>

#include "app/ui/TransposeHost.h"
#include "song/Transpose.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace lyrivo {

class TEditTransposeForm final : public QWidget {
  Q_OBJECT

 public:
  TEditTransposeForm(ITransposeHost& host, QWidget* parent);

  // Presets the controls and shows the window (the refusals are the main
  // window's).
  void Open();
  int Tag() const { return tag_; }
  // The options the controls stand for.
  TTransposeOptions Options() const;
  // Another song (or none) replaces the one the amount was set for: the
  // amount becomes 0 without transposing anything.
  void ResetAmount();

  void E_TransposeChange();
  void CB_IntelligentChange();
  void CB_OnlyChordsChange();
  void Btn_OKClick();
  void Btn_CancelClick();

  // Set while the main window presets the controls: their signals do nothing.
  bool Presetting = false;

  QLabel* L_Transpose = nullptr;
  QSpinBox* E_Transpose = nullptr;
  QCheckBox* CB_OnlyChords = nullptr;
  QCheckBox* CB_Intelligent = nullptr;
  QRadioButton* RB_Mode[4] = {};
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Transposes to the spin box's value with a running playback paused.
  void Transpose();
  void MemoEditableAgain();

  ITransposeHost& host_;
  int tag_ = 0;
};

}  // namespace lyrivo
