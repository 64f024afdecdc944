/*
 * Drives TMidiPlayer step by step on a fake clock against fake MIDI destinations that log what
 * reaches the port, then on its own thread with a steady clock. The fixture builds songs with
 * SongBuilder, opens port 0 of a one-name list, and advances the clock a millisecond at a time,
 * calling PlayMidiData after each advance to send whatever has come due. The tests cover order
 * across tracks, song end and stop sequencing, chase tables on seek and resume, loss of a port and
 * finding it again by name, localized messages, and an instrument host. For the host, audio
 * slices, the delayed start and the release tail are timed by the same steps.
 */
#include "playback/MidiPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

#include "PlayerFakes.h"
#include "support/WaitFor.h"

namespace lyrivo {
namespace {

using test::Message;
using test::SongBuilder;

class MidiPlayerTest : public ::testing::Test {
 protected:
  // The trailing numbers let tests show that the port is found again under new client numbers.
  MidiPlayerTest() { dest.names = {"Synth:Port 0 128:0"}; }

  // Builds the player over `song` with the port open and the clock at rest.
  void Start(std::int32_t songLength) {
    player = std::make_unique<TMidiPlayer>(song, clock, dest, messages, false, &device);
    player->SetSongLength(songLength);
    // Fails the test at once if port 0 does not open, since every later check reads the
    // destination's log.
    ASSERT_TRUE(player->OpenMidiOutput(0));
  }

  // Steps once per millisecond up to and including song time `until`, or
  // until the player halts the clock.
  void RunTo(std::int64_t until) {
    // Song time is the clock's elapsed time less StartTime. The loop also ends when the player
    // halts the clock, so a song end stops the run before until.
    while (clock.IsRunning() && clock.ElapsedMilliseconds() - player->StartTime.load() < until) {
      clock.Advance(1);
      player->PlayMidiData();
    }
  }

  std::vector<Message>& Sent() { return dest.log->messages; }

  // Channel messages sent, without the controller bursts of Stop.
  std::vector<Message> Notes() {
    std::vector<Message> out;
    for (const auto& m : Sent())
      if ((m[0] & 0xF0) != 0xB0 || (m[1] != 120 && m[1] != 123)) out.push_back(m);
    return out;
  }

  TSongStore song;
  test::FakeStopWatch clock;
  test::FakeStopWatch device;  // the output watch's clock
  test::FakeDestinations dest;
  TMessageQueue messages;
  std::unique_ptr<TMidiPlayer> player;
};

TEST_F(MidiPlayerTest, EventsOfAllTracksGoOutInTimeOrderWhateverTheStepLength) {
  SongBuilder()
      .Track({{0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}, {20, {0x90, 62, 100}}})
      .Track({{5, {0x91, 40, 90}}, {10, {0x81, 40, 0}}, {15, {0x91, 41, 90}}})
      .Track({{12, {0xC2, 5}}})
      .Into(song, 30);
  // Events merge by time across tracks. At time 10 the first track's note-off goes before the
  // second's, so equal times keep track order.
  const std::vector<Message> expected = {{0x90, 60, 100}, {0x91, 40, 90}, {0x80, 60, 0},
                                         {0x81, 40, 0},   {0xC2, 5},      {0x91, 41, 90},
                                         {0x90, 62, 100}};
  // With steps of 7 or 25 ms, one step sends everything that fell due within it, still in time
  // order.
  for (std::int64_t stepLength : {1, 7, 25}) {
    SCOPED_TRACE(stepLength);
    Start(30);
    player->Play();
    // The last event is at 20, so reaching position 25 means all of them are due.
    while (player->Position() < 25) {
      clock.Advance(stepLength);
      player->PlayMidiData();
    }
    EXPECT_EQ(Sent(), expected);
    player->Stop();
    // The second Stop rewinds the track cursors, which live in song and outlive the player.
    // Without it the next round's player would start past the events.
    player->Stop();
    Sent().clear();
    player.reset();
  }
}

TEST_F(MidiPlayerTest, TrackAtItsLastNodeSendsNothingMore) {
  // The second track has no end-of-track node: its last node is a note.
  SongBuilder().Track({{3, {0x90, 60, 100}}}).Track({{4, {0x90, 64, 100}}}, false).Into(song, 5);
  Start(1000);
  player->Play();
  RunTo(900);
  EXPECT_EQ(Notes(), (std::vector<Message>{{0x90, 60, 100}, {0x90, 64, 100}}));
  EXPECT_EQ(player->PlayerState(), stPlaying);
}

TEST_F(MidiPlayerTest, SongEndsOnlyWhenMoreThanHundredMsPastItsLength) {
  SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 500);
  Start(500);
  player->Play();
  // At 600, exactly 100 past the length of 500, the song still plays; at 601 it stops and halts
  // the clock.
  RunTo(600);
  EXPECT_EQ(player->PlayerState(), stPlaying);
  RunTo(601);
  EXPECT_EQ(player->PlayerState(), stStopped);
  EXPECT_FALSE(clock.IsRunning());
  // All sound off, then all notes off, for every channel.
  ASSERT_EQ(Sent().size(), 1u + 32u);
  // The burst goes channel by channel, both controllers per channel, so indexes 1 and 2 belong to
  // channel 0 and the last message to channel 15.
  EXPECT_EQ(Sent()[1], (Message{0xB0, 120, 0}));
  EXPECT_EQ(Sent()[2], (Message{0xB0, 123, 0}));
  EXPECT_EQ(Sent().back(), (Message{0xBF, 123, 0}));
  // A stopped player steps without sending.
  clock.Start();
  clock.Advance(50);
  player->PlayMidiData();
  EXPECT_EQ(Sent().size(), 33u);
}

// A player thread held up by a busy machine comes back after the end: the
// song's last events still go out, in order, before the song ends.
TEST_F(MidiPlayerTest, StepLatePastTheEndSendsTheLastEventsBeforeEnding) {
  SongBuilder()
      .Track({{0, {0x90, 60, 100}}, {450, {0x80, 60, 0}}})
      .Track({{480, {0x91, 64, 100}}, {500, {0x81, 64, 0}}})
      .Into(song, 500);
  Start(500);
  player->Play();
  RunTo(400);
  // One 300 ms step jumps from 400 to 700, past length plus 100. The events due at 450, 480 and
  // 500 still go out first, then the stop burst.
  clock.Advance(300);
  player->PlayMidiData();
  EXPECT_EQ(player->PlayerState(), stStopped);
  EXPECT_EQ(Notes(), (std::vector<Message>{{0x90, 60, 100}, {0x80, 60, 0}, {0x91, 64, 100}, {0x81, 64, 0}}));
  // Four notes plus the 32 controllers; the burst starts right after the last note.
  ASSERT_EQ(Sent().size(), 4u + 32u);
  EXPECT_EQ(Sent()[4], (Message{0xB0, 120, 0}));
  EXPECT_EQ(Sent().back(), (Message{0xBF, 123, 0}));
}

TEST_F(MidiPlayerTest, FirstStopPausesSecondRewindsThirdChangesNothing) {
  SongBuilder().Track({{10, {0x90, 60, 100}}, {50, {0x80, 60, 0}}}).Into(song, 100);
  Start(100);
  player->Play();
  RunTo(30);
  player->Stop();
  EXPECT_EQ(player->PlayerState(), stStopped);
  // A first stop pauses: position 30 is kept, the clock halts, and the burst is sent once.
  EXPECT_EQ(player->Position(), 30);
  EXPECT_FALSE(clock.IsRunning());
  EXPECT_EQ(Sent().size(), 1u + 32u);

  player->Stop();
  EXPECT_EQ(player->Position(), 0);
  // The loop bound is inclusive, so track index NumberOfSourceTracks is rewound as well.
  for (std::size_t i = 0; i <= song.NumberOfSourceTracks; ++i)
    EXPECT_EQ(song.MidiTrack[i].TrkPlayEvent, song.MidiTrack[i].First());
  player->Stop();
  EXPECT_EQ(player->Position(), 0);
  // The second and third stops send nothing more than the first did.
  EXPECT_EQ(Sent().size(), 33u);

  // From the start again: the note plays a second time.
  player->Play();
  RunTo(20);
  // One note-on from the first play and one from this one; the note-off at 50 was never reached.
  EXPECT_EQ(Notes().size(), 2u);
}

TEST_F(MidiPlayerTest, MoveToPositionFillsChaseTableAndCursorsWithoutSending) {
  SongBuilder()
      .Track({{0, {0xB0, 0, 8}},
              {100, {0xB0, 7, 90}},
              {150, {0xB0, 74, 33}},  // not chased
              {200, {0xC0, 5}},
              {300, {0xE0, 1, 70}}})
      .Track({{250, {0xB3, 10, 20}}, {260, {0x93, 60, 1}}})
      .Into(song, 400);
  Start(400);

  // Seeking walks every event up to 250 into the chase table and sends none of them.
  player->MoveToPosition(250);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(player->Position(), 250);
  const auto& c0 = player->ChasedData[0];
  // Channel 0's bank, volume and program come from events before 250; controller 74 at 150 has no
  // place in the table.
  EXPECT_EQ(c0[ceBankMSB], 8);
  EXPECT_EQ(c0[ceVolume], 90);
  EXPECT_EQ(c0[ceProgram], 5);
  // The event at the new position is recorded before it plays.
  EXPECT_EQ(c0[ceBendLSB], 1);
  EXPECT_EQ(c0[ceBendMSB], 70);
  EXPECT_EQ(player->ChasedData[3][cePan], 20);
  // A channel with no volume event holds the default 100.
  EXPECT_EQ(player->ChasedData[1][ceVolume], 100);
  // Each cursor points at its track's first event not yet played: 300 on track 0, and 250 on track
  // 1, whose event at the seek time itself still has to play.
  EXPECT_EQ(song.MidiTrack[0].TrkPlayEvent->TimePosition, 300);
  EXPECT_EQ(song.MidiTrack[1].TrkPlayEvent->TimePosition, 250);

  // A seek resets what an earlier one recorded.
  player->MoveToPosition(0);
  EXPECT_EQ(player->ChasedData[0][ceBankMSB], 8);
  // Seeking back to 0 drops the volume recorded at 100, so channel 0 returns to the default 100;
  // the bank event at time 0 is still recorded.
  EXPECT_EQ(player->ChasedData[0][ceVolume], 100);
  EXPECT_EQ(player->ChasedData[3][cePan], 20);  // first event after the head
  EXPECT_EQ(song.MidiTrack[0].TrkPlayEvent->TimePosition, 0);

  // Beyond the song: ignored.
  player->MoveToPosition(401);
  // 401 lies past the length of 400, so the position stays where the last seek left it.
  EXPECT_EQ(player->Position(), 0);
}

TEST_F(MidiPlayerTest, ResumeResendsChaseTableBeforeTheFirstStep) {
  SongBuilder()
      .Track({{0, {0xB0, 0, 8}}, {0, {0xC0, 5}}, {10, {0xB0, 7, 90}}, {20, {0xE0, 0, 80}},
              {300, {0x90, 60, 100}}})
      .Into(song, 400);
  // The port appears only after start-up: the chase table must hold its
  // defaults anyway.
  dest.names.clear();
  player = std::make_unique<TMidiPlayer>(song, clock, dest, messages, false, &device);
  player->SetSongLength(400);
  dest.names = {"Late Synth"};
  player->RebuildOutputList();
  ASSERT_TRUE(player->OpenMidiOutput(0));

  player->Play();  // at 0: nothing resent
  EXPECT_TRUE(Sent().empty());
  player->Stop();
  player->MoveToPosition(100);
  Sent().clear();
  player->Play();

  // The resend goes channel by channel: bank, program, volume, pan 64, expression 127, controller
  // 91 at 40 and 93 at 0, then the bend. Channel 0 carries the song's values; the other channels
  // carry defaults, with no bank and no bend message.
  std::vector<Message> channel0 = {{0xB0, 0, 8},   {0xC0, 5},     {0xB0, 7, 90}, {0xB0, 10, 64},
                                   {0xB0, 11, 127}, {0xB0, 91, 40}, {0xB0, 93, 0}, {0xE0, 0, 80}};
  std::vector<Message> channel1 = {{0xC1, 0},     {0xB1, 7, 100}, {0xB1, 10, 64},
                                   {0xB1, 11, 127}, {0xB1, 91, 40}, {0xB1, 93, 0}};
  // Eight messages for channel 0 and six for each of the fifteen others: 98 in all.
  ASSERT_EQ(Sent().size(), channel0.size() + 15 * channel1.size());
  EXPECT_EQ(std::vector<Message>(Sent().begin(), Sent().begin() + 8), channel0);
  EXPECT_EQ(std::vector<Message>(Sent().begin() + 8, Sent().begin() + 14), channel1);
  EXPECT_EQ(Sent().back(), (Message{0xBF, 93, 0}));

  // The clock continues where the seek left it.
  Sent().clear();
  RunTo(300);
  // RunTo includes song time 300, so the note at 300 is the only event sent after resuming from
  // 100.
  EXPECT_EQ(Sent(), (std::vector<Message>{{0x90, 60, 100}}));
}

TEST_F(MidiPlayerTest, MessagesReachThePortWithTheirOwnLength) {
  struct Case {
    std::vector<std::uint8_t> event;
    Message wire;  // empty: nothing reaches the port
  };
  // Program and channel-pressure messages go out as two bytes, notes and controllers as three, and
  // a sysex whole. An F7 escape and a meta event reach no port.
  const std::vector<Case> cases = {
      {{0xC3, 17}, {0xC3, 17}},
      {{0xD3, 64}, {0xD3, 64}},
      {{0x93, 60, 100}, {0x93, 60, 100}},
      {{0xB3, 64, 127}, {0xB3, 64, 127}},
      {{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},
       {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
      {{0xF7, 0x01, 0x02}, {}},
      {{0xFF, 0x05, 'l', 'a'}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.event));
    // A one-event song at time 1; RunTo(2) lets that event fall due.
    SongBuilder().Track({{1, c.event}}).Into(song, 10);
    Start(10);
    player->Play();
    RunTo(2);
    const std::vector<Message> expected =
        c.wire.empty() ? std::vector<Message>{} : std::vector<Message>{c.wire};
    EXPECT_EQ(Sent(), expected);
    Sent().clear();
    player.reset();
  }
}

TEST_F(MidiPlayerTest, FailingPortRaisesOneMessageInTheUsersLanguage) {
  for (const bool german : {false, true}) {
    song.Settings.CurrLanguage = german ? "Deutsch" : "Englisch";
    SongBuilder().Track({{1, {0x90, 60, 1}}, {2, {0x90, 61, 1}}, {3, {0x90, 62, 1}}}).Into(song, 10);
    Start(10);
    // From here on every send to the open port fails.
    dest.log->fail = true;
    player->Play();
    RunTo(5);
    const auto text = messages.TakeNext();
    ASSERT_TRUE(text.has_value());
    // Three sends fail but only one text is queued, because the queue refuses the same text while
    // it waits.
    EXPECT_EQ(*text, german ? "Fehler beim Senden von MidiEvent: 7" : "Error sending MidiEvent: 7");
    EXPECT_FALSE(messages.TakeNext().has_value());
    // Dismiss frees the text, so the queue holds nothing from this round.
    messages.Dismiss(*text);
    dest.log->fail = false;
    player.reset();
  }
}

TEST_F(MidiPlayerTest, StopForSongChangePausesOnlyARunningPlayback) {
  SongBuilder().Track({{50, {0x90, 60, 100}}}).Into(song, 100);
  Start(100);
  // Before any play the call returns false and sends nothing.
  EXPECT_FALSE(player->StopForSongChange());
  EXPECT_TRUE(Sent().empty());
  player->Play();
  RunTo(20);
  // A running playback is paused at 20, not rewound, and true is returned; a second call finds it
  // stopped and returns false.
  EXPECT_TRUE(player->StopForSongChange());
  EXPECT_EQ(player->PlayerState(), stStopped);
  EXPECT_EQ(player->Position(), 20);  // paused, not rewound
  EXPECT_FALSE(player->StopForSongChange());
  EXPECT_EQ(player->Position(), 20);
}

TEST_F(MidiPlayerTest, VanishedPortStopsOnceWithOneMessageAndTheNextPlayFindsItAgain) {
  SongBuilder().Track({{10, {0x90, 60, 100}}, {200, {0x90, 62, 100}}}).Into(song, 300);
  Start(300);
  int rested = 0;
  // Counts how often the player calls the notifier.
  player->SetOutputLostNotifier([&] { ++rested; });
  player->Play();
  RunTo(50);
  dest.log->lost = true;
  const std::size_t sentBefore = Sent().size();
  // WatchOutput notices the lost port, and a second report of the same loss arrives before the
  // next step acts on either.
  player->WatchOutput();
  player->ReportOutputLost("again");  // a second report of the same loss
  player->PlayMidiData();
  EXPECT_EQ(player->PlayerState(), stStopped);
  EXPECT_FALSE(player->MidiOutPort.Ready);
  // Two reports of one loss, yet the player stops and notifies once.
  EXPECT_EQ(rested, 1);
  // Nothing more goes to the vanished port, not even the stop's controllers.
  EXPECT_EQ(Sent().size(), sentBefore);
  EXPECT_EQ(messages.TakeNext(), "The MIDI output was lost: Synth:Port 0 128:0");
  EXPECT_FALSE(messages.TakeNext().has_value());
  EXPECT_TRUE(player->Resting());

  // Still gone: Play says so and stays at rest; another port does not take
  // its place.
  dest.names = {"Other"};
  const std::size_t opened = dest.opened.size();
  player->Play();
  EXPECT_EQ(player->PlayerState(), stStopped);
  // Play does not fall back to another name: no port was opened.
  EXPECT_EQ(dest.opened.size(), opened);
  EXPECT_EQ(messages.TakeNext(), "The MIDI output is not available: Synth:Port 0 128:0");
  // Back under new client numbers: Play opens it by name and plays on.
  dest.names = {"Other", "Synth:Port 0 131:0"};
  dest.log->lost = false;
  // The stored name now appears at index 1 under new numbers, and Play opens it there.
  player->Play();
  EXPECT_EQ(player->PlayerState(), stPlaying);
  EXPECT_EQ(player->MidiOutDeviceIdx, 1);
  EXPECT_FALSE(player->OutputWasLost());
  RunTo(250);
  EXPECT_EQ(Notes().back(), (Message{0x90, 62, 100}));
  EXPECT_FALSE(messages.TakeNext().has_value());
}

// Listing the ports again while nothing plays lets a lost port go; Play
// opens it again by name.
TEST_F(MidiPlayerTest, ListingAgainClosesAPortLostWhileNothingPlayedAndPlayOpensItAgain) {
  SongBuilder().Track({{10, {0x90, 60, 100}}}).Into(song, 300);
  Start(300);
  ASSERT_TRUE(player->MidiOutPort.Ready);
  player->RebuildOutputList();
  EXPECT_TRUE(player->MidiOutPort.Ready);  // a port that is there stays open

  dest.log->lost = true;
  const std::size_t opened = dest.opened.size();
  // The lost port is closed while nothing plays; the choice of output stays by name and no message
  // is posted.
  player->RebuildOutputList();
  EXPECT_FALSE(player->MidiOutPort.Ready);
  EXPECT_EQ(player->MidiOutPort.Port, nullptr);
  EXPECT_EQ(player->MidiOutDeviceIdx, 0);  // still chosen by name
  EXPECT_FALSE(messages.TakeNext().has_value());

  dest.log->lost = false;
  player->Play();
  EXPECT_EQ(player->PlayerState(), stPlaying);
  // Play opened the port once more, found by its name.
  EXPECT_EQ(dest.opened.size(), opened + 1);
  RunTo(20);
  EXPECT_EQ(Notes().back(), (Message{0x90, 60, 100}));
  EXPECT_FALSE(messages.TakeNext().has_value());
}

// A port that went while the player rested is found by Play before the
// first event, and nothing is said: one whose JACK server stopped and came
// back is opened again, one whose destination went and came back under its
// name (the other program started again) is connected again, or opened anew
// when that fails.
TEST_F(MidiPlayerTest, PlayReachesAPortThatWentWhileNothingPlayed) {
  struct Case {
    const char* what;
    void (*fault)(test::FakeDestinations&);
    int reconnections;
    std::size_t opens;
  };
  // Three faults: every open port lost; the destination dropped while reconnecting works; and
  // dropped with reconnecting failing. The expected counts say whether Play reconnected or opened
  // the port anew.
  const Case cases[] = {
      {"server restarted", [](test::FakeDestinations& d) { d.LoseOpenPorts(); }, 0, 1},
      {"destination restarted",
       [](test::FakeDestinations& d) {
         d.log->dropped = true;
         d.log->reconnects = true;
       },
       1, 0},
      {"destination restarted, no connecting again",
       [](test::FakeDestinations& d) {
         d.log->dropped = true;
         d.log->reconnects = false;
       },
       0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongBuilder().Track({{10, {0x90, 60, 100}}}).Into(song, 300);
    Start(300);
    player->Play();
    RunTo(20);
    player->Stop();
    // Pause, then rewind, so the next Play starts from 0 and the note at 10 plays again.
    player->Stop();
    c.fault(dest);
    const std::size_t opened = dest.opened.size();
    const std::size_t sent = Sent().size();
    player->Play();
    EXPECT_EQ(player->PlayerState(), stPlaying);
    EXPECT_EQ(dest.log->reconnections, c.reconnections);
    EXPECT_EQ(dest.opened.size(), opened + c.opens);
    EXPECT_EQ(Sent().size(), sent);  // nothing went out before
    EXPECT_FALSE(player->MidiOutPort.Port->Lost());
    dest.log->dropped = false;
    RunTo(20);
    EXPECT_EQ(Notes().back(), (Message{0x90, 60, 100}));
    EXPECT_FALSE(messages.TakeNext().has_value());
    EXPECT_FALSE(player->OutputWasLost());
    player.reset();
    // dest outlives each round's player, so its counter is cleared for the next case.
    dest.log->reconnections = 0;
  }
}

TEST_F(MidiPlayerTest, LossMessagesSpeakTheUsersLanguage) {
  song.Settings.CurrLanguage = "Deutsch";
  SongBuilder().Track({{10, {0x90, 60, 100}}}).Into(song, 300);
  Start(300);
  player->Play();
  RunTo(20);
  dest.log->lost = true;
  player->WatchOutput();
  player->PlayMidiData();
  // With no ports listed Play can't find the output, so a second message follows the loss message.
  dest.names.clear();
  player->Play();
  EXPECT_EQ(messages.TakeNext(), "Der MIDI-Ausgang ist verloren gegangen: Synth:Port 0 128:0");
  EXPECT_EQ(messages.TakeNext(), "Der MIDI-Ausgang ist nicht verfügbar: Synth:Port 0 128:0");
}

TEST_F(MidiPlayerTest, StoredOutputNameOpensItsPortElseTheFirst) {
  dest.names = {"Midi Through:Midi Through Port-0 14:0", "Synth:Port 0 130:0"};
  player = std::make_unique<TMidiPlayer>(song, clock, dest, messages, false, &device);
  struct Case {
    const char* stored;
    const char* opened;
    std::int32_t index;
  };
  // A stored name opens its port under new numbers; an unknown or empty name falls back to the
  // first port.
  for (const Case c : {Case{"Synth:Port 0 128:0", "Synth:Port 0 130:0", 1},
                       Case{"Gone", "Midi Through:Midi Through Port-0 14:0", 0},
                       Case{"", "Midi Through:Midi Through Port-0 14:0", 0}}) {
    EXPECT_EQ(player->OpenNamedMidiOutput(c.stored), c.opened) << c.stored;
    EXPECT_EQ(player->MidiOutDeviceIdx, c.index);
    EXPECT_TRUE(player->MidiOutPort.Ready);
    // The fake records one client name per open, numbered by the index that was opened.
    EXPECT_EQ(dest.opened.back(), "MIDI Client " + std::to_string(c.index));
  }
  // No port at all: nothing opens and playing is still safe.
  dest.names.clear();
  player = std::make_unique<TMidiPlayer>(song, clock, dest, messages, false, &device);
  // With no port at all, an empty name comes back and the index is -1.
  EXPECT_EQ(player->OpenNamedMidiOutput("Synth"), "");
  EXPECT_EQ(player->MidiOutDeviceIdx, -1);
  EXPECT_FALSE(player->MidiOutPort.Ready);
  SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 10);
  player->SetSongLength(10);
  player->Play();
  // Without a port the song still ends past its length and the player halts before 200.
  RunTo(200);
  EXPECT_EQ(player->PlayerState(), stStopped);
}

TEST_F(MidiPlayerTest, NothingHappensWithoutASong) {
  // An empty song of length 0: nothing plays, seeks or steps, and nothing is sent.
  Start(0);
  player->Play();
  EXPECT_EQ(player->PlayerState(), stStopped);
  player->MoveToPosition(0);
  player->Stop();
  player->PlayMidiData();
  EXPECT_TRUE(Sent().empty());
}

// --- instrument output ------------------------------------------------------

class InstrumentPlayerTest : public MidiPlayerTest {
 protected:
  void StartWithInstrument(std::int32_t songLength) {
    // The list is emptied and no port is opened, so events can reach only the instrument host.
    dest.names.clear();
    player = std::make_unique<TMidiPlayer>(song, clock, dest, messages, false, &device);
    player->SetSongLength(songLength);
    player->SetInstrumentHost(&host);
    player->SetUseVSTi(true);
  }
  test::RecordingHost host;
};

TEST_F(InstrumentPlayerTest, ClockWaitsForTheAudioBlocksOfTheDelayedStart) {
  for (std::uint32_t latency : {99u, 100u}) {
    SCOPED_TRACE(latency);
    SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 100);
    host.latency = latency;
    host.midi.clear();
    StartWithInstrument(100);
    player->Play();
    // A latency of 99 needs one audio block of delayed start and 100 needs two; Play sets that
    // count.
    const int blocks = latency <= 99 ? 1 : 2;
    EXPECT_EQ(player->MidiPlayerDelayStart.load(), blocks);
    for (int b = 0; b < blocks; ++b) {
      clock.Advance(5);
      player->PlayMidiData();
      // While blocks are outstanding, a step with time passing still sends nothing to the
      // instrument.
      EXPECT_TRUE(host.midi.empty());
      player->DelayedStartTick();
    }
    // Once the count runs out the tag says a step is due, and the next step sends the note.
    EXPECT_EQ(player->MidiPlayerTag.load(), kTagStepDue);
    player->PlayMidiData();
    EXPECT_EQ(host.midi, (std::vector<Message>{{0x90, 60, 100}}));
    player.reset();
  }
}

TEST_F(InstrumentPlayerTest, SlicesTotalOneSecondOfFramesPerSecondOfSong) {
  SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 5000);
  struct Case {
    std::uint32_t rate;
    std::uint32_t perTenMs;
  };
  // Per 10 ms the slices total 441 frames * 8 = 3528 bytes at 44100, and 480 * 8 = 3840 at 48000.
  for (const Case c : {Case{44100, 3528}, Case{48000, 3840}}) {
    SCOPED_TRACE(c.rate);
    host.rate = c.rate;
    host.slices.clear();
    StartWithInstrument(5000);
    player->Play();
    player->DelayedStartTick();
    RunTo(1000);
    ASSERT_EQ(host.slices.size(), 1000u);
    // Any ten consecutive slices carry exactly one 10 ms share, so no fraction of a frame is lost
    // or doubled.
    for (std::size_t k = 0; k + 10 <= host.slices.size(); ++k)
      ASSERT_EQ(std::accumulate(host.slices.begin() + k, host.slices.begin() + k + 10, 0u), c.perTenMs)
          << "at " << k;
    if (c.rate == 44100) {
      // At 44100 a millisecond is 44.1 frames, so slices are 44 frames (352 bytes), and every
      // tenth is 45 frames (360 bytes), carrying the fraction.
      EXPECT_EQ(host.slices[8], 352u);
      EXPECT_EQ(host.slices[9], 360u);  // millisecond 10
    }
    // 1000 ms of song adds up to exactly one second of frames, rate*8 bytes.
    EXPECT_EQ(std::accumulate(host.slices.begin(), host.slices.end(), 0u), c.rate * 8);

    // A late step renders the whole gap; a gap of 100 ms or more is skipped.
    host.slices.clear();
    clock.Advance(99);
    player->PlayMidiData();
    // A 99 ms step renders one slice per millisecond of the gap; the next line's 100 ms step
    // renders none.
    EXPECT_EQ(host.slices.size(), 99u);
    host.slices.clear();
    clock.Advance(100);
    player->PlayMidiData();
    EXPECT_TRUE(host.slices.empty());
    player.reset();
  }
}

TEST_F(InstrumentPlayerTest, ReleaseTailRendersThreeAndAHalfSecondsThenRests) {
  SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 10000);
  StartWithInstrument(10000);
  player->Play();
  player->DelayedStartTick();
  RunTo(50);
  player->Stop();
  EXPECT_TRUE(clock.IsRunning());  // the tail runs on the clock
  host.slices.clear();
  for (int i = 0; i < 4000; ++i) {
    clock.Advance(1);
    player->PlayMidiData();
  }
  // Stopping at 50 leaves a release tail: 3499 one-millisecond slices within 4000 steps, then the
  // tag is idle and the fadeout flag clear.
  EXPECT_EQ(host.slices.size(), 3499u);
  EXPECT_EQ(player->MidiPlayerTag.load(), kTagIdle);
  EXPECT_FALSE(player->MidiPlayerFadeout.load());

  // Play during a tail ends it at once.
  player->Play();
  player->DelayedStartTick();
  RunTo(player->Position() + 10);
  player->Stop();
  clock.Advance(20);
  player->PlayMidiData();
  // 20 ms after a stop the tail is still due; the following Play ends it at once, clearing the
  // fadeout and setting the tag back to idle.
  EXPECT_EQ(player->MidiPlayerTag.load(), kTagTailDue);
  player->Play();
  EXPECT_FALSE(player->MidiPlayerFadeout.load());
  EXPECT_EQ(player->MidiPlayerTag.load(), kTagIdle);
}

TEST_F(InstrumentPlayerTest, PlayFlushesTheInstrumentAndEmptiesThePushStream) {
  SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 100);
  StartWithInstrument(100);
  host.queued = 4096;
  player->Play();
  // Play discards mixer data once, and the 4096 bytes left queued are emptied.
  EXPECT_EQ(host.discards, 1);
  EXPECT_EQ(host.queued, 0);
  EXPECT_TRUE(messages.Empty());
}

TEST_F(InstrumentPlayerTest, PlayWithoutARunningDeviceReopensItOrStaysAtRest) {
  SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 1000);
  StartWithInstrument(1000);
  host.running = false;
  host.reopenWorks = false;
  player->Play();
  // No wait for blocks that never come: at rest, so closing is allowed.
  EXPECT_EQ(player->PlayerState(), stStopped);
  EXPECT_EQ(player->MidiPlayerDelayStart.load(), 0);
  // The device is not running and reopening fails, so Play tries once and stays at rest with no
  // delayed-start count.
  EXPECT_EQ(host.reopens, 1);
  EXPECT_TRUE(player->Resting());
  host.reopenWorks = true;
  player->Play();
  EXPECT_EQ(host.reopens, 2);
  EXPECT_EQ(player->PlayerState(), stPlaying);
  // With the reopen working, playback starts and waits for one block.
  EXPECT_EQ(player->MidiPlayerDelayStart.load(), 1);
  // A running device is not set up again.
  player->Stop();
  player->Play();
  EXPECT_EQ(host.reopens, 2);
}

TEST_F(InstrumentPlayerTest, PlayRightAfterALossFirstActsOnItThenOpensTheDeviceAnew) {
  SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 1000);
  StartWithInstrument(1000);
  player->Play();
  player->DelayedStartTick();
  player->PlayMidiData();
  player->ReportOutputLost("The audio output was lost.");
  host.reopenWorks = true;
  player->Play();  // before the player's thread got to the loss
  // The loss was reported but no step had handled it yet, so Play handles it first, once, then
  // reopens the device.
  EXPECT_EQ(host.lostCalls, 1);
  EXPECT_EQ(host.reopens, 1);
  EXPECT_EQ(player->PlayerState(), stPlaying);
  player->DelayedStartTick();
  clock.Advance(5);
  player->PlayMidiData();
  EXPECT_EQ(player->PlayerState(), stPlaying);
  // The later step does not act on the same loss a second time, and its text is queued just once.
  EXPECT_EQ(host.lostCalls, 1);
  EXPECT_EQ(messages.TakeNext(), "The audio output was lost.");
  EXPECT_FALSE(messages.TakeNext().has_value());
}

TEST_F(InstrumentPlayerTest, DeviceThatTakesNothingStopsThePlayerWithoutATail) {
  SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 60000);
  StartWithInstrument(60000);
  // The device clock is at 10000 while the last mix is at 0, so the output would already look
  // silent if Play gave it no fresh time.
  device.Advance(10000);
  host.lastMix = 0;  // long ago
  player->Play();
  player->DelayedStartTick();
  clock.Advance(10);
  player->PlayMidiData();
  player->WatchOutput();
  EXPECT_EQ(player->PlayerState(), stPlaying);  // a device gets its time from Play on
  device.Advance(500);
  player->WatchOutput();
  // 500 ms of device time with no mix is still allowed; 100 more goes past the limit, and the next
  // step stops the player.
  EXPECT_EQ(player->PlayerState(), stPlaying);  // silent for just the time allowed
  device.Advance(100);
  player->WatchOutput();
  player->PlayMidiData();
  EXPECT_EQ(player->PlayerState(), stStopped);
  EXPECT_EQ(host.lostCalls, 1);
  // No release tail follows the stop, and later steps render no slices.
  EXPECT_FALSE(player->MidiPlayerFadeout.load());
  EXPECT_EQ(player->MidiPlayerTag.load(), kTagIdle);
  const std::size_t slices = host.slices.size();
  clock.Advance(100);
  player->PlayMidiData();
  EXPECT_EQ(host.slices.size(), slices);
  EXPECT_EQ(messages.TakeNext(), "The audio output was lost.");
  EXPECT_FALSE(messages.TakeNext().has_value());
}

TEST_F(InstrumentPlayerTest, SysexReachesTheInstrumentWithItsLeadingByte) {
  SongBuilder().Track({{1, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, {2, {0xF7, 0x01, 0x02}}}).Into(song, 10);
  StartWithInstrument(10);
  player->Play();
  player->DelayedStartTick();
  RunTo(3);
  // The instrument gets the sysex with its leading 0xF0 and the escape with its 0xF7, whereas a
  // port receives no escape at all.
  EXPECT_EQ(host.midi, (std::vector<Message>{{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xF7, 0x01, 0x02}}));
}

}  // namespace
}  // namespace lyrivo

namespace lyrivo {
namespace {

TEST(MidiPlayerThread, PlaysAWholeSongOnItsOwnThreadAndJoinsCleanly) {
  TSongStore song;
  std::vector<test::SongBuilder::Ev> a, b;
  std::vector<test::Message> expected;
  // Forty notes at i*3, alternating between track and channel 0 and 1, so the expected order is
  // simply the order of i.
  for (int i = 0; i < 40; ++i) {
    const auto key = static_cast<std::uint8_t>(40 + i);
    (i % 2 ? b : a).push_back({i * 3, {static_cast<std::uint8_t>(0x90 + i % 2), key, 100}});
    expected.push_back({static_cast<std::uint8_t>(0x90 + i % 2), key, 100});
  }
  test::SongBuilder().Track(a).Track(b).Into(song, 120);
  // A real steady clock: the player's own thread does the stepping.
  TSteadyStopWatch clock;
  test::FakeDestinations dest;
  dest.names = {"Synth"};
  TMessageQueue messages;
  TMidiPlayer player(song, clock, dest, messages);
  player.SetSongLength(120);
  ASSERT_TRUE(player.OpenMidiOutput(0));
  player.Play();
  // The player stops on its own once it is more than 100 past the length of 120.
  test::WaitFor([&] { return player.PlayerState() == stStopped; });
  ASSERT_EQ(player.PlayerState(), stStopped);
  player.StopPlayerThread();
  // Stopping the thread a second time must be harmless.
  player.StopPlayerThread();
  std::vector<test::Message> notes;
  for (const auto& m : dest.log->messages)
    if ((m[0] & 0xF0) == 0x90) notes.push_back(m);
  EXPECT_EQ(notes, expected);
  // The final position lies past 220, the point beyond which the song ends.
  EXPECT_GT(player.Position(), 220);
}

TEST(MidiPlayerThread, ReportsOfOneLossRacingTheThreadStopItOnce) {
  // Twenty rounds give the reports several chances to interleave differently with the player's
  // thread.
  for (int round = 0; round < 20; ++round) {
    TSongStore song;
    test::SongBuilder().Track({{0, {0x90, 60, 100}}}).Into(song, 60000);
    TSteadyStopWatch clock;
    test::FakeDestinations dest;
    dest.names = {"Synth"};
    TMessageQueue messages;
    TMidiPlayer player(song, clock, dest, messages);
    player.SetSongLength(60000);
    ASSERT_TRUE(player.OpenMidiOutput(0));
    std::atomic<int> rested{0};
    player.SetOutputLostNotifier([&] { ++rested; });
    player.Play();
    test::WaitFor([&] { return player.Position() > 0; });  // the thread steps
    std::vector<std::thread> reporters;
    for (int i = 0; i < 4; ++i)
      reporters.emplace_back([&player, i] { player.ReportOutputLost("lost " + std::to_string(i)); });
    for (auto& t : reporters) t.join();
    test::WaitFor([&] { return rested.load() > 0; });
    player.StopPlayerThread();
    // However the reports interleave, the player stops and notifies once, and only one of the four
    // texts is queued.
    EXPECT_EQ(rested.load(), 1);
    EXPECT_EQ(player.PlayerState(), stStopped);
    ASSERT_TRUE(messages.TakeNext().has_value());
    EXPECT_FALSE(messages.TakeNext().has_value());
  }
}

}  // namespace
}  // namespace lyrivo
