// The hyphenation window: the user picks a language and presses OK, and every
// lyric line of the lyrics editor's memo is hyphenated in place.
#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>

#include "lyrics/Hyphenation.h"
#include "lyrics/ui/LyricsWindowsHost.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace lyrivo {

// What the window edits: the lyrics editor's memo, while the editor shows its
// plain form.
class IHyphenationTarget {
 public:
  virtual ~IHyphenationTarget() = default;
  virtual QPlainTextEdit* Memo() const = 0;
  // True while the editor is open in plain mode (its Tag 1).
  virtual bool PlainMode() const = 0;
};

class THyphenationForm final : public QDialog {
  Q_OBJECT

 public:
  explicit THyphenationForm(ILyricsWindowsHost& host, QWidget* parent = nullptr);

  // 1 while the window is open, 0 once it has closed.
  int Tag() const { return tag_; }
  // Opens the window over the editor; nothing happens while it is open. The
  // window closes when the editor does.
  void OpenOver(QWidget* editor, IHyphenationTarget& target);

  // The checked language, if any.
  std::optional<THyphenLanguage> Language() const;

 public slots:
  void Btn_OKClick();
  void Btn_CancelClick();

 protected:
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void WriteBack(QPlainTextEdit& memo, const std::vector<std::string>& lines);

  ILyricsWindowsHost& host_;
  IHyphenationTarget* target_ = nullptr;
  QPointer<QWidget> editor_;
  int tag_ = 0;

  QGroupBox* GB_Language = nullptr;
  QRadioButton* RB_German = nullptr;
  QRadioButton* RB_English = nullptr;
  QRadioButton* RB_French = nullptr;
  QRadioButton* RB_Italien = nullptr;
  QRadioButton* RB_Spanish = nullptr;
  QButtonGroup* languages_ = nullptr;
  QCheckBox* CB_RemoveUnderscores = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;
};

}  // namespace lyrivo
