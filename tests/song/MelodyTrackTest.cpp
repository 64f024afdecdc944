/*
 * Tests BuildMelodyTrack, which fills the song's MelodyTrack with copies of the melody channel's
 * notes taken from one source track. Each test builds a song with SongBuilder, sets the melody
 * channel and update flag where it needs them, runs the builder and reads the result back through
 * Copies. Copies also checks the list's frame: a head node of meta type 0x21, an end-of-track node
 * at MaxSongPosition, and a counter that includes both.
 */
#include "song/MelodyTrack.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/SongBuilder.h"

namespace lyrivo {
namespace {

using test::SongBuilder;

// One copied channel event as the tests compare it: status byte, key, velocity and tick. The
// defaulted == lets whole vectors of copies be compared in one expectation.
struct Copy {
  int command;
  int key;
  int velocity;
  std::int32_t tick;
  friend bool operator==(const Copy&, const Copy&) = default;
};

// The copies between head and closing node; checks the list's frame.
std::vector<Copy> Copies(const TSongStore& song) {
  const TMyTrack& m = song.MelodyTrack;
  std::vector<Copy> out;
  EXPECT_EQ(m.First()->MType, 0x21);
  EXPECT_EQ(m.TrkLastEvent->MType, 0x2F);
  EXPECT_EQ(m.TrkLastEvent->Position, song.MaxSongPosition);
  // Starts after the head node and stops before the closing node. The null check ends the walk on
  // a broken list instead of running off its end.
  for (PtrMidiEvent e = m.First()->Next(); e && e != m.TrkLastEvent; e = e->Next()) {
    // A fresh copy must carry equal original and current values, so nothing was edited during the
    // build.
    EXPECT_EQ(e->ValueOrg, e->Value);
    out.push_back({e->Command, e->Value[0], e->Value[1], e->Position});
  }
  // The counter includes the head and closing nodes, hence size + 2.
  EXPECT_EQ(m.TrkEventCounter, static_cast<std::int32_t>(out.size()) + 2);
  return out;
}

TEST(MelodyTrack, CopiesTheMelodyChannelOfTheFirstTrackThatHasIt) {
  SongBuilder b(6);
  // Arguments run track, tick, channel, key, velocity, as the expected copies show. The velocity-0
  // note at 200 is not expected among the copies.
  b.Note(1, 10, 0, 50, 90)                          // another channel
      .Note(2, 100, 3, 60, 100).Note(2, 200, 3, 62, 0).Note(2, 300, 3, 64, 80)
      .Note(5, 50, 3, 70, 100);                     // a later track: not taken
  TSongStore& song = b.Build();
  song.Settings.MelodyChannel = 3;
  song.UpdateMelodyTrack = true;
  BuildMelodyTrack(song);
  // 0x93 is a note-on on channel 3, so only track 2's two sounding notes come through.
  EXPECT_EQ(Copies(song), (std::vector<Copy>{{0x93, 60, 100, 100}, {0x93, 64, 80, 300}}));
  EXPECT_FALSE(song.UpdateMelodyTrack);
}

TEST(MelodyTrack, WithoutMelodyNotesHoldsHeadAndClosingNode) {
  SongBuilder b(2);
  b.Note(0, 10, 1, 50, 90);
  TSongStore& song = b.Build();
  BuildMelodyTrack(song);
  EXPECT_TRUE(Copies(song).empty());
  EXPECT_EQ(song.MelodyTrack.TrkEventCounter, 2);
}

TEST(MelodyTrack, RebuildingReplacesTheCopiesAndForgetsTheHiddenNote) {
  SongBuilder b(1);
  b.Note(0, 10, 0, 50, 90).Note(0, 20, 0, 52, 90);
  TSongStore& song = b.Build();
  BuildMelodyTrack(song);
  const auto first = Copies(song);
  // Marks the first copy hidden and records it. The rebuild replaces the copies, so the test
  // expects the pointer cleared and the new first copy not hidden.
  song.LastHiddenNote = song.MelodyTrack.First()->Next();
  song.LastHiddenNote->Hidden = true;
  BuildMelodyTrack(song);
  EXPECT_EQ(Copies(song), first);
  EXPECT_EQ(song.LastHiddenNote, nullptr);
  EXPECT_FALSE(song.MelodyTrack.First()->Next()->Hidden);
}

}  // namespace
}  // namespace lyrivo
