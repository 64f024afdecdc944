/*
 * Runs a modeless dialog that shows the song's first tempo in whole beats per minute and lets the
 * user pick an offset from -40 to 40. Open stores the song and hooks that a later OK acts on, and
 * it tells the host to turn transpose off. OK, Cancel, Escape and the title-bar close all go
 * through Close, which hides the window and turns transpose back on. Only OK hands a changed
 * offset to SetTempoOffset. prevTempoDiff_ holds the offset last shown, so a reopen keeps a
 * cancelled value only while the song's offset is unchanged.
 */
#include "app/ui/EditTempoForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "song/PlaybackSpeed.h"

namespace lyrivo {

TEditTempoForm::TEditTempoForm(QWidget* parent, bool german, THost host)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      host_(std::move(host)) {
  setObjectName(QStringLiteral("EditTempoForm"));
  setModal(false);
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QHBoxLayout();
  outer->addLayout(panel);
  auto* label = new QLabel(QStringLiteral("Tempo"), this);
  label->setObjectName(QStringLiteral("L_Tempo"));
  E_Tempo = new QLineEdit(QStringLiteral("120"), this);
  E_Tempo->setObjectName(QStringLiteral("E_Tempo"));
  E_Tempo->setAlignment(Qt::AlignCenter);
  E_Tempo->setReadOnly(true);
  E_TempoDiff = new QSpinBox(this);
  E_TempoDiff->setObjectName(QStringLiteral("E_TempoDiff"));
  // These bounds are the only limit on the offset that OK passes to SetTempoOffset.
  E_TempoDiff->setRange(-40, 40);
  E_TempoDiff->setValue(0);
  panel->addWidget(label);
  panel->addWidget(E_Tempo);
  panel->addWidget(E_TempoDiff);
  auto* buttons = new QHBoxLayout();
  outer->addLayout(buttons);
  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  Btn_Cancel = new QPushButton(german ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"), this);
  Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  for (QPushButton* b : {Btn_OK, Btn_Cancel}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  connect(Btn_OK, &QPushButton::clicked, this, &TEditTempoForm::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TEditTempoForm::Btn_CancelClick);
  setFixedSize(210, 85);
}

void TEditTempoForm::Open(TSongStore& song, ISongHooks& hooks) {
  song_ = &song;
  hooks_ = &hooks;
  // A typed value left by Cancel stays only while the song keeps its offset.
  if (song.TempoOffset != prevTempoDiff_) FollowSong(song);
  if (host_.SetTransposeEnabled) host_.SetTransposeEnabled(false);
  setWindowTitle(QString());
  // The first tempo as read; a song without one (or with 0) shows 120.
  const std::int32_t asRead = song.TempoArray.empty() ? 0 : song.TempoArray[0].OriginalTempoLongint;
  // Tempo values are microseconds per quarter note: 500000 gives 60000000 / 500000 = 120, and
  // 600000 gives 100. The result is rounded to a whole number for display.
  const double bpm = asRead > 0 ? std::nearbyint(60000000.0 / asRead) : 120.0;
  E_Tempo->setText(QString::number(static_cast<long long>(bpm)));
  // A nonzero tag_ marks the window as open, both for Tag() callers and for Close.
  tag_ = 1;
  if (parentWidget() != nullptr) {
    const QRect p = parentWidget()->geometry();
    move(p.center() - QPoint(width() / 2, height() / 2));
  }
  show();
}

void TEditTempoForm::FollowSong(const TSongStore& song) {
  prevTempoDiff_ = static_cast<std::int16_t>(song.TempoOffset);
  E_TempoDiff->setValue(song.TempoOffset);
}

void TEditTempoForm::Close() {
  // wasOpen keeps a Close on a window that was never opened from turning transpose back on.
  const bool wasOpen = tag_ != 0 || isVisible();
  tag_ = 0;
  hide();
  if (wasOpen && host_.SetTransposeEnabled) host_.SetTransposeEnabled(true);
}

void TEditTempoForm::Btn_OKClick() {
  // These are the song and hooks stored by Open. CloseAsCancel clears them, and after that OK
  // changes nothing.
  TSongStore* song = song_;
  ISongHooks* hooks = hooks_;
  Close();
  const int v = E_TempoDiff->value();
  // Against the song's own offset: the window may have outlived a change of it.
  if (song == nullptr || hooks == nullptr || v == song->TempoOffset) return;
  // The player reads the tempo events and times while it plays.
  if (host_.StopPlayer) host_.StopPlayer();
  SetTempoOffset(*song, *hooks, v);
  // Remembered, so the next Open leaves the spin box as it is while the song keeps this offset.
  prevTempoDiff_ = static_cast<std::int16_t>(v);
  // The player is sent back to position 0 once the new offset is in the song.
  hooks->MoveToPosition(0);
  if (host_.OffsetApplied) host_.OffsetApplied();
}

void TEditTempoForm::Btn_CancelClick() { Close(); }

void TEditTempoForm::CloseAsCancel() {
  // With both pointers cleared, a pending OK finds nothing to apply.
  song_ = nullptr;
  hooks_ = nullptr;
  Close();
}

// Escape ends in reject. Routing it through Close turns transpose back on.
void TEditTempoForm::reject() { Close(); }

void TEditTempoForm::closeEvent(QCloseEvent* event) {
  Close();
  QDialog::closeEvent(event);
}

}  // namespace lyrivo
