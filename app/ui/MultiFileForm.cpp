/*
 * Runs a batch over a folder tree on a worker thread. A start button sets the mode flags and calls
 * Btn_ProcessClick, which checks the folder, stops the player and starts the thread. The thread
 * scans the folder, runs each file and posts its progress back to the window as queued calls.
 * RunFinished joins the thread, gives the opened files to the host's recent-file list, frees the
 * song and lists what was not written. Closing during a run only sets the cancel flag and
 * closeWhenDone_, and RunFinished then closes the window.
 */
#include "app/ui/MultiFileForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace lyrivo {

// The language is read once from the song settings, so the captions keep the language they were
// built in.
TMultiFileForm::TMultiFileForm(IMultiFileHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      host_(host),
      german_(host.Song().Settings.German()) {
  setObjectName(QStringLiteral("MultiFileForm"));
  setWindowModality(Qt::ApplicationModal);
  // The window is deleted after it closes; closeEvent refuses to close during a run, so a close
  // never deletes it while the worker is still going.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(Text("Multi mode", "Öffnen und gleich speichern")));
  auto* outer = new QVBoxLayout(this);

  auto* folderRow = new QHBoxLayout();
  L_GetFolder = new QLabel(QString::fromStdString(Text("Main directory", "Grundverzeichniss:")), this);
  L_GetFolder->setObjectName(QStringLiteral("L_GetFolder"));
  E_HauptVerzeichniss = new QLineEdit(this);
  E_HauptVerzeichniss->setObjectName(QStringLiteral("E_HauptVerzeichniss"));
  E_HauptVerzeichniss->setMinimumWidth(320);
  E_HauptVerzeichnissButton = new QToolButton(this);
  E_HauptVerzeichnissButton->setObjectName(QStringLiteral("E_HauptVerzeichnissButton"));
  E_HauptVerzeichnissButton->setText(QStringLiteral("..."));
  folderRow->addWidget(L_GetFolder);
  folderRow->addWidget(E_HauptVerzeichniss, 1);
  folderRow->addWidget(E_HauptVerzeichnissButton);
  outer->addLayout(folderRow);

  auto* buttons = new QHBoxLayout();
  Btn_Process = new QPushButton(QStringLiteral("Update"), this);
  Btn_Process->setObjectName(QStringLiteral("Btn_Process"));
  Btn_ConvertToF1 = new QPushButton(QStringLiteral("Format 1"), this);
  Btn_ConvertToF1->setObjectName(QStringLiteral("Btn_ConvertToF1"));
  Btn_ConvertToF0 = new QPushButton(QStringLiteral("Format 0"), this);
  Btn_ConvertToF0->setObjectName(QStringLiteral("Btn_ConvertToF0"));
  CB_InsertXFChords = new QCheckBox(QString::fromStdString(Text("XF chords", "XF-Akkorde")), this);
  CB_InsertXFChords->setObjectName(QStringLiteral("CB_InsertXFChords"));
  // The chord analysis has no batch form yet.
  CB_InsertXFChords->setEnabled(false);
  Btn_Close = new QPushButton(QString::fromStdString(Text("Close", "Schliessen")), this);
  Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
  // With autoDefault off, pressing Enter in the folder field does not start a run through the
  // dialog's default-button handling.
  for (QPushButton* b : {Btn_Process, Btn_ConvertToF1, Btn_ConvertToF0}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addWidget(CB_InsertXFChords);
  buttons->addStretch(1);
  Btn_Close->setAutoDefault(false);
  buttons->addWidget(Btn_Close);
  outer->addLayout(buttons);

  L_Status = new QLabel(QStringLiteral("Status:"), this);
  L_Status->setObjectName(QStringLiteral("L_Status"));
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  // This range is only a starting scale: ScanProgress raises the maximum as the scan lists more
  // files, and the worker resets it to the file count before the files run.
  ProgressBar->setRange(0, 200);
  ProgressBar->setValue(0);
  outer->addWidget(L_Status);
  outer->addWidget(ProgressBar);
  M_NotProcessed = new QPlainTextEdit(this);
  M_NotProcessed->setObjectName(QStringLiteral("M_NotProcessed"));
  M_NotProcessed->setReadOnly(true);
  M_NotProcessed->setLineWrapMode(QPlainTextEdit::NoWrap);
  outer->addWidget(M_NotProcessed, 1);
  resize(560, 320);

  connect(Btn_Process, &QPushButton::clicked, this, [this] {
    convertToF0_ = convertToF1_ = false;
    Btn_ProcessClick();
  });
  connect(Btn_ConvertToF0, &QPushButton::clicked, this, &TMultiFileForm::Btn_ConvertToF0Click);
  connect(Btn_ConvertToF1, &QPushButton::clicked, this, &TMultiFileForm::Btn_ConvertToF1Click);
  connect(Btn_Close, &QPushButton::clicked, this, &TMultiFileForm::Btn_CloseClick);
  connect(E_HauptVerzeichnissButton, &QToolButton::clicked, this,
          &TMultiFileForm::E_HauptVerzeichnissButtonClick);

  // Fills in the folder last chosen with the "..." button, stored under MultiSourcePath.
  E_HauptVerzeichniss->setText(QString::fromStdString(
      host_.SettingsStore().ReadStringFromIniFile(SettingsSection, "MultiSourcePath", "")));
}

// Cancels and waits for the worker because it captures this. Destroying a joinable std::thread
// would call std::terminate.
TMultiFileForm::~TMultiFileForm() {
  cancelOperation_ = true;
  if (worker_.joinable()) worker_.join();
}

std::string TMultiFileForm::Text(const std::string& english, const std::string& german) const {
  return german_ ? german : english;
}

// An empty answer from the folder dialog (cancelled) leaves both the field and the stored folder
// unchanged.
void TMultiFileForm::E_HauptVerzeichnissButtonClick() {
  const auto folder = host_.FileDialogs().ChooseFolder(this, E_HauptVerzeichniss->text().toStdString());
  if (!folder) return;
  E_HauptVerzeichniss->setText(QString::fromStdString(*folder));
  host_.SettingsStore().WriteStrToIniFile(SettingsSection, "MultiSourcePath", *folder);
}

// Each conversion button sets its own flag and clears the other; Btn_ProcessClick turns the pair
// into Format0, Format1 or Update, in that order of precedence.
void TMultiFileForm::Btn_ConvertToF0Click() {
  convertToF0_ = true;
  convertToF1_ = false;
  Btn_ProcessClick();
}

void TMultiFileForm::Btn_ConvertToF1Click() {
  convertToF1_ = true;
  convertToF0_ = false;
  Btn_ProcessClick();
}

// Close stays enabled and is captioned Cancel during a run; Btn_CloseClick then only raises the
// cancel flag.
void TMultiFileForm::SetRunning(bool on) {
  converting_ = on;
  for (QPushButton* b : {Btn_Process, Btn_ConvertToF1, Btn_ConvertToF0}) b->setEnabled(!on);
  Btn_Close->setEnabled(true);
  Btn_Close->setText(QString::fromStdString(on ? Text("Cancel", "Abbrechen") : Text("Close", "Schliessen")));
}

// A click during a run is ignored. Because is_directory takes an error_code, an unreadable path
// does not throw; it counts as not found and clears the mode flags.
void TMultiFileForm::Btn_ProcessClick() {
  if (converting_) return;
  const std::string typed = E_HauptVerzeichniss->text().toStdString();
  std::error_code ec;
  if (typed.empty() || !std::filesystem::is_directory(typed, ec)) {
    host_.Messages().Information(this, Text("Directory not found: ", "Verzeichniss nicht vorhanden: ") +
                                           "\r\r" + typed);
    convertToF0_ = convertToF1_ = false;
    return;
  }
  // Paths of the run are absolute, so the recent-file list stays valid.
  const std::string root = std::filesystem::absolute(typed, ec).lexically_normal().string();

  // The run ends with no song in the main window: the player lets go of it first.
  host_.StopForSongChange();
  M_NotProcessed->clear();
  // The cancel flag must be cleared before the worker starts, or a cancel left over from the last
  // run would end this one at once.
  cancelOperation_ = false;
  closeWhenDone_ = false;
  SetRunning(true);
  ProgressBar->setRange(0, 200);
  ProgressBar->setValue(0);

  // The worker captures the options by value, so it gets its own copy of the song settings and
  // mode and does not read the main window's while it runs.
  TBatchOptions options;
  options.Mode = convertToF0_ ? TBatchMode::Format0 : convertToF1_ ? TBatchMode::Format1 : TBatchMode::Update;
  options.Settings = host_.Song().Settings;
  options.ShowXFChords = host_.ShowXFChords();
  const std::string status =
      convertToF0_ ? Text("Converting midi files to SMF-Format0 ..", "Dateien werden zu SMF-Format0 konvertiert ..")
      : convertToF1_ ? Text("Converting midi files to SMF-Format1 ..", "Dateien werden zu SMF-Format1 konvertiert ..")
                     : Text("Saving midi files ..", "Dateien werden gespeichert ..");
  // The voice names are captured by reference, so the host's object must outlive the run.
  const IVoiceNames& voices = host_.Voices();
  // worker_ is empty here because converting_ blocks a new start until RunFinished has joined the
  // last thread; assigning to a joinable std::thread would terminate. Every widget change from the
  // worker goes through a queued invokeMethod, so it runs on the window's thread.
  worker_ = std::thread([this, root, options, status, &voices] {
    const TBatchScan scan = ScanMidiFolder(root, cancelOperation_, [this](int scanned, int listed) {
      QMetaObject::invokeMethod(this, [this, scanned, listed] { ScanProgress(scanned, listed); },
                                Qt::QueuedConnection);
    });
    const int files = static_cast<int>(scan.Files.size());
    QMetaObject::invokeMethod(this, [this, files, status] {
      L_Status->setText(QString::fromStdString(status));
      // With at least 1 as the maximum, an empty folder still gives a real range and not the busy
      // indicator of a 0..0 bar.
      ProgressBar->setRange(0, std::max(files, 1));
      ProgressBar->setValue(0);
    }, Qt::QueuedConnection);
    const TBatchResult result = RunBatch(scan, options, voices, cancelOperation_, [this](int index) {
      QMetaObject::invokeMethod(this, [this, index] { FileProgress(index); }, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(this, [this, result] { RunFinished(result); }, Qt::QueuedConnection);
  });
}

// When the scan lists more files than the bar holds, only the maximum and status grow. For
// example, with a maximum of 200 and listed 250, the maximum becomes 250 and the value is left
// alone; a later call with listed below the maximum sets the value to scanned.
void TMultiFileForm::ScanProgress(int scanned, int listed) {
  if (listed > ProgressBar->maximum()) {
    ProgressBar->setMaximum(listed);
    L_Status->setText(QString::fromStdString(BatchScanStatus(german_)));
  } else {
    ProgressBar->setValue(scanned);
  }
}

void TMultiFileForm::FileProgress(int index) { ProgressBar->setValue(index); }

void TMultiFileForm::RunFinished(const TBatchResult& result) {
  // The worker posts this call as its last step, so the join only waits for the thread to return.
  if (worker_.joinable()) worker_.join();
  lastResult_ = result;
  convertToF0_ = convertToF1_ = false;
  host_.AddToRecentFiles(result.Opened);
  // Freeing the song comes after the recent-file update; the main window is left with no song
  // either way.
  host_.FreeSong();
  L_Status->setText(QStringLiteral("Status:"));

  QString list;
  // One tab-separated line per file that was not written, then one per folder that could not be
  // read.
  for (const auto& f : result.Failures)
    list += QString::fromStdString(f.File + "\t" + f.Reason) + QChar('\n');
  for (const auto& folder : result.UnreadableFolders)
    list += QString::fromStdString(folder + "\t" + Text("folder could not be read", "Ordner konnte nicht gelesen werden")) + QChar('\n');
  M_NotProcessed->setPlainText(list);

  // When the user closed the window during the run, the summary box is skipped and the window
  // closes below.
  if (!closeWhenDone_) host_.Messages().Information(this, BatchResultMessage(result, german_));
  ProgressBar->setValue(0);
  // Must come before close(): while converting_ is set, closeEvent would ignore the close again.
  SetRunning(false);
  E_HauptVerzeichniss->setFocus();
  if (closeWhenDone_) close();
}

void TMultiFileForm::Btn_CloseClick() {
  if (converting_) {
    cancelOperation_ = true;
    return;
  }
  close();
}

// Escape routes through close() so that the run check in closeEvent applies. Without this, QDialog
// would hide the window directly.
void TMultiFileForm::reject() { close(); }

void TMultiFileForm::closeEvent(QCloseEvent* event) {
  if (converting_) {
    // The run stops between files; the window closes once it has.
    cancelOperation_ = true;
    closeWhenDone_ = true;
    event->ignore();
    return;
  }
  // Every close that is accepted frees the main window's song, even when no run has taken place.
  host_.FreeSong();
  tag_ = 0;
  event->accept();
}

}  // namespace lyrivo
