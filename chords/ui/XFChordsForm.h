// The XF chords editor: the song's XF chords as chord lines over the lyric
// lines (tag 1) or as position texts (tag 2), saved back as chord events.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "chords/XFChordsEditor.h"
#include "chords/ui/ChordWindowsHost.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace lyrivo {

class TXFChordsForm final : public QWidget {
  Q_OBJECT

 public:
  TXFChordsForm(IChordWindowsHost& host, QWidget* parent);

  // 0 closed, 1 chord-line form, 2 position-text form.
  int Tag() const { return tag_; }
  void OpenChordLines();
  void OpenPositionText();
  // The memo after the chords' names changed (a transposition, the chord
  // spelling): the form shown, built anew.
  void RefillChordNames();
  // The memo as the guards leave it at the caret.
  void MemoEditableAgain();
  void CloseForNewSong();
  // The user changed the text of the open form: closing it now would lose
  // that work.
  bool TextTyped() const;

  void Btn_SaveClick();
  void Btn_CancelClick();
  void PM_CustomSelectAllClick();
  void PM_CustomCopyToClipboardClick();

  std::vector<std::string> MemoLines() const;
  void SetMemoLines(const std::vector<std::string>& lines);

  QPlainTextEdit* Memo = nullptr;
  QPushButton* Btn_Save = nullptr;
  QPushButton* Btn_Cancel = nullptr;
  QMenu* PM_Custom = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Show(int tag);
  bool CaretLineOdd() const;
  void GuardByCaret();

  IChordWindowsHost& host_;
  int tag_ = 0;
  bool ctrlKeyDown_ = false;
  bool altKeyDown_ = false;
  // The text each form was opened (or last refilled) with, and its chords.
  TXFChordsText openedChordLines_;
  TXFChordsText openedPositions_;
};

}  // namespace lyrivo
