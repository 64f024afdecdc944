// The main window: menus, the lyrics display, opening and saving songs, the
// recent-file list, dropped files and the close question. It owns the song
// store and is the song operations' window through ISongHooks.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "app/VoiceNames.h"
#include "app/WindowGeometry.h"
#include "app/ui/MultiFileHost.h"
#include "app/ui/OptionsFormHost.h"
#include "app/ui/TransposeHost.h"
#include "chords/ui/ChordWindowsHost.h"
#include "ui/Dialogs.h"
#include "lyrics/LyricsView.h"
#include "lyrics/ui/LyricsWindowsHost.h"
#include "playback/ui/TransportHost.h"
#include "playback/ui/VSTiFormHost.h"
#include "song/Song.h"
#include "song/SongHooks.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSlider;
class QUrl;
class QWidget;

namespace lyrivo {

class TEditTempoForm;
class TMultiFileForm;
class TXFInfoForm;
class TTextEditForm;
class IOutputSwitch;
class TOptionsForm;
class TUpdateCheck;
struct TUpdateAnswer;
class TImportChordsForm;

// What the window needs of the player; the program passes the MIDI player,
// tests a double.
class IPlayerControl {
 public:
  virtual ~IPlayerControl() = default;
  virtual bool Playing() const = 0;
  // Brings a running playback to rest before the song is replaced.
  virtual void StopForSongChange() = 0;
  virtual std::int32_t Position() const = 0;
  virtual void SetPosition(std::int32_t ms) = 0;
  virtual void MoveToPosition(std::int32_t ms) = 0;
  virtual void SetSongLength(std::int32_t ms) = 0;
  // Resumes a playback paused for an edit (the transport installs its Play).
  virtual void Play() {}
};

// Where the window finds its surroundings; empty fields mean the system's.
struct TMainFormOptions {
  std::string DocumentsFolder;
  std::string SystemLanguage;
  std::optional<TWorkArea> WorkArea;
  IMessageBoxes* Messages = nullptr;    // null: Qt message boxes
  IFileDialogs* FileDialogs = nullptr;  // null: Qt file dialogs
  IPlayerControl* Player = nullptr;     // null: no player
  // Today's date (year, month, day) and the date separator of the XF header;
  // empty: the system clock and the separator of the system's short date format.
  std::function<std::array<int, 3>()> Today;
  std::string DateSeparator;
  std::string ApplicationFolder;        // with its "/"; empty: the executable's folder
  // Opens a file or web address; null: the desktop's default application.
  std::function<bool(const QUrl&)> OpenUrl;
  std::string VersionRoot;  // empty: the build's version
  // Update check; unset addresses are the build's (empty: no check).
  std::optional<std::string> UpdateListUrl;
  std::optional<std::string> UpdateDownloadUrl;
  std::string UpdateCaCertificatesPem;  // trusted besides the system's
  int UpdateTimeoutMs = 30000;
  std::int64_t UpdateMaxBytes = 1024 * 1024;
};

class TEditTransposeForm;
class TXFChordsForm;

class TMainForm final : public QMainWindow,
                        public ISongHooks,
                        private IChordWindowsHost,
                        private ITransposeHost,
                        private ITransportHost,
                        private IVSTiFormHost,
                        private IOptionsFormHost,
                        private ILyricsWindowsHost,
                        private IMultiFileHost {
  Q_OBJECT

 public:
  explicit TMainForm(TMainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Replaces the song with the file (a full path); the callers have stopped
  // the player. Shows the one failure message when it cannot.
  void OpenFile(const std::string& FileToOpen);
  // Opens a file chosen by the user: remembers its folder, stops playback.
  void OpenChosenFile(const std::string& fileName);
  // Opens a file once start-up has finished (a drop, the command line).
  void Autoload(const std::string& fileName);
  // Closes as the user would, but asks nothing and refuses nothing: the
  // system ends the program (logout, shutdown, Ctrl+C in a terminal).
  void CloseWithoutQuestions();

  void SetAllFormsCreated(bool on);
  void SetMidiDriverReady(bool on);
  // What the transport and the instrument host's window are given.
  ITransportHost& TransportHost() { return *this; }
  IVSTiFormHost& VSTiFormHost() { return *this; }

  TSongStore& Song() { return song_; }
  // The build's version, for the about window.
  const std::string& VersionRoot() const { return versionRoot_; }
  const std::string& DocPath() const { return docPath_; }
  const std::string& DataPath() const { return dataPath_; }
  // Everything read at start-up (word lists, window positions, devices).
  const TSettings& StartupSettings() const { return stored_; }
  // The one stop before the song's events change (the transport's where it is installed).
  void StopForSongChange() { StopBeforeOpening(); }
  // The outputs the settings window offers; set once the player exists.
  void SetOutputSwitch(IOutputSwitch* outputs) { outputSwitch_ = outputs; }
  const TSettingsStore& SettingsStore() const { return settings_; }
  const TLyricsDisplay& LyricsDisplay() const { return view_; }
  const std::vector<std::string>& LastMidifilesList() const { return lastMidifilesList_; }
  const std::string& LastMidiPathSource() const { return lastMidiPathSource_; }
  const std::string& CurrLanguage() const { return song_.Settings.CurrLanguage; }
  const std::string& IniFileName() const { return iniFileName_; }
  QPlainTextEdit* DisplayMemo() const { return displayMemo_; }
  // True when the window's state offers the command.
  static bool Wanted(const QAction* action);

  // Redraws the lyrics with chords or as plain lines; the caller then sets
  // the highlight.
  void RedrawLyrics();

  // The menus follow the transport: it reports its Play (true) and every
  // rest after it (false).
  void SetTransportPlaying(bool playing);
  bool ShowXFChords() const { return commands_.ShowXFChords; }
  TXFInfoForm* XFInfoForm() const { return xfInfoForm_; }
  TEditTempoForm* EditTempoForm() const { return editTempoForm_; }
  TMultiFileForm* MultiFileForm() const;
  // The lyrics editor and the edit mode it puts the window in.
  TTextEditForm* TextEditForm() const { return textEditForm_; }
  bool EditingText() const { return commands_.Editing != TEditing::None; }
  IMessageBoxes& Messages() const { return *messages_; }
  // Every committed edit of the song reports here: the song then holds
  // changes that no Save has written. Opening, freeing and saving the song
  // clear the mark.
  void SongEdited() { commands_.SongModified = true; }
  bool SongModified() const { return commands_.SongModified; }
  bool Playing() const { return options_.Player != nullptr && options_.Player->Playing(); }
  TEditTransposeForm* TransposeForm() const { return transposeForm_; }
  TXFChordsForm* XFChordsForm() const { return xfChordsForm_; }
  // The chord import window, made once with this window.
  TImportChordsForm* ImportChordsForm() const { return importChords_; }
  void MMXFC_InsertClick();

  // ISongHooks
  void ShowMessage(const std::string& text) override;
  void SetSongLength(std::int32_t ms) override;
  std::int32_t PlayerTimePosition() const override;
  void SetPlayerTimePosition(std::int32_t ms) override;
  void MoveToPosition(std::int32_t ms) override;
  void SetPosSlider(std::int32_t value, std::int32_t maximum) override;
  void SetPositionLabel(const std::string& text) override;
  void SelectHyphenAtPosition(std::int32_t ms) override;
  void ShowOpenedLyrics() override;
  void RedrawChangedLyrics() override;

 public slots:
  void MMF_OpenFileClick();
  void MMF_Midifile1Click(int tag);
  void MMF_SaveClick();
  void MMF_SaveAsClick();
  void MMF_MultiClick();
  void MME_TempoClick();
  void MMXFC_XFInfoHeaderClick();
  void MMT_EditClick();
  void MMT_EditMTCClick();
  // Load TXT (tag 1) and Load RTF (tag 2).
  void MMT_LoadTXTClick(int tag);
  // The lyrics as a text file: Save asks for a name once per song.
  void MMT_SaveTextClick();
  void MMT_SaveTextAsClick();
  void AutoloadTimerTimer();
  void MMT_HideNoteClick();
  void MMT_UndoHideNoteClick();
  void MMT_AssignHyphensClick();
  void MMT_QuantizeClick();
  void MMT_UndoQuantizeClick();
  void MMT_MoveClick();
  void MMT_DeleteClick();
  void MMT_ExtractPunctuationClick();
  // Styles menu: stores the style and marks its item; every item calls it.
  void MMS_StyleClick(std::int32_t styleIndex);
  // Scale items, by tag 0 to 3.
  void MMS_StyleScale100Click(std::int32_t tag);
  // Applies ScaleIndex to the content, from the 100 % sizes of each control
  // (taken when it is first scaled). At start-up it runs once the event loop
  // does, after the other windows have added their controls.
  void SetScale();
  void MMH_ManualClick();
  void MMS_AboutClick();
  void MMS_SettingsClick();
  // Starts the check in the background; the item waits for its answer.
  void MMH_CheckUpdatesClick();
  bool UpdateCheckRunning() const;
  void MME_TransposeClick();
  void MMXFC_EditClick();
  void MMXFC_EditMTCClick();
  void MMXFC_ConvertBHClick();
  void MMXFC_ConvertHBClick();
  void MMXFC_ShowClick();

 public:
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // What holds the lyrics commands while the lyrics editor has the text:
  // Edit, Edit with MTC, a text file loaded outside an edit (the song's Save
  // items stay), or a stopped Remove punctuation waiting in the hidden
  // editor for Edit with MTC.
  enum class TEditing { None, Text, Positions, LoadedText, Punctuation };
  // Besides the song itself, all that decides what the menus offer and mark.
  struct TCommandState {
    TEditing Editing = TEditing::None;
    // Undo quantize has positions to go back to.
    bool QuantizeBaseline = false;
    // From the transport's Play to its pause or the song's end.
    bool TransportPlaying = false;
    bool TempoWindowOpen = false;
    bool UpdateCheckWaiting = false;
    bool ShowXFChords = true;
    std::int32_t StyleIndex = 0;
    std::int32_t ScaleIndex = 1;
    // The unsaved-changes mark (SongEdited).
    bool SongModified = false;
  };

  void FormCreate();
  bool FormCloseQuery();
  void StoreWindowRects();
  // Posts the open of the waiting file once both start-up flags are set.
  void AutoloadWhenReady();
  void BuildLayout();
  void BuildMenus();
  void ApplyDisplayText();
  void ApplySelection();
  // The one place that sets the enabled and checked state of every menu and
  // pop-up item, from the song and commands_; whatever changes either calls it.
  void UpdateCommands();
  void SetEditing(TEditing editing);
  void ResetEditCaptions();
  void CloseSongWindows();
  // Empties the chord import's preview once the lyrics under it changed; the
  // chords found stay.
  void ClearChordImportPreview();
  std::string TodayText() const;
  // Shows the refusal when the XF chords editor is open.
  bool RefusedWhileXFChordsOpen();
  // Shows the refusal while a lyrics editor is in edit mode.
  bool RefusedWhileEditing();
  // The display entry CurrentHyphen as an index into HyphenArray.
  std::int32_t CurrentSyllable() const;
  void RespellChords(bool toSharps);
  void RememberFolder(const std::string& fileName);
  void StopBeforeOpening();
  // `edit` returns whether it changed the song.
  void EditSongAtRest(const std::function<bool()>& edit, bool resume);
  // Before an open editor closes with the song: text the user typed there is
  // dropped only when the user says so. False: keep everything.
  bool MayDropTypedText();
  // The editors whose typed text the user has just given up, as by Cancel.
  void CloseTypedEditors();
  // Before the song is replaced or the program quits: unsaved changes are
  // saved, dropped or kept as the user answers. False: keep everything.
  bool MayDropSong();
  // The Save command; false when nothing was written.
  bool SaveSong();
  void UpdateLyricsCommands();
  void UpdateRecentFiles();
  void ShowRecentFiles();
  bool SaveAs(const std::string& fileName, int fileTypeIndex);
  void BuildStyleMenu();
  void MarkStyle(std::int32_t styleIndex);
  bool OpenUrl(const QUrl& url);
  void UpdateCheckAnswered(const std::optional<TUpdateAnswer>& answer);
  bool SaveText(const std::string& fileName);
  TWorkArea ScreenWorkArea() const;

  TMainFormOptions options_;
  std::unique_ptr<IMessageBoxes> ownMessages_;
  std::unique_ptr<IFileDialogs> ownFileDialogs_;
  IMessageBoxes* messages_ = nullptr;
  IFileDialogs* fileDialogs_ = nullptr;
  std::function<void()> stopBeforeOpening_;
  std::function<void()> resumeAfterSongChange_;
  TEditTransposeForm* transposeForm_ = nullptr;
  TXFChordsForm* xfChordsForm_ = nullptr;

  TSongStore song_;
  TLyricsDisplay view_;
  TVoiceNames voices_;
  TSettingsStore settings_;
  TSettings stored_;
  std::vector<std::string> hyphensOnlyMemo_;
  std::vector<std::string> lastMidifilesList_;
  std::string lastMidiPathSource_;

  std::string versionRoot_ = LYRIVO_VERSION;
  std::string applicationPath_, docPath_, dataPath_, iniFileName_;
  std::string autoloadFileName_;
  bool autoloadWaiting_ = false;  // a file waits for the start-up to finish
  bool allFormsCreated_ = false;
  bool midiDriverReady_ = false;
  bool handleDragDirectly_ = false;
  TCommandState commands_;
  bool closingWithoutQuestions_ = false;
  std::string textFileName_;
  std::string lastTextPath_;
  std::int32_t songLength_ = 0;
  std::int32_t XFChordsFormLeft_ = 100, XFChordsFormTop_ = 50, XFChordsFormWidth_ = 640,
               XFChordsFormHeight_ = 480;

  QWidget* panelTop_ = nullptr;
  QWidget* panelMiddle_ = nullptr;
  QPlainTextEdit* displayMemo_ = nullptr;
  QSlider* posSlider_ = nullptr;
  QLabel* songPosition_ = nullptr;
  QMenu* history_ = nullptr;
  std::vector<QAction*> midifileItems_;
  // The menus and items, named as their objects.
  QMenu *MM_Text = nullptr, *MM_Edit = nullptr, *MM_XFChords = nullptr;
  QAction *MMS_About = nullptr, *MMS_Settings = nullptr, *MMS_Exit = nullptr;
  QAction *MMF_OpenFile = nullptr, *MMF_Save = nullptr, *MMF_SaveAs = nullptr, *MMF_Multi = nullptr;
  QAction *MMT_LoadTXT = nullptr, *MMT_LoadRTF = nullptr, *MMT_Save = nullptr, *MMT_SaveAs = nullptr,
          *MMT_Edit = nullptr, *MMT_EditMTC = nullptr, *MMT_ExtractPunctuation = nullptr,
          *MMT_HideNote = nullptr, *MMT_UndoHideNote = nullptr, *MMT_AssignHyphens = nullptr,
          *MMT_Quantize = nullptr, *MMT_UndoQuantize = nullptr, *MMT_Move = nullptr, *MMT_Delete = nullptr;
  QAction *MME_Tempo = nullptr, *MME_Transpose = nullptr;
  QAction *MMXFC_Edit = nullptr, *MMXFC_EditMTC = nullptr, *MMXFC_ConvertBH = nullptr,
          *MMXFC_ConvertHB = nullptr, *MMXFC_Insert = nullptr, *MMXFC_Show = nullptr,
          *MMXFC_XFInfoHeader = nullptr;
  QAction *MMH_Manual = nullptr, *MMH_CheckUpdates = nullptr;
  QAction *PMT_Edit = nullptr, *PMT_EditMTC = nullptr, *PMT_HideNote = nullptr, *PMT_UndoHideNote = nullptr,
          *PMT_AssignHyphens = nullptr;
  std::vector<QAction*> styleItems_;
  std::vector<QAction*> scaleItems_;  // by ScaleIndex
  TXFInfoForm* xfInfoForm_ = nullptr;
  TEditTempoForm* editTempoForm_ = nullptr;
  QPointer<QObject> multiFileForm_;
  TTextEditForm* textEditForm_ = nullptr;
  IOutputSwitch* outputSwitch_ = nullptr;
  TOptionsForm* optionsForm_ = nullptr;
  TUpdateCheck* updateCheck_ = nullptr;
  TImportChordsForm* importChords_ = nullptr;

  // The chord import, XF chords and transpose windows' host; the song, the
  // stop, the redraw and the message boxes are public members above.
  ISongHooks& SongHooks() override;
  const std::vector<std::string>& HyphensOnlyMemo() const override;
  std::string Text(const std::string& english, const std::string& german) const override;
  bool PauseForSongChange() override;
  void ResumePlayback() override;
  void ShowChangedLyrics() override;
  void ShowChangedChords() override;
  void EditXFChords() override;
  void SetXFChordsFormRect(int left, int top, int width, int height) override;
  bool ChordImportOpen() const override;
  void ClearChordImport() override;
  void TransposeClosed() override;

  // The transport, the instrument host's window and the settings window;
  // the public members of the same names and the song hooks serve them too.
  QWidget& TopPanel() override { return *panelTop_; }
  QSlider& PosSlider() override { return *posSlider_; }
  QLabel& SongPositionLabel() override { return *songPosition_; }
  // The lyrics view's state: CurrentHyphen and the recording flag the
  // transport shares.
  TLyricsDisplay& LyricsView() override { return view_; }
  // The highlight of CurrentHyphen.
  void ShowCurrentHyphen() override;
  // Tapped times into the song after a pause or the song's end.
  void WriteBackTaps() override;
  // Replaces the stop that runs before a song is replaced (the transport
  // installs its own, which also resets its buttons).
  void SetStopBeforeOpening(std::function<void()> stop) override;
  // Run after a song edit that paused a playback the command keeps going.
  void SetResumeAfterSongChange(std::function<void()> resume) override;
  // The settings as they stand: read at start-up, changed by the settings window.
  TSettings& CurrentSettings() override { return stored_; }
  std::int32_t SongLength() const override { return songLength_; }
  void ShowRespelledChords() override;
  void ShowRescaledTempo() override;

  // The lyrics editor, the hyphenation window and the batch window.
  // (Song, Messages, StopForSongChange, RedrawLyrics, SettingsStore,
  // ShowXFChords and SongHooks of their hosts are members above.)
  void LyricsSaved() override;
  // Leaves the edit mode: the menus as before it, the edit captions reset.
  void EditorClosed() override;
  const std::string& ApplicationPath() const override;
  IFileDialogs& FileDialogs() override;
  const IVoiceNames& Voices() const override;
  // Puts the files at the head of the recent-file list in turn (the last one
  // first) and stores the list once.
  void AddToRecentFiles(const std::vector<std::string>& files) override;
  // Frees the song and leaves the window as after a failed opening, without
  // its message; windows that show the song close as by Cancel.
  void FreeSong() override;
};

}  // namespace lyrivo
