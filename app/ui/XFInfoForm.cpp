/*
 * A non-modal window that edits a song's name and five author fields for the XF header. Open binds
 * a song, fills six edits from XFInfoFieldsOfSong, keeps a snapshot of them and sets the tag to 1.
 * Any text change in any edit raises madeSomeChanges_. OK writes the fields with ApplyXFInfoHeader
 * and today's date text, then runs the edited callback. Every way out (OK, Cancel, Escape and the
 * close event) drops the song pointer and sets the tag back to 0, so the window keeps no song
 * between uses.
 */
#include "app/ui/XFInfoForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

namespace lyrivo {

namespace {

// Refuses a typed or pasted text that the header could not hold as shown;
// texts set by the program (the stored ones) are not checked.
class THeaderTextValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return XFInfoTextAllowed(input.toStdString()) ? Acceptable : Invalid;
  }
};

}  // namespace

// The `today` and `edited` callbacks are stored here and called only from OK. The window flags ask
// for a title bar alone, without the usual frame buttons.
TXFInfoForm::TXFInfoForm(QWidget* parent, bool german, std::function<std::string()> today,
                         std::function<void()> edited)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      today_(std::move(today)),
      edited_(std::move(edited)) {
  setObjectName(QStringLiteral("XFInfoForm"));
  setWindowTitle(QStringLiteral(" XF Information Header"));
  setModal(false);
  // Six edit rows and the buttons fill the fixed 190 points only with tight
  // margins; the default spacing squeezes each edit below its text height.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 6, 8, 6);
  outer->setSpacing(6);
  auto* grid = new QGridLayout();
  grid->setVerticalSpacing(2);
  outer->addLayout(grid);
  // AddRow creates the label and the edit as children of the window. The label is found again by
  // its object name so it can go in column 0, beside its edit in column 1.
  auto add = [&](const char* label, const char* edit, const char* de, const char* en, int row) {
    QLineEdit* e = AddRow(label, edit, QString::fromUtf8(german ? de : en), row);
    grid->addWidget(findChild<QLabel*>(QString::fromUtf8(label)), row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  E_SongName = add("L_SongName", "E_SongName", "Songname", "Song name", 0);
  E_Composer = add("L_Composer", "E_Composer", "Komponist", "Composer", 1);
  E_LyrAuthor = add("L_LyrAuthor", "E_LyrAuthor", "Lyrics Author", "Lyrics author", 2);
  E_Arranger = add("L_Arrangement", "E_Arranger", "Arrangement", "Arranger", 3);
  E_Performer = add("L_Performer", "E_Performer", "Interpret", "Performer", 4);
  E_Programmer = add("L_Programmer", "E_Programmer", "Programmierung", "Programmer", 5);

  auto* buttons = new QHBoxLayout();
  outer->addLayout(buttons);
  Btn_Delete = new QPushButton(german ? QStringLiteral("Alles löschen") : QStringLiteral("Delete all"), this);
  Btn_Delete->setObjectName(QStringLiteral("Btn_Delete"));
  Btn_OK = new QPushButton(QStringLiteral("OK"), this);
  Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
  Btn_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
  // With autoDefault off, pressing Enter in an edit presses none of the three buttons.
  for (QPushButton* b : {Btn_Delete, Btn_OK, Btn_Cancel}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  connect(Btn_Delete, &QPushButton::clicked, this, &TXFInfoForm::Btn_DeleteClick);
  connect(Btn_OK, &QPushButton::clicked, this, &TXFInfoForm::Btn_OKClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TXFInfoForm::Btn_CancelClick);
  setFixedSize(340, 190);
}

QLineEdit* TXFInfoForm::AddRow(const char* labelName, const char* editName, const QString& text,
                               int) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QString::fromUtf8(labelName));
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromUtf8(editName));
  edit->setValidator(new THeaderTextValidator(edit));
  // Every edit, not only the song name, reports to E_SongNameChange. So any text change marks the
  // window changed, including the setText calls in Open and the clears of Delete all.
  connect(edit, &QLineEdit::textChanged, this, &TXFInfoForm::E_SongNameChange);
  return edit;
}

// The field order is the same as in Open's mapping: song name, composer, lyricist, arranger,
// performer, programmer.
TXFInfoFields TXFInfoForm::Fields() const {
  return {E_SongName->text().toStdString(),  E_Composer->text().toStdString(),
          E_LyrAuthor->text().toStdString(), E_Arranger->text().toStdString(),
          E_Performer->text().toStdString(), E_Programmer->text().toStdString()};
}

void TXFInfoForm::Open(TSongStore& song) {
  song_ = &song;
  const TXFInfoFields f = XFInfoFieldsOfSong(song);
  E_SongName->setText(QString::fromStdString(f.SongName));
  E_Composer->setText(QString::fromStdString(f.Composer));
  E_LyrAuthor->setText(QString::fromStdString(f.Lyricist));
  E_Arranger->setText(QString::fromStdString(f.Arranger));
  E_Performer->setText(QString::fromStdString(f.Performer));
  E_Programmer->setText(QString::fromStdString(f.Programmer));
  // The snapshot is taken after the setText calls, so TextTyped compares against what the edits
  // show after the round trip through QString.
  openedFields_ = Fields();
  tag_ = 1;
  show();
}

// A closed window (tag 0) never reports typed text, whatever its edits hold.
bool TXFInfoForm::TextTyped() const { return tag_ != 0 && Fields() != openedFields_; }

void TXFInfoForm::E_SongNameChange() { madeSomeChanges_ = true; }

void TXFInfoForm::Btn_DeleteClick() {
  // Only the edits are cleared; the song changes only if OK follows. The clears also mark the
  // window changed.
  for (QLineEdit* e : {E_SongName, E_Composer, E_LyrAuthor, E_Arranger, E_Performer, E_Programmer})
    e->clear();
}

void TXFInfoForm::Btn_OKClick() {
  // Nothing is written unless a change was marked and a song is bound. song_ is null after any
  // close.
  if (madeSomeChanges_ && song_ != nullptr) {
    ApplyXFInfoHeader(*song_, Fields(), today_());
    if (edited_) edited_();
  }
  CloseAsCancel();
}

void TXFInfoForm::Btn_CancelClick() { CloseAsCancel(); }

// The window is hidden, not deleted, so a later Open reuses it.
void TXFInfoForm::CloseAsCancel() {
  tag_ = 0;
  song_ = nullptr;
  hide();
}

// Escape ends here, so it behaves exactly like Cancel.
void TXFInfoForm::reject() { CloseAsCancel(); }

// A close from outside clears the same state as CloseAsCancel, then QDialog handles the event.
void TXFInfoForm::closeEvent(QCloseEvent* event) {
  tag_ = 0;
  song_ = nullptr;
  QDialog::closeEvent(event);
}

}  // namespace lyrivo
