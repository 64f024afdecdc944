// The Text menu's timing commands and tap recording in the main window, with
// the transport and a player stepped by hand on a fake clock.
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "app/ui/MainForm.h"
#include "lyrics/LyricsEditText.h"
#include "lyrics/ui/LyricsMoveForm.h"
#include "lyrics/ui/TextEditForm.h"
#include "playback/PlayerFakes.h"
#include "playback/ui/Transport.h"
#include "song/OpenSong.h"
#include "song/SyllableTiming.h"
#include "song/TimeMap.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

// Both paths are built from build-time directory macros. Open copies each file into the temp dir
// before loading, so the save tests overwrite only that copy.
std::string Demo() { return std::string(LYRIVO_SOURCE_DIR) + "/resources/demo.mid"; }
std::string Schubert() {
  return std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/Schubert_Standchen.mid";
}

// Builds a main window whose documents folder and optional one-key settings file live in a temp
// dir. It also builds a MIDI player on the window's song store, driven by a fake stopwatch, with a
// transport over both. Run steps that clock by hand, so every tap time in the tests is an exact
// millisecond count.
class TimingWindow : public ::testing::Test {
 protected:
  // The settings file is read when the window is made.
  void Make(const std::string& settings = {}) {
    // The settings path and the window options both hang off this folder, so it must exist before
    // either is used.
    fs::create_directories(dir.Path() / "Documents");
    if (!settings.empty()) {
      const std::string ini = SettingsIniFileName(ProductDataPath(DocumentsPath((dir.Path() / "Documents").string())));
      fs::create_directories(fs::path(ini).parent_path());
      // The argument has the form "Key=Value" and is split at the first '='. For example,
      // "TitleArtistInText=0" writes key TitleArtistInText with value 0 into the settings section.
      TSettingsStore(ini).WriteStrToIniFile(SettingsSection, settings.substr(0, settings.find('=')),
                                            settings.substr(settings.find('=') + 1));
    }
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "en-US");
    // Message boxes go to the recorder, so tests read what was shown or asked and choose the
    // answer to questions.
    options.Messages = &boxes;
    options.Player = &control;
    form = std::make_unique<TMainForm>(options);
    dest.names = {"Synth"};
    // The player is made after the window because it plays the window's song store. Setting
    // control.Player on the next line lets the window's commands reach this player.
    player = std::make_unique<TMidiPlayer>(form->Song(), clock, dest, queue, false);
    control.Player = player.get();
    // Output 0 is the single fake destination named just above.
    player->OpenMidiOutput(0);
    // The transport comes last because it needs both the window's host and the player.
    transport = std::make_unique<TTransport>(form->TransportHost(), *player);
  }
  // Open makes the window with default settings if none exists yet. A test that needs a setting,
  // or a menu change before loading, calls Make first.
  void Open(const std::string& source, const std::string& name = "song.mid") {
    if (!form) Make();
    path = (dir.Path() / name).string();
    fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    form->OpenFile(path);
    ASSERT_TRUE(Song().MidiFileLoaded);
  }
  ~TimingWindow() override {
    // The transport is dropped first and the window second, so neither outlives what it was built
    // on.
    transport.reset();
    form.reset();
  }

  TSongStore& Song() { return form->Song(); }
  // Finds a menu action by its object name. Tests dereference the result directly, so the name
  // must exist.
  QAction* Item(const char* name) const { return form->findChild<QAction*>(QString::fromLatin1(name)); }
  // For each millisecond, Run advances the clock by 1 and lets the player send whatever is due.
  // Every 30 ms it calls the display timer's handler by hand, since no event loop runs the QTimer.
  // For example, Run(100) fires the handler at 30, 60 and 90 ms.
  void Run(std::int32_t ms) {
    for (std::int32_t i = 1; i <= ms; ++i) {
      clock.Advance(1);
      player->PlayMidiData();
      if (i % 30 == 0 && transport->DisplayTimer->isActive()) transport->DisplayTimerTimer();
    }
  }
  void Key(int key, const QString& text, bool autoRepeat = false) {
    // The key press is delivered synchronously to the lyrics view, where taps and the record keys
    // are handled. autoRepeat marks a key that is being held down.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(form->DisplayMemo(), &event);
  }
  void Space(bool autoRepeat = false) { Key(Qt::Key_Space, QStringLiteral(" "), autoRepeat); }
  // The lamps keep their on/off state in a dynamic "lit" property, not in any widget state.
  bool Lit(QFrame* lamp) const { return lamp->property("lit").toBool(); }
  // Collects the tick of each HyphenArray entry in order, so that one comparison spots any
  // syllable that moved.
  std::vector<std::int32_t> Ticks() {
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < Song().HyphenArrayElements; ++i)
      out.push_back(Song().HyphenArray[static_cast<std::size_t>(i)].SongPosition);
    return out;
  }
  // The lyric event nodes: the same nodes mean nothing was rewritten.
  std::vector<const TypMidiEvent*> LyricNodes() {
    // Lyric events are read from the last track, and pointers rather than contents are compared,
    // so equal vectors mean no node was replaced.
    std::vector<const TypMidiEvent*> out;
    for (PtrMidiEvent e = Song().MidiTrack.back().First(); e; e = e->Next())
      if (e->MType == 5) out.push_back(e);
    return out;
  }
  const THyphens& Current() {
    return Song().dHyphenArray[static_cast<std::size_t>(form->LyricsDisplay().CurrentHyphen)];
  }
  // The syllable a tap gave its time: the current entry, or the one before
  // a line break the tap took along.
  const THyphens& Tapped() {
    // If the tap moved past a syllable onto a line break "\r", this steps back one. For example, a
    // tap on "Twin" that ends on the break after it still returns "Twin". Entry 0 is never stepped
    // back from.
    std::int32_t k = form->LyricsDisplay().CurrentHyphen;
    if (Song().dHyphenArray[static_cast<std::size_t>(k)].Text == "\r" && k > 0) --k;
    return Song().dHyphenArray[static_cast<std::size_t>(k)];
  }
  // Answers the move window once it is shown.
  void AnswerMove(int ms, bool ok) {
    // A zero-delay single shot runs inside the dialog's modal event loop, after trigger() has
    // shown the dialog and while it is still blocked in it. If no modal widget is active,
    // moveShown stays false and the caller's check fails.
    QTimer::singleShot(0, [this, ms, ok] {
      auto* move = qobject_cast<TLyricsMoveForm*>(QApplication::activeModalWidget());
      if (move == nullptr) return;
      moveShown = true;
      // Checks the dialog's layout: a fixed size, no close button, a range of ±3000 ms, and the
      // main window as parent.
      EXPECT_EQ(move->size(), QSize(245, 85));
      EXPECT_FALSE(move->windowFlags().testFlag(Qt::WindowCloseButtonHint));
      EXPECT_EQ(move->E_LyricsMove->minimum(), -3000);
      EXPECT_EQ(move->E_LyricsMove->maximum(), 3000);
      EXPECT_EQ(move->parentWidget(), form.get());
      EXPECT_EQ(move->L_Text->text(), "Move lyrics by (ms)");
      EXPECT_EQ(move->Btn_Cancel->text(), "Cancel");
      EXPECT_EQ(move->E_LyricsMove->alignment(), Qt::AlignCenter);
      // Setting the value and clicking OK or Cancel closes the dialog, so the trigger() call in
      // the test can return.
      move->E_LyricsMove->setValue(ms);
      (ok ? move->Btn_OK : move->Btn_Cancel)->click();
    });
  }
  std::set<std::int32_t> MelodyNotes() {
    std::set<std::int32_t> out;
    // Melody notes are note-on events (0x90) with nonzero velocity on track 0. A zero velocity
    // means note-off in MIDI and is left out.
    for (PtrMidiEvent e = Song().MidiTrack[0].First(); e; e = e->Next())
      if (e->Command == 0x90 && e->Value[1] > 0) out.insert(e->Position);
    return out;
  }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  test::PlayerControl control;
  test::FakeStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue queue;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TMidiPlayer> player;
  std::unique_ptr<TTransport> transport;
  std::string path;
  bool moveShown = false;
};

// ------------------------------------------------------------------ recording

TEST_F(TimingWindow, RecPlaysWithBothLampsFromTheButtonAndItsKeys) {
  // Each of the four start routes (button, R, r, *) must start playback with both lamps lit.
  // Recording must be on in both the transport and the view, with the view's context menu turned
  // off.
  Open(Demo());
  EXPECT_TRUE(transport->Btn_Rec->isEnabled());
  const std::vector<std::function<void()>> starts = {
      [this] { transport->Btn_Rec->click(); }, [this] { Key(Qt::Key_R, QStringLiteral("R")); },
      [this] { Key(Qt::Key_R, QStringLiteral("r")); }, [this] { Key(Qt::Key_Asterisk, QStringLiteral("*")); }};
  for (std::size_t k = 0; k < starts.size(); ++k) {
    SCOPED_TRACE(k);
    starts[k]();
    EXPECT_EQ(player->PlayerState(), stPlaying);
    EXPECT_TRUE(Lit(transport->PlayLED));
    EXPECT_TRUE(Lit(transport->RecLED));
    EXPECT_TRUE(transport->RecordingTiming);
    EXPECT_TRUE(form->LyricsDisplay().RecordingTiming) << "one state with the view";
    EXPECT_EQ(form->DisplayMemo()->contextMenuPolicy(), Qt::NoContextMenu);
    // The first stop ends recording and turns off the Rec lamp. The second brings the player fully
    // to rest, so the next route starts from the same state.
    transport->Btn_StopClick();
    EXPECT_FALSE(form->LyricsDisplay().RecordingTiming);
    EXPECT_FALSE(Lit(transport->RecLED));
    transport->Btn_StopClick();
  }
}

TEST_F(TimingWindow, TapsTakeThePlayersClockAndAPauseWritesThemBack) {
  Make();
  // With the chord view off, the display holds no chord line before a syllable, so the tap lands
  // on the syllable itself.
  Item("MMXFC_Show")->setChecked(false);  // plain lines: no chord line before a syllable
  Open(Demo());
  const auto before = LyricNodes();
  transport->Btn_Rec->click();
  Run(1234);
  Space();
  // After Run(1234) the tap records the clock exactly. The title entry keeps the time derived from
  // its tick 108.
  EXPECT_EQ(Tapped().TimePosition, 1234);
  EXPECT_EQ(Tapped().Text, "Twin");
  EXPECT_EQ(Song().dHyphenArray[0].TimePosition, SongPositionToTime(Song(), 108)) << "the title";
  const std::int32_t first = Tapped().OrgIndex;
  Space(true);  // a held key repeats: no tap
  EXPECT_EQ(Tapped().OrgIndex, first);
  Run(500);
  Space();
  // The second tap comes 500 ms later: 1234 + 500 = 1734. It goes to the next syllable, OrgIndex
  // first + 1.
  EXPECT_EQ(Tapped().TimePosition, 1734);
  const std::int32_t second = Tapped().OrgIndex;
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(LyricNodes(), before) << "nothing written while recording";

  transport->Btn_StopClick();
  // Writing the times back converts each recorded time to a tick. It also sets MTC from that tick
  // and copies the tick to UndoSongPosition, without marking the text as changed.
  EXPECT_FALSE(Song().TextChanged);
  const THyphens& h = Song().HyphenArray[static_cast<std::size_t>(first)];
  EXPECT_EQ(h.SongPosition, TimeToSongPosition(Song(), 1234));
  EXPECT_EQ(h.MTC, SongPositionToMTC(Song(), h.SongPosition));
  EXPECT_EQ(h.UndoSongPosition, h.SongPosition);
  EXPECT_EQ(Song().HyphenArray[static_cast<std::size_t>(second)].SongPosition, TimeToSongPosition(Song(), 1734));
  EXPECT_EQ(Song().HyphenArray[0].SongPosition, 108) << "the title keeps its tick";
  EXPECT_NE(LyricNodes(), before);

  // The saved file carries the new times.
  form->MMF_SaveClick();
  TSongStore reopened;
  test::RecordingHooks hooks;
  ASSERT_TRUE(OpenSong(reopened, path, test::FakeVoiceNames(), hooks).Loaded);
  EXPECT_EQ(reopened.HyphenArray[static_cast<std::size_t>(first)].SongPosition, h.SongPosition);
}

// Recording and pausing with no taps must leave both the lyric nodes and every tick untouched.
TEST_F(TimingWindow, APauseWithoutTapsRewritesNothing) {
  Open(Demo());
  const auto before = LyricNodes();
  const auto ticks = Ticks();
  transport->Btn_Rec->click();
  Run(700);
  transport->Btn_StopClick();
  EXPECT_EQ(LyricNodes(), before);
  EXPECT_EQ(Ticks(), ticks);
}

TEST_F(TimingWindow, TheSongEndWritesBack) {
  Open(Demo());
  transport->Btn_Rec->click();
  Run(1234);
  Space();
  // In the chord view the chord line and its line break come first.
  EXPECT_EQ(Tapped().Text, "Twin");
  // With the chord view on, the recorded time is 1242, not 1234. The song-end check below uses
  // that recorded value.
  EXPECT_EQ(Tapped().TimePosition, 1242);
  const std::int32_t first = Tapped().OrgIndex;
  // Running 100 ms past the song length ends playback. The display timer stops, recording ends,
  // and the tap is written back without marking the text as changed.
  Run(player->SongLength.load() + 100);
  EXPECT_FALSE(transport->DisplayTimer->isActive());
  EXPECT_FALSE(transport->RecordingTiming);
  EXPECT_FALSE(Song().TextChanged);
  EXPECT_EQ(Song().HyphenArray[static_cast<std::size_t>(first)].SongPosition, TimeToSongPosition(Song(), 1242));
}

TEST_F(TimingWindow, RecAgainGoesOnAtTheNextSyllableAlsoWhenTheViewTurnsToChords) {
  Make();
  Item("MMXFC_Show")->setChecked(false);
  Open(Demo());
  // This is the size of the display array without chord lines, compared again after the view
  // changes.
  const std::int32_t plain = Song().dHyphenArrayElements;
  transport->Btn_Rec->click();
  Run(1000);
  Space();
  Run(400);
  Space();
  const std::int32_t second = Tapped().OrgIndex;
  // The chord view is turned on while still recording. The display array grows, but Tapped still
  // finds the second syllable through OrgIndex.
  Item("MMXFC_Show")->setChecked(true);
  transport->Btn_StopClick();
  EXPECT_GT(Song().dHyphenArrayElements, plain) << "chord lines now";
  EXPECT_EQ(Tapped().OrgIndex, second);
  transport->Btn_Rec->click();
  Run(400);
  Space();
  EXPECT_EQ(Tapped().OrgIndex, second + 1);
  // The stop kept the position, so Rec resumes there: 1000 + 400 + 400 = 1800 ms.
  EXPECT_EQ(Tapped().TimePosition, 1800);
}

TEST_F(TimingWindow, EachTapOnALongSongMovesOneSyllableOn) {
  Open(Schubert());
  transport->Btn_Rec->click();
  Run(2000);
  Space();
  std::int32_t last = form->LyricsDisplay().CurrentHyphen;
  // Up to 40 taps, 100 ms apart, are made on the longer song. The loop ends early if recording
  // stops at the song's end.
  for (int tap = 0; tap < 40 && transport->RecordingTiming; ++tap) {
    Run(100);
    Space();
    const std::int32_t now = form->LyricsDisplay().CurrentHyphen;
    ASSERT_GT(now, last);
    // Between the last syllable and this one lie only line breaks.
    std::int32_t sung = 0;
    // Counts the entries passed that are not line breaks. Exactly one means the tap skipped breaks
    // but no syllable.
    for (std::int32_t k = last + 1; k <= now; ++k)
      if (Song().dHyphenArray[static_cast<std::size_t>(k)].Text != "\r") ++sung;
    EXPECT_EQ(sung, 1) << "tap " << tap;
    last = now;
  }
}

TEST_F(TimingWindow, WithoutTitleAndArtistTheFirstTapTimesEntryZero) {
  // With this setting off, the lyrics have no title or artist entries, so the first tap goes to
  // OrgIndex 0.
  Make("TitleArtistInText=0");
  Open(Demo());
  transport->Btn_Rec->click();
  Run(1234);
  Space();
  EXPECT_EQ(Tapped().OrgIndex, 0);
  EXPECT_EQ(Tapped().TimePosition, 1234);
}

TEST_F(TimingWindow, RecWhileEditingAsksToLeaveEditModeFirst) {
  Open(Demo());
  Item("MMT_Edit")->trigger();
  ASSERT_TRUE(form->EditingText());
  // In edit mode, Rec only shows the message. Recording and playback stay off.
  transport->Btn_Rec->click();
  EXPECT_EQ(boxes.Shown, (std::vector<std::string>{"Please exit edit mode first!"}));
  EXPECT_FALSE(transport->RecordingTiming);
  EXPECT_NE(player->PlayerState(), stPlaying);
}

// ------------------------------------------------------------------ commands

TEST_F(TimingWindow, AssignPutsDemoOnItsNotesAndMoveAndAssignBringThemBack) {
  Open(Demo());
  // Assigning puts the first four entries on ticks 108, 112, 120 and 124. Every later syllable
  // lands on a melody note, except line breaks and entries starting with '-' or '*'.
  EXPECT_TRUE(Item("MMT_AssignHyphens")->isEnabled());
  Item("MMT_AssignHyphens")->trigger();
  const auto assigned = Ticks();
  ASSERT_GT(assigned.size(), 8u);
  EXPECT_EQ(std::vector<std::int32_t>(assigned.begin(), assigned.begin() + 4),
            (std::vector<std::int32_t>{108, 112, 120, 124}));
  const auto notes = MelodyNotes();
  for (std::size_t i = 4; i < assigned.size(); ++i) {
    const std::string& text = Song().HyphenArray[i].Text;
    if (text == "\r" || text.starts_with("-") || text.starts_with("*")) continue;
    EXPECT_TRUE(notes.count(assigned[i])) << i << " " << text << " at " << assigned[i];
  }
  // Moving by 500 ms changes the ticks. Assigning again through the PMT_ item puts every syllable
  // back on exactly the same ticks.
  AnswerMove(500, true);
  Item("MMT_Move")->trigger();
  EXPECT_TRUE(moveShown);
  EXPECT_NE(Ticks(), assigned);
  Item("PMT_AssignHyphens")->trigger();
  EXPECT_EQ(Ticks(), assigned);
}

TEST_F(TimingWindow, MoveCancelChangesNothing) {
  Open(Demo());
  const auto before = Ticks();
  const auto nodes = LyricNodes();
  // The value 800 is entered but Cancel is clicked. Ticks and nodes must stay as they were.
  AnswerMove(800, false);
  Item("MMT_Move")->trigger();
  EXPECT_TRUE(moveShown);
  EXPECT_EQ(Ticks(), before);
  EXPECT_EQ(LyricNodes(), nodes);
}

TEST_F(TimingWindow, HideNoteWhilePlayingPausesForTheWriteBackAndResumes) {
  Open(Demo());
  EXPECT_FALSE(Item("MMT_UndoHideNote")->isEnabled());
  transport->Btn_PlayClick();
  Run(2100);
  const std::int32_t at = player->Position();
  // Hiding a note during playback leaves the player playing at the same position. The hidden note
  // is at or after the current tick, and both undo items become enabled.
  Item("PMT_HideNote")->trigger();
  EXPECT_EQ(player->PlayerState(), stPlaying);
  EXPECT_EQ(player->Position(), at);
  EXPECT_TRUE(Lit(transport->PlayLED));
  ASSERT_NE(Song().LastHiddenNote, nullptr);
  EXPECT_GE(Song().LastHiddenNote->Position, TimeToSongPosition(Song(), at));
  EXPECT_TRUE(Item("MMT_UndoHideNote")->isEnabled());
  EXPECT_TRUE(Item("PMT_UndoHideNote")->isEnabled());
  const auto hidden = Ticks();
  transport->Btn_StopClick();
  Item("MMT_UndoHideNote")->trigger();
  EXPECT_EQ(Song().LastHiddenNote, nullptr);
  EXPECT_FALSE(Item("MMT_UndoHideNote")->isEnabled());
  EXPECT_FALSE(Item("PMT_UndoHideNote")->isEnabled());
  EXPECT_NE(Ticks(), hidden);
  // Undo without a hidden note does nothing.
  const auto nodes = LyricNodes();
  // Calling the undo handler directly, with no hidden note, must leave the lyric nodes alone.
  form->MMT_UndoHideNoteClick();
  EXPECT_EQ(LyricNodes(), nodes);
  // A new melody channel rebuilds the melody: the hidden note is gone, and so is its undo.
  Item("MMT_HideNote")->trigger();
  ASSERT_TRUE(Item("MMT_UndoHideNote")->isEnabled());
  // Setting the flag makes the next assign rebuild the melody track. That drops the hidden note
  // and disables its undo.
  Song().UpdateMelodyTrack = true;
  Item("MMT_AssignHyphens")->trigger();
  EXPECT_EQ(Song().LastHiddenNote, nullptr);
  EXPECT_FALSE(Item("MMT_UndoHideNote")->isEnabled());
}

TEST_F(TimingWindow, QuantizeStopsThePlayerAndItsUndoRestores) {
  Open(Demo());
  const auto before = Ticks();
  EXPECT_FALSE(Item("MMT_UndoQuantize")->isEnabled());
  transport->Btn_PlayClick();
  Run(300);
  // Quantizing stops the player and turns off the Play lamp. Its undo then restores every tick.
  Item("MMT_Quantize")->trigger();
  EXPECT_NE(player->PlayerState(), stPlaying);
  EXPECT_FALSE(Lit(transport->PlayLED));
  EXPECT_TRUE(Item("MMT_UndoQuantize")->isEnabled());
  Item("MMT_UndoQuantize")->trigger();
  EXPECT_FALSE(Item("MMT_UndoQuantize")->isEnabled());
  EXPECT_EQ(Ticks(), before);
}

TEST_F(TimingWindow, DeleteAsksAndYesEmptiesViewEventsAndCommands) {
  Open(Demo());
  // The first question is answered No, which must keep the nodes and syllables. The second is
  // answered Yes.
  boxes.Answer = false;
  const auto nodes = LyricNodes();
  Item("MMT_Delete")->trigger();
  EXPECT_EQ(boxes.Asked, (std::vector<std::string>{"Delete the lyrics?"}));
  EXPECT_EQ(LyricNodes(), nodes);
  EXPECT_GT(Song().HyphenArrayElements, 0);

  boxes.Answer = true;
  Item("MMT_Delete")->trigger();
  // Yes empties the syllables and the view and disables every timing command. It also sets DLength
  // to 0 on the remaining lyric nodes.
  EXPECT_EQ(Song().HyphenArrayElements, 0);
  EXPECT_TRUE(form->DisplayMemo()->toPlainText().trimmed().isEmpty());
  for (const char* name : {"MMT_AssignHyphens", "MMT_Quantize", "MMT_UndoQuantize", "MMT_Move", "MMT_Delete",
                           "MMT_HideNote", "MMT_UndoHideNote", "PMT_HideNote", "PMT_UndoHideNote",
                           "MMT_ExtractPunctuation"})
    EXPECT_FALSE(Item(name)->isEnabled()) << name;
  for (const TypMidiEvent* e : LyricNodes()) EXPECT_EQ(e->DLength, 0);
  // Nothing to record without syllables.
  transport->Btn_Rec->click();
  EXPECT_FALSE(transport->RecordingTiming);

  form->MMF_SaveClick();
  TSongStore reopened;
  test::RecordingHooks hooks;
  // After saving, the reopened file has no syllables either.
  ASSERT_TRUE(OpenSong(reopened, path, test::FakeVoiceNames(), hooks).Loaded);
  EXPECT_EQ(reopened.HyphenArrayElements, 0);
}

TEST_F(TimingWindow, RemovePunctuationKeepsLettersAndPositions) {
  Open(Demo());
  AHyphens& h = Song().HyphenArray;
  ASSERT_EQ(h[4].Text, "Twin");
  // Punctuation is added before and after letters, including multibyte UTF-8 letters. Entry 7
  // holds punctuation only.
  h[4].Text = "\xC2\xBFTwin,";       // ¿Twin,
  h[5].Text = "ni\xC3\xB1o! ";        // niño!
  h[6].Text = "\xC3\xA7""a.";          // ça.
  h[7].Text = "?!";
  const std::int32_t n = Song().HyphenArrayElements;
  const auto ticks = Ticks();
  const std::string title = h[0].Text;
  Item("MMT_ExtractPunctuation")->trigger();
  EXPECT_FALSE(form->EditingText());
  EXPECT_FALSE(form->TextEditForm()->isVisible());
  // Entry 7 is removed, so the count drops. Letters and the trailing space of entry 5 stay, and
  // the editor does not open.
  ASSERT_LT(Song().HyphenArrayElements, n) << "the syllable of punctuation only is gone";
  EXPECT_EQ(h[0].Text.substr(0, title.size()), title) << "the title keeps its comma";
  EXPECT_EQ(h[4].Text, "Twin");
  EXPECT_EQ(h[5].Text, "ni\xC3\xB1o ");
  EXPECT_EQ(h[6].Text, "\xC3\xA7""a");
  // Entries 1 to 6 keep their ticks. Old entry 8 moves up to index 7 with its own tick.
  for (std::int32_t i = 1; i < 7; ++i) EXPECT_EQ(h[static_cast<std::size_t>(i)].SongPosition, ticks[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(h[7].SongPosition, ticks[8]);
  EXPECT_TRUE(Item("MMT_ExtractPunctuation")->isEnabled());

  // While an editor is open it does nothing.
  Item("MMT_Edit")->trigger();
  const auto nodes = LyricNodes();
  // With the editor open, calling the handler directly changes nothing and leaves the editor
  // visible.
  form->MMT_ExtractPunctuationClick();
  EXPECT_EQ(LyricNodes(), nodes);
  EXPECT_TRUE(form->TextEditForm()->isVisible());
}

TEST_F(TimingWindow, AStoppedRemovePunctuationKeepsItsTextForEditWithMTC) {
  Open(Demo());
  // More text than a save takes: it stops with its message.
  Song().HyphenArray[4].Text = std::string(kMaxEditorTextBytes, 'a');
  const auto nodes = LyricNodes();
  Item("MMT_ExtractPunctuation")->trigger();
  EXPECT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(LyricNodes(), nodes);
  // The window stays in edit mode with the editor hidden. Save and punctuation removal stay
  // disabled until the user leaves edit mode through Edit MTC.
  EXPECT_TRUE(form->EditingText());
  EXPECT_FALSE(form->TextEditForm()->isVisible());
  EXPECT_FALSE(Item("MMT_ExtractPunctuation")->isEnabled());
  EXPECT_FALSE(Item("MMF_Save")->isEnabled());
  ASSERT_TRUE(Item("MMT_EditMTC")->isEnabled());
  Item("MMT_EditMTC")->trigger();
  EXPECT_TRUE(form->TextEditForm()->isVisible());
  // Edit MTC opens the editor in the positions mode, and Cancel leaves edit mode, which enables
  // punctuation removal again.
  EXPECT_EQ(form->TextEditForm()->Tag, emPositions);
  form->TextEditForm()->Btn_CancelClick();
  EXPECT_FALSE(form->EditingText());
  EXPECT_TRUE(Item("MMT_ExtractPunctuation")->isEnabled());
}

TEST_F(TimingWindow, ShortcutsReachTheItemsWithTheLyricsViewFocused) {
  Open(Demo());
  // The window is shown and made active so that the shortcut keys reach the menu items while the
  // lyrics view has focus.
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->DisplayMemo()->setFocus();
  boxes.Answer = false;
  // Ctrl+D asks the delete question, answered No. Ctrl+J removes the added "!". Ctrl+M opens the
  // move dialog, answered with Cancel.
  QTest::keyClick(form->DisplayMemo(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_EQ(boxes.Asked.size(), 1u);
  Song().HyphenArray[4].Text = "Twin!";
  QTest::keyClick(form->DisplayMemo(), Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(Song().HyphenArray[4].Text, "Twin");
  AnswerMove(0, false);
  QTest::keyClick(form->DisplayMemo(), Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(moveShown);
}

}  // namespace
}  // namespace lyrivo
