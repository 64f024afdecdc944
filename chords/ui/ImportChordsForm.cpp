/*
 * Runs the chord import window. The constructor lays out sixteen channel boxes with bass radios,
 * the flat/sharp pair, the preview memo and five buttons. ShowForSong analyses the song once per
 * song and then fills the channel captions. Btn_ImportClick turns the checked channels, the bass
 * channel and the spelling into a grid and new chord events, keeps them in MeasuresArray and
 * XFNewArray, and previews them over the lyric lines. Btn_SaveClick writes XFNewArray into the
 * song through the host, and Btn_EditClick saves and then opens the XF chords editor. Tag and
 * CalculateChords carry the state between these steps, and ForgetSong resets both along with
 * everything imported.
 */
#include "chords/ui/ImportChordsForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "ui/MemoText.h"
#include "chords/ChordImportMemo.h"
#include "chords/ui/XFChordsForm.h"
#include "song/Lyrics.h"

namespace lyrivo {

namespace {

// Converts UTF-8 text, so the umlauts of the German captions come through intact.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Zero-padded two-digit decimal: 5 gives "05" and 12 gives "12". It is used for object names and
// channel captions.
QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar('0')); }

}  // namespace

TImportChordsForm::TImportChordsForm(IChordWindowsHost& host, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      host_(host) {
  setObjectName(QStringLiteral("ImportChordsForm"));
  setWindowTitle(QStringLiteral("Akkorde importieren"));
  setFixedSize(685, 430);
  BuildControls();
  // The window is placed where the settings read at start-up say, and its size stays fixed.
  move(host.StartupSettings().ImportChordsFormLeft, host.StartupSettings().ImportChordsFormTop);
  // The controls are built with German texts. Only a song whose settings are not German switches
  // them to English, and only at construction.
  if (!host_.Song().Settings.German()) SetEnglishTexts();
}

void TImportChordsForm::BuildControls() {
  GB_MidiChannels = new QGroupBox(Q(" Midikanäle "), this);
  GB_MidiChannels->setObjectName(QStringLiteral("GB_MidiChannels"));
  GB_MidiChannels->setGeometry(10, 5, 255, 375);
  auto* bassLabel = new QLabel(QStringLiteral("Bass"), GB_MidiChannels);
  bassLabel->setObjectName(QStringLiteral("L_BassChannel"));
  bassLabel->setGeometry(8, 18, 40, 16);
  auto* chordLabel = new QLabel(QStringLiteral("Akkorde"), GB_MidiChannels);
  chordLabel->setObjectName(QStringLiteral("L_ChordType"));
  chordLabel->setGeometry(40, 18, 100, 16);
  bassGroup_ = new QButtonGroup(this);
  // Channels 0 to 15, each row at y = 36 + n*21, so row 15 sits at 351, inside the 375-high group.
  for (int n = 0; n < 16; ++n) {
    const int y = 36 + n * 21;
    auto* radio = new QRadioButton(GB_MidiChannels);
    radio->setObjectName(QStringLiteral("RB_BassChannel") + TwoDigits(n));
    radio->setGeometry(10, y, 20, 20);
    // Index 9 gets no visible bass radio, and CheckBassRadio and CheckedBassRadio skip it too, so
    // it can never become the bass channel.
    radio->setVisible(n != 9);
    // The button id is the channel index.
    bassGroup_->addButton(radio, n);
    RB_BassChannel[static_cast<std::size_t>(n)] = radio;
    // The caption counts from 1 (index 0 reads "Midi Channel 01") until ResetChannels and the
    // analysis replace it.
    auto* box = new QCheckBox(QStringLiteral("Midi Channel ") + TwoDigits(n + 1), GB_MidiChannels);
    box->setObjectName(QStringLiteral("CB_MidiChannel") + TwoDigits(n));
    box->setGeometry(40, y, 210, 20);
    CB_MidiChannel[static_cast<std::size_t>(n)] = box;
  }

  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setGeometry(275, 10, 400, 370);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  // Every button sits on the bottom row at y 392 and is 28 high; only x and width differ.
  const auto button = [this](const char* name, const char* text, int x, int w) {
    auto* b = new QPushButton(Q(text), this);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(x, 392, w, 28);
    return b;
  };
  CB_Flat = new QCheckBox(QStringLiteral("b"), this);
  CB_Flat->setObjectName(QStringLiteral("CB_Flat"));
  CB_Flat->setGeometry(12, 396, 40, 20);
  // Flat starts checked and Sharp unchecked, before the toggles are connected.
  CB_Flat->setChecked(true);
  CB_Sharp = new QCheckBox(QStringLiteral("#"), this);
  CB_Sharp->setObjectName(QStringLiteral("CB_Sharp"));
  CB_Sharp->setGeometry(55, 396, 40, 20);
  Btn_AllChannels = button("Btn_AllChannels", "Alle Kanäle", 100, 110);
  Btn_Import = button("Btn_Import", "Import", 275, 90);
  Btn_Edit = button("Btn_Edit", "Bearbeiten", 370, 95);
  Btn_Cancel = button("Btn_Cancel", "Abbrechen", 470, 100);
  Btn_Save = button("Btn_Save", "Übernehmen", 575, 100);

  // The two boxes mirror each other, so exactly one is checked. The echo ends because toggled is
  // only emitted when the state actually changes.
  connect(CB_Flat, &QCheckBox::toggled, this, [this](bool on) { CB_Sharp->setChecked(!on); });
  connect(CB_Sharp, &QCheckBox::toggled, this, [this](bool on) { CB_Flat->setChecked(!on); });
  connect(Btn_AllChannels, &QPushButton::clicked, this, &TImportChordsForm::Btn_AllChannelsClick);
  connect(Btn_Import, &QPushButton::clicked, this, &TImportChordsForm::Btn_ImportClick);
  connect(Btn_Edit, &QPushButton::clicked, this, &TImportChordsForm::Btn_EditClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TImportChordsForm::Btn_CancelClick);
  connect(Btn_Save, &QPushButton::clicked, this, &TImportChordsForm::Btn_SaveClick);
}

void TImportChordsForm::SetEnglishTexts() {
  setWindowTitle(QStringLiteral(" Recognize and insert chords"));
  GB_MidiChannels->setTitle(QStringLiteral(" Midi channels "));
  Btn_AllChannels->setText(QStringLiteral("All channels"));
  Btn_Import->setText(QStringLiteral("Import"));
  Btn_Edit->setText(QStringLiteral("Edit"));
  Btn_Cancel->setText(QStringLiteral("Cancel"));
  Btn_Save->setText(QStringLiteral("Save"));
}

void TImportChordsForm::ResetChannels() {
  for (int n = 0; n < 16; ++n) {
    CB_MidiChannel[static_cast<std::size_t>(n)]->setText(TwoDigits(n + 1));
    CB_MidiChannel[static_cast<std::size_t>(n)]->setChecked(false);
  }
}

void TImportChordsForm::CheckBassRadio(std::int32_t channel) {
  // An exclusive group cannot be left without a checked button otherwise.
  bassGroup_->setExclusive(false);
  // A channel outside 0 to 15, or channel 9, leaves every radio unchecked.
  for (int n = 0; n < 16; ++n) RB_BassChannel[static_cast<std::size_t>(n)]->setChecked(n == channel && n != 9);
  bassGroup_->setExclusive(true);
}

std::int32_t TImportChordsForm::CheckedBassRadio() const {
  // Falls back to index 1 when no visible radio is checked; if several were checked, the highest
  // index wins.
  std::int32_t checked = 1;
  for (int n = 0; n < 16; ++n)
    if (n != 9 && RB_BassChannel[static_cast<std::size_t>(n)]->isChecked()) checked = n;
  return checked;
}

void TImportChordsForm::ShowForSong() {
  // After the first analysis the window is only shown again, with its channels and last import as
  // they were.
  if (!CalculateChords) {
    Tag = 1;
    show();
    return;
  }
  // Its text would miss the chords that this window is about to write.
  if (TXFChordsForm* editor = host_.XFChordsForm(); editor != nullptr && editor->Tag() != 0) editor->close();
  ResetChannels();
  const std::int32_t bass = FindBassChannel(host_.Song());
  CheckBassRadio(bass);
  // Tag stays 0 while the analysis runs and becomes 1 only once the captions are filled. The
  // window is shown before the analysis starts.
  Tag = 0;
  show();
  Analysis = AnalyseChannels(host_.Song());
  for (int n = 0; n < 16; ++n)
    CB_MidiChannel[static_cast<std::size_t>(n)]->setText(Q(Analysis.Captions[static_cast<std::size_t>(n)]));
  // Later calls take the short path above until ForgetSong sets CalculateChords again.
  CalculateChords = false;
  Tag = 1;
}

void TImportChordsForm::ForgetSong() {
  close();
  Tag = 0;
  CalculateChords = true;
  // Everything is dropped, so the next ShowForSong analyses the new song from scratch.
  Analysis = TChannelAnalysis{};
  MeasuresArray.clear();
  XFNewArray.clear();
  Memo->clear();
  ResetChannels();
}

void TImportChordsForm::Btn_ImportClick() {
  // Importing ends the waiting state; Tag stays 0 from here on.
  Tag = 0;
  TSongStore& song = host_.Song();
  TImportChoice choice;
  for (int n = 0; n < 16; ++n)
    choice.Channels[static_cast<std::size_t>(n)] = CB_MidiChannel[static_cast<std::size_t>(n)]->isChecked();
  choice.BassNoteChannel = CheckedBassRadio();
  // The spelling pairs the flat choice with the song's German chord setting.
  choice.Spelling = {CB_Flat->isChecked(), song.Settings.UseGermanChords};
  TChordImportResult result = ImportChords(song, Analysis, choice);
  if (result.Outcome != TImportOutcome::Imported) {
    // A refusal before the grid leaves the last import as it was.
    if (result.Outcome == TImportOutcome::NoChords) {
      // NoChords still keeps the grid that was built but empties the chords, so Save and Edit
      // refuse afterwards.
      MeasuresArray = std::move(result.MeasuresArray);
      XFNewArray.clear();
    }
    host_.SongHooks().ShowMessage(ImportMessage(result.Outcome, song.Settings.German()));
    return;
  }
  MeasuresArray = std::move(result.MeasuresArray);
  XFNewArray = std::move(result.XFNewArray);

  // Without syllables the preview has nothing to sit over, so the user is offered supporting
  // lyrics first.
  if (song.HyphenArrayElements == 0) {
    const std::string question = host_.Text(
        "There are no lyrics in this midifile, therefor the XF chords will not be displayed.\r"
        "Insert supporting lyrics in order for the XF chords to be displayed?",
        "Dieses Midifile hat keine Lyrics. Ohne Lyrics können die Akkorde nicht angezeigt werden.\r"
        "Sollen Hilfs-Lyrics für die Unterstützung zur Anzeige der Akkorde eingefügt werden?");
    if (host_.Messages().YesNo(parentWidget(), question)) InsertSupportingLyrics();
  }
  // Checked again because InsertSupportingLyrics may just have added syllables. If none were
  // added, the memo keeps its previous text.
  if (song.HyphenArrayElements > 0) {
    Memo->setPlainText(MemoText(BuildImportMemo(song, XFNewArray, host_.HyphensOnlyMemo())));
    Memo->verticalScrollBar()->setValue(0);
  }
}

// Playback is stopped before the song is touched. If no supporting lyrics could be made, nothing
// is marked edited or redrawn and false is returned.
bool TImportChordsForm::InsertSupportingLyrics() {
  host_.StopForSongChange();
  TSongStore& song = host_.Song();
  if (!MakeSupportingLyrics(song)) return false;
  host_.SongEdited();
  host_.ShowChangedLyrics();
  InsertLyrics(song, host_.SongHooks());
  return true;
}

void TImportChordsForm::Btn_SaveClick() {
  TSongStore& song = host_.Song();
  // Refuses when the last import produced no chords.
  if (XFNewArray.empty()) {
    host_.SongHooks().ShowMessage(
        host_.Text("No chords imported yet ...", "Es wurden noch keine Akkorde importiert ..."));
    return;
  }
  // The stop comes before the events are written, and the chord list is reread so the view shows
  // the new chords.
  host_.StopForSongChange();
  InsertXFChordEvents(song, XFNewArray, host_.StartupSettings().MP11Chords);
  RereadXFChords(song);
  host_.SongEdited();
  // Only the chords changed: a lyrics editor opened meanwhile keeps its edit mode.
  host_.ShowChangedChords();
  // XFNewArray is kept after saving, so Save or Edit can be pressed again with the same chords.
  close();
}

void TImportChordsForm::Btn_EditClick() {
  if (XFNewArray.empty()) {
    host_.SongHooks().ShowMessage(
        host_.Text("No chords imported yet ...", "Es wurden noch keine Akkorde importiert ..."));
    return;
  }
  // The chords are written first so the editor opens on the song's chords including this import.
  // Btn_SaveClick also closes this window.
  Btn_SaveClick();
  host_.EditXFChords();
}

void TImportChordsForm::Btn_CancelClick() {
  Tag = 0;
  close();
}

void TImportChordsForm::Btn_AllChannelsClick() {
  // If every channel is checked, all are unchecked; otherwise all are checked. For example, three
  // of sixteen checked leads to all sixteen checked.
  bool all = true;
  for (QCheckBox* box : CB_MidiChannel) all = all && box->isChecked();
  for (QCheckBox* box : CB_MidiChannel) box->setChecked(!all);
}

void TImportChordsForm::closeEvent(QCloseEvent* event) {
  // Any close, whether by button or title bar, ends the waiting state.
  Tag = 0;
  QWidget::closeEvent(event);
}

}  // namespace lyrivo
