/*
 * Builds the transpose window and carries out each change on the host's song. Every change of the
 * amount, of the intelligent box or of a mode button calls TransposeSong with the spin box's value
 * and the options the controls stand for, with a running playback paused around it. Afterwards the
 * song is marked edited, a shown XF chords editor refills its names, and the lyrics view is
 * redrawn with the highlight at the player's time. Open presets the controls with Presetting set,
 * OK transposes once more, and Cancel sets the amount back to 0.
 */
#include "app/ui/TransposeForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "chords/ui/XFChordsForm.h"
#include "song/Lyrics.h"

namespace lyrivo {

TEditTransposeForm::TEditTransposeForm(ITransposeHost& host, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), host_(host) {
  setObjectName(QStringLiteral("EditTransposeForm"));
  setFixedSize(200, 224);
  // The texts are chosen once, here, from the song's language setting.
  const bool german = host.Song().Settings.German();
  L_Transpose = new QLabel(german ? QStringLiteral("Transponierung") : QStringLiteral("Transpose"), this);
  L_Transpose->setObjectName(QStringLiteral("L_Transpose"));
  L_Transpose->setGeometry(16, 12, 168, 20);
  E_Transpose = new QSpinBox(this);
  E_Transpose->setObjectName(QStringLiteral("E_Transpose"));
  E_Transpose->setRange(-kMaxTranspose, kMaxTranspose);
  E_Transpose->setGeometry(16, 34, 80, 24);
  CB_OnlyChords = new QCheckBox(german ? QStringLiteral("nur die Akkorde") : QStringLiteral("only chords"), this);
  CB_OnlyChords->setObjectName(QStringLiteral("CB_OnlyChords"));
  CB_OnlyChords->setGeometry(16, 64, 168, 20);
  CB_Intelligent = new QCheckBox(QStringLiteral("Intelligent"), this);
  CB_Intelligent->setObjectName(QStringLiteral("CB_Intelligent"));
  CB_Intelligent->setGeometry(16, 86, 168, 20);
  for (int i = 0; i < 4; ++i) {
    RB_Mode[i] = new QRadioButton(QStringLiteral("Mode %1").arg(i + 1), this);
    RB_Mode[i]->setObjectName(QStringLiteral("RB_Mode%1").arg(i + 1));
    // Two columns of two: for example, i = 3 gives x = 112 and y = 132.
    RB_Mode[i]->setGeometry(32 + (i % 2) * 80, 110 + (i / 2) * 22, 80, 20);
    // Only the button turned on transposes; the one turned off is the same change.
    connect(RB_Mode[i], &QRadioButton::toggled, this, [this](bool on) {
      if (on) E_TransposeChange();
    });
  }
  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  Btn_OK->setGeometry(16, 184, 80, 26);
  Btn_Cancel = new QPushButton(german ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"), this);
  Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  Btn_Cancel->setGeometry(104, 184, 80, 26);

  // valueChanged fires for each step of the arrows, so every step transposes at once.
  connect(E_Transpose, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int) { E_TransposeChange(); });
  connect(CB_Intelligent, &QCheckBox::toggled, this, [this](bool) { CB_IntelligentChange(); });
  connect(CB_OnlyChords, &QCheckBox::toggled, this, [this](bool) { CB_OnlyChordsChange(); });
  connect(Btn_OK, &QPushButton::clicked, this, &TEditTransposeForm::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TEditTransposeForm::Btn_CancelClick);
}

TTransposeOptions TEditTransposeForm::Options() const {
  TTransposeOptions options;
  options.OnlyChords = CB_OnlyChords->isChecked();
  options.Intelligent = CB_Intelligent->isChecked();
  // Mode 1 stands when no button is checked.
  options.Mode = 1;
  for (int i = 0; i < 4; ++i)
    if (RB_Mode[i]->isChecked()) options.Mode = i + 1;
  return options;
}

void TEditTransposeForm::Open() {
  // The setChecked calls below emit toggled; with Presetting set they reach E_TransposeChange but
  // return there. CB_IntelligentChange still enables the mode buttons, because it does that before
  // its transpose call.
  Presetting = true;
  setWindowTitle(QString());
  CB_Intelligent->setChecked(true);
  RB_Mode[0]->setChecked(true);
  for (int i = 1; i < 4; ++i) RB_Mode[i]->setChecked(false);
  // Tag() reports 1 while the window is open; closeEvent sets it back to 0.
  tag_ = 1;
  // Centres the window on its owner: an owner centre of (500, 400) gives a top-left corner of
  // (400, 288).
  if (const QWidget* owner = parentWidget()) move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
  show();
  raise();
  Presetting = false;
}

void TEditTransposeForm::ResetAmount() {
  // With the signal blocked, setting the value to 0 never reaches E_TransposeChange, so nothing is
  // transposed.
  const QSignalBlocker quiet(E_Transpose);
  E_Transpose->setValue(0);
}

void TEditTransposeForm::Transpose() {
  TSongStore& song = host_.Song();
  // Resume follows only when this call reports that a playback was running.
  const bool wasPlaying = host_.PauseForSongChange();
  const std::int32_t before = song.TransposeShift;
  TransposeSong(song, E_Transpose->value(), Options());
  // From the song as read to the song as read changes nothing.
  if (before != 0 || song.TransposeShift != 0) host_.SongEdited();
  TXFChordsForm* chords = host_.XFChordsForm();
  // Only songs with XF chords (XF_Counter > 0) have names to refill.
  if (chords->isVisible() && song.XF_Counter > 0) chords->RefillChordNames();
  // CheckLyricsSync runs on every transpose, since it comes first. The redraw also needs the
  // lyrics view to show chords and the song to have XF chords.
  if (CheckLyricsSync(song) && host_.ShowXFChords() && song.XF_Counter > 0) {
    host_.RedrawLyrics();
    ISongHooks& hooks = host_.SongHooks();
    // RedrawLyrics leaves the highlight to the caller, so it is set again at the player's time.
    hooks.SelectHyphenAtPosition(hooks.PlayerTimePosition());
  }
  if (wasPlaying) host_.ResumePlayback();
}

void TEditTransposeForm::E_TransposeChange() {
  // Presetting and a missing MIDI file both turn every control change into a no-op.
  if (Presetting || !host_.Song().MidiFileLoaded) return;
  Transpose();
}

void TEditTransposeForm::CB_IntelligentChange() {
  // The mode buttons only mean something with intelligent transposing, and the changed option
  // transposes again.
  for (QRadioButton* rb : RB_Mode) rb->setEnabled(CB_Intelligent->isChecked());
  E_TransposeChange();
}

void TEditTransposeForm::CB_OnlyChordsChange() {
  const bool only = CB_OnlyChords->isChecked();
  // Only chords turns off both intelligent transposing and its modes. Options() reads the box, so
  // it takes effect with the next transpose.
  CB_Intelligent->setEnabled(!only);
  for (QRadioButton* rb : RB_Mode) rb->setEnabled(!only && CB_Intelligent->isChecked());
}

void TEditTransposeForm::MemoEditableAgain() {
  TXFChordsForm* chords = host_.XFChordsForm();
  if (chords->isVisible()) chords->MemoEditableAgain();
}

void TEditTransposeForm::Btn_OKClick() {
  // Closing first runs closeEvent, so TransposeClosed reaches the host before the final transpose.
  close();
  const TSongStore& song = host_.Song();
  // A song with no hyphens is not transposed again on OK.
  if (song.MidiFileLoaded && song.HyphenArrayElements > 0) Transpose();
  // An analysis or chord list of the chord import is in the old key.
  if (host_.ChordImportOpen()) host_.ClearChordImport();
  MemoEditableAgain();
}

void TEditTransposeForm::Btn_CancelClick() {
  close();
  MemoEditableAgain();
  // Runs after close with Presetting unset, so a nonzero amount emits valueChanged and transposes
  // to 0 while a file is loaded. An amount that is already 0 emits nothing.
  E_Transpose->setValue(0);
}

// Reached for OK, Cancel and the window's own close alike.
void TEditTransposeForm::closeEvent(QCloseEvent* event) {
  tag_ = 0;
  host_.TransposeClosed();
  QWidget::closeEvent(event);
}

}  // namespace lyrivo
