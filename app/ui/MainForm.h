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
#include "ui/Dialogs.h"
#include "lyrics/LyricsView.h"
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

class TMainForm final : public QMainWindow, public ISongHooks {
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
  // Replaces the stop that runs before a song is replaced (the transport
  // installs its own, which also resets its buttons).
  void SetStopBeforeOpening(std::function<void()> stop);

  TSongStore& Song() { return song_; }
  // The build's version, for the about window.
  const std::string& VersionRoot() const { return versionRoot_; }
  const std::string& ApplicationPath() const { return applicationPath_; }
  const std::string& DocPath() const { return docPath_; }
  const std::string& DataPath() const { return dataPath_; }
  // Everything read at start-up (word lists, window positions, devices).
  const TSettings& StartupSettings() const { return stored_; }
  // The settings as they stand: read at start-up, changed by the settings window.
  TSettings& CurrentSettings() { return stored_; }
  std::int32_t SongLength() const { return songLength_; }
  // The one stop before the song's events change (the transport's where it is installed).
  void StopForSongChange() { StopBeforeOpening(); }
  // The outputs the settings window offers; set once the player exists.
  void SetOutputSwitch(IOutputSwitch* outputs) { outputSwitch_ = outputs; }
  TOptionsForm* OptionsForm() const { return optionsForm_; }
  const TSettingsStore& SettingsStore() const { return settings_; }
  const TLyricsDisplay& LyricsDisplay() const { return view_; }
  const std::vector<std::string>& LastMidifilesList() const { return lastMidifilesList_; }
  const std::string& LastMidiPathSource() const { return lastMidiPathSource_; }
  const std::string& CurrLanguage() const { return song_.Settings.CurrLanguage; }
  const std::string& IniFileName() const { return iniFileName_; }
  const std::vector<std::string>& HyphensOnlyMemo() const { return hyphensOnlyMemo_; }
  QPlainTextEdit* DisplayMemo() const { return displayMemo_; }
  QAction* MenuAction(const QString& objectName) const;
  // True when the window's state calls for the command.
  static bool Wanted(const QAction* action);

  // Redraws the lyrics with chords or as plain lines; the caller then sets
  // the highlight.
  void RedrawLyrics();

  // Frees the song and leaves the window as after a failed opening, without
  // its message; windows that show the song close as by Cancel.
  void ClearSong();
  // Puts the files at the head of the recent-file list in turn (the last one
  // first) and stores the list once.
  void AddRecentFiles(const std::vector<std::string>& files);
  void SetCommandEnabled(const char* name, bool on);
  bool ShowXFChords() const;
  IFileDialogs& FileDialogs() { return *fileDialogs_; }
  const IVoiceNames& Voices() const { return voices_; }
  TXFInfoForm* XFInfoForm() const { return xfInfoForm_; }
  TEditTempoForm* EditTempoForm() const { return editTempoForm_; }
  TMultiFileForm* MultiFileForm() const;
  // Syllable timing. The lyrics view's state (CurrentHyphen and the
  // recording flag the transport shares), the highlight of CurrentHyphen,
  // and the write-back of tapped times after a pause or the song's end.
  TLyricsDisplay& LyricsView() { return view_; }
  void ShowCurrentHyphen();
  void WriteBackTaps();
  // Run after a song edit that paused a playback the command keeps going.
  void SetResumeAfterSongChange(std::function<void()> resume);

  // The lyrics editor and the edit mode it puts the window in.
  TTextEditForm* TextEditForm() const { return textEditForm_; }
  bool EditingText() const { return editingText_; }
  // Leaves the edit mode: the menus as before it, the edit captions reset.
  void EndEditing();
  bool QuerryForRules() const { return querryForRules_; }
  void SetQuerryForRules(bool on) { querryForRules_ = on; }
  IMessageBoxes& Messages() const { return *messages_; }
  // Every committed edit of the song reports here: the song then holds
  // changes that no Save has written. Opening, freeing and saving the song
  // clear the mark.
  void SongEdited() { songModified_ = true; }
  bool SongModified() const { return songModified_; }
  // An edit of the song during playback: the one stop, and Play afterwards.
  // PauseForSongChange returns whether a playback was running.
  bool PauseForSongChange();
  bool Playing() const { return options_.Player != nullptr && options_.Player->Playing(); }
  void ResumePlayback();
  bool MP11Chords() const { return stored_.MP11Chords; }
  TEditTransposeForm* TransposeForm() const { return transposeForm_; }
  TXFChordsForm* XFChordsForm() const { return xfChordsForm_; }
  // The XF chords window's rectangle, kept for the settings file.
  void SetXFChordsFormRect(int left, int top, int width, int height);
  // What the transposer's refusals ask of the other windows; set when they
  // are made.
  std::function<bool()> ChordImportOpen = [] { return false; };
  std::function<void()> ClearChordImport = [] {};
  std::function<bool()> TextEditorOpen = [] { return false; };
  // The chord import window, made once with this window.
  TImportChordsForm* ImportChordsForm() const { return importChords_; }
  // Empties the chord import's preview once the lyrics under it changed; the
  // chords found stay.
  void ClearChordImportPreview();
  void MMXFC_InsertClick();
  bool AskYesNo(const std::string& question) { return messages_->YesNo(this, question); }
  // The English or the German text, as the language the window runs in.
  std::string Text(const std::string& english, const std::string& german) const;
  // After a command replaced the syllables: the view redrawn, the highlight
  // at the player's time, the edit mode ended and the lyrics commands as the
  // syllables allow.
  void ShowChangedLyrics();
  // After a command changed only chords: the view redrawn and the highlight
  // at the player's time; the lyrics commands and an edit mode stay.
  void ShowChangedChords();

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
  void FormCreate();
  bool FormCloseQuery();
  void StoreWindowRects();
  // Posts the open of the waiting file once both start-up flags are set.
  void AutoloadWhenReady();
  void BuildLayout();
  void BuildMenus();
  void SetEnglishTexts();
  void ApplyDisplayText();
  void ApplySelection();
  void SetSongMenusEnabled(bool on);
  void CloseSongWindows();
  std::string TodayText() const;
  // The menus while an editor is open; the import leaves the song's Save items.
  void SetEditingMenuState(int mode, bool songSaveToo);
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
  bool editingText_ = false;
  bool songModified_ = false;
  bool querryForRules_ = false;
  bool closingWithoutQuestions_ = false;
  std::string textFileName_;
  std::string lastTextPath_;
  std::int32_t songLength_ = 0;
  std::int32_t ScaleIndex_ = 1;
  std::int32_t XFChordsFormLeft_ = 100, XFChordsFormTop_ = 50, XFChordsFormWidth_ = 640,
               XFChordsFormHeight_ = 480;

  QWidget* panelTop_ = nullptr;
  QWidget* panelMiddle_ = nullptr;
  QPlainTextEdit* displayMemo_ = nullptr;
  QSlider* posSlider_ = nullptr;
  QLabel* songPosition_ = nullptr;
  QMenu* history_ = nullptr;
  std::vector<QAction*> midifileItems_;
  TXFInfoForm* xfInfoForm_ = nullptr;
  TEditTempoForm* editTempoForm_ = nullptr;
  QPointer<QObject> multiFileForm_;
  TTextEditForm* textEditForm_ = nullptr;
  IOutputSwitch* outputSwitch_ = nullptr;
  TOptionsForm* optionsForm_ = nullptr;
  TUpdateCheck* updateCheck_ = nullptr;
  TImportChordsForm* importChords_ = nullptr;
};

}  // namespace lyrivo
