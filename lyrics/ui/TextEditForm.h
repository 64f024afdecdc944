// The lyrics editor window: a modeless dialog holding the song's syllables
// as text, in plain form (Tag 1) or as position text (Tag 2). The forms and
// the save are lyrics/LyricsEditText; this window moves text between them and
// its memo and asks its host for the stop, the redraw and the menus.
//
// Other commands may fill Memo and Tag themselves and call Btn_SaveClick
// without showing the window.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "lyrics/ui/HyphenationForm.h"
#include "lyrics/ui/LyricsWindowsHost.h"

class QFont;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace lyrivo {

class TTextEditForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TTextEditForm(ILyricsWindowsHost& host, QWidget* parent = nullptr);

  // Opens in plain mode with the caret at `caret` (QString units) and the
  // given first visible line.
  void ShowPlain(const std::string& text, int caret, int firstVisibleLine, const QFont& font);
  // Opens in position-text mode with the caret at the start of `currentLine`
  // (-1: the top).
  void ShowPositions(const std::vector<std::string>& lines, int currentLine, const QFont& font);
  // Opens (or refills) in plain mode with an imported text; the caption stays.
  void ShowImported(const std::vector<std::string>& lines);

  // The memo's lines as the save reads them: one per text block, U+2028
  // ending a line too (never toPlainText(), which turns U+00A0 into a space).
  std::vector<std::string> MemoLines() const;
  // Replaces the memo's whole text in one go.
  void SetMemoLines(const std::vector<std::string>& lines);
  // Shows the text held hidden (a stopped Remove punctuation) as it stands.
  void ShowHeld();
  // The user changed the text shown since the editor opened: closing it
  // now would lose that work.
  bool TextTyped() const;

  void Btn_SaveClick();
  void Btn_CancelClick();
  void Btn_HyphenateClick();

  // The formatting rules are asked once per opened song and again after an
  // imported text.
  bool QuerryForRules() const { return querryForRules_; }
  void SetQuerryForRules(bool on) { querryForRules_ = on; }

  // 0 closed, 1 plain mode, 2 position-text mode.
  int Tag = 0;
  QPlainTextEdit* Memo = nullptr;
  QWidget* ButtonsPanel = nullptr;
  QPushButton* Btn_Save = nullptr;
  QPushButton* Btn_Cancel = nullptr;
  QPushButton* Btn_Hyphenate = nullptr;
  // Created with the editor and kept as long; opened by Btn_Hyphenate.
  THyphenationForm* HyphenationForm = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void SetMemoFont(const QFont& font);
  void ShowWindow(int tag);
  void Close();

  // What the hyphenation window edits: the memo, in plain mode only.
  class THyphenationTarget final : public IHyphenationTarget {
   public:
    explicit THyphenationTarget(const TTextEditForm& editor) : editor_(editor) {}
    QPlainTextEdit* Memo() const override;
    bool PlainMode() const override;

   private:
    const TTextEditForm& editor_;
  };

  ILyricsWindowsHost& host_;
  THyphenationTarget hyphenationTarget_{*this};
  // The lines as the edit command wrote them; OK on the same text keeps the
  // syllables as they are.
  std::vector<std::string> shownLines_;
  bool hasShownLines_ = false;
  // The memo as the user first saw it, imported texts too.
  std::vector<std::string> openedLines_;
  bool querryForRules_ = false;
};

}  // namespace lyrivo
