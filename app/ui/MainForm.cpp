/*
 * Builds and drives the main window. It has a position slider and label above a read-only memo
 * showing the laid-out lyrics, a menu bar filled from TMenuItem tables, and the child windows for
 * tempo, transpose, chords, text editing and XF info. commands_ gathers the state (song loaded,
 * editing mode, playback, open windows, waiting update check) from which UpdateCommands sets every
 * menu item's enabled and checked state, so each change of that state ends in a call to it. Song
 * edits run through EditSongAtRest, which stops the player, marks the song edited and may resume.
 * Opening a file and closing the window both pass MayDropTypedText and MayDropSong first.
 */
#include "app/ui/MainForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "app/ui/EditTempoForm.h"
#include "ui/MemoText.h"
#include "app/ui/MultiFileForm.h"
#include "app/ui/XFInfoForm.h"
#include "lyrics/LyricsEditText.h"
#include "lyrics/LyricsImport.h"
#include "lyrics/ui/TextEditForm.h"
#include "app/ui/AboutForm.h"
#include "app/ui/Appearance.h"
#include "app/ui/OptionsForm.h"
#include "app/ui/UpdateCheck.h"
#include "app/ui/TransposeForm.h"
#include "chords/XFChordsEditor.h"
#include "chords/ui/ImportChordsForm.h"
#include "chords/ui/XFChordsForm.h"
#include "song/Lyrics.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "song/SyllableTiming.h"
#include "lyrics/PunctuationText.h"
#include "lyrics/ui/LyricsMoveForm.h"

namespace lyrivo {

namespace {

constexpr const char* kTitle = "Lyrivo 3";

// One menu item: the window's member that holds it, object name, German
// design text, English text (empty keeps the German one), shortcut and the
// handler (none: connected apart).
struct TMenuItem {
  // Pointer to the TMainForm member that receives the created action; BuildMenus assigns through
  // it.
  QAction* TMainForm::*Member;
  const char* Name;
  const char* German;
  const char* English;
  const char* Shortcut;
  // Null means the item is connected separately, as for the two text loaders and Exit.
  void (TMainForm::*Click)();
};

// Keeps the trailing slash: "/a/b.mid" gives "/a/", and a name without a slash gives an empty
// folder.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "/a/b.mid" gives "b.mid"; a path without a slash is returned whole.
std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The error_code overload keeps a failed check from throwing; such a path counts as missing, as
// does an empty one.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The name stands in its folder, whatever it is or links to: what cannot be
// read is told when it is opened.
bool NameExists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as present.
  return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

QString MenuCaption(const std::string& path) {
  // An "&" in a path would otherwise become a mnemonic.
  return QString::fromStdString(path).replace(QChar('&'), QStringLiteral("&&"));
}

// An empty English text falls back to the German one, as for the b/# conversion items.
QString Caption(bool german, const char* germanText, const char* english) {
  return Q(german || *english == '\0' ? germanText : english);
}

template <class TParent>
QMenu* AddMenu(TParent* parent, const char* name, const QString& text) {
  QMenu* menu = parent->addMenu(text);
  menu->setObjectName(Q(name));
  // The menu and its menu action both carry the object name.
  menu->menuAction()->setObjectName(Q(name));
  return menu;
}

// Qt's own texts (Yes and No, the file dialogs, the editors' menus) in
// German, for as long as `owner` lives.
void InstallGermanQtTexts(QObject* owner) {
  auto* texts = new QTranslator(owner);
  // Loads Qt's own translation for German from Qt's translations folder; if none loads, the
  // translator is deleted and Qt's texts stay as they are.
  if (texts->load(QLocale(QLocale::German), QStringLiteral("qt"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(texts);
  } else {
    delete texts;
  }
}

}  // namespace

TMainForm::TMainForm(TMainFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  // Without injected message boxes or file dialogs the window owns Qt-based ones. messages_ and
  // fileDialogs_ point at whichever is in use, and both are set before FormCreate needs them.
  if (options_.Messages == nullptr) ownMessages_ = std::make_unique<TQtMessageBoxes>();
  if (options_.FileDialogs == nullptr) ownFileDialogs_ = std::make_unique<TQtFileDialogs>();
  messages_ = options_.Messages != nullptr ? options_.Messages : ownMessages_.get();
  fileDialogs_ = options_.FileDialogs != nullptr ? options_.FileDialogs : ownFileDialogs_.get();
  FormCreate();
}

TMainForm::~TMainForm() = default;

TWorkArea TMainForm::ScreenWorkArea() const {
  if (options_.WorkArea) return *options_.WorkArea;
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, a 1e6 by 1e6 area at the origin is used.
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
  // The layout comes first, because later steps set the memo's font and the window's size.
  BuildLayout();

  // Folders and the settings file.
  if (!options_.VersionRoot.empty()) versionRoot_ = options_.VersionRoot;
  applicationPath_ = options_.ApplicationFolder.empty()
                         ? QCoreApplication::applicationDirPath().toStdString()
                         : options_.ApplicationFolder;
  // From here on the path ends in a slash, so file names can be appended directly, as
  // MMH_ManualClick does.
  if (applicationPath_.back() != '/') applicationPath_ += '/';
  std::string documents = options_.DocumentsFolder;
  if (documents.empty()) {
    documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  }
  docPath_ = DocumentsPath(documents);
  dataPath_ = ProductDataPath(docPath_);
  std::error_code ec;
  // Only this one folder is created, not its parents, and a failure is swallowed through ec.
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
  // Both stored rectangles and the import window's position pass through the work-area clamps
  // before anything uses them.
  ClampFormBounds(area, stored_.MainFormHeight, stored_.MainFormLeft, stored_.MainFormTop,
                  stored_.MainFormWidth);
  ClampFormBounds(area, stored_.XFChordsFormHeight, stored_.XFChordsFormLeft,
                  stored_.XFChordsFormTop, stored_.XFChordsFormWidth);
  ClampFormPosition(area, stored_.ImportChordsFormLeft, stored_.ImportChordsFormTop);
  // The XF chords window's rectangle lives here. SetXFChordsFormRect updates it and
  // StoreWindowRects writes it back.
  XFChordsFormLeft_ = stored_.XFChordsFormLeft;
  XFChordsFormTop_ = stored_.XFChordsFormTop;
  XFChordsFormWidth_ = stored_.XFChordsFormWidth;
  XFChordsFormHeight_ = stored_.XFChordsFormHeight;
  lastMidifilesList_ = stored_.LastMidifilesList;
  lastMidiPathSource_ = stored_.LastMidiPathSource;
  lastTextPath_ = stored_.LastTextPath;
  song_.Settings.CopyrightString = stored_.CopyrightString;
  song_.Settings.MelodyChannel = stored_.MelodyChannel;
  song_.Settings.PlaybackSpeed = stored_.PlaybackSpeed;
  song_.Settings.PrevCommandMode = stored_.PrevCommandMode;
  song_.Settings.UseGermanChords = stored_.UseGermanChords;

  // Only a code that starts with "de" as written selects German; the menus
  // are made in the language.
  if (stored_.Lang.rfind("de", 0) == 0) {
    song_.Settings.CurrLanguage = "Deutsch";
    InstallGermanQtTexts(this);
  } else {
    song_.Settings.CurrLanguage = "Englisch";
  }
  // Built after the language is chosen, because the captions are fixed when each item is created.
  BuildMenus();

  view_.LyricsSpotLine = 4;
  commands_.ShowXFChords = stored_.ShowXFChords;

  resize(stored_.MainFormWidth, stored_.MainFormHeight);
  move(stored_.MainFormLeft, stored_.MainFormTop);

  // Drop entries whose files are gone; the list is written again on the next open.
  lastMidifilesList_.erase(std::remove_if(lastMidifilesList_.begin(), lastMidifilesList_.end(),
                                          [](const std::string& f) { return !FileExists(f); }),
                           lastMidifilesList_.end());
  ShowRecentFiles();

  QFont font(QStringLiteral("Liberation Mono"));
  // If the font that matches Liberation Mono is not fixed pitch, the system's fixed font is used
  // instead.
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(stored_.FontSize);
  font.setBold(stored_.FontBold);
  displayMemo_->setFont(font);

  // The stored look; an index of no item counts as the default "Dark".
  MarkStyle(stored_.StyleIndex);
  commands_.ScaleIndex = stored_.ScaleIndex;
  // Once the event loop runs, so that the controls other windows add to this
  // one at start-up are scaled from their 100 % sizes too.
  QTimer::singleShot(0, this, &TMainForm::SetScale);

  song_.MidiFileLoaded = false;
  song_.NumberOfSourceTracks = 0;
  song_.SourceData.clear();
  view_.Clear();
  view_.LyricsLineLength.clear();  // no layout has run yet

  const bool german = song_.Settings.German();
  // The XF info window gets today's date through TodayText and reports its edits through
  // SongEdited.
  xfInfoForm_ = new TXFInfoForm(this, german, [this] { return TodayText(); }, [this] { SongEdited(); });
  TEditTempoForm::THost tempoHost;
  // The tempo window reaches this window only through these three callbacks.
  tempoHost.StopPlayer = [this] { StopForSongChange(); };
  tempoHost.SetTransposeEnabled = [this](bool on) {
    // The flag is the inverse of the argument: the tempo window turns transpose off while it is
    // open, and UpdateCommands then greys Transpose.
    commands_.TempoWindowOpen = !on;
    UpdateCommands();
  };
  tempoHost.OffsetApplied = [this] {
    // After a tempo offset the current hyphen goes back to 0 before the song is marked edited.
    view_.CurrentHyphen = 0;
    SongEdited();
  };
  editTempoForm_ = new TEditTempoForm(this, german, std::move(tempoHost));
  // Each cast picks the host interface of this window that the child window sees.
  textEditForm_ = new TTextEditForm(static_cast<ILyricsWindowsHost&>(*this), this);
  importChords_ = new TImportChordsForm(static_cast<IChordWindowsHost&>(*this), this);
  transposeForm_ = new TEditTransposeForm(static_cast<ITransposeHost&>(*this), this);
  xfChordsForm_ = new TXFChordsForm(static_cast<IChordWindowsHost&>(*this), this);
  // Transpose's enable rule reads transposeForm_, which exists only from here on.
  UpdateCommands();
}

// Options may inject the date and the separator; otherwise they come from the system date and
// locale.
std::string TMainForm::TodayText() const {
  std::array<int, 3> today{};
  if (options_.Today) {
    today = options_.Today();
  } else {
    const QDate d = QDate::currentDate();
    today = {d.year(), d.month(), d.day()};
  }
  std::string separator = options_.DateSeparator;
  if (separator.empty()) {
    // The first character of the short date format that is no letter or space.
    for (const QChar c : QLocale::system().dateFormat(QLocale::ShortFormat)) {
      if (!c.isLetter() && !c.isSpace()) {
        separator = QString(c).toStdString();
        break;
      }
    }
  }
  return XFInfoDate(today[0], today[1], today[2], separator);
}

// Builds an 80-pixel top panel holding the slider and label, then the memo between two 15-pixel
// side panels, then a 15-pixel bottom panel. Only the memo row stretches.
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
  // Seeking belongs to the transport, which enables the slider.
  posSlider_->setEnabled(false);
  posSlider_->setMinimumWidth(120);
  // The slider takes the spare width, while the label keeps at least 60 pixels.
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
  KeepHighlightWhenInactive(*displayMemo_);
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
}

void TMainForm::BuildMenus() {
  const bool german = song_.Settings.German();
  // Creates each item of a table and stores it in its member through the pointer to member. It
  // sets a shortcut only when one is given, and connects the handler only when it is not null.
  const auto add = [this, german](QMenu* menu, std::initializer_list<TMenuItem> items) {
    for (const TMenuItem& item : items) {
      QAction* action = menu->addAction(Caption(german, item.German, item.English));
      action->setObjectName(Q(item.Name));
      if (*item.Shortcut != '\0') action->setShortcut(QKeySequence(Q(item.Shortcut)));
      this->*item.Member = action;
      if (item.Click != nullptr) connect(action, &QAction::triggered, this, item.Click);
    }
  };
  QMenuBar* bar = menuBar();

  QMenu* system = AddMenu(bar, "MM_System", Q(kTitle));
  add(system, {{&TMainForm::MMS_About, "MMS_About", "über Lyrivo 3", "about Lyrivo 3", "", &TMainForm::MMS_AboutClick},
               {&TMainForm::MMS_Settings, "MMS_Settings", "Einstellungen", "Settings", "Ctrl+,",
                &TMainForm::MMS_SettingsClick}});
  QAction* sep = system->addSeparator();
  sep->setObjectName(QStringLiteral("MMS_Sep3"));
  // The separator exists under its name but stays hidden.
  sep->setVisible(false);

  QMenu* file = AddMenu(bar, "MM_File", Caption(german, "Ablage", "File"));
  add(file, {{&TMainForm::MMF_OpenFile, "MMF_OpenFile", "Öffnen", "Open", "Ctrl+O", &TMainForm::MMF_OpenFileClick}});
  history_ = AddMenu(file, "MMF_History", Caption(german, "Zuletzt geöffnet", "File history"));
  // Nine fixed history items. Each tag is an index into lastMidifilesList_, so only the first nine
  // entries ever get an item, and ShowRecentFiles shows or hides each one.
  for (int tag = 0; tag < 9; ++tag) {
    QAction* item = history_->addAction(QString());
    item->setObjectName(QStringLiteral("MMF_Midifile%1").arg(tag + 1));
    item->setData(tag);
    connect(item, &QAction::triggered, this, [this, tag] { MMF_Midifile1Click(tag); });
    midifileItems_.push_back(item);
  }
  add(file, {{&TMainForm::MMF_Save, "MMF_Save", "Speichern", "Save", "Ctrl+S", &TMainForm::MMF_SaveClick},
             {&TMainForm::MMF_SaveAs, "MMF_SaveAs", "Speichern unter", "Save as", "Ctrl+Shift+S",
              &TMainForm::MMF_SaveAsClick},
             {&TMainForm::MMF_Multi, "MMF_Multi", "Öffnen und gleich speichern", "Multi mode", "",
              &TMainForm::MMF_MultiClick}});
  // No application menu quits here: Exit stands in the File menu.
  file->addSeparator();
  add(file, {{&TMainForm::MMS_Exit, "MMS_Exit", "Lyrivo 3 beenden", "Quit Lyrivo 3", "Ctrl+Q", nullptr}});
  // Exit closes the window, so closeEvent asks the same questions as the title-bar close.
  connect(MMS_Exit, &QAction::triggered, this, &QWidget::close);

  MM_Text = AddMenu(bar, "MM_Text", Q("Text"));
  add(MM_Text,
      {{&TMainForm::MMT_LoadTXT, "MMT_LoadTXT", "TXT laden", "Load TXT", "Ctrl+L", nullptr},
       {&TMainForm::MMT_LoadRTF, "MMT_LoadRTF", "RTF laden", "Load RTF", "Ctrl+Shift+L", nullptr},
       {&TMainForm::MMT_Save, "MMT_Save", "Speichern", "Save", "", &TMainForm::MMT_SaveTextClick},
       {&TMainForm::MMT_SaveAs, "MMT_SaveAs", "Speichern unter", "Save as ...", "", &TMainForm::MMT_SaveTextAsClick},
       {&TMainForm::MMT_Edit, "MMT_Edit", "Bearbeiten", "Edit", "Ctrl+E", &TMainForm::MMT_EditClick},
       {&TMainForm::MMT_EditMTC, "MMT_EditMTC", "Bearbeiten mit MTC", "Edit with MTC", "Ctrl+Shift+E",
        &TMainForm::MMT_EditMTCClick},
       {&TMainForm::MMT_ExtractPunctuation, "MMT_ExtractPunctuation", "Satzzeichen entfernen", "Remove punctuation",
        "Ctrl+J", &TMainForm::MMT_ExtractPunctuationClick},
       {&TMainForm::MMT_HideNote, "MMT_HideNote", "Note verstecken", "Hide note", "", &TMainForm::MMT_HideNoteClick},
       {&TMainForm::MMT_UndoHideNote, "MMT_UndoHideNote", "Rückgängig - Note verstecken", "Undo - Hide note", "",
        &TMainForm::MMT_UndoHideNoteClick},
       {&TMainForm::MMT_AssignHyphens, "MMT_AssignHyphens", "Silben mit Lyrics verknüpfen", "Assign hyphens to notes",
        "", &TMainForm::MMT_AssignHyphensClick},
       {&TMainForm::MMT_Quantize, "MMT_Quantize", "Lyrics-Zeiten quantisieren", "Quantize lyrics", "",
        &TMainForm::MMT_QuantizeClick},
       {&TMainForm::MMT_UndoQuantize, "MMT_UndoQuantize", "Rückgängig - Lyrics-Zeiten quantisieren",
        "Undo - Quantize lyrics", "", &TMainForm::MMT_UndoQuantizeClick},
       {&TMainForm::MMT_Move, "MMT_Move", "Lyrics zeitlich verschieben", "Move lyrics", "Ctrl+M",
        &TMainForm::MMT_MoveClick},
       {&TMainForm::MMT_Delete, "MMT_Delete", "Lyrics löschen", "Delete lyrics", "Ctrl+D", &TMainForm::MMT_DeleteClick}});
  // Both load items share one handler; the tag passed on is 1 for TXT and 2 for RTF.
  connect(MMT_LoadTXT, &QAction::triggered, this, [this] { MMT_LoadTXTClick(1); });
  connect(MMT_LoadRTF, &QAction::triggered, this, [this] { MMT_LoadTXTClick(2); });

  MM_Edit = AddMenu(bar, "MM_Edit", Caption(german, "Bearbeiten", "Edit"));
  add(MM_Edit, {{&TMainForm::MME_Tempo, "MME_Tempo", "Tempo", "Tempo", "Ctrl+P", &TMainForm::MME_TempoClick},
                {&TMainForm::MME_Transpose, "MME_Transpose", "Transponieren", "Transpose", "Ctrl+T",
                 &TMainForm::MME_TransposeClick}});

  MM_XFChords = AddMenu(bar, "MM_XFChords", Caption(german, "XF Akkorde", "XF Chords"));
  add(MM_XFChords, {{&TMainForm::MMXFC_Edit, "MMXFC_Edit", "Bearbeiten", "Edit", "", &TMainForm::MMXFC_EditClick},
                    {&TMainForm::MMXFC_EditMTC, "MMXFC_EditMTC", "Bearbeiten mit MTC", "Edit with MTC", "",
                     &TMainForm::MMXFC_EditMTCClick}});
  QMenu* convert = AddMenu(MM_XFChords, "MMXFC_Convert", Caption(german, "Umwandeln b/#", "Convert b/#"));
  add(convert, {{&TMainForm::MMXFC_ConvertBH, "MMXFC_ConvertBH", "b -> #", "", "", &TMainForm::MMXFC_ConvertBHClick},
                {&TMainForm::MMXFC_ConvertHB, "MMXFC_ConvertHB", "# -> b", "", "", &TMainForm::MMXFC_ConvertHBClick}});
  add(MM_XFChords,
      {{&TMainForm::MMXFC_Insert, "MMXFC_Insert", "Erkennen und Einfügen", "Recognize and insert chords", "Ctrl+X",
        &TMainForm::MMXFC_InsertClick},
       {&TMainForm::MMXFC_Show, "MMXFC_Show", "Akkorde im Hauptfenster zeigen", "Show chords in main window", "",
        &TMainForm::MMXFC_ShowClick},
       {&TMainForm::MMXFC_XFInfoHeader, "MMXFC_XFInfoHeader", " XF Information Header", "", "",
        &TMainForm::MMXFC_XFInfoHeaderClick}});
  MMXFC_Show->setCheckable(true);
  // The check mark is the setting, turned over by the user before the click
  // arrives (and by whoever else checks the item).
  connect(MMXFC_Show, &QAction::toggled, this, [this](bool on) { commands_.ShowXFChords = on; });

  BuildStyleMenu();

  QMenu* help = AddMenu(bar, "MM_Help", Caption(german, "Hilfe", "Help"));
  add(help, {{&TMainForm::MMH_Manual, "MMH_Manual", "Bedienungsanleitung", "Operating manual", "Ctrl+H",
              &TMainForm::MMH_ManualClick},
             {&TMainForm::MMH_CheckUpdates, "MMH_CheckUpdates", "nach Updates suchen", "Check for updates", "Ctrl+U",
              &TMainForm::MMH_CheckUpdatesClick}});
  MMH_CheckUpdates->setVisible(false);

  // The memo's context menu. Its items reuse the Text menu's handlers but have their own members,
  // so UpdateCommands can enable them alongside the main items.
  auto* popup = new QMenu(this);
  popup->setObjectName(QStringLiteral("PopupMenu_Text"));
  add(popup, {{&TMainForm::PMT_Edit, "PMT_Edit", "Bearbeiten", "Edit", "", &TMainForm::MMT_EditClick},
              {&TMainForm::PMT_EditMTC, "PMT_EditMTC", "Bearbeiten mit MTC", "Edit with MTC", "",
               &TMainForm::MMT_EditMTCClick},
              {&TMainForm::PMT_HideNote, "PMT_HideNote", "Note verstecken", "Hide note", "",
               &TMainForm::MMT_HideNoteClick},
              {&TMainForm::PMT_UndoHideNote, "PMT_UndoHideNote", "Rückgängig - Note verstecken", "Undo - Hide note", "",
               &TMainForm::MMT_UndoHideNoteClick},
              {&TMainForm::PMT_AssignHyphens, "PMT_AssignHyphens", "Silben mit Noten verknüpfen",
               "Assign hyphens to notes", "", &TMainForm::MMT_AssignHyphensClick}});

  displayMemo_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(displayMemo_, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& at) {
    // The popup opens only while a song is loaded.
    if (song_.MidiFileLoaded) popup->exec(displayMemo_->mapToGlobal(at));
  });
}

bool TMainForm::Wanted(const QAction* action) { return action != nullptr && action->isEnabled(); }

// Every rule derives from song_ and commands_, so callers change those first and then call this.
// While the text editor runs (Editing is Text), lyrics is false, so Edit, Hide note and the others
// turn grey, but Load TXT stays on. In Positions or Punctuation mode, loading text is off as well.
void TMainForm::UpdateCommands() {
  const bool loaded = song_.MidiFileLoaded;
  const TEditing editing = commands_.Editing;
  const bool idle = editing == TEditing::None;
  const bool lyrics = loaded && song_.HyphenArrayElements > 0 && idle;
  const bool hidden = lyrics && song_.LastHiddenNote != nullptr;
  // A stopped Remove punctuation is corrected through Edit with MTC.
  const bool positions = lyrics || editing == TEditing::Punctuation;
  // A song can be saved while nothing is edited or while only an imported text waits in the
  // editor.
  const bool songSave = loaded && (idle || editing == TEditing::LoadedText);
  const bool loadText = loaded && editing != TEditing::Positions && editing != TEditing::Punctuation;
  // A nonzero Tag marks the transpose window as open; before that window exists, it counts as
  // closed.
  const bool transposeOpen = transposeForm_ != nullptr && transposeForm_->Tag() != 0;
  const std::pair<QAction*, bool> offered[] = {
      {MM_Text->menuAction(), loaded},
      {MM_Edit->menuAction(), loaded},
      {MM_XFChords->menuAction(), loaded},
      {MMXFC_Insert, loaded},
      {MMF_Save, songSave},
      {MMF_SaveAs, songSave},
      {MMT_LoadTXT, loadText},
      {MMT_LoadRTF, loadText},
      {MMT_Save, lyrics},
      {MMT_SaveAs, lyrics},
      {MMT_Edit, lyrics},
      {PMT_Edit, lyrics},
      {MMT_EditMTC, positions},
      {PMT_EditMTC, positions},
      {MMT_ExtractPunctuation, lyrics},
      {MMT_HideNote, lyrics},
      {PMT_HideNote, lyrics},
      {MMT_UndoHideNote, hidden},
      {PMT_UndoHideNote, hidden},
      {MMT_AssignHyphens, lyrics},
      {PMT_AssignHyphens, lyrics},
      {MMT_Quantize, lyrics},
      // An edit leaves the baseline as it is.
      {MMT_UndoQuantize, commands_.QuantizeBaseline},
      {MMT_Move, lyrics},
      {MMT_Delete, lyrics},
      // No tempo change under a playback, and never the tempo and transpose
      // windows open together.
      {MME_Tempo, !commands_.TransportPlaying && !transposeOpen},
      {MME_Transpose, !commands_.TempoWindowOpen},
      {MMH_CheckUpdates, !commands_.UpdateCheckWaiting},
  };
  for (const auto& [action, on] : offered) action->setEnabled(on);

  // setChecked fires toggled on MMXFC_Show, and the connected lambda writes the same value back
  // into commands_.
  MMXFC_Show->setChecked(commands_.ShowXFChords);
  // A style item is checked when its data equals StyleIndex; scale items are matched by their
  // position in the list.
  for (QAction* style : styleItems_) style->setChecked(style->data().toInt() == commands_.StyleIndex);
  for (std::size_t k = 0; k < scaleItems_.size(); ++k)
    scaleItems_[k]->setChecked(static_cast<std::int32_t>(k) == commands_.ScaleIndex);
}

void TMainForm::SetEditing(TEditing editing) {
  commands_.Editing = editing;
  UpdateCommands();
}

void TMainForm::SetTransportPlaying(bool playing) {
  commands_.TransportPlaying = playing;
  UpdateCommands();
}

// ---------------------------------------------------------------- display

void TMainForm::ApplyDisplayText() {
  // Replaces the memo's text with the laid-out lines and scrolls to the top.
  displayMemo_->setPlainText(MemoText(view_.Lines));
  displayMemo_->verticalScrollBar()->setValue(0);
}

void TMainForm::ApplySelection() {
  QScrollBar* scroll = displayMemo_->verticalScrollBar();
  // Scrolls first, so the selection starts from the view's top line.
  if (scroll->value() != view_.TopLine) scroll->setValue(view_.TopLine);
  QTextCursor cursor(displayMemo_->document());
  // Converts view_ offsets into positions in the memo's document before selecting.
  const int start = TwoCharToOneCharOffset(view_, view_.SelStart);
  const int end = TwoCharToOneCharOffset(view_, view_.SelStart + view_.SelLength);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  // Selecting moves the view; keep the spot line where the highlight put it.
  displayMemo_->setTextCursor(cursor);
  scroll->setValue(view_.TopLine);
}

void TMainForm::RedrawLyrics() {
  // Rebuilds view_ and hyphensOnlyMemo_ from the song, with or without chord lines. The memo then
  // jumps to the top, so callers select again afterwards.
  LayOutLyrics(song_, view_, hyphensOnlyMemo_, commands_.ShowXFChords, songLength_);
  ApplyDisplayText();
}

// ---------------------------------------------------------------- chord commands

void TMainForm::MME_TransposeClick() {
  if (!song_.MidiFileLoaded) return;
  // The checks run in order (chord import, text editor, XF chords), and only the first open window
  // is named.
  const auto refuse = [this](const char* english, const char* german) {
    messages_->Information(this, Text(std::string("Please, first close the \"") + english + "\" window!",
                                      std::string("Bitte zuerst das Fenster \"") + german +
                                          "\" schliessen!"));
  };
  if (ChordImportOpen()) return refuse("Import chords", "Akkorde importieren");
  if (EditingText()) return refuse("Edit text", "Text bearbeiten");
  if (xfChordsForm_->Tag() != 0) return refuse("Edit XF chords", "XF-Akkorde bearbeiten");
  transposeForm_->Open();
  // Refreshes the menus, so Tempo turns grey while transpose is open.
  UpdateCommands();
}

// Returns true after telling the user; callers stop at that point.
bool TMainForm::RefusedWhileEditing() {
  // What the chord windows write would miss the text the editor still holds.
  if (!EditingText()) return false;
  messages_->Information(this, Text("Please, first end the Edit mode!", "Bitte zuerst den Bearbeitungsmodus beenden!"));
  return true;
}

void TMainForm::MMXFC_EditClick() {
  if (!song_.MidiFileLoaded || RefusedWhileEditing()) return;
  if (song_.LyricsOnlyLines) {
    messages_->Information(
        this, Text("The Lyrics in this midifile are synchronized line wise!\rEditing the XF chords is not possible.",
                   "Die Lyrics in diesem Midifile wurde zeilenweise synchronisiert!\rDamit ist die "
                   "Bearbeitung der XF-Akkorde nicht möglich."));
    return;
  }
  // Reached only with a loaded song, no text edit running and syllable-wise lyrics.
  xfChordsForm_->OpenChordLines();
}

void TMainForm::MMXFC_EditMTCClick() {
  if (song_.MidiFileLoaded) xfChordsForm_->OpenPositionText();
}

// Pauses only if playing, respells, redraws and selects the syllable at the player's time, then
// resumes only what it paused. The song is marked edited only when at least one chord changed, and
// a song without XF chords is left alone.
void TMainForm::RespellChords(bool toSharps) {
  if (!song_.MidiFileLoaded || song_.XF_Counter <= 0) return;
  const bool wasPlaying = PauseForSongChange();
  if (RespellXFChords(song_, toSharps) > 0) SongEdited();
  RedrawLyrics();
  SelectHyphenAtPosition(PlayerTimePosition());
  if (wasPlaying) ResumePlayback();
}

void TMainForm::MMXFC_ConvertBHClick() { RespellChords(true); }
void TMainForm::MMXFC_ConvertHBClick() { RespellChords(false); }

void TMainForm::MMXFC_ShowClick() {
  // The item's check mark has already turned over; it is the setting.
  settings_.WriteBoolToIniFile(SettingsSection, "ShowXFChords", ShowXFChords());
  if (!song_.MidiFileLoaded) return;
  const bool wasPlaying = PauseForSongChange();
  RedrawLyrics();
  SelectHyphenAtPosition(PlayerTimePosition());
  if (wasPlaying) ResumePlayback();
}

void TMainForm::MMXFC_InsertClick() {
  // A text edit in progress blocks the chord import, as it blocks the XF chords editor.
  if (song_.MidiFileLoaded && !RefusedWhileEditing()) importChords_->ShowForSong();
}

void TMainForm::ClearChordImportPreview() { importChords_->Memo->clear(); }

// ---------------------------------------------------------------- hooks

void TMainForm::ShowMessage(const std::string& text) { messages_->Information(this, text); }

// Kept for RedrawLyrics' layout, and passed on to the player when one is attached.
void TMainForm::SetSongLength(std::int32_t ms) {
  songLength_ = ms;
  if (options_.Player != nullptr) options_.Player->SetSongLength(ms);
}

std::int32_t TMainForm::PlayerTimePosition() const {
  // Without a player the position is 0, so selections fall back to the song's start.
  return options_.Player != nullptr ? options_.Player->Position() : 0;
}

void TMainForm::SetPlayerTimePosition(std::int32_t ms) {
  if (options_.Player != nullptr) options_.Player->SetPosition(ms);
}

void TMainForm::MoveToPosition(std::int32_t ms) {
  if (options_.Player != nullptr) options_.Player->MoveToPosition(ms);
}

void TMainForm::SetPosSlider(std::int32_t value, std::int32_t maximum) {
  // A negative maximum is raised to 0.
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
  // -1 means no syllable is current; CurrentSyllable then returns -1 too.
  view_.CurrentHyphen = -1;
}

void TMainForm::RedrawChangedLyrics() {
  // The display list may gain or lose chord lines: find the same syllable again.
  const std::int32_t syllable = CurrentSyllable();
  const bool wasSet = view_.CurrentHyphen >= 0;
  RedrawLyrics();
  view_.CurrentHyphen = -1;
  // With display OrgIndex values 0, 1, -1 (a chord line), 2 and syllable 1 before, indices 0 and 1
  // are taken, 2 is skipped and 3 stops the loop, leaving CurrentHyphen 1. With no syllable
  // before, it stays -1.
  for (std::int32_t k = 0; wasSet && k < song_.dHyphenArrayElements; ++k) {
    const std::int32_t org = song_.dHyphenArray[static_cast<std::size_t>(k)].OrgIndex;
    if (org < 0) continue;
    if (org > syllable) break;
    view_.CurrentHyphen = k;
  }
  ShowCurrentHyphen();
}

void TMainForm::ShowCurrentHyphen() {
  lyrivo::SelectCurrentHyphen(song_, view_);
  ApplySelection();
}

// ---------------------------------------------------------------- syllable timing

void TMainForm::SetResumeAfterSongChange(std::function<void()> resume) {
  // Set by the transport. Without it, ResumePlayback calls the player's Play directly.
  resumeAfterSongChange_ = std::move(resume);
}

// Records whether playback ran and stops it (StopBeforeOpening does nothing without a song). It
// marks the song edited only when the edit reports a change, and restarts playback only if it ran
// before and resume is true.
void TMainForm::EditSongAtRest(const std::function<bool()>& edit, bool resume) {
  const bool playing = Playing();
  StopBeforeOpening();
  if (edit()) SongEdited();
  if (playing && resume) ResumePlayback();
}

void TMainForm::UpdateLyricsCommands() {
  // Syllables gone take the quantize baseline with them, for good.
  if (song_.HyphenArrayElements <= 0) commands_.QuantizeBaseline = false;
  UpdateCommands();
}

void TMainForm::WriteBackTaps() {
  if (lyrivo::WriteBackTappedTimes(song_, *this)) SongEdited();
  UpdateLyricsCommands();
}

void TMainForm::MMT_AssignHyphensClick() {
  if (song_.HyphenArrayElements <= 0) return;
  // Hyphen assignment, hide, undo hide and delete resume playback afterwards; quantize, undo
  // quantize and move leave it stopped.
  EditSongAtRest([this] { return AssignHyphensToNotes(song_, *this); }, true);
  UpdateLyricsCommands();
}

void TMainForm::MMT_HideNoteClick() {
  if (song_.HyphenArrayElements <= 0) return;
  // The player's time is read before EditSongAtRest stops it, and the hide works at that time.
  const std::int32_t at = PlayerTimePosition();
  EditSongAtRest([this, at] { return HideNoteAt(song_, *this, at); }, true);
  UpdateLyricsCommands();
}

void TMainForm::MMT_UndoHideNoteClick() {
  if (song_.HyphenArrayElements <= 0 || song_.LastHiddenNote == nullptr) return;
  EditSongAtRest([this] { return UndoHideNote(song_, *this); }, true);
  UpdateLyricsCommands();
}

void TMainForm::MMT_QuantizeClick() {
  if (song_.HyphenArrayElements <= 0) return;
  // done carries the result out of the lambda, because EditSongAtRest does not return it.
  bool done = false;
  EditSongAtRest(
      [this, &done] {
        done = QuantizeLyrics(song_, *this, stored_.QuantizeFactor);
        return done;
      },
      false);
  // Without a baseline an undo would throw the positions away.
  if (done) commands_.QuantizeBaseline = true;
  UpdateLyricsCommands();
}

void TMainForm::MMT_UndoQuantizeClick() {
  if (song_.HyphenArrayElements <= 0) return;
  // The baseline is dropped before the undo runs, whether or not the undo succeeds, so Undo
  // quantize is offered once per quantize.
  commands_.QuantizeBaseline = false;
  EditSongAtRest([this] { return UndoQuantizeLyrics(song_, *this); }, false);
  UpdateLyricsCommands();
}

void TMainForm::MMT_MoveClick() {
  if (song_.HyphenArrayElements <= 0) return;
  TLyricsMoveForm form(this, !song_.Settings.German());
  // A dialog that is not accepted changes nothing.
  if (form.exec() != QDialog::Accepted) return;
  const std::int32_t ms = form.E_LyricsMove->value();
  EditSongAtRest([this, ms] { return MoveLyrics(song_, *this, ms); }, false);
  UpdateLyricsCommands();
}

void TMainForm::MMT_ExtractPunctuationClick() {
  if (EditingText() || song_.HyphenArrayElements <= 0) return;
  // The editor's save, on a text it does not show: the syllables keep their
  // positions and lose their punctuation.
  textEditForm_->SetMemoLines(PunctuationFreeEditLines(song_));
  // Hidden, as the editor is set up for a position edit here.
  textEditForm_->Btn_Hyphenate->setVisible(false);
  textEditForm_->Tag = emPositions;
  SetEditing(TEditing::Punctuation);
  // A stop (an invalid position text) leaves the hidden editor in edit mode:
  // Edit with MTC shows it for correction.
  textEditForm_->Btn_SaveClick();
}

void TMainForm::MMT_DeleteClick() {
  if (song_.HyphenArrayElements <= 0) return;
  if (!messages_->YesNo(this, Text("Delete the lyrics?", "Sollen die Lyrics entfernt werden?"))) return;
  EditSongAtRest([this] { return DeleteAllLyrics(song_, *this); }, true);
  // Otherwise the chord import's preview would keep showing the deleted lyrics.
  ClearChordImportPreview();
  UpdateLyricsCommands();
}

// ---------------------------------------------------------------- opening

void TMainForm::OpenFile(const std::string& FileToOpen) {
  // The wait cursor is restored at the end on every path. The memo and view are cleared first, so
  // nothing of the old song shows while the new one is read.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  displayMemo_->clear();
  view_.Clear();
  // Every window that shows the song closes.
  CloseSongWindows();
  // Reads the file into song_ and voices_, with this window as the hooks it reports through.
  const TOpenSongResult result = OpenSong(song_, FileToOpen, voices_, *this);
  // The song as read, or none at all: nothing is unsaved.
  commands_.SongModified = false;
  if (result.Loaded) {
    setWindowTitle(QString::fromStdString(std::string(kTitle) + " - " + NameOf(FileToOpen)));
    textEditForm_->SetQuerryForRules(true);
    textFileName_.clear();
    commands_.QuantizeBaseline = false;
    // Also runs UpdateCommands for the newly loaded song.
    SetEditing(TEditing::None);
    ResetEditCaptions();
  } else {
    // A failed read resets song_ to an empty song with the menus as at start-up, then names the
    // error.
    FreeSong();
    messages_->Information(this, OpenSongErrorMessage(FileToOpen, song_.Settings.German(), result.Error));
  }
  // The tempo window shows the new song's offset whether or not the read succeeded.
  editTempoForm_->FollowSong(song_);
  if (song_.MidiFileLoaded) UpdateRecentFiles();
  QGuiApplication::restoreOverrideCursor();
}

// Every window is closed as if cancelled, so nothing chosen or typed for the old song is applied
// to the next one.
void TMainForm::CloseSongWindows() {
  if (importChords_ != nullptr) importChords_->ForgetSong();
  if (xfChordsForm_ != nullptr) xfChordsForm_->CloseForNewSong();
  // emClosed marks the text editor as not running; any other tag is cancelled.
  if (textEditForm_ != nullptr && textEditForm_->Tag != emClosed) textEditForm_->Btn_CancelClick();
  if (xfInfoForm_ != nullptr) xfInfoForm_->CloseAsCancel();
  if (editTempoForm_ != nullptr) editTempoForm_->CloseAsCancel();
  // An amount left from the last song would transpose the next one on OK.
  if (transposeForm_ != nullptr) transposeForm_->ResetAmount();
}

void TMainForm::FreeSong() {
  // Nothing of the song stays reachable: an empty song, an empty display and
  // the menus as at start-up.
  CloseSongWindows();
  ResetToEmptySong(song_);
  commands_.SongModified = false;
  commands_.QuantizeBaseline = false;
  hyphensOnlyMemo_.clear();
  ShowNoLyrics(song_, view_);
  ApplyDisplayText();
  editTempoForm_->FollowSong(song_);
  UpdateCommands();
  setWindowTitle(Q(kTitle));
  SetPosSlider(0, 0);
  SetPositionLabel("1:01");
}

void TMainForm::RememberFolder(const std::string& fileName) {
  // Paths are case-sensitive here: the folder is kept as written.
  const std::string folder = FolderOf(fileName);
  // Writes the setting only when the folder actually changes.
  if (folder == lastMidiPathSource_) return;
  lastMidiPathSource_ = folder;
  settings_.WriteStrToIniFile(SettingsSection, "LastMidiPathSource", folder);
}

void TMainForm::SetStopBeforeOpening(std::function<void()> stop) {
  stopBeforeOpening_ = std::move(stop);
}

void TMainForm::StopBeforeOpening() {
  if (!song_.MidiFileLoaded) return;
  // A stop set through SetStopBeforeOpening takes precedence; otherwise the player is stopped
  // directly, and only while it plays.
  if (stopBeforeOpening_) {
    stopBeforeOpening_();
  } else if (Playing()) {
    options_.Player->StopForSongChange();
  }
}

bool TMainForm::MayDropTypedText() {
  // One question covers all three editors; with nothing typed, it returns true without asking.
  const bool typed = (textEditForm_ != nullptr && textEditForm_->TextTyped()) ||
                     (xfChordsForm_ != nullptr && xfChordsForm_->TextTyped()) ||
                     (xfInfoForm_ != nullptr && xfInfoForm_->TextTyped());
  return !typed || messages_->YesNo(this, Text("Discard the text typed in the editor?",
                                               "Den im Editor eingegebenen Text verwerfen?"));
}

void TMainForm::CloseTypedEditors() {
  // Cancels only the editors that hold typed text; the others are left open.
  if (textEditForm_ != nullptr && textEditForm_->TextTyped()) textEditForm_->Btn_CancelClick();
  if (xfChordsForm_ != nullptr && xfChordsForm_->TextTyped()) xfChordsForm_->CloseForNewSong();
  if (xfInfoForm_ != nullptr && xfInfoForm_->TextTyped()) xfInfoForm_->CloseAsCancel();
}

bool TMainForm::MayDropSong() {
  // An unloaded or unmodified song returns true at once. Otherwise Save returns whether the write
  // worked, Discard returns true and Cancel returns false.
  if (!song_.MidiFileLoaded || !commands_.SongModified) return true;
  const std::string name = NameOf(song_.MidiFileName);
  const TSaveChangesButtons buttons{Text("Save", "Speichern"), Text("Discard", "Verwerfen"),
                                    Text("Cancel", "Abbrechen")};
  switch (messages_->SaveDiscardCancel(
      this, Text("Save changes to " + name + "?", "Änderungen an " + name + " speichern?"), buttons)) {
    case TSaveChangesAnswer::Save:
      // A save that did not write keeps the song, as Cancel does.
      return SaveSong();
    case TSaveChangesAnswer::Discard:
      return true;
    case TSaveChangesAnswer::Cancel:
      break;
  }
  return false;
}

void TMainForm::OpenChosenFile(const std::string& chosen) {
  if (!MayDropTypedText() || !MayDropSong()) return;
  // The recent-file list and the folder must work from any working folder;
  // the name keeps its case.
  std::error_code error;
  // With the working folder /home/x, "a/../song.mid" becomes "/home/x/song.mid".
  std::string fileName = std::filesystem::absolute(chosen, error).lexically_normal().string();
  if (error) fileName = chosen;
  RememberFolder(fileName);
  // Playback stops only after both questions are answered, so a refusal leaves it running.
  StopBeforeOpening();
  OpenFile(fileName);
}

void TMainForm::UpdateRecentFiles() { AddToRecentFiles({song_.MidiFileName}); }

void TMainForm::AddToRecentFiles(const std::vector<std::string>& files) {
  // Each name moves to the front, dropping any earlier copy, and the list is then cut to nine.
  // With A, B, C and files {B}, the result is B, A, C.
  if (files.empty()) return;
  for (const std::string& name : files) {
    lastMidifilesList_.erase(std::remove(lastMidifilesList_.begin(), lastMidifilesList_.end(), name),
                             lastMidifilesList_.end());
    lastMidifilesList_.insert(lastMidifilesList_.begin(), name);
    if (lastMidifilesList_.size() > 9) lastMidifilesList_.resize(9);
  }
  std::string joined;
  for (std::size_t i = 0; i < lastMidifilesList_.size(); ++i) {
    // Stored in the settings as a single tab-separated string.
    if (i > 0) joined += '\t';
    joined += lastMidifilesList_[i];
  }
  settings_.WriteStrToIniFile(SettingsSection, "LastMidifilesList", joined);
  ShowRecentFiles();
}

void TMainForm::ShowRecentFiles() {
  // The History submenu is hidden while the list is empty.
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
  // Tags outside the list and files deleted since are ignored without a message.
  if (tag < 0 || static_cast<std::size_t>(tag) >= lastMidifilesList_.size()) return;
  const std::string fileName = lastMidifilesList_[static_cast<std::size_t>(tag)];
  if (!FileExists(fileName)) return;
  OpenChosenFile(fileName);
}

void TMainForm::Autoload(const std::string& fileName) {
  autoloadFileName_ = fileName;
  // A name that is not present changes no flag, so nothing is opened.
  if (!NameExists(autoloadFileName_)) return;
  autoloadWaiting_ = true;
  AutoloadWhenReady();
}

void TMainForm::SetAllFormsCreated(bool on) {
  allFormsCreated_ = on;
  // Any of the three conditions may be met last, so each setter tries again.
  AutoloadWhenReady();
}

void TMainForm::SetMidiDriverReady(bool on) {
  midiDriverReady_ = on;
  AutoloadWhenReady();
}

// From the event loop, never inside a drop or inside the output's start-up
// that set the last flag.
void TMainForm::AutoloadWhenReady() {
  if (autoloadWaiting_ && allFormsCreated_ && midiDriverReady_)
    QMetaObject::invokeMethod(this, &TMainForm::AutoloadTimerTimer, Qt::QueuedConnection);
}

void TMainForm::AutoloadTimerTimer() {
  // Checked again because a flag may have changed while the call was queued. The waiting flag is
  // cleared before opening, so one request opens at most once.
  if (!autoloadWaiting_ || !allFormsCreated_ || !midiDriverReady_) return;
  autoloadWaiting_ = false;
  if (NameExists(autoloadFileName_)) OpenChosenFile(autoloadFileName_);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted, as links; other drags go to the base class.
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
  // The lowercase copy is used only for the test: "Song.MID" passes, and the original spelling is
  // opened. ".mid" may stand anywhere in the name.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A drop without ".mid" passes an empty name, which Autoload stores and then ignores.
  Autoload(lower.find(".mid") != std::string::npos ? first : std::string());
}

// ---------------------------------------------------------------- saving

void TMainForm::MMF_SaveClick() { SaveSong(); }

bool TMainForm::SaveSong() {
  if (!song_.MidiFileLoaded) return false;
  // A format 0 file is written as type index 1 (format 0); any other format as index 2 (format 1).
  return SaveAs(song_.MidiFileName, song_.MidiFileFormat == 0 ? 1 : 2);
}

void TMainForm::MMF_SaveAsClick() {
  if (!song_.MidiFileLoaded) return;
  // The dialog's type index is the format plus one: format 0 preselects 1 and format 1 preselects
  // 2.
  const auto choice = fileDialogs_->SaveMidiFile(this, lastMidiPathSource_,
                                                 NameOf(song_.MidiFileName),
                                                 song_.MidiFileFormat + 1);
  if (!choice) return;
  if (!SaveAs(choice->FileName, choice->FileTypeIndex)) return;
  // The song now lives in the written file.
  song_.MidiFileName = choice->FileName;
  // Index 1 records format 0; any other index records format 1.
  song_.MidiFileFormat = choice->FileTypeIndex == 1 ? 0 : 1;
  setWindowTitle(QString::fromStdString(std::string(kTitle) + " - " + NameOf(choice->FileName)));
  UpdateRecentFiles();
}

bool TMainForm::SaveAs(const std::string& fileName, int fileTypeIndex) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // True only when the writer reports success; only then is the song marked unmodified.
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
  if (ok) commands_.SongModified = false;
  return ok;
}

// ---------------------------------------------------------------- song windows

void TMainForm::MMXFC_XFInfoHeaderClick() {
  if (!song_.MidiFileLoaded) return;
  xfInfoForm_->Open(song_);
}

void TMainForm::MME_TempoClick() {
  if (!song_.MidiFileLoaded) return;
  // The tempo window receives this window as its hooks for the player move after OK.
  editTempoForm_->Open(song_, *this);
}

TMultiFileForm* TMainForm::MultiFileForm() const {
  // Null when no batch window is held or the held object is not a TMultiFileForm.
  return qobject_cast<TMultiFileForm*>(multiFileForm_.data());
}

void TMainForm::MMF_MultiClick() {
  // An existing batch window blocks a second one.
  if (MultiFileForm() != nullptr) return;
  // The batch window frees the song when it runs or closes.
  if (!MayDropTypedText() || !MayDropSong()) return;
  // Text given up closes now, not behind the batch window once that frees
  // the song.
  CloseTypedEditors();
  auto* form = new TMultiFileForm(*this, this);
  multiFileForm_ = form;
  form->show();
}

// ---------------------------------------------------------------- lyrics editor

std::int32_t TMainForm::CurrentSyllable() const {
  // count is bounded by both the element counter and the array's size, so the index stays inside
  // the array. If CurrentHyphen 5 is a chord line (OrgIndex -1) and index 4 has OrgIndex 3, the
  // result is 3; with no syllable at or before the current hyphen, the result is -1.
  const std::int32_t count = std::min<std::int32_t>(song_.dHyphenArrayElements,
                                                    static_cast<std::int32_t>(song_.dHyphenArray.size()));
  // Chord lines of the display have no syllable: the one before them counts.
  for (std::int32_t k = std::min(view_.CurrentHyphen, count - 1); k >= 0; --k) {
    const std::int32_t org = song_.dHyphenArray[static_cast<std::size_t>(k)].OrgIndex;
    if (org >= 0) return org;
  }
  return -1;
}

void TMainForm::EditorClosed() {
  SetEditing(TEditing::None);
  ResetEditCaptions();
}

void TMainForm::ResetEditCaptions() {
  // The main and popup items share each caption and are set back together.
  const QString editText = QString::fromStdString(Text("Edit text", "Bearbeiten"));
  const QString editMtcText = QString::fromStdString(Text("Edit hyphens with MTC", "Bearbeiten mit MTC"));
  MMT_Edit->setText(editText);
  PMT_Edit->setText(editText);
  MMT_EditMTC->setText(editMtcText);
  PMT_EditMTC->setText(editMtcText);
}

bool TMainForm::RefusedWhileXFChordsOpen() {
  // The chord editor's lyric lines would no longer match the syllables.
  if (xfChordsForm_->Tag() == 0) return false;
  messages_->Information(this, Text("Please, first close the XF chords window!",
                                    "Bitte erst das XF-Akkorde Fenster schließen!"));
  return true;
}

void TMainForm::MMT_EditClick() {
  if (!song_.MidiFileLoaded || EditingText() || RefusedWhileXFChordsOpen()) return;
  // The plain editor opens at the current syllable with the memo's scroll value and font.
  const TPlainEditText form = BuildPlainEditText(song_, CurrentSyllable());
  textEditForm_->setWindowTitle(QString::fromStdString(Text(" Edit text", " Text bearbeiten")));
  textEditForm_->ShowPlain(form.Text, form.Caret, displayMemo_->verticalScrollBar()->value(),
                           displayMemo_->font());
  SetEditing(TEditing::Text);
}

void TMainForm::MMT_EditMTCClick() {
  if (!song_.MidiFileLoaded || RefusedWhileXFChordsOpen()) return;
  if (EditingText() && textEditForm_->Tag == emPositions && !textEditForm_->isVisible()) {
    // The text of a stopped Remove punctuation, kept for correction.
    textEditForm_->setWindowTitle(QString::fromStdString(Text(" Edit text with MTC", " Text bearbeiten mit MTC")));
    textEditForm_->ShowHeld();
    return;
  }
  // Any other edit in progress blocks a new one.
  if (EditingText()) return;
  const TPositionEditText form = BuildPositionEditText(song_, CurrentSyllable());
  textEditForm_->setWindowTitle(QString::fromStdString(Text(" Edit text with MTC", " Text bearbeiten mit MTC")));
  textEditForm_->ShowPositions(form.Lines, form.CurrentLine, displayMemo_->font());
  SetEditing(TEditing::Positions);
}

// ---------------------------------------------------------------- look, manual, about

void TMainForm::BuildStyleMenu() {
  // Style items come from a table and go under Hell or Dunkel by their Dark flag. Each carries its
  // style index as data, which UpdateCommands compares with commands_.StyleIndex.
  QMenu* style = AddMenu(menuBar(), "MM_Style", Q("Styles"));
  QMenu* light = AddMenu(style, "MMS_StylesLight", Q("Hell"));
  QMenu* dark = AddMenu(style, "MMS_StylesDark", Q("Dunkel"));
  auto* styles = new QActionGroup(this);
  styles->setExclusive(true);
  for (const TStyleItem* item = StyleItemsBegin(); item != StyleItemsEnd(); ++item) {
    QAction* action = (item->Dark ? dark : light)->addAction(Q(item->Text));
    action->setObjectName(Q(item->Name));
    action->setCheckable(true);
    action->setVisible(!item->Hidden);
    action->setData(item->StyleIndex);
    styles->addAction(action);
    const std::int32_t index = item->StyleIndex;
    connect(action, &QAction::triggered, this, [this, index] { MMS_StyleClick(index); });
    styleItems_.push_back(action);
  }
  QMenu* scale = AddMenu(style, "MMS_StyleScale", Q("Scale"));
  auto* scales = new QActionGroup(this);
  scales->setExclusive(true);
  // Tags 0 to 3 give 50 %, 100 %, 150 % and 200 %, and the tag itself becomes the stored
  // ScaleIndex.
  const char* const texts[] = {"50%", "100%", "150%", "200%"};
  const char* const names[] = {"MMS_StyleScale50", "MMS_StyleScale100", "MMS_StyleScale150", "MMS_StyleScale200"};
  for (std::int32_t tag = 0; tag < 4; ++tag) {
    QAction* action = scale->addAction(Q(texts[tag]));
    action->setObjectName(Q(names[tag]));
    action->setCheckable(true);
    action->setData(tag);
    scales->addAction(action);
    connect(action, &QAction::triggered, this, [this, tag] { MMS_StyleScale100Click(tag); });
    scaleItems_.push_back(action);
  }
}

void TMainForm::MarkStyle(std::int32_t styleIndex) {
  const TStyleItem& item = StyleItemFor(styleIndex);
  // The index of the item StyleItemFor returns is kept, not the index passed in.
  commands_.StyleIndex = item.StyleIndex;
  UpdateCommands();
  ApplyStyle(item);
}

void TMainForm::MMS_StyleClick(std::int32_t styleIndex) {
  // The index as clicked is written to the settings before MarkStyle applies it.
  settings_.WriteIntToIniFile(SettingsSection, "StyleIndex", styleIndex);
  MarkStyle(styleIndex);
}

void TMainForm::MMS_StyleScale100Click(std::int32_t tag) {
  commands_.ScaleIndex = tag;
  settings_.WriteIntToIniFile(SettingsSection, "ScaleIndex", tag);
  UpdateCommands();
  SetScale();
}

void TMainForm::SetScale() {
  const double factor = ScaleFactor(commands_.ScaleIndex);
  // A factor of zero or less leaves every size as it is.
  if (factor <= 0) return;
  if (QWidget* base = centralWidget()) ScaleContent(*base, factor);
  // Larger content must not be cut off: the window grows to hold it. The
  // layouts learn of the new sizes only later unless asked now.
  for (QLayout* l : findChildren<QLayout*>()) l->invalidate();
  const QSize need = minimumSizeHint();
  // The window only grows here and never shrinks below its current size.
  if (need.width() > width() || need.height() > height())
    resize(std::max(width(), need.width()), std::max(height(), need.height()));
}

bool TMainForm::OpenUrl(const QUrl& url) {
  return options_.OpenUrl ? options_.OpenUrl(url) : QDesktopServices::openUrl(url);
}

void TMainForm::MMH_ManualClick() {
  // An applicationPath_ of "/opt/app/" gives "/opt/app/Manual/Index.html".
  const std::string p = applicationPath_ + "Manual" + "/" + "Index.html";
  if (!FileExists(p)) {
    messages_->Information(this, Text("File not found:", "Datei nicht gefunden:") + "\r" + p);
    return;
  }
  // A file URL, so that "#" and "%" in the folder stay part of the path.
  if (!OpenUrl(QUrl::fromLocalFile(QString::fromStdString(p)))) {
    messages_->Information(this, Text("The manual could not be opened:",
                                      "Die Bedienungsanleitung konnte nicht geöffnet werden:") +
                                     "\r" + p);
  }
}

void TMainForm::MMS_AboutClick() {
  // Each click creates a new About window.
  auto* about = new TAboutForm(this, versionRoot_);
  about->show();
}

void TMainForm::MMS_SettingsClick() {
  // Created on first use and reused afterwards.
  if (optionsForm_ == nullptr) optionsForm_ = new TOptionsForm(this, *this, outputSwitch_);
  optionsForm_->Open();
}

// ---------------------------------------------------------------- update check

bool TMainForm::UpdateCheckRunning() const { return updateCheck_ != nullptr && updateCheck_->Running(); }

void TMainForm::MMH_CheckUpdatesClick() {
  // A running check ignores further clicks. The check object is built once, with the URL, CA
  // certificates, timeout and size limit taken from the options.
  if (UpdateCheckRunning()) return;
  if (updateCheck_ == nullptr) {
    TUpdateCheckOptions check;
    check.ListUrl = options_.UpdateListUrl.value_or(LYRIVO_UPDATE_LIST_URL);
    check.CaCertificates = QSslCertificate::fromData(QByteArray::fromStdString(options_.UpdateCaCertificatesPem));
    check.TimeoutMs = options_.UpdateTimeoutMs;
    check.MaxBytes = options_.UpdateMaxBytes;
    updateCheck_ = new TUpdateCheck(this, check, versionRoot_,
                                    [this](std::optional<TUpdateAnswer> answer) { UpdateCheckAnswered(answer); });
  }
  // Greys the menu item until UpdateCheckAnswered clears the flag.
  commands_.UpdateCheckWaiting = true;
  UpdateCommands();
  updateCheck_->Start();
}

void TMainForm::UpdateCheckAnswered(const std::optional<TUpdateAnswer>& answer) {
  commands_.UpdateCheckWaiting = false;
  UpdateCommands();
  // A failed transfer stays silent.
  if (!answer) return;
  const std::string title = kTitle;
  switch (answer->Verdict) {
    case TUpdateVerdict::Error:
      messages_->Information(this, Text("Error retreaving data over internet!",
                                        "Fehler beim Herunterladen der Daten über Internet!"));
      break;
    case TUpdateVerdict::NoUpdate:
      messages_->Information(this, Text("There is no update available!", "Es gibt keine Updates für den " + title + "!"));
      break;
    case TUpdateVerdict::Newer: {
      const std::string question =
          Text("There is a newer version available: " + answer->Version + "." + "\r" + "Do you want to download it?",
               "Es gibt die neue Version: " + answer->Version + "." + "\r" + "Soll diese herunter geladen werden?");
      if (messages_->YesNo(this, question)) {
        const std::string download = options_.UpdateDownloadUrl.value_or(LYRIVO_UPDATE_DOWNLOAD_URL);
        // The download address is parsed in strict mode, and an empty one opens nothing.
        if (!download.empty()) OpenUrl(QUrl(QString::fromStdString(download), QUrl::StrictMode));
      }
      break;
    }
  }
}

void TMainForm::MMT_LoadTXTClick(int tag) {
  if (!song_.MidiFileLoaded) return;
  const auto chosen = fileDialogs_->OpenTextFile(this, lastTextPath_, tag, song_.Settings.German());
  if (!chosen) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The folder is remembered even if the import then fails.
  const std::string folder = FolderOf(*chosen);
  if (folder != lastTextPath_) {
    lastTextPath_ = folder;
    settings_.WriteStrToIniFile(SettingsSection, "LastTextPath", folder);
  }
  const TImportResult imported = ImportLyricsFile(*chosen);
  QGuiApplication::restoreOverrideCursor();
  const bool german = song_.Settings.German();
  // Each failure reports its own message and returns before the editor opens.
  switch (imported.Status) {
    case TImportStatus::Ok:
      break;
    case TImportStatus::Empty:
      messages_->Information(this, EmptyFileMessage(*chosen, german));
      return;
    case TImportStatus::TooLarge:
      messages_->Information(this, FileTooLargeMessage(*chosen, german));
      return;
    case TImportStatus::HoldsNul:
      messages_->Information(this, NulBytesMessage(*chosen, german));
      return;
    case TImportStatus::Unreadable:
      messages_->Information(this, UnreadableTextFileMessage(*chosen, german));
      return;
  }
  textEditForm_->ShowImported(imported.Lines);
  // Within an edit, the edit keeps its hold on the menus.
  if (!EditingText()) SetEditing(TEditing::LoadedText);
  // Runs after the editor shows the imported lines, whether or not an edit was already in
  // progress.
  textEditForm_->SetQuerryForRules(true);
}

bool TMainForm::SaveText(const std::string& fileName) {
  // Reports the failure itself, so callers use only the result.
  if (SaveLyricsFile(song_, fileName).Ok()) return true;
  messages_->Information(this, Text("Error saving text file", "Fehler beim Speichern der Textdatei") + "\r" +
                                   NameOf(fileName));
  return false;
}

void TMainForm::MMT_SaveTextClick() {
  if (!song_.MidiFileLoaded) return;
  // Until a Save as has succeeded, Save asks for a name.
  if (textFileName_.empty()) {
    MMT_SaveTextAsClick();
  } else {
    SaveText(textFileName_);
  }
}

void TMainForm::MMT_SaveTextAsClick() {
  if (!song_.MidiFileLoaded) return;
  std::string name = NameOf(song_.MidiFileName);
  // "song.mid" offers "song.txt"; a name without a dot gets ".txt" appended.
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  const auto chosen = fileDialogs_->SaveTextFile(this, lastTextPath_, name + ".txt", song_.Settings.German());
  if (!chosen) return;
  // The name is kept only after a successful write, so a failed save keeps asking.
  if (SaveText(*chosen)) textFileName_ = *chosen;
}

// ---------------------------------------------------------------- closing

void TMainForm::CloseWithoutQuestions() {
  // Makes FormCloseQuery agree without any question.
  closingWithoutQuestions_ = true;
  close();
}

// Refuses during playback, then asks about typed text. A modified song gets Save/Discard/Cancel,
// an unmodified loaded song a plain exit question, and with no song the window closes without
// asking.
bool TMainForm::FormCloseQuery() {
  if (closingWithoutQuestions_) return true;
  if (Playing()) {
    messages_->Information(this, Text("Please not during playback or record!",
                                      "Bitte nicht während der Wiedergabe oder Aufnahme!"));
    return false;
  }
  if (!MayDropTypedText()) return false;
  if (song_.MidiFileLoaded && commands_.SongModified) {
    // The one question of this close: answered, the program quits.
    if (!MayDropSong()) return false;
  } else if (song_.MidiFileLoaded) {
    const std::string title = kTitle;
    const std::string question =
        Text("Do you want to exit " + title + "?", "Wollen Sie den " + title + " beenden?");
    if (!messages_->YesNo(this, question)) return false;
  }
  return true;
}

void TMainForm::StoreWindowRects() {
  settings_.WriteIntToIniFile(SettingsSection, "MainFormLeft", x());
  settings_.WriteIntToIniFile(SettingsSection, "MainFormTop", y());
  settings_.WriteIntToIniFile(SettingsSection, "MainFormHeight", height());
  settings_.WriteIntToIniFile(SettingsSection, "MainFormWidth", width());
  settings_.WriteIntToIniFile(SettingsSection, "XFChordsFormLeft", XFChordsFormLeft_);
  settings_.WriteIntToIniFile(SettingsSection, "XFChordsFormTop", XFChordsFormTop_);
  settings_.WriteIntToIniFile(SettingsSection, "XFChordsFormHeight", XFChordsFormHeight_);
  settings_.WriteIntToIniFile(SettingsSection, "XFChordsFormWidth", XFChordsFormWidth_);
}

void TMainForm::setVisible(bool visible) {
  // Grown for the stored scale before its native window exists: a resize
  // between creation and framing turns the stored frame position into the
  // client's, and the title bar lands above the screen.
  if (visible && !testAttribute(Qt::WA_WState_Created)) SetScale();
  QMainWindow::setVisible(visible);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) {
    // The rectangles are written only when the close goes through.
    StoreWindowRects();
    // An answer must not come after the window has gone.
    if (updateCheck_ != nullptr) updateCheck_->Abort();
    event->accept();
  } else {
    event->ignore();
  }
}

// ---------------------------------------------------------------- chord import, XF chords and transpose windows

ISongHooks& TMainForm::SongHooks() { return *this; }

const std::vector<std::string>& TMainForm::HyphensOnlyMemo() const { return hyphensOnlyMemo_; }

std::string TMainForm::Text(const std::string& english, const std::string& german) const {
  // Both texts are built by the caller; only the song's language setting picks between them.
  return song_.Settings.German() ? german : english;
}

bool TMainForm::PauseForSongChange() {
  // Returns whether playback was paused, so the caller knows whether to resume.
  if (!Playing()) return false;
  StopBeforeOpening();
  return true;
}

void TMainForm::ResumePlayback() {
  if (resumeAfterSongChange_) {
    resumeAfterSongChange_();
  } else if (options_.Player != nullptr) {
    options_.Player->Play();
  }
}

void TMainForm::ShowChangedChords() {
  RedrawLyrics();
  view_.CurrentHyphen = -1;
  SelectHyphenAtPosition(PlayerTimePosition());
}

void TMainForm::ShowChangedLyrics() {
  ShowChangedChords();
  // Set directly rather than through SetEditing, because UpdateLyricsCommands runs UpdateCommands
  // next.
  commands_.Editing = TEditing::None;
  UpdateLyricsCommands();
}

void TMainForm::EditXFChords() { MMXFC_EditClick(); }

void TMainForm::SetXFChordsFormRect(int left, int top, int width, int height) {
  // Kept in memory until StoreWindowRects writes it on close.
  XFChordsFormLeft_ = left;
  XFChordsFormTop_ = top;
  XFChordsFormWidth_ = width;
  XFChordsFormHeight_ = height;
}

bool TMainForm::ChordImportOpen() const { return importChords_->isVisible(); }

void TMainForm::ClearChordImport() { importChords_->ForgetSong(); }

// Lets Tempo become available again once the transpose window has closed.
void TMainForm::TransposeClosed() { UpdateCommands(); }

// ---------------------------------------------------------------- transport, instrument host, settings

void TMainForm::ShowRescaledTempo() { editTempoForm_->FollowSong(song_); }

void TMainForm::ShowRespelledChords() {
  // An open chord editor reads the names it holds in the new spelling: left
  // as they were, its next save would turn an English B into B flat.
  if (xfChordsForm_ != nullptr && xfChordsForm_->isVisible()) xfChordsForm_->RefillChordNames();
  RedrawLyrics();
  SelectHyphenAtPosition(PlayerTimePosition());
}

// ---------------------------------------------------------------- lyrics editor, hyphenation and batch windows

void TMainForm::LyricsSaved() {
  // Marks the song edited, as every other lyric edit does.
  SongEdited();
  // The chord import's preview shows the old lyrics under its chords.
  ClearChordImportPreview();
}

const std::string& TMainForm::ApplicationPath() const { return applicationPath_; }

IFileDialogs& TMainForm::FileDialogs() { return *fileDialogs_; }

const IVoiceNames& TMainForm::Voices() const { return voices_; }

}  // namespace lyrivo
