/*
 * Builds the non-modal hyphenation window and hyphenates the memo of the lyrics editor it is
 * opened over. OpenOver reparents the window to the editor, watches the editor through an event
 * filter and sets tag_ to 1. hideEvent resets tag_ when the program closes or hides the window,
 * and the filter closes the window when the editor closes or hides. OK reads the checked language,
 * loads that language's pattern file, hyphenates every block of the memo and writes the result
 * back as one undoable edit.
 */
#include "lyrics/ui/HyphenationForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHideEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/MemoText.h"

namespace lyrivo {

THyphenationForm::THyphenationForm(ILyricsWindowsHost& host, QWidget* parent)
    : QDialog(parent), host_(host) {
  FormCreate();
}

void THyphenationForm::FormCreate() {
  setObjectName(QStringLiteral("HyphenationForm"));
  setWindowTitle(QStringLiteral("Silbentrennung"));
  setModal(false);
  setFixedSize(229, 132);

  GB_Language = new QGroupBox(QStringLiteral(" Sprache "), this);
  GB_Language->setObjectName(QStringLiteral("GB_Language"));
  GB_Language->setGeometry(6, 4, 110, 124);
  languages_ = new QButtonGroup(this);
  // Each radio button's id in the group is its language's enum value, which Language() casts back.
  const struct {
    QRadioButton** button;
    const char* name;
    const char* text;
    THyphenLanguage language;
  } buttons[] = {
      {&RB_German, "RB_German", "Deutsch", THyphenLanguage::German},
      {&RB_English, "RB_English", "Englisch", THyphenLanguage::English},
      {&RB_French, "RB_French", "Franz\xC3\xB6zisch", THyphenLanguage::French},
      {&RB_Italien, "RB_Italien", "Italienisch", THyphenLanguage::Italian},
      {&RB_Spanish, "RB_Spanish", "Spanisch", THyphenLanguage::Spanish},
  };
  int top = 20;
  // Buttons sit 20 pixels apart from y = 20, in table order.
  for (const auto& b : buttons) {
    *b.button = new QRadioButton(QString::fromUtf8(b.text), GB_Language);
    (*b.button)->setObjectName(QString::fromLatin1(b.name));
    (*b.button)->setGeometry(8, top, 98, 20);
    languages_->addButton(*b.button, static_cast<int>(b.language));
    top += 20;
  }

  CB_RemoveUnderscores = new QCheckBox(QStringLiteral("'_' entfernen"), this);
  CB_RemoveUnderscores->setObjectName(QStringLiteral("CB_RemoveUnderscores"));
  CB_RemoveUnderscores->setGeometry(122, 12, 106, 20);
  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  Btn_OK->setGeometry(134, 66, 88, 26);
  Btn_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  Btn_Cancel->setGeometry(134, 98, 88, 26);

  // No language is preset, so OK waits for one.
  Btn_OK->setEnabled(false);
  // idToggled also fires for the button that turns off, so the state is read from the group rather
  // than from the signal.
  connect(languages_, &QButtonGroup::idToggled, this,
          [this] { Btn_OK->setEnabled(languages_->checkedButton() != nullptr); });
  connect(Btn_OK, &QPushButton::clicked, this, &THyphenationForm::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &THyphenationForm::Btn_CancelClick);

  if (!host_.Song().Settings.German()) {
    setWindowTitle(QStringLiteral("Hyphenate"));
    GB_Language->setTitle(QStringLiteral("Language"));
    RB_German->setText(QStringLiteral("german"));
    RB_English->setText(QStringLiteral("english"));
    RB_French->setText(QStringLiteral("french"));
    RB_Italien->setText(QStringLiteral("italian"));
    RB_Spanish->setText(QStringLiteral("spanish"));
    Btn_Cancel->setText(QStringLiteral("Cancel"));
    // In the English texts the German and English buttons swap places, which puts English first.
    const QRect german = RB_German->geometry();
    RB_German->setGeometry(RB_English->geometry());
    RB_English->setGeometry(german);
  }
}

std::optional<THyphenLanguage> THyphenationForm::Language() const {
  const int id = languages_->checkedId();
  // checkedId() is -1 while no button is checked.
  if (id < 0) return std::nullopt;
  return static_cast<THyphenLanguage>(id);
}

void THyphenationForm::OpenOver(QWidget* editor, IHyphenationTarget& target) {
  // Calls are ignored while the window is open, so the target cannot change under an open window.
  if (tag_ != 0) return;
  target_ = &target;
  // The filter moves from the previous editor to this one. editor_ is a QPointer, so an editor
  // that has been destroyed reads as null.
  if (editor_ != nullptr) editor_->removeEventFilter(this);
  editor_ = editor;
  if (editor != nullptr) {
    // Passing the current flags keeps it a separate window while it becomes the editor's child.
    setParent(editor, windowFlags());
    editor->installEventFilter(this);
    // Centres the window on the editor's geometry.
    move(editor->geometry().center() - rect().center());
  }
  tag_ = 1;
  show();
}

void THyphenationForm::Btn_OKClick() {
  const std::optional<THyphenLanguage> language = Language();
  if (!language) return;
  // Only the plain form is lyric lines; a position-text form would be broken.
  QPlainTextEdit* memo = target_ != nullptr ? target_->Memo() : nullptr;
  // With no memo, or when the editor shows the position-text form, the window closes and nothing
  // changes.
  if (memo == nullptr || !target_->PlainMode()) {
    close();
    return;
  }
  std::string path = host_.ApplicationPath();
  // Joins folder and file name with one '/': a path already ending in '/' gets none added, and an
  // empty path leaves the bare file name.
  if (!path.empty() && path.back() != '/') path += '/';
  path += HyphenFileName(*language);
  THyphenation engine;
  // If the load fails, the message names the path that was tried and the window stays open, so
  // another language can be chosen.
  if (!engine.LoadHyphenation(path)) {
    const bool german = host_.Song().Settings.German();
    host_.SongHooks().ShowMessage((german ? "Die Silbentrennungsdatei kann nicht gelesen werden:\r"
                                          : "The hyphenation file cannot be read:\r") +
                                  path);
    return;
  }
  std::vector<std::string> lines;
  // Each text block of the memo is one lyric line.
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
    lines.push_back(block.text().toStdString());
  WriteBack(*memo, HyphenateLines(lines, engine, CB_RemoveUnderscores->isChecked()));
  engine.FreeHyphenation();
  close();
}

// Replaces the whole text and puts the caret back at the same line number and column, as far as
// that line still reaches.
void THyphenationForm::WriteBack(QPlainTextEdit& memo, const std::vector<std::string>& lines) {
  const QString text = MemoText(lines);
  const QTextCursor before = memo.textCursor();
  const int line = before.blockNumber();
  const int column = before.positionInBlock();
  // One edit block, so one undo takes the whole run back.
  QTextCursor cursor(memo.document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  cursor.endEditBlock();
  const QTextBlock block = memo.document()->findBlockByNumber(line);
  if (block.isValid()) {
    QTextCursor caret(block);
    // block.length() counts the line's end, so length - 1 is the last column. A caret in column 12
    // of a line that is now 8 characters long lands at 8, the line's end.
    caret.setPosition(block.position() + std::min(column, block.length() - 1));
    memo.setTextCursor(caret);
  }
  memo.viewport()->update();
}

void THyphenationForm::Btn_CancelClick() { close(); }

void THyphenationForm::hideEvent(QHideEvent* event) {
  // Window-system hides, such as minimising, are spontaneous and keep the window counted as open;
  // close() and hide() from the program reset tag_.
  if (!event->spontaneous()) tag_ = 0;
  QDialog::hideEvent(event);
}

bool THyphenationForm::eventFilter(QObject* watched, QEvent* event) {
  // Closing or hiding the editor closes this window while it is open; the event still goes on to
  // the editor.
  if (watched == editor_ && tag_ != 0 &&
      (event->type() == QEvent::Close || event->type() == QEvent::Hide))
    close();
  return QDialog::eventFilter(watched, event);
}

}  // namespace lyrivo
