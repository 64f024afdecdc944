/*
 * Runs the XF chords editor window, whose memo holds one of two text forms. tag_ is 0 while
 * closed, 1 for the chord-line form and 2 for the position-text form. The Open functions build the
 * text from the song, keep it as the opened form and show the window. Btn_SaveClick parses the
 * memo against that opened form and writes chords only when the parse asks for it. In the
 * chord-line form the odd lines hold the lyrics, so GuardByCaret locks the memo whenever the caret
 * is on one, and eventFilter swallows keys that would add, join or split lines; the position form
 * has no such guards.
 */
#include "chords/ui/XFChordsForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/MemoText.h"

namespace lyrivo {

// A tool window, so that it stays above the main window.
TXFChordsForm::TXFChordsForm(IChordWindowsHost& host, QWidget* parent)
    : QWidget(parent, Qt::Tool), host_(host) {
  setObjectName(QStringLiteral("XFChordsForm"));
  // The language of the texts is fixed at construction from the song's settings.
  const bool german = host.Song().Settings.German();
  setWindowTitle(german ? QStringLiteral("XF Akkorde bearbeiten") : QStringLiteral(" Edit XF chords"));
  auto* outer = new QVBoxLayout(this);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Lines may only change by typing, where the guards watch: no drops, and
  // Tab moves the focus instead of being typed.
  Memo->setAcceptDrops(false);
  Memo->setTabChangesFocus(true);
  // Both the memo and its viewport are filtered: keys and focus changes arrive at the memo, mouse
  // presses and releases at the viewport.
  Memo->installEventFilter(this);
  Memo->viewport()->installEventFilter(this);
  Memo->setContextMenuPolicy(Qt::CustomContextMenu);
  outer->addWidget(Memo, 1);

  PM_Custom = new QMenu(this);
  PM_Custom->setObjectName(QStringLiteral("PM_Custom"));
  QAction* selectAll = PM_Custom->addAction(german ? QStringLiteral("Alles selektieren")
                                                   : QStringLiteral("Select all"));
  selectAll->setObjectName(QStringLiteral("PM_CustomSelectAll"));
  QAction* copy = PM_Custom->addAction(german ? QStringLiteral("In Zwischenablage kopieren")
                                              : QStringLiteral("Copy to clipboard"));
  copy->setObjectName(QStringLiteral("PM_CustomCopyToClipboard"));
  connect(selectAll, &QAction::triggered, this, &TXFChordsForm::PM_CustomSelectAllClick);
  connect(copy, &QAction::triggered, this, &TXFChordsForm::PM_CustomCopyToClipboardClick);
  // This custom menu replaces the built-in one and offers only select-all and copy.
  connect(Memo, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PM_Custom->exec(Memo->mapToGlobal(at)); });

  auto* buttons = new QWidget(this);
  buttons->setObjectName(QStringLiteral("ButtonsPanel"));
  buttons->setFixedHeight(40);
  auto* row = new QHBoxLayout(buttons);
  row->addStretch(1);
  Btn_Save = new QPushButton(german ? QStringLiteral("OK") : QStringLiteral("Save"), buttons);
  Btn_Save->setObjectName(QStringLiteral("Btn_Save"));
  Btn_Cancel = new QPushButton(german ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"), buttons);
  Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  row->addWidget(Btn_Save);
  row->addWidget(Btn_Cancel);
  outer->addWidget(buttons);
  connect(Btn_Save, &QPushButton::clicked, this, &TXFChordsForm::Btn_SaveClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TXFChordsForm::Btn_CancelClick);

  const TSettings& s = host.StartupSettings();
  // Place and size come from the settings read at start-up; closeEvent reports the latest ones
  // back to the host.
  setGeometry(s.XFChordsFormLeft, s.XFChordsFormTop, s.XFChordsFormWidth, s.XFChordsFormHeight);
}

std::vector<std::string> TXFChordsForm::MemoLines() const {
  std::vector<std::string> lines;
  // One string per text block, so the lines match the memo's lines one to one.
  for (QTextBlock b = Memo->document()->begin(); b.isValid(); b = b.next())
    lines.push_back(b.text().toStdString());
  // An empty memo is one empty block; a text of no lines has no lines.
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  return lines;
}

void TXFChordsForm::SetMemoLines(const std::vector<std::string>& lines) {
  // The view scrolls back to the top after each refill.
  Memo->setPlainText(MemoText(lines));
  Memo->verticalScrollBar()->setValue(0);
}

void TXFChordsForm::Show(int tag) {
  // A window that is already open is brought to the front instead of being shown again. Either way
  // the new tag is set before the guard judges the caret.
  if (tag_ != 0) {
    raise();
    activateWindow();
  } else {
    show();
  }
  tag_ = tag;
  GuardByCaret();
}

void TXFChordsForm::OpenChordLines() {
  // The memo is made editable before the text is set; Show then reapplies the guard for the
  // caret's line.
  Memo->setReadOnly(false);
  // The opened form is kept whole, because ParseChordLineText compares the edited lines against
  // its lines, chords and places.
  openedChordLines_ = ChordLineText(host_.Song(), host_.HyphensOnlyMemo());
  SetMemoLines(openedChordLines_.Lines);
  Show(1);
}

void TXFChordsForm::OpenPositionText() {
  Memo->setReadOnly(false);
  openedPositions_ = PositionText(host_.Song());
  SetMemoLines(openedPositions_.Lines);
  Show(2);
}

void TXFChordsForm::RefillChordNames() {
  // Rebuilds whichever form is open from the song's current chords, dropping anything typed. With
  // tag_ 0 nothing is rebuilt.
  if (tag_ == 1) {
    openedChordLines_ = ChordLineText(host_.Song(), host_.HyphensOnlyMemo());
    SetMemoLines(openedChordLines_.Lines);
  } else if (tag_ == 2) {
    openedPositions_ = PositionText(host_.Song());
    SetMemoLines(openedPositions_.Lines);
  }
  GuardByCaret();
}

void TXFChordsForm::MemoEditableAgain() {
  Memo->setReadOnly(false);
  GuardByCaret();
}

void TXFChordsForm::CloseForNewSong() {
  // Also closes a window that is still visible while tag_ is already 0.
  if (tag_ != 0 || isVisible()) close();
}

bool TXFChordsForm::TextTyped() const {
  if (tag_ == 0) return false;
  // Tag 1 compares against the opened chord-line text; any other open tag compares against the
  // opened position text.
  return MemoLines() != (tag_ == 1 ? openedChordLines_ : openedPositions_).Lines;
}

bool TXFChordsForm::CaretLineOdd() const { return Memo->textCursor().blockNumber() % 2 == 1; }

void TXFChordsForm::GuardByCaret() {
  // Only the chord-line form locks. The position form is always editable, and a closed window is
  // left as it is.
  if (tag_ == 1) Memo->setReadOnly(CaretLineOdd());
  if (tag_ == 2) Memo->setReadOnly(false);
}

void TXFChordsForm::Btn_SaveClick() {
  TSongStore& song = host_.Song();
  std::vector<std::string> lines = MemoLines();
  TXFChordsParse parse;
  // The position parse may remove blank lines from this copy; the memo is rewritten only when it
  // did.
  if (tag_ == 2) {
    const std::vector<std::string> before = lines;
    parse = ParsePositionText(song, openedPositions_, lines);
    if (lines != before) SetMemoLines(lines);
  } else {
    parse = ParseChordLineText(song, openedChordLines_, lines);
  }
  // A refusal shows its message and keeps the window open with the text as typed.
  if (parse.Outcome == TXFChordsParse::Refused) {
    host_.Messages().Information(this, parse.Message);
    return;
  }
  if (parse.Outcome == TXFChordsParse::Write) {
    // Pauses only if something is playing, then writes. An Unchanged outcome skips all of this and
    // just closes.
    host_.PauseForSongChange();
    WriteXFChords(song, parse.Chords, host_.StartupSettings().MP11Chords);
    host_.SongEdited();
    host_.RedrawLyrics();
    ISongHooks& hooks = host_.SongHooks();
    // RedrawLyrics leaves the highlight to the caller, so it is set again at the player's time.
    hooks.SelectHyphenAtPosition(hooks.PlayerTimePosition());
  }
  close();
}

void TXFChordsForm::Btn_CancelClick() { close(); }

void TXFChordsForm::PM_CustomSelectAllClick() { Memo->selectAll(); }

void TXFChordsForm::PM_CustomCopyToClipboardClick() {
  // Copying needs a selection; without one a message is shown instead.
  if (!Memo->textCursor().hasSelection()) {
    host_.Messages().Information(this, host_.Text("There is no text selected!", "Es ist kein Text selektiert!"));
    return;
  }
  Memo->copy();
}

void TXFChordsForm::closeEvent(QCloseEvent* event) {
  // Every close marks the window as closed and hands its place and size to the host for the
  // settings file.
  tag_ = 0;
  const QRect r = geometry();
  host_.SetXFChordsFormRect(r.left(), r.top(), r.width(), r.height());
  QWidget::closeEvent(event);
}

bool TXFChordsForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Mouse events on the viewport are only watched, never swallowed.
  if (watched == Memo->viewport()) {
    if (type == QEvent::MouseButtonPress && tag_ != 2) {
      // The caret moves after the press; judge the line it lands on.
      QMetaObject::invokeMethod(this, [this] {
        if (tag_ == 0) Memo->setReadOnly(true);
        else GuardByCaret();
      }, Qt::QueuedConnection);
    } else if (type == QEvent::MouseButtonRelease && tag_ == 1) {
      // After a release in the chord-line form, a selection that spans a line break locks the
      // memo, since typing over it would remove the break. Qt marks such breaks in selectedText
      // with a paragraph separator.
      QMetaObject::invokeMethod(this, [this] {
        if (tag_ != 1) return;
        const QString selected = Memo->textCursor().selectedText();
        if (selected.contains(QChar::ParagraphSeparator)) Memo->setReadOnly(true);
        else GuardByCaret();
      }, Qt::QueuedConnection);
    }
    return false;
  }
  if (watched == Memo && type == QEvent::FocusOut) {
    // A key let go in another window never reaches this one: the flags
    // follow the keys held only while the text has the keyboard.
    ctrlKeyDown_ = false;
    altKeyDown_ = false;
    return false;
  }
  // Apart from focus loss, only the memo's key presses and releases are judged here.
  if (watched != Memo || (type != QEvent::KeyPress && type != QEvent::KeyRelease)) return false;
  // In the position form every key passes; in a closed window every key is swallowed.
  if (tag_ == 2) return false;
  if (tag_ == 0) return true;
  auto* key = static_cast<QKeyEvent*>(event);
  const int k = key->key();
  const QTextCursor cursor = Memo->textCursor();
  if (type == QEvent::KeyPress) {
    // Any key that would join, split or cross a line break of a selection
    // waits until the selection stays within its line.
    switch (k) {
      case Qt::Key_Backspace: {
        QTextCursor end = cursor;
        end.setPosition(cursor.selectionEnd());
        return end.positionInBlock() == 0;
      }
      // Return and Enter would split a line, so both their press and their release are swallowed.
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return true;
      // Ctrl and Alt presses are swallowed and only recorded in the flags.
      case Qt::Key_Control:
        ctrlKeyDown_ = true;
        return true;
      case Qt::Key_Alt:
        altKeyDown_ = true;
        return true;
      // Delete is swallowed on an empty line or at a line end, where it would remove the break.
      case Qt::Key_Delete:
        return cursor.block().text().isEmpty() || cursor.atBlockEnd();
      // X is swallowed only while the Alt flag is set.
      case Qt::Key_X:
        return altKeyDown_;
      default:
        return false;
    }
  }
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    case Qt::Key_Control:
      ctrlKeyDown_ = false;
      return false;
    case Qt::Key_Alt:
      altKeyDown_ = false;
      return false;
    // By the time these navigation keys are released the caret has already moved, so the lock is
    // judged again for its new line.
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
      GuardByCaret();
      return false;
    case Qt::Key_A:
      // Ctrl+A selects all on release, using either the flag or the event's modifiers, since the
      // Ctrl press itself was swallowed.
      if (ctrlKeyDown_ || (key->modifiers() & Qt::ControlModifier)) Memo->selectAll();
      return false;
    default:
      return false;
  }
}

}  // namespace lyrivo
