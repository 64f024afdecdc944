/*
 * Builds the modal dialog of the move command: a label and a spin box for the milliseconds in a
 * framed row, with Cancel and OK below. The caller reads E_LyricsMove once the dialog returns
 * accepted; Cancel rejects.
 */
#include "lyrics/ui/LyricsMoveForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lyrivo {

TLyricsMoveForm::TLyricsMoveForm(QWidget* parent, bool english)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("LyricsMoveForm"));
  setFixedSize(245, 85);
  setModal(true);

  Panel = new QFrame(this);
  Panel->setObjectName(QStringLiteral("Panel"));
  L_Text = new QLabel(english ? QStringLiteral("Move lyrics by (ms)")
                              : QStringLiteral("Lyrics verschieben (ms):"),
                      Panel);
  L_Text->setObjectName(QStringLiteral("L_Text"));
  E_LyricsMove = new QSpinBox(Panel);
  E_LyricsMove->setObjectName(QStringLiteral("E_LyricsMove"));
  // The range matches the move command's limits, and the value starts at no shift.
  E_LyricsMove->setRange(-3000, 3000);
  E_LyricsMove->setValue(0);
  E_LyricsMove->setAlignment(Qt::AlignCenter);
  auto* row = new QHBoxLayout(Panel);
  row->setContentsMargins(6, 2, 6, 2);
  row->addWidget(L_Text);
  row->addWidget(E_LyricsMove);

  Btn_Cancel = new QPushButton(english ? QStringLiteral("Cancel") : QStringLiteral("Abbrechen"), this);
  Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  // OK is the default button, so Return accepts.
  Btn_OK->setDefault(true);
  connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(Btn_Cancel);
  buttons->addWidget(Btn_OK);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->setSpacing(2);
  outer->addWidget(Panel);
  outer->addLayout(buttons);
  // Focus and selection on the spin box let typing replace the 0 at once.
  E_LyricsMove->setFocus();
  E_LyricsMove->selectAll();
}

}  // namespace lyrivo
