#include "app/ui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>

#include "song/Lyrics.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"

namespace lyrivo {

namespace {

constexpr const char* kTitle = "Lyrivo 3";
constexpr const char* kWantedProperty = "lyrivoWanted";

// One menu item: object name, German design text, English text (empty keeps
// the German one), shortcut.
struct TMenuItem {
  const char* Name;
  const char* German;
  const char* English;
  const char* Shortcut;
};

// Commands that this window carries out; every other item stays disabled
// until the window that handles it exists.
const std::set<std::string> kBuiltCommands = {
    "MMF_OpenFile", "MMF_Save", "MMF_SaveAs", "MMF_Midifile1", "MMF_Midifile2",
    "MMF_Midifile3", "MMF_Midifile4", "MMF_Midifile5", "MMF_Midifile6", "MMF_Midifile7",
    "MMF_Midifile8", "MMF_Midifile9", "MMS_Exit"};

const TMenuItem kSystemItems[] = {
    {"MMS_About", "über Lyrivo 3", "about Lyrivo 3", ""},
    {"MMS_Settings", "Einstellungen", "Settings", "Ctrl+,"},
};

const TMenuItem kTextItems[] = {
    {"MMT_LoadTXT", "TXT laden", "Load TXT", "Ctrl+L"},
    {"MMT_LoadRTF", "RTF laden", "Load RTF", "Ctrl+Shift+L"},
    {"MMT_Save", "Speichern", "Save", ""},
    {"MMT_SaveAs", "Speichern unter", "Save as ...", ""},
    {"MMT_Edit", "Bearbeiten", "Edit", "Ctrl+E"},
    {"MMT_EditMTC", "Bearbeiten mit MTC", "Edit with MTC", "Ctrl+Shift+E"},
    {"MMT_ExtractPunctuation", "Satzzeichen entfernen", "Remove punctuation", "Ctrl+J"},
    {"MMT_HideNote", "Note verstecken", "Hide note", ""},
    {"MMT_UndoHideNote", "Rückgängig - Note verstecken", "Undo - Hide note", ""},
    {"MMT_AssignHyphens", "Silben mit Lyrics verknüpfen", "Assign hyphens to notes", ""},
    {"MMT_Quantize", "Lyrics-Zeiten quantisieren", "Quantize lyrics", ""},
    {"MMT_UndoQuantize", "Rückgängig - Lyrics-Zeiten quantisieren", "Undo - Quantize lyrics", ""},
    {"MMT_Move", "Lyrics zeitlich verschieben", "Move lyrics", "Ctrl+M"},
    {"MMT_Delete", "Lyrics löschen", "Delete lyrics", "Ctrl+D"},
};

const TMenuItem kEditItems[] = {
    {"MME_Tempo", "Tempo", "Tempo", "Ctrl+P"},
    {"MME_Transpose", "Transponieren", "Transpose", "Ctrl+T"},
};

const TMenuItem kPopupItems[] = {
    {"PMT_Edit", "Bearbeiten", "Edit", ""},
    {"PMT_EditMTC", "Bearbeiten mit MTC", "Edit with MTC", ""},
    {"PMT_HideNote", "Note verstecken", "Hide note", ""},
    {"PMT_UndoHideNote", "Rückgängig - Note verstecken", "Undo - Hide note", ""},
    {"PMT_AssignHyphens", "Silben mit Noten verknüpfen", "Assign hyphens to notes", ""},
};

// Menus and items with an English text, for the language switch.
const TMenuItem kEnglishTexts[] = {
    {"MM_File", "Ablage", "File", ""},
    {"MMF_OpenFile", "Öffnen", "Open", ""},
    {"MMF_History", "Zuletzt geöffnet", "File history", ""},
    {"MMF_Save", "Speichern", "Save", ""},
    {"MMF_SaveAs", "Speichern unter", "Save as", ""},
    {"MMF_Multi", "Öffnen und gleich speichern", "Multi mode", ""},
    {"MMS_Exit", "Lyrivo 3 beenden", "Quit Lyrivo 3", ""},
    {"MM_Edit", "Bearbeiten", "Edit", ""},
    {"MM_XFChords", "XF Akkorde", "XF Chords", ""},
    {"MMXFC_Edit", "Bearbeiten", "Edit", ""},
    {"MMXFC_EditMTC", "Bearbeiten mit MTC", "Edit with MTC", ""},
    {"MMXFC_Convert", "Umwandeln b/#", "Convert b/#", ""},
    {"MMXFC_Insert", "Erkennen und Einfügen", "Recognize and insert chords", ""},
    {"MMXFC_Show", "Akkorde im Hauptfenster zeigen", "Show chords in main window", ""},
    {"MM_Help", "Hilfe", "Help", ""},
    {"MMH_Manual", "Bedienungsanleitung", "Operating manual", ""},
    {"MMH_CheckUpdates", "nach Updates suchen", "Check for updates", ""},
};

const char* const kLyricsCommands[] = {
    "MMT_AssignHyphens", "MMT_Delete", "MMT_Edit",     "MMT_EditMTC",      "MMT_ExtractPunctuation",
    "MMT_HideNote",      "MMT_Move",   "MMT_Quantize", "MMT_Save",         "MMT_SaveAs",
    "PMT_AssignHyphens", "PMT_Edit",   "PMT_EditMTC",  "PMT_HideNote"};

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

QString MenuCaption(const std::string& path) {
  // An "&" in a path would otherwise become a mnemonic.
  return QString::fromStdString(path).replace(QChar('&'), QStringLiteral("&&"));
}

void AddItems(QMenu* menu, const TMenuItem* begin, const TMenuItem* end) {
  for (const TMenuItem* item = begin; item != end; ++item) {
    QAction* action = menu->addAction(Q(item->German));
    action->setObjectName(Q(item->Name));
    if (*item->Shortcut != '\0') action->setShortcut(QKeySequence(Q(item->Shortcut)));
  }
}

QMenu* AddMenu(QMenuBar* bar, const char* name, const char* text) {
  QMenu* menu = bar->addMenu(Q(text));
  menu->setObjectName(Q(name));
  menu->menuAction()->setObjectName(Q(name));
  return menu;
}

QMenu* AddSubMenu(QMenu* parent, const char* name, const char* text) {
  QMenu* menu = parent->addMenu(Q(text));
  menu->setObjectName(Q(name));
  menu->menuAction()->setObjectName(Q(name));
  return menu;
}

}  // namespace

TMainForm::TMainForm(TMainFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  if (options_.Messages == nullptr) ownMessages_ = std::make_unique<TQtMessageBoxes>();
  if (options_.FileDialogs == nullptr) ownFileDialogs_ = std::make_unique<TQtFileDialogs>();
  messages_ = options_.Messages != nullptr ? options_.Messages : ownMessages_.get();
  fileDialogs_ = options_.FileDialogs != nullptr ? options_.FileDialogs : ownFileDialogs_.get();
  FormCreate();
}

TMainForm::~TMainForm() = default;

std::string TMainForm::Text(const std::string& english, const std::string& german) const {
  return song_.Settings.German() ? german : english;
}

TWorkArea TMainForm::ScreenWorkArea() const {
  if (options_.WorkArea) return *options_.WorkArea;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0, 1e6, 1e6};
  const QRect r = screen->availableGeometry();
  return {static_cast<double>(r.left()), static_cast<double>(r.top()),
          static_cast<double>(r.width()), static_cast<double>(r.height())};
}

void TMainForm::FormCreate() {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(Q(kTitle));
  setAcceptDrops(true);
  setMinimumSize(580, 300);
  BuildLayout();
  BuildMenus();

  // Folders and the settings file.
  applicationPath_ = QCoreApplication::applicationDirPath().toStdString() + "/";
  std::string documents = options_.DocumentsFolder;
  if (documents.empty()) {
    documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  }
  docPath_ = DocumentsPath(documents);
  dataPath_ = ProductDataPath(docPath_);
  std::error_code ec;
  if (!dataPath_.empty()) std::filesystem::create_directory(dataPath_, ec);
  iniFileName_ = SettingsIniFileName(dataPath_);
  settings_ = TSettingsStore(iniFileName_);

  std::string systemLanguage = options_.SystemLanguage;
  if (systemLanguage.empty()) {
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty()) systemLanguage = languages.constFirst().toStdString();
  }
  stored_ = settings_.ReadStartupSettings(systemLanguage, docPath_);
  const TWorkArea area = ScreenWorkArea();
  ClampFormBounds(area, stored_.MainFormHeight, stored_.MainFormLeft, stored_.MainFormTop,
                  stored_.MainFormWidth);
  ClampFormBounds(area, stored_.XFChordsFormHeight, stored_.XFChordsFormLeft,
                  stored_.XFChordsFormTop, stored_.XFChordsFormWidth);
  ClampFormPosition(area, stored_.ImportChordsFormLeft, stored_.ImportChordsFormTop);
  XFChordsFormLeft_ = stored_.XFChordsFormLeft;
  XFChordsFormTop_ = stored_.XFChordsFormTop;
  XFChordsFormWidth_ = stored_.XFChordsFormWidth;
  XFChordsFormHeight_ = stored_.XFChordsFormHeight;
  lastMidifilesList_ = stored_.LastMidifilesList;
  lastMidiPathSource_ = stored_.LastMidiPathSource;
  song_.Settings.CopyrightString = stored_.CopyrightString;
  song_.Settings.MelodyChannel = stored_.MelodyChannel;
  song_.Settings.PlaybackSpeed = stored_.PlaybackSpeed;
  song_.Settings.PrevCommandMode = stored_.PrevCommandMode;
  song_.Settings.UseGermanChords = stored_.UseGermanChords;

  editingText_ = false;
  view_.LyricsSpotLine = 4;
  MenuAction(QStringLiteral("MMXFC_Show"))->setChecked(stored_.ShowXFChords);

  resize(stored_.MainFormWidth, stored_.MainFormHeight);
  move(stored_.MainFormLeft, stored_.MainFormTop);

  // Only a code that starts with "de" as written selects German.
  if (stored_.Lang.rfind("de", 0) == 0) {
    song_.Settings.CurrLanguage = "Deutsch";
  } else {
    song_.Settings.CurrLanguage = "Englisch";
    SetEnglishTexts();
  }

  // Drop entries whose files are gone; the list is written again on the next open.
  lastMidifilesList_.erase(std::remove_if(lastMidifilesList_.begin(), lastMidifilesList_.end(),
                                          [](const std::string& f) { return !FileExists(f); }),
                           lastMidifilesList_.end());
  ShowRecentFiles();

  QFont font(QStringLiteral("Liberation Mono"));
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(stored_.FontSize);
  font.setBold(stored_.FontBold);
  displayMemo_->setFont(font);

  song_.MidiFileLoaded = false;
  song_.NumberOfSourceTracks = 0;
  song_.SourceData.clear();
  view_.Clear();
  view_.LyricsLineLength.clear();  // no layout has run yet
}

void TMainForm::BuildLayout() {
  auto* base = new QWidget(this);
  base->setObjectName(QStringLiteral("BaseLayout"));
  auto* outer = new QVBoxLayout(base);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  panelTop_ = new QWidget(base);
  panelTop_->setObjectName(QStringLiteral("PanelTop"));
  panelTop_->setFixedHeight(80);
  auto* top = new QHBoxLayout(panelTop_);
  top->setContentsMargins(15, 8, 15, 8);
  songPosition_ = new QLabel(QStringLiteral("1:01"), panelTop_);
  songPosition_->setObjectName(QStringLiteral("L_SongPosition"));
  songPosition_->setMinimumWidth(60);
  posSlider_ = new QSlider(Qt::Horizontal, panelTop_);
  posSlider_->setObjectName(QStringLiteral("PosSlider"));
  // Seeking belongs to the transport; until it is built the slider only shows.
  posSlider_->setEnabled(false);
  posSlider_->setMinimumWidth(120);
  top->addWidget(posSlider_, 1);
  top->addWidget(songPosition_);
  outer->addWidget(panelTop_);

  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* left = new QWidget(base);
  left->setObjectName(QStringLiteral("PanelLeft"));
  left->setFixedWidth(15);
  auto* right = new QWidget(base);
  right->setObjectName(QStringLiteral("PanelRight"));
  right->setFixedWidth(15);
  panelMiddle_ = new QWidget(base);
  panelMiddle_->setObjectName(QStringLiteral("PanelMiddle"));
  auto* middle = new QVBoxLayout(panelMiddle_);
  middle->setContentsMargins(0, 0, 0, 0);
  displayMemo_ = new QPlainTextEdit(panelMiddle_);
  displayMemo_->setObjectName(QStringLiteral("DisplayMemo"));
  displayMemo_->setReadOnly(true);
  displayMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  displayMemo_->setUndoRedoEnabled(false);
  // The highlight must stay visible while the memo has no focus.
  QPalette palette = displayMemo_->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  displayMemo_->setPalette(palette);
  middle->addWidget(displayMemo_);
  row->addWidget(left);
  row->addWidget(panelMiddle_, 1);
  row->addWidget(right);
  outer->addLayout(row, 1);
  auto* bottom = new QWidget(base);
  bottom->setObjectName(QStringLiteral("PanelBottom"));
  bottom->setFixedHeight(15);
  outer->addWidget(bottom);
  setCentralWidget(base);

  autoloadTimer_ = new QTimer(this);
  autoloadTimer_->setObjectName(QStringLiteral("AutoloadTimer"));
  autoloadTimer_->setInterval(100);
  connect(autoloadTimer_, &QTimer::timeout, this, &TMainForm::AutoloadTimerTimer);
}

void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();

  QMenu* system = AddMenu(bar, "MM_System", kTitle);
  AddItems(system, std::begin(kSystemItems), std::end(kSystemItems));
  QAction* sep = system->addSeparator();
  sep->setObjectName(QStringLiteral("MMS_Sep3"));
  sep->setVisible(false);
  QAction* exitItem = system->addAction(Q("Lyrivo 3 beenden"));
  exitItem->setObjectName(QStringLiteral("MMS_Exit"));
  exitItem->setVisible(false);
  connect(exitItem, &QAction::triggered, this, &QWidget::close);

  QMenu* file = AddMenu(bar, "MM_File", "Ablage");
  QAction* open = file->addAction(Q("Öffnen"));
  open->setObjectName(QStringLiteral("MMF_OpenFile"));
  open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
  connect(open, &QAction::triggered, this, &TMainForm::MMF_OpenFileClick);
  history_ = AddSubMenu(file, "MMF_History", "Zuletzt geöffnet");
  for (int tag = 0; tag < 9; ++tag) {
    QAction* item = history_->addAction(QString());
    item->setObjectName(QStringLiteral("MMF_Midifile%1").arg(tag + 1));
    item->setData(tag);
    connect(item, &QAction::triggered, this, [this, tag] { MMF_Midifile1Click(tag); });
    midifileItems_.push_back(item);
  }
  QAction* save = file->addAction(Q("Speichern"));
  save->setObjectName(QStringLiteral("MMF_Save"));
  save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  connect(save, &QAction::triggered, this, &TMainForm::MMF_SaveClick);
  QAction* saveAs = file->addAction(Q("Speichern unter"));
  saveAs->setObjectName(QStringLiteral("MMF_SaveAs"));
  saveAs->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  connect(saveAs, &QAction::triggered, this, &TMainForm::MMF_SaveAsClick);
  QAction* multi = file->addAction(Q("Öffnen und gleich speichern"));
  multi->setObjectName(QStringLiteral("MMF_Multi"));
  // No application menu quits here: Exit stands in the File menu.
  file->addSeparator();
  system->removeAction(exitItem);
  file->addAction(exitItem);
  exitItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  exitItem->setVisible(true);

  QMenu* text = AddMenu(bar, "MM_Text", "Text");
  AddItems(text, std::begin(kTextItems), std::end(kTextItems));
  QMenu* edit = AddMenu(bar, "MM_Edit", "Bearbeiten");
  AddItems(edit, std::begin(kEditItems), std::end(kEditItems));

  QMenu* chords = AddMenu(bar, "MM_XFChords", "XF Akkorde");
  const TMenuItem chordItems[] = {{"MMXFC_Edit", "Bearbeiten", "", ""},
                                  {"MMXFC_EditMTC", "Bearbeiten mit MTC", "", ""}};
  AddItems(chords, std::begin(chordItems), std::end(chordItems));
  QMenu* convert = AddSubMenu(chords, "MMXFC_Convert", "Umwandeln b/#");
  const TMenuItem convertItems[] = {{"MMXFC_ConvertBH", "b -> #", "", ""},
                                    {"MMXFC_ConvertHB", "# -> b", "", ""}};
  AddItems(convert, std::begin(convertItems), std::end(convertItems));
  const TMenuItem moreChordItems[] = {
      {"MMXFC_Insert", "Erkennen und Einfügen", "", "Ctrl+X"},
      {"MMXFC_Show", "Akkorde im Hauptfenster zeigen", "", ""},
      {"MMXFC_XFInfoHeader", " XF Information Header", "", ""}};
  AddItems(chords, std::begin(moreChordItems), std::end(moreChordItems));
  MenuAction(QStringLiteral("MMXFC_Show"))->setCheckable(true);

  QMenu* style = AddMenu(bar, "MM_Style", "Styles");
  AddSubMenu(style, "MMS_StylesLight", "Hell");
  AddSubMenu(style, "MMS_StylesDark", "Dunkel");
  AddSubMenu(style, "MMS_StyleScale", "Scale");

  QMenu* help = AddMenu(bar, "MM_Help", "Hilfe");
  const TMenuItem helpItems[] = {{"MMH_Manual", "Bedienungsanleitung", "", "Ctrl+H"},
                                 {"MMH_CheckUpdates", "nach Updates suchen", "", ""}};
  AddItems(help, std::begin(helpItems), std::end(helpItems));
  MenuAction(QStringLiteral("MMH_CheckUpdates"))->setVisible(false);

  auto* popup = new QMenu(this);
  popup->setObjectName(QStringLiteral("PopupMenu_Text"));
  AddItems(popup, std::begin(kPopupItems), std::end(kPopupItems));

  // Every item that this window does not carry out stays disabled.
  for (QAction* action : findChildren<QAction*>()) {
    const std::string name = action->objectName().toStdString();
    if (name.empty() || action->isSeparator() || action->menu() != nullptr) continue;
    action->setProperty(kWantedProperty, true);
    if (!kBuiltCommands.count(name)) action->setEnabled(false);
  }
  // The song's menus wait for a song; the style menus for their window.
  SetSongMenusEnabled(false);
  MenuAction(QStringLiteral("MM_Style"))->setEnabled(false);
  MenuAction(QStringLiteral("MMXFC_Convert"))->setEnabled(false);

  displayMemo_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(displayMemo_, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& at) {
    if (song_.MidiFileLoaded) popup->exec(displayMemo_->mapToGlobal(at));
  });
}

void TMainForm::SetEnglishTexts() {
  auto english = [this](const TMenuItem& item) {
    if (QAction* action = MenuAction(Q(item.Name)); action != nullptr && *item.English != '\0') {
      action->setText(Q(item.English));
    }
  };
  for (const TMenuItem& item : kSystemItems) english(item);
  for (const TMenuItem& item : kTextItems) english(item);
  for (const TMenuItem& item : kEditItems) english(item);
  for (const TMenuItem& item : kPopupItems) english(item);
  for (const TMenuItem& item : kEnglishTexts) english(item);
}

QAction* TMainForm::MenuAction(const QString& objectName) const {
  for (QAction* action : findChildren<QAction*>(objectName)) return action;
  return nullptr;
}

bool TMainForm::Wanted(const QAction* action) {
  return action != nullptr && action->property(kWantedProperty).toBool();
}

void TMainForm::SetCommandEnabled(const char* name, bool on) {
  QAction* action = MenuAction(Q(name));
  if (action == nullptr) return;
  action->setProperty(kWantedProperty, on);
  const bool built = action->menu() != nullptr || kBuiltCommands.count(name) != 0;
  action->setEnabled(on && built);
}

void TMainForm::SetSongMenusEnabled(bool on) {
  for (const char* name : {"MM_Text", "MM_Edit", "MM_XFChords", "MMF_Save", "MMF_SaveAs",
                           "MMT_LoadRTF", "MMT_LoadTXT"}) {
    SetCommandEnabled(name, on);
  }
}

// ---------------------------------------------------------------- display

void TMainForm::ApplyDisplayText() {
  QString text;
  for (std::size_t i = 0; i < view_.Lines.size(); ++i) {
    if (i > 0) text += QChar('\n');
    text += QString::fromStdString(view_.Lines[i]);
  }
  displayMemo_->setPlainText(text);
  displayMemo_->verticalScrollBar()->setValue(0);
}

void TMainForm::ApplySelection() {
  QScrollBar* scroll = displayMemo_->verticalScrollBar();
  if (scroll->value() != view_.TopLine) scroll->setValue(view_.TopLine);
  QTextCursor cursor(displayMemo_->document());
  const int start = TwoCharToOneCharOffset(view_, view_.SelStart);
  const int end = TwoCharToOneCharOffset(view_, view_.SelStart + view_.SelLength);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  // Selecting moves the view; keep the spot line where the highlight put it.
  displayMemo_->setTextCursor(cursor);
  scroll->setValue(view_.TopLine);
}

void TMainForm::RedrawLyrics() {
  if (song_.HyphenArrayElements <= 0) {
    hyphensOnlyMemo_.clear();
    ShowNoLyrics(song_, view_);
  } else if (CheckLyricsSync(song_) && MenuAction(QStringLiteral("MMXFC_Show"))->isChecked() &&
             song_.XF_Counter > 0) {
    hyphensOnlyMemo_ = HyphensOnlyLines(song_);
    ShowLyricsWithChords(song_, view_, hyphensOnlyMemo_, songLength_);
  } else {
    hyphensOnlyMemo_ = HyphensOnlyLines(song_);
    ShowLyricsPlain(song_, view_, hyphensOnlyMemo_);
  }
  ApplyDisplayText();
}

// ---------------------------------------------------------------- hooks

void TMainForm::ShowMessage(const std::string& text) { messages_->Information(this, text); }

void TMainForm::SetSongLength(std::int32_t ms) {
  songLength_ = ms;
  if (options_.Player != nullptr) options_.Player->SetSongLength(ms);
}

std::int32_t TMainForm::PlayerTimePosition() const {
  return options_.Player != nullptr ? options_.Player->Position() : 0;
}

void TMainForm::SetPlayerTimePosition(std::int32_t ms) {
  if (options_.Player != nullptr) options_.Player->SetPosition(ms);
}

void TMainForm::MoveToPosition(std::int32_t ms) {
  if (options_.Player != nullptr) options_.Player->MoveToPosition(ms);
}

void TMainForm::SetPosSlider(std::int32_t value, std::int32_t maximum) {
  posSlider_->setMaximum(std::max(0, maximum));
  posSlider_->setValue(value);
}

void TMainForm::SetPositionLabel(const std::string& text) {
  songPosition_->setText(QString::fromStdString(text));
}

void TMainForm::SelectHyphenAtPosition(std::int32_t ms) {
  lyrivo::SelectHyphenAtPosition(song_, view_, ms);
  ApplySelection();
}

void TMainForm::ShowOpenedLyrics() {
  RedrawLyrics();
  view_.CurrentHyphen = -1;
}

// ---------------------------------------------------------------- opening

void TMainForm::OpenFile(const std::string& FileToOpen) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  displayMemo_->clear();
  view_.Clear();
  // The chord import, text editor and XF chords windows close here once they exist.
  const TOpenSongResult result = OpenSong(song_, FileToOpen, voices_, *this);
  if (result.Loaded) {
    SetSongMenusEnabled(true);
    setWindowTitle(QString::fromStdString(std::string(kTitle) + " - " + NameOf(FileToOpen)));
    querryForRules_ = true;
    textFileName_.clear();
    const bool syllables = song_.HyphenArrayElements > 0;
    for (const char* name : kLyricsCommands) SetCommandEnabled(name, syllables);
    for (const char* name : {"MMT_UndoQuantize", "MMT_UndoHideNote", "PMT_UndoHideNote"}) {
      SetCommandEnabled(name, false);
    }
    const QString editText = QString::fromStdString(Text("Edit text", "Bearbeiten"));
    const QString editMtcText =
        QString::fromStdString(Text("Edit hyphens with MTC", "Bearbeiten mit MTC"));
    MenuAction(QStringLiteral("MMT_Edit"))->setText(editText);
    MenuAction(QStringLiteral("PMT_Edit"))->setText(editText);
    MenuAction(QStringLiteral("MMT_EditMTC"))->setText(editMtcText);
    MenuAction(QStringLiteral("PMT_EditMTC"))->setText(editMtcText);
    editingText_ = false;
  } else {
    // Nothing of the failed song stays reachable: an empty song, an empty
    // display and the menus as at start-up.
    ResetToEmptySong(song_);
    hyphensOnlyMemo_.clear();
    ShowNoLyrics(song_, view_);
    ApplyDisplayText();
    SetSongMenusEnabled(false);
    for (const char* name : kLyricsCommands) SetCommandEnabled(name, false);
    setWindowTitle(Q(kTitle));
    SetPosSlider(0, 0);
    SetPositionLabel("1:01");
    messages_->Information(this, OpenSongErrorMessage(FileToOpen, song_.Settings.German()));
  }
  if (song_.MidiFileLoaded) UpdateRecentFiles();
  QGuiApplication::restoreOverrideCursor();
}

void TMainForm::RememberFolder(const std::string& fileName) {
  // Paths are case-sensitive here: the folder is kept as written.
  const std::string folder = FolderOf(fileName);
  if (folder == lastMidiPathSource_) return;
  lastMidiPathSource_ = folder;
  settings_.WriteStrToIniFile(SettingsSection, "LastMidiPathSource", folder);
}

void TMainForm::SetStopBeforeOpening(std::function<void()> stop) {
  stopBeforeOpening_ = std::move(stop);
}

void TMainForm::StopBeforeOpening() {
  if (!song_.MidiFileLoaded) return;
  if (stopBeforeOpening_) {
    stopBeforeOpening_();
  } else if (options_.Player != nullptr && options_.Player->Playing()) {
    options_.Player->StopForSongChange();
  }
}

void TMainForm::OpenChosenFile(const std::string& chosen) {
  // The recent-file list and the folder must work from any working folder;
  // the name keeps its case.
  std::error_code error;
  std::string fileName = std::filesystem::absolute(chosen, error).lexically_normal().string();
  if (error) fileName = chosen;
  RememberFolder(fileName);
  StopBeforeOpening();
  OpenFile(fileName);
}

void TMainForm::UpdateRecentFiles() {
  const std::string& name = song_.MidiFileName;
  lastMidifilesList_.erase(std::remove(lastMidifilesList_.begin(), lastMidifilesList_.end(), name),
                           lastMidifilesList_.end());
  lastMidifilesList_.insert(lastMidifilesList_.begin(), name);
  if (lastMidifilesList_.size() > 9) lastMidifilesList_.resize(9);
  std::string joined;
  for (std::size_t i = 0; i < lastMidifilesList_.size(); ++i) {
    if (i > 0) joined += '\t';
    joined += lastMidifilesList_[i];
  }
  settings_.WriteStrToIniFile(SettingsSection, "LastMidifilesList", joined);
  ShowRecentFiles();
}

void TMainForm::ShowRecentFiles() {
  history_->menuAction()->setVisible(!lastMidifilesList_.empty());
  for (std::size_t k = 0; k < midifileItems_.size(); ++k) {
    const bool shown = k < lastMidifilesList_.size();
    midifileItems_[k]->setVisible(shown);
    midifileItems_[k]->setText(shown ? MenuCaption(lastMidifilesList_[k]) : QString());
  }
}

void TMainForm::MMF_OpenFileClick() {
  const auto chosen = fileDialogs_->OpenMidiFile(this, lastMidiPathSource_);
  if (!chosen) return;
  OpenChosenFile(*chosen);
}

void TMainForm::MMF_Midifile1Click(int tag) {
  if (tag < 0 || static_cast<std::size_t>(tag) >= lastMidifilesList_.size()) return;
  const std::string fileName = lastMidifilesList_[static_cast<std::size_t>(tag)];
  if (!FileExists(fileName)) return;
  OpenChosenFile(fileName);
}

void TMainForm::Autoload(const std::string& fileName) {
  autoloadFileName_ = fileName;
  if (FileExists(autoloadFileName_)) autoloadTimer_->start();
}

void TMainForm::SetAllFormsCreated(bool on) { allFormsCreated_ = on; }
void TMainForm::SetMidiDriverReady(bool on) { midiDriverReady_ = on; }

void TMainForm::AutoloadTimerTimer() {
  if (!allFormsCreated_ || !midiDriverReady_) return;
  autoloadTimer_->stop();
  if (FileExists(autoloadFileName_)) OpenChosenFile(autoloadFileName_);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  handleDragDirectly_ = event->mimeData()->hasUrls();
  if (!handleDragDirectly_) return QMainWindow::dragEnterEvent(event);
  event->setDropAction(Qt::LinkAction);
  event->accept();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasUrls()) return QMainWindow::dragMoveEvent(event);
  event->setDropAction(Qt::LinkAction);
  event->accept();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return QMainWindow::dropEvent(event);
  event->acceptProposedAction();
  // Only the first name counts.
  const std::string first = urls.constFirst().toLocalFile().toStdString();
  std::string lower = first;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  autoloadFileName_.clear();
  if (lower.find(".mid") != std::string::npos) autoloadFileName_ = first;
  if (!autoloadFileName_.empty() && FileExists(autoloadFileName_)) autoloadTimer_->start();
}

// ---------------------------------------------------------------- saving

void TMainForm::MMF_SaveClick() {
  if (!song_.MidiFileLoaded) return;
  SaveAs(song_.MidiFileName, song_.MidiFileFormat == 0 ? 1 : 2);
}

void TMainForm::MMF_SaveAsClick() {
  if (!song_.MidiFileLoaded) return;
  const auto choice = fileDialogs_->SaveMidiFile(this, lastMidiPathSource_,
                                                 NameOf(song_.MidiFileName),
                                                 song_.MidiFileFormat + 1);
  if (!choice) return;
  if (!SaveAs(choice->FileName, choice->FileTypeIndex)) return;
  // The song now lives in the written file.
  song_.MidiFileName = choice->FileName;
  song_.MidiFileFormat = choice->FileTypeIndex == 1 ? 0 : 1;
  setWindowTitle(QString::fromStdString(std::string(kTitle) + " - " + NameOf(choice->FileName)));
  UpdateRecentFiles();
}

bool TMainForm::SaveAs(const std::string& fileName, int fileTypeIndex) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  bool ok = false;
  try {
    ok = fileTypeIndex == 1 ? SaveToFileFormat0(song_, fileName, *this)
                            : SaveToFileFormat1(song_, fileName, *this);
  } catch (const std::exception&) {
    // A song the writer cannot code; the file on disk is untouched.
    song_.DestMidi.clear();
    messages_->Information(this, Text("Error saving midi file", "Fehler beim Speichern des Midifiles") +
                                     "\r" + NameOf(fileName));
  }
  QGuiApplication::restoreOverrideCursor();
  return ok;
}

// ---------------------------------------------------------------- closing

bool TMainForm::FormCloseQuery() {
  if (options_.Player != nullptr && options_.Player->Playing()) {
    messages_->Information(this, Text("Please not during playback or record!",
                                      "Bitte nicht während der Wiedergabe oder Aufnahme!"));
    return false;
  }
  if (song_.MidiFileLoaded) {
    const std::string title = kTitle;
    const std::string question =
        Text("Do you want to exit " + title + "?", "Wollen Sie den " + title + " beenden?");
    if (!messages_->YesNo(this, question)) return false;
  }
  settings_.WriteIntToIniFile(SettingsSection, "MainFormLeft", x());
  settings_.WriteIntToIniFile(SettingsSection, "MainFormTop", y());
  settings_.WriteIntToIniFile(SettingsSection, "MainFormHeight", height());
  settings_.WriteIntToIniFile(SettingsSection, "MainFormWidth", width());
  settings_.WriteIntToIniFile(SettingsSection, "XFChordsFormLeft", XFChordsFormLeft_);
  settings_.WriteIntToIniFile(SettingsSection, "XFChordsFormTop", XFChordsFormTop_);
  settings_.WriteIntToIniFile(SettingsSection, "XFChordsFormHeight", XFChordsFormHeight_);
  settings_.WriteIntToIniFile(SettingsSection, "XFChordsFormWidth", XFChordsFormWidth_);
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace lyrivo
