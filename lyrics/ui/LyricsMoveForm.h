// The small modal window of the move command: how many milliseconds to move
// the lyrics by, -3000 to 3000.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;
class QFrame;

namespace lyrivo {

class TLyricsMoveForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TLyricsMoveForm(QWidget* parent, bool english);

  QPushButton* Btn_Cancel = nullptr;
  QPushButton* Btn_OK = nullptr;
  QLabel* L_Text = nullptr;
  QFrame* Panel = nullptr;
  QSpinBox* E_LyricsMove = nullptr;
};

}  // namespace lyrivo
