/*
 * Implements the lyrics editor window: one memo shown either as plain lyric lines (emPlain) or as
 * position-text lines (emPositions), with Tag holding the mode or emClosed. The Show functions
 * fill the memo and record shownLines_, the text written from the song, which imported text lacks.
 * Through ShowWindow they also record openedLines_, the snapshot TextTyped compares against. Save
 * hands the memo lines, the mode and shownLines_ to SaveEditorText with callbacks into the host.
 * Cancel, the close control and Escape all go through Btn_CancelClick into Close, which also
 * closes the hyphenation window.
 */
#include "lyrics/ui/TextEditForm.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

#include "lyrics/LyricsEditText.h"
#include "ui/MemoText.h"

namespace lyrivo {

TTextEditForm::TTextEditForm(ILyricsWindowsHost& host, QWidget* parent) : QDialog(parent), host_(host) {
  setObjectName(QStringLiteral("TextEditForm"));
  setWindowTitle(QStringLiteral("Text bearbeiten"));
  setModal(false);
  resize(640, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  // Without wrapping, each memo line is one text block, so block numbers match line numbers.
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  SetMemoFont(font);
  layout->addWidget(Memo, 1);

  ButtonsPanel = new QWidget(this);
  ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
  ButtonsPanel->setFixedHeight(40);
  auto* buttons = new QHBoxLayout(ButtonsPanel);
  Btn_Save = new QPushButton(QStringLiteral("OK"), ButtonsPanel);
  Btn_Save->setObjectName(QStringLiteral("Btn_Save"));
  Btn_Cancel = new QPushButton(QStringLiteral("Abbrechen"), ButtonsPanel);
  Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  Btn_Hyphenate = new QPushButton(QStringLiteral("Silbentrennung"), ButtonsPanel);
  Btn_Hyphenate->setObjectName(QStringLiteral("Btn_Hyphenate"));
  // Return belongs to the memo, not to a default button.
  for (QPushButton* b : {Btn_Save, Btn_Cancel, Btn_Hyphenate}) b->setAutoDefault(false);
  buttons->addWidget(Btn_Hyphenate);
  buttons->addStretch(1);
  buttons->addWidget(Btn_Cancel);
  buttons->addWidget(Btn_Save);
  layout->addWidget(ButtonsPanel);

  connect(Btn_Save, &QPushButton::clicked, this, &TTextEditForm::Btn_SaveClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TTextEditForm::Btn_CancelClick);
  connect(Btn_Hyphenate, &QPushButton::clicked, this, &TTextEditForm::Btn_HyphenateClick);
  HyphenationForm = new THyphenationForm(host_, this);

  if (!host_.Song().Settings.German()) {
    setWindowTitle(QStringLiteral("Edit text"));
    Btn_Cancel->setText(QStringLiteral("Cancel"));
    Btn_Hyphenate->setText(QStringLiteral("Hyphenate"));
  }
}

// Falls back to the system's fixed-pitch font when the requested one is proportional. It keeps the
// requested point size when there is one; a pixel-sized font reports none.
void TTextEditForm::SetMemoFont(const QFont& font) {
  QFont fixed = font;
  if (!QFontInfo(fixed).fixedPitch()) {
    fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (font.pointSizeF() > 0) fixed.setPointSizeF(font.pointSizeF());
  }
  Memo->setFont(fixed);
  // Tab stops are four spaces wide in the font actually set.
  Memo->setTabStopDistance(QFontMetricsF(Memo->font()).horizontalAdvance(QLatin1Char(' ')) * 4);
}

// A block holding U+2028 line separators yields one line per part; an empty memo yields one empty
// line.
std::vector<std::string> TTextEditForm::MemoLines() const {
  std::vector<std::string> lines;
  const QTextDocument* doc = Memo->document();
  lines.reserve(static_cast<std::size_t>(doc->blockCount()));
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    for (const QString& part : block.text().split(QChar::LineSeparator)) lines.push_back(part.toStdString());
  }
  return lines;
}

void TTextEditForm::SetMemoLines(const std::vector<std::string>& lines) {
  Memo->setPlainText(MemoText(lines));
}

void TTextEditForm::ShowWindow(int tag) {
  Tag = tag;
  openedLines_ = MemoLines();
  show();
  raise();
  activateWindow();
  Memo->setFocus();
}

void TTextEditForm::ShowPlain(const std::string& text, int caret, int firstVisibleLine, const QFont& font) {
  Memo->setPlainText(QString::fromStdString(text));
  // shownLines_ is what the song wrote; the save receives it as ShownLines.
  shownLines_ = MemoLines();
  hasShownLines_ = true;
  Btn_Hyphenate->setVisible(true);
  ShowWindow(emPlain);
  SetMemoFont(font);
  QTextCursor cursor(Memo->document());
  // characterCount includes the final paragraph separator, so a caret of 500 in a 120-character
  // text becomes 120.
  cursor.setPosition(std::clamp(caret, 0, Memo->document()->characterCount() - 1));
  Memo->setTextCursor(cursor);
  // A plain text edit scrolls in lines, so the value is the number of the first visible line.
  Memo->verticalScrollBar()->setValue(firstVisibleLine);
}

void TTextEditForm::ShowPositions(const std::vector<std::string>& lines, int currentLine, const QFont& font) {
  SetMemoLines(lines);
  shownLines_ = MemoLines();
  hasShownLines_ = true;
  SetMemoFont(font);
  Btn_Hyphenate->setVisible(false);
  ShowWindow(emPositions);
  const QTextBlock block = Memo->document()->findBlockByNumber(std::max(currentLine, 0));
  QTextCursor cursor(Memo->document());
  if (block.isValid()) cursor.setPosition(block.position());
  Memo->setTextCursor(cursor);
  Memo->verticalScrollBar()->setValue(currentLine <= 4 ? 0 : currentLine - 4);
}

// Reopens in the current mode and takes a new snapshot, so earlier typing no longer counts for
// TextTyped.
void TTextEditForm::ShowHeld() { ShowWindow(Tag); }

bool TTextEditForm::TextTyped() const {
  // False when no edit mode is open or the window is hidden, whatever the memo holds.
  return (Tag == emPlain || Tag == emPositions) && isVisible() && MemoLines() != openedLines_;
}

void TTextEditForm::ShowImported(const std::vector<std::string>& lines) {
  SetMemoLines(lines);
  // An imported text was not written from the song: it is always parsed.
  shownLines_.clear();
  hasShownLines_ = false;
  Btn_Hyphenate->setVisible(true);
  ShowWindow(emPlain);
}

void TTextEditForm::Btn_SaveClick() {
  if (Tag != emPlain && Tag != emPositions) return;
  TEditSaveInput input;
  input.Mode = Tag;
  input.Lines = MemoLines();
  // shownLines_ is handed over only when the memo was filled from the song.
  input.ShownLines = hasShownLines_ ? &shownLines_ : nullptr;
  // The rules question is asked only until it has been answered once in this window.
  input.QuerryForRules = querryForRules_;
  const bool german = host_.Song().Settings.German();
  TEditSaveSteps steps;
  steps.ConfirmRules = [this, german] { return host_.Messages().YesNo(this, RulesQuestion(german)); };
  steps.StopPlayer = [this] { host_.StopForSongChange(); };
  steps.Redisplay = [this] { host_.RedrawLyrics(); };
  const TEditSaveResult result = SaveEditorText(host_.Song(), host_.SongHooks(), input, steps);
  if (result.RulesAnswered) querryForRules_ = false;
  if (!result.Ok()) {
    // On failure the memo may get corrected lines back, and the window stays open.
    if (result.LinesChanged) SetMemoLines(result.Lines);
    if (!result.Message.empty()) host_.Messages().Information(this, result.Message);
    // The text is to be put right: the keyboard goes back to it from Save.
    Memo->setFocus();
    return;
  }
  // Only a Saved status reports changed lyrics; any successful status ends edit mode and closes
  // the window.
  if (result.Status == TEditSaveStatus::Saved) host_.LyricsSaved();
  host_.EditorClosed();
  Close();
}

void TTextEditForm::Btn_CancelClick() {
  // EditorClosed is reported only when an edit mode was open, so a cancel after Close reports
  // nothing.
  if (Tag == emPlain || Tag == emPositions) host_.EditorClosed();
  Close();
}

void TTextEditForm::Btn_HyphenateClick() { HyphenationForm->OpenOver(this, hyphenationTarget_); }

QPlainTextEdit* TTextEditForm::THyphenationTarget::Memo() const { return editor_.Memo; }

// Hyphenation needs the plain form; position-text lines are refused.
bool TTextEditForm::THyphenationTarget::PlainMode() const { return editor_.Tag == emPlain; }

void TTextEditForm::Close() {
  Tag = emClosed;
  // Left open, its OK would rewrite whatever the editor shows next.
  HyphenationForm->close();
  shownLines_.clear();
  hasShownLines_ = false;
  openedLines_.clear();
  // hide() rather than close(), so closeEvent is not entered again when it is the caller.
  hide();
}

void TTextEditForm::closeEvent(QCloseEvent* event) {
  // The window's own close control cancels, so the main window never stays
  // in edit mode without an editor.
  Btn_CancelClick();
  event->accept();
}

// Escape and other dialog rejections take the Cancel path instead of the default hide.
void TTextEditForm::reject() { Btn_CancelClick(); }

}  // namespace lyrivo
