/*
 * Tests the transpose window, the XF chords editor in its line form (Tag 1) and position-text form
 * (Tag 2), chord respelling, the chord display toggle, and how the lyrics editor, chord import and
 * chord windows refuse to open alongside one another. The fixture builds a TMainForm with
 * recording message boxes, scripted dialogs and a RecordingPlayer. It writes a two-track MIDI file
 * with three XF chords that each test opens through Open(). The player double fingerprints the
 * song's events when play starts and when the window stops it. TearDown fails any test in which
 * the song changed while the player was still playing. Chord names, the first note and the key
 * signature are read back from the song after each action.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "app/ui/MainForm.h"
#include "app/ui/MultiFileForm.h"
#include "app/ui/TransposeForm.h"
#include "chords/ui/ImportChordsForm.h"
#include "chords/ui/XFChordsForm.h"
#include "lyrics/ui/TextEditForm.h"
#include "song/XFChords.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::SmfBuilder;
using test::SmfTrack;

// A player double that notices any change of the song's events while it
// "plays": it fingerprints the song when it starts and when it stops.
class RecordingPlayer final : public IPlayerControl {
 public:
  bool Playing() const override { return IsPlaying; }
  void StopForSongChange() override {
    // A change found here means the window edited the song before stopping the player; the flag
    // keeps that visible after play resumes.
    if (IsPlaying && Fingerprint() != atPlay_) ChangedWhilePlaying = true;
    IsPlaying = false;
    ++Stops;
  }
  void Play() override {
    IsPlaying = true;
    atPlay_ = Fingerprint();
    ++Plays;
  }
  std::int32_t Position() const override { return 0; }
  void SetPosition(std::int32_t) override {}
  void MoveToPosition(std::int32_t) override {}
  void SetSongLength(std::int32_t) override {}

  // Starts playing, then zeroes Plays, so later counts hold only the restarts the window causes.
  void Start() { Play(), Plays = 0; }
  // Also catches a change made while the player is still playing and never stopped.
  bool Changed() const { return ChangedWhilePlaying || (IsPlaying && Fingerprint() != atPlay_); }

  // Must be set before Play or Changed, since Fingerprint walks this song's tracks.
  const TSongStore* Song = nullptr;
  bool IsPlaying = false;
  bool ChangedWhilePlaying = false;
  int Stops = 0;
  int Plays = 0;

 private:
  // Joins each event's first value byte and meta text with '|' separators across all tracks, so
  // any change of a note, chord or lyric alters the string.
  std::string Fingerprint() const {
    std::string f;
    for (const TMyTrack& t : Song->MidiTrack)
      for (PtrMidiEvent e = t.First(); e; e = e->Next()) {
        f += static_cast<char>(e->Value[0]);
        f += e->Meta;
        f += '|';
      }
    return f;
  }
  std::string atPlay_;
};

// Title, "Hello my world" with C and G7, "next again" with Abm; notes on
// channels 1 and 10; a key of E flat.
std::string ChordSongBytes() {
  SmfTrack conductor;
  // Delays are deltas, so the chords fall at ticks 480, 960 and 1920. At 480 ticks per beat in 4/4
  // they read 001.02.000, 001.03.000 and 002.01.000, as the position text test shows. KeySig with
  // -3 is E flat.
  conductor.TimeSig(0, 4, 2).Tempo(0, 500000).KeySig(0, -3, 0).XFChord(480, 0x31, 0, 0x7F, 0x7F)
      .XFChord(480, 0x35, 19, 0x7F, 0x7F).XFChord(960, 0x26, 8, 0x7F, 0x7F).End(7680);
  SmfTrack song;
  // Lines end with a "\r" lyric; the first note-on, key 60 on channel index 0, is what FirstNote
  // reads.
  song.Lyric(0, "Title").Lyric(0, "\r").NoteOn(0, 0, 60, 100).NoteOn(0, 9, 36, 100)
      .Lyric(480, "Hel").Lyric(240, "lo ").Lyric(120, "my ").Lyric(120, "world").Lyric(4, "\r")
      .NoteOff(0, 0, 60).NoteOn(0, 9, 36, 0).Lyric(956, "next ").Lyric(120, "a").Lyric(120, "ga")
      .Lyric(60, "in")
      .Lyric(4, "\r").End(7680);
  const auto bytes = SmfBuilder(1, 480).Track(conductor).Track(song).Build();
  return std::string(bytes.begin(), bytes.end());
}

class ChordWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.Path() / "Documents");
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "en-US");
    options.Messages = &boxes;
    options.FileDialogs = &dialogs;
    options.Player = &player;
    window = std::make_unique<TMainForm>(options);
    // The player double must see the window's song, so it is set only after the window exists.
    player.Song = &window->Song();
    path = dir.Write("chords.mid", ChordSongBytes()).string();
  }
  // Runs after every test, so no window may change the song while the double is still playing.
  void TearDown() override { EXPECT_FALSE(player.Changed()); }

  void Open() {
    window->OpenFile(path);
    ASSERT_TRUE(window->Song().MidiFileLoaded);
    ASSERT_EQ(window->Song().XF_Counter, 3);
    // The streamed element is read only when the check fails, i.e. when a message was shown.
    ASSERT_TRUE(boxes.Shown.empty()) << boxes.Shown[0];
  }
  QAction* Item(const char* name) const { return window->findChild<QAction*>(QString::fromUtf8(name)); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < window->Song().XF_Counter; ++i)
      out.push_back(window->Song().XF_ChordsArray[i].ChordName);
    return out;
  }
  std::uint8_t FirstNote() const {
    // The first note-on in the song track: event type 1 with status 0x9n on any channel.
    for (PtrMidiEvent e = window->Song().MidiTrack[1].First(); e; e = e->Next())
      if (e->DType == 1 && (e->Command & 0xF0) == 0x90) return e->Value[0];
    return 0;
  }
  std::uint8_t Key() const {
    for (PtrMidiEvent e = window->Song().MidiTrack[0].First(); e; e = e->Next())
      if (e->MType == 0x59) return static_cast<std::uint8_t>(e->Meta[0]);
    return 0;
  }
  TEditTransposeForm& Transpose() { return *window->TransposeForm(); }
  TXFChordsForm& Editor() { return *window->XFChordsForm(); }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  test::ScriptedDialogs dialogs;
  RecordingPlayer player;
  std::unique_ptr<TMainForm> window;
  std::string path;
};

TEST_F(ChordWindows, CommandsWorkWithASongAndAreOffWithoutOne) {
  const char* const items[] = {"MME_Transpose", "MMXFC_Edit", "MMXFC_EditMTC", "MMXFC_ConvertBH",
                               "MMXFC_ConvertHB", "MMXFC_Show"};
  for (const char* name : items) {
    // The items themselves stay enabled; only their parent menus are disabled while no song is
    // loaded.
    EXPECT_TRUE(Item(name)->isEnabled()) << name;  // inside the disabled XF chords and Edit menus
  }
  EXPECT_FALSE(Item("MM_XFChords")->isEnabled());
  EXPECT_FALSE(Item("MM_Edit")->isEnabled());
  EXPECT_EQ(Item("MME_Transpose")->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
  // Triggered anyway, nothing opens and nothing is written.
  for (const char* name : {"MME_Transpose", "MMXFC_Edit", "MMXFC_EditMTC", "MMXFC_ConvertBH"})
    Item(name)->trigger();
  EXPECT_FALSE(Transpose().isVisible());
  // Tag 0 means the XF chords editor is closed.
  EXPECT_EQ(Editor().Tag(), 0);

  Open();
  EXPECT_TRUE(Item("MM_XFChords")->isEnabled());
  EXPECT_TRUE(Item("MMXFC_Convert")->isEnabled());
  EXPECT_TRUE(Item("MME_Tempo")->isEnabled());
}

TEST_F(ChordWindows, TransposeWindowMovesTheSongLiveAndCancelRestoresIt) {
  Open();
  Item("MME_Transpose")->trigger();
  ASSERT_TRUE(Transpose().isVisible());
  EXPECT_EQ(Transpose().Tag(), 1);
  EXPECT_EQ(Transpose().size(), QSize(200, 224));
  EXPECT_TRUE(Transpose().CB_Intelligent->isChecked());
  EXPECT_TRUE(Transpose().RB_Mode[0]->isChecked());
  EXPECT_FALSE(Transpose().windowFlags() & Qt::WindowCloseButtonHint);
  // While the transpose window is open the tempo item is not wanted; it is wanted again after OK.
  EXPECT_FALSE(TMainForm::Wanted(Item("MME_Tempo")));

  player.Start();
  // Each change of the spin box transposes at once: one stop and one restart of the player, note
  // 60 to 62, key 253 to 255.
  Transpose().E_Transpose->setValue(2);
  EXPECT_EQ(player.Stops, 1);
  EXPECT_EQ(player.Plays, 1);
  EXPECT_EQ(FirstNote(), 62);
  EXPECT_EQ(Key(), 255);  // E flat + 2 = F
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "A7", "Bbm"}));
  EXPECT_EQ(window->LyricsDisplay().Lines[2].substr(0, 1), "D");

  // A mode turned on transposes once (the one turned off does not).
  Transpose().RB_Mode[1]->setChecked(true);
  EXPECT_EQ(player.Stops, 2);

  Transpose().Btn_Cancel->click();
  EXPECT_FALSE(Transpose().isVisible());
  // Cancel returns both the value and the song to their state as read, and leaves the player
  // playing.
  EXPECT_EQ(Transpose().E_Transpose->value(), 0);
  EXPECT_EQ(FirstNote(), 60);
  EXPECT_EQ(Key(), 253);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "G7", "Abm"}));
  EXPECT_TRUE(player.IsPlaying);
}

TEST_F(ChordWindows, OkAppliesTheShiftOnceMoreFromTheSongAsRead) {
  Open();
  Item("MME_Transpose")->trigger();
  // Plain transposition here, so the chords are moved by exactly -3 semitones.
  Transpose().CB_Intelligent->setChecked(false);
  Transpose().E_Transpose->setValue(-3);
  const std::uint8_t note = FirstNote();
  EXPECT_EQ(note, 57);
  Transpose().Btn_OK->click();
  EXPECT_FALSE(Transpose().isVisible());
  // OK applies -3 to the song as read, not on top of the live preview, so the note stays at 57
  // rather than 54.
  EXPECT_EQ(FirstNote(), note);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "E7", "Fm"}));
  EXPECT_TRUE(TMainForm::Wanted(Item("MME_Tempo")));
  // The window keeps its value for the next use.
  Item("MME_Transpose")->trigger();
  EXPECT_EQ(Transpose().E_Transpose->value(), -3);
  // Reopening with the kept value of -3 must not move the song again.
  EXPECT_EQ(FirstNote(), note);
}

TEST_F(ChordWindows, TheNextSongStartsAtNoTransposition) {
  struct Way {
    const char* What;
    // Leaves the transposed song; `next` is then opened.
    std::function<void()> Leave;
  };
  const Way ways[] = {
      {"opening the next song", [] {}},
      {"a failed opening",
       [this] {
         // 23 'x' bytes are not a MIDI file, so the load fails and no song remains.
         window->OpenChosenFile(dir.Write("broken.mid", std::string(23, 'x')).string());
         ASSERT_FALSE(window->Song().MidiFileLoaded);
       }},
      {"a batch run",
       [this] {
         fs::create_directories(dir.Path() / "empty");
         window->MMF_MultiClick();
         TMultiFileForm* batch = window->MultiFileForm();
         ASSERT_NE(batch, nullptr);
         batch->findChild<QLineEdit*>(QStringLiteral("E_HauptVerzeichniss"))
             ->setText(QString::fromStdString((dir.Path() / "empty").string()));
         batch->findChild<QPushButton*>(QStringLiteral("Btn_Process"))->click();
         // The batch runs without blocking; this waits up to 20 s for it to finish on the empty
         // folder.
         ASSERT_TRUE(QTest::qWaitFor([batch] { return !batch->Converting(); }, 20000));
         ASSERT_FALSE(batch->Converting());
         ASSERT_FALSE(window->Song().MidiFileLoaded);
         batch->close();
       }},
  };
  const std::string next = dir.Write("next.mid", ChordSongBytes()).string();
  // Discards the transposed song when the window asks to save it, so leaving it never blocks on a
  // question.
  boxes.SaveAnswer = TSaveChangesAnswer::Discard;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.What);
    Open();
    Item("MME_Transpose")->trigger();
    Transpose().E_Transpose->setValue(3);
    Transpose().Btn_OK->click();
    ASSERT_EQ(FirstNote(), 63);
    way.Leave();
    window->OpenChosenFile(next);
    ASSERT_TRUE(window->Song().MidiFileLoaded);
    // Whichever way the song was left, the next one starts with the spin box at 0.
    EXPECT_EQ(Transpose().E_Transpose->value(), 0);
    // OK on the next song transposes nothing: it stays as read.
    Item("MME_Transpose")->trigger();
    Transpose().Btn_OK->click();
    EXPECT_EQ(FirstNote(), 60);
    EXPECT_EQ(Key(), 253);
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "G7", "Abm"}));
    // A plain OK at 0 must neither change nor mark the song.
    EXPECT_FALSE(window->SongModified());
    // Leaving a song may have shown messages; cleared so the next way's Open() sees none.
    boxes.Shown.clear();
  }
}

TEST_F(ChordWindows, RefusalsLeaveTheWindowsClosed) {
  Open();
  Item("MMXFC_Edit")->trigger();
  ASSERT_EQ(Editor().Tag(), 1);
  Item("MME_Transpose")->trigger();
  EXPECT_FALSE(Transpose().isVisible());
  ASSERT_EQ(boxes.Shown.size(), 1u);
  // The open chord editor is named in the refusal and the transpose window stays closed.
  EXPECT_EQ(boxes.Shown[0], "Please, first close the \"Edit XF chords\" window!");
  Editor().Btn_Cancel->click();
  EXPECT_EQ(Editor().Tag(), 0);

  TTextEditForm& lyrics = *window->TextEditForm();
  Item("MMT_Edit")->trigger();
  ASSERT_TRUE(window->EditingText());
  Item("MME_Transpose")->trigger();
  EXPECT_EQ(boxes.Shown.back(), "Please, first close the \"Edit text\" window!");
  // With the chord import open as well, the import is named.
  lyrics.Btn_Cancel->click();
  Item("MMXFC_Insert")->trigger();
  Item("MMT_Edit")->trigger();
  ASSERT_TRUE(window->ImportChordsForm()->isVisible());
  ASSERT_TRUE(window->EditingText());
  Item("MME_Transpose")->trigger();
  EXPECT_EQ(boxes.Shown.back(), "Please, first close the \"Import chords\" window!");
  EXPECT_FALSE(Transpose().isVisible());
  lyrics.Btn_Cancel->click();

  // With lyrics synchronized per line the line editor refuses, but the position text editor still
  // opens.
  window->Song().LyricsOnlyLines = true;
  Item("MMXFC_Edit")->trigger();
  EXPECT_EQ(boxes.Shown.back(),
            "The Lyrics in this midifile are synchronized line wise!\rEditing the XF chords is not possible.");
  EXPECT_EQ(Editor().Tag(), 0);
  Item("MMXFC_EditMTC")->trigger();  // the position text opens regardless
  EXPECT_EQ(Editor().Tag(), 2);
}

TEST_F(ChordWindows, ChordLineEditSavesStopsAndRedraws) {
  Open();
  Item("MMXFC_Edit")->trigger();
  ASSERT_TRUE(Editor().isVisible());
  // The memo alternates chord lines and bracketed lyric lines; each chord stands at the column of
  // the syllable it falls on.
  EXPECT_EQ(Editor().MemoLines(),
            (std::vector<std::string>{" ", "[Title]", " C        G7   ", "[Hello my world]",
                                      " Abm       ", "[next again]"}));
  std::vector<std::string> lines = Editor().MemoLines();
  // Dm replaces C in its column and G7 keeps its column, so G7 keeps position 960.
  lines[2] = " Dm       G7";
  Editor().SetMemoLines(lines);
  player.Start();
  Editor().Btn_Save->click();
  EXPECT_TRUE(boxes.Shown.empty());
  EXPECT_EQ(Editor().Tag(), 0);
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_EQ(player.Stops, 1);
  EXPECT_EQ(player.Plays, 0);  // the save leaves the player stopped
  EXPECT_EQ(Names(), (std::vector<std::string>{"Dm", "G7", "Abm"}));
  EXPECT_EQ(window->Song().XF_ChordsArray[1].Position, 960);
  EXPECT_EQ(window->LyricsDisplay().Lines[2].substr(0, 2), "Dm");

  // An invalid name keeps the window open and writes nothing.
  Item("MMXFC_Edit")->trigger();
  lines = Editor().MemoLines();
  lines[4] = " Qx";
  Editor().SetMemoLines(lines);
  Editor().Btn_Save->click();
  // A bad name is reported with its chord and lyric line, and nothing is written.
  EXPECT_EQ(boxes.Shown.back(), "Invalid chord in line 6\rQx\rnext again");
  EXPECT_EQ(Editor().Tag(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Dm", "G7", "Abm"}));
}

TEST_F(ChordWindows, TheXFChordsEditorStaysAboveTheMainWindow) {
  Open();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Item("MMXFC_Edit")->trigger();
  ASSERT_TRUE(Editor().isVisible());
  ASSERT_NE(Editor().windowHandle(), nullptr);
  // The window manager keeps a window above the one it is transient for;
  // X11 marks only dialogs and tool windows so, not plain windows.
  const QWindow* shown = Editor().windowHandle();
  EXPECT_EQ(shown->transientParent(), window->windowHandle());
  // Checked on the native window, since a plain window would not be kept above the main one.
  EXPECT_TRUE(shown->type() == Qt::Tool || shown->type() == Qt::Dialog) << shown->type();
  Editor().Btn_CancelClick();
}

TEST_F(ChordWindows, AnAltLetGoInAnotherWindowNoLongerHoldsBackTheX) {
  Open();
  Item("MMXFC_Edit")->trigger();
  ASSERT_EQ(Editor().Tag(), 1);
  QPlainTextEdit* memo = Editor().Memo;
  QTextCursor caret(memo->document()->findBlockByNumber(2));
  caret.movePosition(QTextCursor::EndOfBlock);
  // The caret goes to the end of the first chord line, so the typed character lands after "G7   ".
  memo->setTextCursor(caret);
  // Alt goes down here, the window loses the keyboard (Alt+Tab) and the
  // release happens elsewhere.
  QTest::keyPress(memo, Qt::Key_Alt);
  QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(memo, &away);
  // Without a key release the window would still see Alt held; the focus loss must clear that so
  // the plain X is typed.
  QTest::keyClick(memo, Qt::Key_X);
  EXPECT_EQ(Editor().MemoLines()[2], " C        G7   x");
  Editor().Btn_CancelClick();
}

TEST_F(ChordWindows, PositionTextEditAndUnchangedSave) {
  Open();
  Item("MMXFC_EditMTC")->trigger();
  ASSERT_EQ(Editor().Tag(), 2);
  EXPECT_EQ(Editor().MemoLines(),
            (std::vector<std::string>{"001.02.000 C", "001.03.000 G7", "002.01.000 Abm"}));
  // The second event of the first track is compared as text to prove an unchanged save writes
  // nothing.
  const std::string before = window->Song().MidiTrack[0].First()->Next()->Meta;
  Editor().Btn_Save->click();  // unchanged: closes, writes nothing
  EXPECT_EQ(Editor().Tag(), 0);
  EXPECT_EQ(window->Song().MidiTrack[0].First()->Next()->Meta, before);

  Item("MMXFC_EditMTC")->trigger();
  // Out of order and with an empty last line: the empty line is ignored and the chords are sorted
  // by position. Dm7 at 002.01.240 is tick 1920 + 240 = 2160 and comes last.
  Editor().SetMemoLines({"001.02.000 C", "002.01.240 Dm7", "002.01.000 Abm", ""});
  Editor().Btn_Save->click();
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "Abm", "Dm7"}));
  EXPECT_EQ(window->Song().XF_ChordsArray[2].Position, 2160);
}

TEST_F(ChordWindows, TranspositionRefillsTheOpenEditor) {
  Open();
  Item("MMXFC_EditMTC")->trigger();
  // The transpose window refuses while the editor is open; a transposition
  // that reaches an open editor (OK of a window opened before) refills it.
  Transpose().Open();
  Transpose().E_Transpose->setValue(1);
  EXPECT_EQ(Editor().MemoLines(),
            (std::vector<std::string>{"001.02.000 Db", "001.03.000 Ab7", "002.01.000 Am"}));
  // The refilled text matches the song, so the save writes nothing and Cancel can still restore C,
  // G7 and Abm.
  Editor().Btn_Save->click();  // as refilled: nothing to write
  Transpose().Btn_Cancel->click();
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "G7", "Abm"}));
}

TEST_F(ChordWindows, RespellingPausesAndResumes) {
  Open();
  player.Start();
  // Flat names are respelled as sharps (Abm becomes G#m) with one stop and one restart, and the
  // display is redrawn; ConvertHB turns them back.
  Item("MMXFC_ConvertBH")->trigger();
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "G7", "G#m"}));
  EXPECT_EQ(player.Stops, 1);
  EXPECT_EQ(player.Plays, 1);
  EXPECT_EQ(window->LyricsDisplay().Lines[4].substr(0, 3), "G#m");
  Item("MMXFC_ConvertHB")->trigger();
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "G7", "Abm"}));
}

TEST_F(ChordWindows, ShowToggleTwiceRestoresViewAndSetting) {
  Open();
  const auto chordView = window->LyricsDisplay().Lines;
  const TSettingsStore& settings = window->SettingsStore();
  ASSERT_TRUE(Item("MMXFC_Show")->isChecked());
  player.Start();
  Item("MMXFC_Show")->trigger();
  // The default passed is the opposite of the expected value, so a key that was never written
  // fails the check.
  EXPECT_FALSE(settings.ReadBoolFromIniFile(SettingsSection, "ShowXFChords", true));
  // Without chord lines the first display line is the title.
  EXPECT_EQ(window->LyricsDisplay().Lines[0], "Title");
  EXPECT_EQ(player.Stops, 1);
  EXPECT_EQ(player.Plays, 1);
  Item("MMXFC_Show")->trigger();
  EXPECT_TRUE(settings.ReadBoolFromIniFile(SettingsSection, "ShowXFChords", false));
  // Showing the chords again rebuilds exactly the view from before the two toggles.
  EXPECT_EQ(window->LyricsDisplay().Lines, chordView);
}

TEST_F(ChordWindows, CopyWithoutSelectionSaysSoAndOpeningASongClosesTheEditor) {
  Open();
  Item("MMXFC_Edit")->trigger();
  Editor().PM_CustomCopyToClipboardClick();
  EXPECT_EQ(boxes.Shown.back(), "There is no text selected!");
  Editor().PM_CustomSelectAllClick();
  EXPECT_TRUE(Editor().Memo->textCursor().hasSelection());
  // Opening a song, even the same file, closes the XF chords editor.
  window->OpenFile(path);
  EXPECT_EQ(Editor().Tag(), 0);
  EXPECT_FALSE(Editor().isVisible());
}

}  // namespace
}  // namespace lyrivo

namespace lyrivo {
namespace {

TEST_F(ChordWindows, TheEditorsRectangleIsStoredWithTheMainWindow) {
  Open();
  Item("MMXFC_Edit")->trigger();
  // Moved and resized while open; Cancel must keep the rectangle for saving.
  Editor().setGeometry(120, 140, 500, 400);
  Editor().Btn_Cancel->click();
  // The rectangle is written only when the main window closes, under the XFChordsForm keys.
  EXPECT_TRUE(window->close());
  const TSettingsStore& settings = window->SettingsStore();
  EXPECT_EQ(settings.ReadIntegerFromIniFile(SettingsSection, "XFChordsFormLeft", 0), 120);
  EXPECT_EQ(settings.ReadIntegerFromIniFile(SettingsSection, "XFChordsFormTop", 0), 140);
  EXPECT_EQ(settings.ReadIntegerFromIniFile(SettingsSection, "XFChordsFormWidth", 0), 500);
  EXPECT_EQ(settings.ReadIntegerFromIniFile(SettingsSection, "XFChordsFormHeight", 0), 400);
}

}  // namespace
}  // namespace lyrivo

namespace lyrivo {
namespace {

TEST_F(ChordWindows, TheLyricsEditorAndTheChordWindowsRefuseEachOther) {
  Open();
  TTextEditForm& lyrics = *window->TextEditForm();
  // Either form of the XF chords editor keeps every lyrics edit command out.
  for (const char* chords : {"MMXFC_Edit", "MMXFC_EditMTC"}) {
    Item(chords)->trigger();
    ASSERT_NE(Editor().Tag(), 0);
    // Both menu and popup items, in line and position-text form, get the same refusal while either
    // chord editor form is open.
    for (const char* edit : {"MMT_Edit", "PMT_Edit", "MMT_EditMTC", "PMT_EditMTC"}) {
      boxes.Shown.clear();
      Item(edit)->trigger();
      EXPECT_EQ(boxes.Shown, std::vector<std::string>{"Please, first close the XF chords window!"})
          << chords << " " << edit;
      EXPECT_FALSE(window->EditingText());
      EXPECT_EQ(lyrics.Tag, 0);
      EXPECT_FALSE(lyrics.isVisible());
    }
    Editor().Btn_Cancel->click();
  }

  // With the XF chords editor closed the lyrics editor opens; it keeps the
  // XF chords editor and the transposer out.
  boxes.Shown.clear();
  Item("MMT_Edit")->trigger();
  ASSERT_TRUE(window->EditingText());
  ASSERT_TRUE(boxes.Shown.empty());
  Item("MMXFC_Edit")->trigger();
  // From the lyrics editor the XF chords editor refuses with a different message than the
  // transposer.
  EXPECT_EQ(boxes.Shown.back(), "Please, first end the Edit mode!");
  EXPECT_EQ(Editor().Tag(), 0);
  Item("MME_Transpose")->trigger();
  EXPECT_EQ(boxes.Shown.back(), "Please, first close the \"Edit text\" window!");
  EXPECT_FALSE(Transpose().isVisible());
  lyrics.Btn_Cancel->click();

  // So does the chord import window, until it is closed.
  Item("MMXFC_Insert")->trigger();
  ASSERT_TRUE(window->ImportChordsForm()->isVisible());
  Item("MME_Transpose")->trigger();
  EXPECT_EQ(boxes.Shown.back(), "Please, first close the \"Import chords\" window!");
  EXPECT_FALSE(Transpose().isVisible());
  // Once the import window is closed the transposer opens with no message.
  window->ImportChordsForm()->Btn_Cancel->click();
  boxes.Shown.clear();
  Item("MME_Transpose")->trigger();
  EXPECT_TRUE(Transpose().isVisible());
  EXPECT_TRUE(boxes.Shown.empty());
  Transpose().Btn_Cancel->click();
}

TEST_F(ChordWindows, TheChordAnalysisClosesTheXFChordsEditor) {
  Open();
  TImportChordsForm& import = *window->ImportChordsForm();
  Item("MMXFC_EditMTC")->trigger();
  ASSERT_EQ(Editor().Tag(), 2);
  Item("MMXFC_Insert")->trigger();
  // Opening the chord import runs a new analysis, which closes the open chord editor.
  EXPECT_EQ(Editor().Tag(), 0);
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_TRUE(import.isVisible());
  EXPECT_EQ(import.Tag, 1);
  // Shown again for the same song, without a new analysis, it leaves the
  // editor open.
  import.Btn_Cancel->click();
  Item("MMXFC_Edit")->trigger();
  // For the same song without a new analysis, the import leaves the editor open.
  Item("MMXFC_Insert")->trigger();
  EXPECT_EQ(Editor().Tag(), 1);
  EXPECT_TRUE(import.isVisible());
}

TEST_F(ChordWindows, ALyricsSaveOrDeleteEmptiesTheChordImportPreview) {
  Open();
  TImportChordsForm& import = *window->ImportChordsForm();
  TTextEditForm& lyrics = *window->TextEditForm();
  const QString preview = QStringLiteral("C        G7\nHello my world");
  Item("MMXFC_Insert")->trigger();
  import.Memo->setPlainText(preview);

  Item("MMT_Edit")->trigger();
  lyrics.Btn_Cancel->click();
  // A cancelled lyrics edit keeps the preview.
  EXPECT_EQ(import.Memo->toPlainText(), preview);

  Item("MMT_Edit")->trigger();
  std::vector<std::string> text = lyrics.MemoLines();
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text[0], "Title");
  text[0] = "New title";
  lyrics.SetMemoLines(text);
  lyrics.Btn_Save->click();
  ASSERT_FALSE(window->EditingText());
  ASSERT_EQ(window->Song().HyphenArray.at(0).Text, "New title");
  // A saved lyrics edit empties the preview but leaves the import window open.
  EXPECT_TRUE(import.Memo->toPlainText().isEmpty());
  EXPECT_TRUE(import.isVisible());  // only the preview goes
  EXPECT_EQ(import.Tag, 1);

  import.Memo->setPlainText(preview);
  // Deleting all lyrics empties the preview as well.
  Item("MMT_Delete")->trigger();
  ASSERT_EQ(window->Song().HyphenArrayElements, 0);
  EXPECT_TRUE(import.Memo->toPlainText().isEmpty());
}

}  // namespace
}  // namespace lyrivo
