/*
 * Qt versions of the message-box and file-dialog interfaces. Each method builds a modal dialog on
 * the stack, runs it with exec and turns the outcome into a plain answer, a path, or a
 * TSaveChoice, with nullopt standing for a cancelled dialog. Message boxes share a fixed title,
 * normalize line breaks through Shown and show their text as plain text. The MIDI save dialog maps
 * the caller's 1/2 file-type index onto two format filters and reads the chosen filter back into
 * that index.
 */
#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QStringList>

namespace lyrivo {

namespace {

// Turns CR LF pairs into LF before lone CRs, so "a\r\nb\rc" becomes "a\nb\nc"; doing lone CRs
// first would turn each pair into two breaks and add a blank line.
QString Shown(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar('\r'), QChar('\n'));
  return s;
}

// These captions both set the filters and are compared against selectedNameFilter when saving, so
// one shared string must serve both places.
const QString kFormat0 = QStringLiteral("Midi Format 0 (*.mid)");
const QString kFormat1 = QStringLiteral("Midi Format 1 (*.mid)");

}  // namespace

void TQtMessageBoxes::Information(QWidget* parent, const std::string& text) {
  // Plain text: file names and fetched versions must not be read as markup.
  QMessageBox box(QMessageBox::Information, QStringLiteral("Lyrivo 3"), Shown(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool TQtMessageBoxes::YesNo(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Lyrivo 3"), Shown(text),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

TSaveChangesAnswer TQtMessageBoxes::SaveDiscardCancel(QWidget* parent, const std::string& text,
                                                      const TSaveChangesButtons& buttons) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Lyrivo 3"), Shown(text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
  box.setTextFormat(Qt::PlainText);
  // The standard buttons added above get the caller's captions, so the box speaks the window's
  // language.
  box.button(QMessageBox::Save)->setText(QString::fromStdString(buttons.Save));
  box.button(QMessageBox::Discard)->setText(QString::fromStdString(buttons.Discard));
  box.button(QMessageBox::Cancel)->setText(QString::fromStdString(buttons.Cancel));
  // Enter picks Save, and Escape or closing the box gives Cancel.
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  switch (box.exec()) {
    case QMessageBox::Save:
      return TSaveChangesAnswer::Save;
    case QMessageBox::Discard:
      return TSaveChangesAnswer::Discard;
    // Any result other than Save or Discard, such as closing the window, counts as Cancel.
    default:
      return TSaveChangesAnswer::Cancel;
  }
}

std::optional<std::string> TQtFileDialogs::OpenMidiFile(QWidget* parent,
                                                         const std::string& folder) {
  QFileDialog dialog(parent, QStringLiteral(" Midifile öffnen"), QString::fromStdString(folder));
  dialog.setNameFilters({QStringLiteral("Midi Dateien (*.mid)"), QStringLiteral("Alle Dateien (*)")});
  // The suffix is appended to a typed name that has none.
  dialog.setDefaultSuffix(QStringLiteral("mid"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A rejected dialog or an empty selection yields nullopt; otherwise only the first selected file
  // is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

std::optional<TSaveChoice> TQtFileDialogs::SaveMidiFile(QWidget* parent, const std::string& folder,
                                                         const std::string& fileName,
                                                         int fileTypeIndex) {
  QFileDialog dialog(parent, QStringLiteral(" Midifile speichern"),
                     QString::fromStdString(folder));
  dialog.setNameFilters({kFormat0, kFormat1});
  // A song of another format (neither 0 nor 1) is offered as format 1.
  dialog.selectNameFilter(fileTypeIndex == 1 ? kFormat0 : kFormat1);
  dialog.setDefaultSuffix(QStringLiteral("mid"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Pre-fills the name field with the song's current file name.
  dialog.selectFile(QString::fromStdString(fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  TSaveChoice choice;
  choice.FileName = dialog.selectedFiles().constFirst().toStdString();
  // Maps the chosen filter back to the index: format 0 gives 1, and anything else gives 2. For
  // example, keeping the format 1 filter yields FileTypeIndex 2.
  choice.FileTypeIndex = dialog.selectedNameFilter() == kFormat0 ? 1 : 2;
  return choice;
}

std::optional<std::string> TQtFileDialogs::ChooseFolder(QWidget* parent, const std::string& folder) {
  // The static dialog returns an empty string on cancel, so an empty result is reported as
  // nullopt.
  const QString chosen = QFileDialog::getExistingDirectory(parent, QString(), QString::fromStdString(folder));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

std::optional<std::string> TQtFileDialogs::OpenTextFile(QWidget* parent, const std::string& folder,
                                                         int filterTag, bool german) {
  QFileDialog dialog(parent, german ? QStringLiteral(" Text-Datei öffnen") : QStringLiteral(" Open text file"),
                     QString::fromStdString(folder));
  const QString text = german ? QStringLiteral("Text Dateien (*.txt)") : QStringLiteral("Text files (*.txt)");
  const QString rtf = german ? QStringLiteral("RTF Dateien (*.rtf)") : QStringLiteral("RTF files (*.rtf)");
  dialog.setNameFilters({text, rtf, german ? QStringLiteral("Alle Dateien (*)") : QStringLiteral("All files (*)")});
  // Only tag 2 preselects RTF; any other tag preselects plain text.
  dialog.selectNameFilter(filterTag == 2 ? rtf : text);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

std::optional<std::string> TQtFileDialogs::SaveTextFile(QWidget* parent, const std::string& folder,
                                                         const std::string& fileName, bool german) {
  QFileDialog dialog(parent, german ? QStringLiteral(" Datei speichern") : QStringLiteral(" Save file"),
                     QString::fromStdString(folder));
  // Only the language of the captions changes; both variants offer .txt first and then all files.
  if (german)
    dialog.setNameFilters({QStringLiteral("Textdateien (*.txt)"), QStringLiteral("Alle Dateien (*)")});
  else
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Pre-fills the proposed file name.
  dialog.selectFile(QString::fromStdString(fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace lyrivo
