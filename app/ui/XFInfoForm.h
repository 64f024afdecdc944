// The XF information header window: the song name and the five authors of
// the song's "XFhd" and "XFln" header texts.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "app/XFInfoHeader.h"
#include "song/Song.h"

class QLineEdit;
class QPushButton;

namespace lyrivo {

class TXFInfoForm final : public QDialog {
  Q_OBJECT

 public:
  // `today` gives the header's date text when OK rebuilds the header;
  // `edited` runs once OK has changed the song.
  TXFInfoForm(QWidget* parent, bool german, std::function<std::string()> today, std::function<void()> edited);

  // Fills the edits from the song and shows the window.
  void Open(TSongStore& song);
  // Closes as Cancel does: the song is being replaced or freed.
  void CloseAsCancel();

  int Tag() const { return tag_; }
  bool MadeSomeChanges() const { return madeSomeChanges_; }
  TXFInfoFields Fields() const;
  // A field differs from what the window showed when it opened: closing it
  // now would lose that work. MadeSomeChanges cannot tell, as it never clears.
  bool TextTyped() const;

 public slots:
  void E_SongNameChange();
  void Btn_DeleteClick();
  void Btn_OKClick();
  void Btn_CancelClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QLineEdit* AddRow(const char* labelName, const char* editName, const QString& text, int row);

  std::function<std::string()> today_;
  std::function<void()> edited_;
  TSongStore* song_ = nullptr;
  TXFInfoFields openedFields_;
  int tag_ = 0;
  bool madeSomeChanges_ = false;
  QLineEdit* E_SongName = nullptr;
  QLineEdit* E_Composer = nullptr;
  QLineEdit* E_LyrAuthor = nullptr;
  QLineEdit* E_Arranger = nullptr;
  QLineEdit* E_Performer = nullptr;
  QLineEdit* E_Programmer = nullptr;
  QPushButton* Btn_Delete = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;
};

}  // namespace lyrivo
