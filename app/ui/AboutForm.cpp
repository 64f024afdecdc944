/*
 * Builds the modal about dialog: a white panel fills the window and holds a column with the
 * product name, version, a painted icon and right-aligned credits. The dialog deletes itself when
 * closed, and its key handler lets only Return, Enter and Escape close it.
 */
#include "app/ui/AboutForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace lyrivo {

namespace {

// A note on a disc: drawn here, so the program carries no image file.
QPixmap ProgramIcon() {
  // Drawn at 64 by 64 on a transparent ground: a blue disc, then a white note head, its stem and a
  // curved flag closed back onto the stem.
  QPixmap icon(64, 64);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(42, 96, 160));
  p.drawEllipse(2, 2, 60, 60);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(17, 38, 14, 11));
  p.drawRect(QRectF(28, 14, 3, 30));
  QPainterPath flag;
  flag.moveTo(31, 14);
  flag.cubicTo(38, 18, 46, 22, 42, 34);
  flag.cubicTo(42, 28, 38, 25, 31, 24);
  flag.closeSubpath();
  p.drawPath(flag);
  return icon;
}

QLabel* AddLabel(QWidget* parent, QVBoxLayout* column, const char* name, const QString& text,
                 int pointSize, Qt::Alignment align) {
  // The label is owned by the parent. Plain text keeps a version or credit from being read as rich
  // text, and the object name lets the label be found by name.
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(align);
  QFont f = label->font();
  f.setPointSize(pointSize);
  label->setFont(f);
  column->addWidget(label);
  return label;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent, const std::string& version) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("Lyrivo 3"));
  // With WA_DeleteOnClose the dialog frees itself on close, so a caller must not use its pointer
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  setFixedSize(400, 235);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("PanelAbout"));
  // White under every style, so its text colour is set too.
  QPalette white = panel->palette();
  // All three colour groups are set, so the panel keeps white with black text while the dialog is
  // inactive or disabled.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    white.setColor(g, QPalette::Window, Qt::white);
    white.setColor(g, QPalette::WindowText, Qt::black);
  }
  panel->setPalette(white);
  panel->setAutoFillBackground(true);
  outer->addWidget(panel);

  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 12, 16, 10);
  column->setSpacing(2);
  AddLabel(panel, column, "L_ProductName", QStringLiteral("Lyrivo 3"), 22, Qt::AlignHCenter);
  version_ = AddLabel(panel, column, "L_Version", QString::fromStdString(version), 9, Qt::AlignHCenter);
  auto* icon = new QLabel(panel);
  icon->setObjectName(QStringLiteral("ProgramIcon"));
  icon->setPixmap(ProgramIcon());
  icon->setAlignment(Qt::AlignHCenter);
  column->addWidget(icon);
  // The stretch pushes the credits to the bottom of the fixed-size window.
  column->addStretch(1);
  const Qt::Alignment right = Qt::AlignRight;
  AddLabel(panel, column, "L_Contact1", QStringLiteral("Karaoke songs in Standard MIDI Files"), 8, right);
  AddLabel(panel, column, "L_Contact2", QStringLiteral("Built with Qt 6, RtMidi, RtAudio and FluidSynth"), 8,
           right);
  AddLabel(panel, column, "L_Contact3", QStringLiteral("Sound: the system's General MIDI SoundFont"), 8, right);
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
  // QDialog's own key handling is never called, so no key other than these three reaches it.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      close();
      break;
    default:
      event->accept();  // no default button, no other way out
      break;
  }
}

}  // namespace lyrivo
