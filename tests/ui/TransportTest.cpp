/*
 * Exercises the transport controls between a main window and a real MIDI player that is stepped by
 * hand on a fake stopwatch, with fake output destinations and a message queue. Run advances the
 * clock one millisecond per player step and calls the display tick every 30 ms, so positions,
 * slider values and the measure.beat label can be predicted exactly. Tests cover play, pause and
 * return to the start, the song ending by itself, winding by buttons and keys at Shift and Ctrl
 * speeds, slider seeks, recording mode and loss of the output. The transport is built last, over
 * the window's transport host, and is torn down first.
 */
#include "playback/ui/Transport.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/EditTempoForm.h"
#include "app/ui/MainForm.h"
#include "lyrics/ui/TextEditForm.h"
#include "playback/PlayerFakes.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

// The song length in player positions, which advance one per simulated millisecond. At 500 ms per
// beat this is 8 beats, two 4/4 measures.
constexpr std::int32_t kLength = 4000;

// The open dialog as the user meets it: a real modal window over the main
// window, in which Ctrl is let go before Escape closes it.
class EscapedOpenDialog final : public IFileDialogs {
 public:
  // Runs a real modal QDialog. A 5 ms poll waits until it is the active window, then sends it
  // Ctrl's release and Escape, so the Ctrl release arrives while another window is active. After 5
  // s without activation it rejects the dialog so the test cannot hang. Opened counts finished
  // calls, and WasActive tells whether the keys were sent.
  std::optional<std::string> OpenMidiFile(QWidget* parent, const std::string&) override {
    QDialog dialog(parent);
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
      if (QApplication::activeWindow() == &dialog) {
        WasActive = true;
        QTest::keyRelease(&dialog, Qt::Key_Control);
        QTest::keyClick(&dialog, Qt::Key_Escape);
      } else if (waited.elapsed() > 5000) {
        dialog.reject();
      }
    });
    poll.start(5);
    dialog.exec();
    ++Opened;
    return std::nullopt;
  }
  std::optional<TSaveChoice> SaveMidiFile(QWidget*, const std::string&, const std::string&, int) override {
    return std::nullopt;
  }
  int Opened = 0;
  bool WasActive = false;
};

// A window with a 4/4 song at 120 bpm, a player stepped by hand on a fake
// clock, and the transport between them.
class TransportTest : public ::testing::Test {
 protected:
  TransportTest() {
    std::filesystem::create_directories(dir.Path() / "Documents");
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "en-US");
    options.Messages = &boxes;
    options.Player = &control;
    options.FileDialogs = &dialogs;
    form = std::make_unique<TMainForm>(options);
    TSongStore& song = form->Song();
    // A program change at 0, note-ons at 1000 and 3000, and one note-off at 2000.
    test::SongBuilder()
        .Track({{0, {0xC0, 5}}, {1000, {0x90, 60, 100}}, {2000, {0x80, 60, 0}}, {3000, {0x90, 62, 100}}})
        .Into(song, kLength);
    // One zone from measure 1, beat 1 at 4/4 and 500000 µs per quarter gives 500 ms per beat and
    // 2000 ms per measure; the label checks rely on these numbers.
    TTimeZone zone;
    zone.Measure = 1;
    zone.Beat = 1;
    zone.TS_Numerator = 4;
    zone.TS_Denominator = 4;
    zone.TempoLongInt = 500000;
    song.TimeZone = {zone};
    song.TimeZoneElements = 1;
    dest.names = {"Synth"};
    player = std::make_unique<TMidiPlayer>(song, clock, dest, queue, false);
    // control is pointed at the player the window drives; the player opens destination 0, "Synth".
    control.Player = player.get();
    player->SetSongLength(kLength);
    player->OpenMidiOutput(0);
    transport = std::make_unique<TTransport>(form->TransportHost(), *player);
    form->SetPosSlider(0, kLength);
  }
  ~TransportTest() override {
    // The explicit resets fix the order: first the transport, then the window, both before the
    // player and the doubles are destroyed.
    transport.reset();
    form.reset();
  }

  // Song time passes with a player step each millisecond and, while it
  // runs, a display tick every 30 ms.
  void Run(std::int32_t ms) {
    for (std::int32_t i = 1; i <= ms; ++i) {
      clock.Advance(1);
      player->PlayMidiData();
      // Display ticks fall at 30, 60, ... ms counted from the start of this call, so one Run(1020)
      // ticks at 1020 while two shorter runs may not.
      if (i % 30 == 0 && transport->DisplayTimer->isActive()) transport->DisplayTimerTimer();
    }
  }
  // At the song's length: the player ends the song (100 ms on) before the
  // display timer's next tick sees it.
  void EndInThePlayer() {
    // 101 steps reach the end that the player detects 100 ms after the length, and no display tick
    // runs in between.
    for (int i = 0; i < 101; ++i) {
      clock.Advance(1);
      player->PlayMidiData();
    }
  }
  std::string Label() const { return transport->L_SongPosition->text().toStdString(); }
  // A lamp's state is read from its "lit" dynamic property.
  bool Lit(QFrame* lamp) const { return lamp->property("lit").toBool(); }
  void Key(QEvent::Type type, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent event(type, key, mods, text);
    // Keys go to the display memo, where the window's key handling sees them.
    QApplication::sendEvent(form->DisplayMemo(), &event);
  }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  EscapedOpenDialog dialogs;
  test::PlayerControl control;
  test::FakeStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue queue;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TMidiPlayer> player;
  std::unique_ptr<TTransport> transport;
};

TEST_F(TransportTest, LostOutputBringsTheWindowToRestAndCloseIsAllowed) {
  transport->Btn_Play->click();
  Run(1500);
  transport->DisplayTimerTimer();
  // The destination is marked lost and the player checks its output; one more step then stops it.
  dest.log->lost = true;
  player->WatchOutput();
  Run(1);
  EXPECT_EQ(player->PlayerState(), stStopped);
  // The window hears of it through its event loop, as from the player thread.
  QApplication::processEvents();
  EXPECT_FALSE(Lit(transport->PlayLED));
  EXPECT_FALSE(transport->DisplayTimer->isActive());
  EXPECT_TRUE(form->findChild<QAction*>("MME_Tempo")->isEnabled());
  // Run(1) advanced the clock, but the position stays at 1500.
  EXPECT_EQ(player->Position(), 1500);  // paused where the output went
  EXPECT_EQ(queue.TakeNext(), "The MIDI output was lost: Synth");
  QCloseEvent close;
  // Closing the window is accepted once playback is at rest.
  QApplication::sendEvent(form.get(), &close);
  EXPECT_TRUE(close.isAccepted());

  // Play with the port still gone leaves everything at rest.
  dest.names.clear();
  transport->Btn_Play->click();
  EXPECT_EQ(player->PlayerState(), stStopped);
  EXPECT_FALSE(Lit(transport->PlayLED));
  EXPECT_FALSE(transport->DisplayTimer->isActive());
  EXPECT_EQ(queue.TakeNext(), "The MIDI output is not available: Synth");
}

TEST_F(TransportTest, StopPausesWhereItIsAndASecondStopReturnsToTheStart) {
  transport->Btn_Play->click();
  EXPECT_EQ(player->PlayerState(), stPlaying);
  EXPECT_TRUE(Lit(transport->PlayLED));
  EXPECT_TRUE(transport->DisplayTimer->isActive());
  EXPECT_FALSE(form->findChild<QAction*>("MME_Tempo")->isEnabled());
  EXPECT_FALSE(TMainForm::Wanted(form->findChild<QAction*>("MME_Tempo")));
  Run(1000);
  // The tick after 1000 ms moves the slider to 1000. The label looks 50 ms ahead: 1050 ms falls in
  // beat 3 of measure 1, so it reads "1.03".
  transport->DisplayTimerTimer();
  EXPECT_EQ(transport->PosSlider->value(), 1000);
  EXPECT_EQ(Label(), "1.03");

  transport->Btn_Stop->click();
  EXPECT_EQ(player->PlayerState(), stStopped);
  EXPECT_EQ(player->Position(), 1000);
  EXPECT_EQ(Label(), "1.03");
  EXPECT_EQ(transport->PosSlider->value(), 1000);
  EXPECT_FALSE(Lit(transport->PlayLED));
  EXPECT_FALSE(transport->DisplayTimer->isActive());

  transport->Btn_Stop->click();
  EXPECT_EQ(player->Position(), 0);
  // "1:01", with a colon, is the start text; the dotted form appears once the beat has moved.
  EXPECT_EQ(Label(), "1:01");
  EXPECT_EQ(transport->PosSlider->value(), 0);
  // Track 0's play pointer is rewound to its event at 0.
  EXPECT_EQ(form->Song().MidiTrack[0].TrkPlayEvent->TimePosition, 0);
}

TEST_F(TransportTest, LabelRunsFiftyMsAheadAndKeepsTheStartTextUntilTheBeatMoves) {
  transport->Btn_Play->click();
  // Each check adds 50 ms. 449 gives 499, still beat 1, so the start text stays. 450 gives 500,
  // beat 2. 1949 gives 1999, beat 4. 1950 gives 2000, measure 2 beat 1. 3500 gives 3550, measure 2
  // beat 4.
  const std::pair<std::int32_t, const char*> ticks[] = {
      {100, "1:01"}, {449, "1:01"}, {450, "1.02"}, {1949, "1.04"}, {1950, "2.01"}, {3500, "2.04"}};
  std::int32_t now = 0;
  for (const auto& [t, text] : ticks) {
    Run(t - now);
    now = t;
    transport->DisplayTimerTimer();
    EXPECT_EQ(Label(), text) << t;
  }
}

TEST_F(TransportTest, LabelShowsANewMeasureWhoseBeatDigitIsUnchanged) {
  // With numerator 1 every beat is a measure, so 450 + 50 ms reads "2.01" although the beat digit
  // is still 01. Resumed at 2000, the check at 2030 + 50 falls in measure 2 beat 1, again with the
  // same beat digit as the start text.
  struct Case {
    const char* what;
    std::uint8_t numerator;
    std::int32_t from;  // seek before Play; the label still reads "1:01"
    std::vector<std::pair<std::int32_t, const char*>> ticks;
  } cases[] = {
      {"one beat per measure", 1, 0, {{449, "1:01"}, {450, "2.01"}, {950, "3.01"}, {1450, "4.01"}}},
      {"resumed on a downbeat", 4, 2000, {{2030, "2.01"}, {2450, "2.02"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The numerator is changed in place on the song's single time zone.
    form->Song().TimeZone[0].TS_Numerator = c.numerator;
    transport->PosSlider->setValue(c.from);
    ASSERT_EQ(Label(), "1:01");
    transport->Btn_Play->click();
    std::int32_t now = c.from;
    for (const auto& [t, text] : c.ticks) {
      Run(t - now);
      now = t;
      transport->DisplayTimerTimer();
      EXPECT_EQ(Label(), text) << t;
    }
    transport->Btn_Stop->click();
    // Two stops return to the start for the next case.
    transport->Btn_Stop->click();
  }
}

TEST_F(TransportTest, SongEndingByItselfReturnsEverythingToTheStart) {
  transport->Btn_Play->click();
  // 4101 ms passes the end that the player detects 100 ms after the length.
  Run(kLength + 101);
  EXPECT_EQ(player->PlayerState(), stStopped);
  transport->DisplayTimerTimer();
  EXPECT_FALSE(transport->DisplayTimer->isActive());
  EXPECT_EQ(player->Position(), 0);
  EXPECT_EQ(Label(), "1:01");
  EXPECT_EQ(transport->PosSlider->value(), 0);
  EXPECT_FALSE(Lit(transport->PlayLED));
}

// The player ends the song 100 ms after its length, between two display
// ticks; whatever sees that first brings the window to rest as a pause does,
// and the tempo command is offered again, for this song and the next.
TEST_F(TransportTest, SongEndedByItselfOffersTheTempoCommandWhateverSeesItFirst) {
  QAction* tempo = form->findChild<QAction*>("MME_Tempo");
  // The tempo action and the display's context-menu policy are kept to compare after each case.
  const Qt::ContextMenuPolicy menu = form->DisplayMemo()->contextMenuPolicy();
  struct Case {
    const char* what;
    std::function<void()> see;
  } cases[] = {
      {"the display timer's next tick", [this] { Run(30); }},
      {"Stop", [this] { transport->Btn_Stop->click(); }},
      {"the stop before another song", [this] { transport->StopForSongChange(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    transport->Btn_Play->click();
    ASSERT_FALSE(tempo->isEnabled());
    Run(kLength);
    // Run(kLength) ticks last at 3990 ms, and EndInThePlayer runs no ticks, so the display timer
    // is still active when the player stops.
    EndInThePlayer();
    ASSERT_EQ(player->PlayerState(), stStopped);
    ASSERT_TRUE(transport->DisplayTimer->isActive());
    c.see();
    EXPECT_FALSE(transport->DisplayTimer->isActive());
    EXPECT_FALSE(Lit(transport->PlayLED));
    EXPECT_EQ(player->Position(), 0);
    EXPECT_EQ(form->DisplayMemo()->contextMenuPolicy(), menu);
    EXPECT_TRUE(tempo->isEnabled());
  }

  const auto next = dir.Path() / "next.mid";
  std::filesystem::copy_file(std::string(LYRIVO_SOURCE_DIR) + "/resources/demo.mid", next);
  // A copy of the bundled demo song is loaded as the next song; the tempo command must still be
  // offered and still open its form.
  form->OpenChosenFile(next.string());
  ASSERT_EQ(form->Song().MidiFileName, next.string());
  EXPECT_TRUE(tempo->isEnabled());
  tempo->trigger();
  EXPECT_TRUE(form->EditTempoForm()->isVisible());
}

TEST_F(TransportTest, ReturnToTheStartHighlightsTheFirstSyllableAgain) {
  const auto path = dir.Path() / "demo.mid";
  std::filesystem::copy_file(std::string(LYRIVO_SOURCE_DIR) + "/resources/demo.mid", path);
  form->OpenFile(path.string());
  const TSongStore& song = form->Song();
  ASSERT_TRUE(song.MidiFileLoaded);
  ASSERT_GT(song.dHyphenArrayElements, 8);
  const std::int32_t length = player->SongLength.load();
  form->SelectHyphenAtPosition(0);
  const std::int32_t first = form->LyricsDisplay().CurrentHyphen;
  const QString firstText = form->DisplayMemo()->textCursor().selectedText();
  // The time of syllable 8, which the run must pass so the current syllable has moved.
  const std::int32_t later = song.dHyphenArray[8].TimePosition;
  ASSERT_LT(later + 200, length);

  struct Case {
    const char* what;
    std::int32_t from;
    bool byItself;
  } cases[] = {{"second Stop", 0, false}, {"song end", later, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    transport->PosSlider->setValue(c.from);
    transport->Btn_Play->click();
    // Runs 100 ms past syllable 8. For the song-end case this goes on to length + 200 ms, past the
    // player's end at length + 100, and then a Run(30) gives a display tick.
    Run(later - c.from + 100);
    EXPECT_GT(form->LyricsDisplay().CurrentHyphen, first);
    if (c.byItself) {
      Run(length - later + 100);
      ASSERT_EQ(player->PlayerState(), stStopped);
      Run(30);
    } else {
      transport->Btn_Stop->click();
      EXPECT_GT(form->LyricsDisplay().CurrentHyphen, first);  // a pause keeps it
      transport->Btn_Stop->click();
    }
    EXPECT_EQ(form->LyricsDisplay().CurrentHyphen, first);
    EXPECT_EQ(form->DisplayMemo()->textCursor().selectedText(), firstText);
    EXPECT_EQ(Label(), "1:01");
    EXPECT_FALSE(Lit(transport->PlayLED));
  }
}

TEST_F(TransportTest, WindingStepsThreeHundredMsAtTheIntervalOfTheHeldKeys) {
  transport->Btn_Play->click();
  Run(1020);  // the slider follows at the last display tick, 1020 ms
  transport->Btn_FrwdMouseDown();
  EXPECT_EQ(player->PlayerState(), stStopped);  // paused for the wind
  // The very first wind uses a 1000 ms interval.
  EXPECT_EQ(transport->TransportTimer->interval(), 1000);  // the very first wind
  struct Step {
    bool shift, ctrl;
    int interval;
  };
  std::int32_t expected = 1020;
  // Intervals for the held keys: none 50 ms, Shift 20, Shift with Ctrl 5, Ctrl alone 5. Every step
  // moves 300, so four steps go from 1020 to 2220.
  for (const Step s : {Step{false, false, 50}, Step{true, false, 20}, Step{true, true, 5}, Step{false, true, 5}}) {
    transport->ShiftKeyDown = s.shift;
    transport->CtrlKeyDown = s.ctrl;
    transport->TransportTimerTimer();
    expected += 300;
    EXPECT_EQ(transport->PosSlider->value(), expected);
    EXPECT_EQ(player->Position(), expected);
    EXPECT_EQ(transport->TransportTimer->interval(), s.interval);
  }
  EXPECT_EQ(Label(), "2.01");  // 2220 ms, no look-ahead
  transport->Btn_FrwdMouseUp();
  EXPECT_FALSE(transport->TransportTimer->isActive());
  EXPECT_EQ(player->PlayerState(), stPlaying);  // resumed where the wind ended
  EXPECT_EQ(player->Position(), 2220);
  // The next wind starts with the last interval.
  transport->Btn_RewMouseDown();
  EXPECT_EQ(transport->TransportTimer->interval(), 5);
  // Ten steps of 300 would pass 2220, so the slider stops at 0.
  for (int i = 0; i < 10; ++i) transport->TransportTimerTimer();
  EXPECT_EQ(transport->PosSlider->value(), 0);
  transport->Btn_RewMouseUp();
  transport->Btn_Stop->click();
  transport->Btn_FrwdMouseDown();
  // Twenty steps would reach 6000, so the slider is clamped at kLength.
  for (int i = 0; i < 20; ++i) transport->TransportTimerTimer();
  EXPECT_EQ(transport->PosSlider->value(), kLength);
  transport->Btn_FrwdMouseUp();
  // A wind started while stopped leaves the player stopped when it is released.
  EXPECT_EQ(player->PlayerState(), stStopped);
}

TEST_F(TransportTest, CtrlLetGoInTheOpenDialogNoLongerSpeedsUpTheWind) {
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  // Ctrl+O: Ctrl and O go down in the main window; both come up in the dialog.
  QTest::keyPress(form.get(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(dialogs.Opened, 1);
  ASSERT_TRUE(dialogs.WasActive);
  EXPECT_FALSE(transport->CtrlKeyDown);

  transport->Btn_FrwdMouseDown();
  transport->TransportTimerTimer();
  // Without Ctrl the step from 0 gives 300 at the plain 50 ms interval.
  EXPECT_EQ(transport->PosSlider->value(), 300);
  EXPECT_EQ(transport->TransportTimer->interval(), 50);
  transport->Btn_FrwdMouseUp();
}

TEST_F(TransportTest, SliderSeeksWhenCommittedAndOnlyPreviewsWhileDragged) {
  transport->PosSlider->setValue(2500);
  EXPECT_EQ(player->Position(), 2500);
  // Seeking while stopped moves track 0's play pointer to the note-on at 3000, its first event not
  // before 2500.
  EXPECT_EQ(form->Song().MidiTrack[0].TrkPlayEvent->TimePosition, 3000);
  // Tracking only updates the label, at 1000 it reads "1.03", and does not move the player.
  transport->PosSliderTracking(1000);
  EXPECT_EQ(Label(), "1.03");
  transport->PosSliderTracking(500);  // no look-ahead while dragging
  EXPECT_EQ(Label(), "1.02");
  EXPECT_EQ(player->Position(), 2500);

  // While playing the slider follows the song and does not seek.
  transport->Btn_Play->click();
  Run(100);
  transport->PosSlider->setValue(500);
  // 2500 plus 100 ms played; the setValue did not seek.
  EXPECT_EQ(player->Position(), 2600);

  // Grabbing it pauses; letting go resumes at the new place.
  transport->PosSliderMouseDown();
  EXPECT_EQ(player->PlayerState(), stStopped);
  transport->PosSlider->setValue(3200);
  transport->PosSliderMouseUp();
  EXPECT_EQ(player->PlayerState(), stPlaying);
  EXPECT_EQ(player->Position(), 3200);
}

// Through real mouse events, which the window's key filter sees as well.
TEST_F(TransportTest, ClickOnTheSliderWhilePlayingGoesOnPlaying) {
  transport->Btn_Play->click();
  Run(100);
  ASSERT_EQ(player->PlayerState(), stPlaying);
  const QPointF at(5, 5);
  // The press hits the slider at (5, 5) with only the left button down.
  QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(transport->PosSlider, &press);
  EXPECT_EQ(player->PlayerState(), stStopped);
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(transport->PosSlider, &release);
  // Delivers anything queued by the release before the checks.
  QApplication::processEvents();
  EXPECT_EQ(player->PlayerState(), stPlaying);
  EXPECT_EQ(player->Position(), transport->PosSlider->value());
}

TEST_F(TransportTest, KeysPlayStopAndWindUnlessTheLyricsAreEdited) {
  Key(QEvent::KeyPress, Qt::Key_P, QStringLiteral("p"));
  EXPECT_EQ(player->PlayerState(), stPlaying);
  Run(510);
  Key(QEvent::KeyPress, Qt::Key_S, QStringLiteral("S"));
  EXPECT_EQ(player->PlayerState(), stStopped);
  // No time ran while stopped, so Return resumes at 510.
  Key(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(player->PlayerState(), stPlaying);

  Key(QEvent::KeyPress, Qt::Key_Shift, {}, Qt::ShiftModifier);
  EXPECT_TRUE(transport->ShiftKeyDown);
  Key(QEvent::KeyPress, Qt::Key_PageUp);
  EXPECT_TRUE(transport->TransportTimer->isActive());
  EXPECT_EQ(player->PlayerState(), stStopped);
  transport->TransportTimerTimer();
  // The Shift held above gives the 20 ms interval.
  EXPECT_EQ(transport->TransportTimer->interval(), 20);
  // Each repeat of the held key winds one more step; the slider's change
  // stops the timer in between.
  EXPECT_FALSE(transport->TransportTimer->isActive());
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(form->DisplayMemo(), &repeat);
  transport->TransportTimerTimer();
  Key(QEvent::KeyRelease, Qt::Key_PageUp);
  EXPECT_FALSE(transport->TransportTimer->isActive());
  EXPECT_EQ(player->PlayerState(), stPlaying);
  // 510 + 2 × 300 = 1110.
  EXPECT_EQ(player->Position(), 1110);  // two steps on from 510
  Key(QEvent::KeyRelease, Qt::Key_Shift);
  EXPECT_FALSE(transport->ShiftKeyDown);

  // The keypad minus starts a wind as well.
  Key(QEvent::KeyPress, Qt::Key_Minus, QStringLiteral("-"), Qt::KeypadModifier);
  EXPECT_TRUE(transport->TransportTimer->isActive());
  Key(QEvent::KeyRelease, Qt::Key_Minus, QStringLiteral("-"), Qt::KeypadModifier);
  transport->Btn_Stop->click();

  // Editing: the keys belong to the text.
  form->MMT_EditClick();
  ASSERT_TRUE(form->EditingText());
  Key(QEvent::KeyPress, Qt::Key_P, QStringLiteral("p"));
  EXPECT_EQ(player->PlayerState(), stStopped);
  form->TextEditForm()->Btn_CancelClick();
  Key(QEvent::KeyPress, Qt::Key_P, QStringLiteral("p"));
  EXPECT_EQ(player->PlayerState(), stPlaying);
}

TEST_F(TransportTest, WhileRecordingOnlyPageDownActsAndItEndsTheRecording) {
  transport->Btn_Play->click();
  Run(1000);  // the slider follows at the last display tick, 990 ms
  transport->RecordingTiming = true;
  // While recording, these keys must leave playback, the recording flag and the wind timer alone.
  const std::pair<int, const char*> ignored[] = {
      {Qt::Key_P, "p"}, {Qt::Key_S, "S"}, {Qt::Key_Return, "\r"}, {Qt::Key_PageUp, ""}};
  for (const auto& [key, text] : ignored) {
    Key(QEvent::KeyPress, key, QString::fromLatin1(text));
    EXPECT_EQ(player->PlayerState(), stPlaying) << text;
    EXPECT_TRUE(transport->RecordingTiming) << text;
    EXPECT_FALSE(transport->TransportTimer->isActive()) << text;
  }
  Key(QEvent::KeyPress, Qt::Key_PageDown);
  EXPECT_FALSE(transport->RecordingTiming);
  EXPECT_EQ(player->PlayerState(), stStopped);
  transport->TransportTimerTimer();
  // The step starts from the slider's 990, not the player's 1000: 990 − 300 = 690.
  EXPECT_EQ(player->Position(), 690);
  Key(QEvent::KeyRelease, Qt::Key_PageDown);
  // Releasing PageDown resumes playback, but recording stays off.
  EXPECT_EQ(player->PlayerState(), stPlaying);
  EXPECT_FALSE(transport->RecordingTiming);
}

TEST_F(TransportTest, NothingMovesWithoutASong) {
  // With no song loaded, play, winding and seeking all stay refused.
  form->Song().MidiFileLoaded = false;
  transport->Btn_Play->click();
  transport->Btn_FrwdMouseDown();
  EXPECT_EQ(player->PlayerState(), stStopped);
  EXPECT_FALSE(transport->TransportTimer->isActive());
  transport->PosSlider->setValue(1000);
  // The slider refuses the value and stays at 0.
  EXPECT_EQ(transport->PosSlider->value(), 0);
}

TEST_F(TransportTest, StopForSongChangeLeavesAPause) {
  transport->Btn_Play->click();
  Run(300);
  transport->StopForSongChange();
  EXPECT_EQ(player->PlayerState(), stStopped);
  // A song change only pauses, at 300, and does not rewind.
  EXPECT_EQ(player->Position(), 300);
  EXPECT_FALSE(transport->DisplayTimer->isActive());
  EXPECT_FALSE(Lit(transport->PlayLED));
  // The tempo command is offered again.
  EXPECT_TRUE(TMainForm::Wanted(form->findChild<QAction*>("MME_Tempo")));
  EXPECT_TRUE(form->findChild<QAction*>("MME_Tempo")->isEnabled());
}

TEST_F(TransportTest, StopForSongChangeRightAfterTheSongEndedLeavesNothingRunning) {
  transport->Btn_Play->click();
  Run(kLength);
  EndInThePlayer();
  ASSERT_EQ(player->PlayerState(), stStopped);
  ASSERT_TRUE(transport->DisplayTimer->isActive());
  transport->StopForSongChange();
  EXPECT_FALSE(transport->DisplayTimer->isActive());
  EXPECT_FALSE(Lit(transport->PlayLED));
  // Right after the song ended, the stop returns to 0 with the start text.
  EXPECT_EQ(player->Position(), 0);
  EXPECT_EQ(Label(), "1:01");
}

}  // namespace
}  // namespace lyrivo
