/*
 * Tests TSongStore's release and clear functions on tracks built by MakeTrack. Releasing a track
 * must null every pointer in the store that points into it. Releasing a last node must move the
 * track end and play cursor back. ClearMidiMemory must empty the tracks and syllables while
 * keeping the tables' sizes and the track count.
 */
#include "song/Song.h"

#include <gtest/gtest.h>

namespace lyrivo {
namespace {

// A track of head node, n notes and a closing node.
TMyTrack MakeTrack(int notes) {
  TMyTrack t;
  // A meta head with one zero byte, one note-on per tick from 0, and a 0x2F closing event at tick
  // notes. The counter counts all of these events.
  t.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
  for (int i = 0; i < notes; ++i) t.Append(NewChannelEvent(0x90, 60, 100, i));
  t.Append(NewMetaEvent(0x2F, "", notes));
  t.TrkEventCounter = notes + 2;
  return t;
}

TEST(SongStore, ReleasingAWholeTrackClearsOnlyObserversOfThatTrack) {
  TSongStore song;
  // Track 0 is long. Pointers into it from store fields, from a key-signature entry and from track
  // 1's play cursor must all be cleared, while the pointer into track 1 stays.
  song.MidiTrack.push_back(MakeTrack(100000));
  song.MidiTrack.push_back(MakeTrack(3));
  song.KeySignArray.resize(2);
  PtrMidiEvent inFirst = song.MidiTrack[0].First()->Next();
  PtrMidiEvent inSecond = song.MidiTrack[1].First()->Next();
  song.XF_IHDCommonEvent = inFirst;
  song.XF_IHDLangEvent = inSecond;
  song.LastHiddenNote = song.MidiTrack[0].TrkLastEvent;
  song.KeySignArray[1].ValArray.push_back({inFirst, 1, 0});
  song.MidiTrack[1].TrkPlayEvent = inFirst;  // a stale cursor must not survive either

  song.ReleaseTrackEvents(song.MidiTrack[0]);

  EXPECT_EQ(song.MidiTrack[0].First(), nullptr);
  EXPECT_EQ(song.MidiTrack[0].TrkEventCounter, 0);
  EXPECT_EQ(song.XF_IHDCommonEvent, nullptr);
  EXPECT_EQ(song.LastHiddenNote, nullptr);
  EXPECT_EQ(song.KeySignArray[1].ValArray[0].MidiEvent, nullptr);
  EXPECT_EQ(song.MidiTrack[1].TrkPlayEvent, nullptr);
  EXPECT_EQ(song.XF_IHDLangEvent, inSecond);
}

TEST(SongStore, ReleasingTheLastNodeMovesTheTrackEndBack) {
  TSongStore song;
  song.MidiTrack.push_back(MakeTrack(2));
  TMyTrack& t = song.MidiTrack[0];
  PtrMidiEvent secondNote = t.First()->Next()->Next();
  // The play cursor sits on the node being released, so both the cursor and TrkLastEvent must step
  // back to secondNote.
  t.TrkPlayEvent = t.TrkLastEvent;
  song.ReleaseEventAfter(t, secondNote);
  EXPECT_EQ(t.TrkLastEvent, secondNote);
  EXPECT_EQ(t.TrkPlayEvent, secondNote);
  EXPECT_EQ(secondNote->Next(), nullptr);
}

TEST(SongStore, ClearKeepsTheTablesAndTrackCount) {
  TSongStore song;
  song.NumberOfSourceTracks = 1;
  song.MidiTrack.push_back(MakeTrack(5));
  song.MidiTrack.push_back(MakeTrack(0));
  song.TempoArray.resize(3);
  song.TimeSignature.resize(4);
  song.TimeZone.resize(2);
  song.HyphenArray.resize(4);
  song.HyphenArrayElements = 3;
  song.MidiFileLoaded = true;

  // The vectors keep their sizes, while the syllables, the loaded flag and every track's events
  // go.
  song.ClearMidiMemory();

  ASSERT_EQ(song.MidiTrack.size(), 2u);
  for (const auto& t : song.MidiTrack) {
    EXPECT_EQ(t.First(), nullptr);
    EXPECT_EQ(t.TrkEventCounter, 0);
  }
  EXPECT_EQ(song.NumberOfSourceTracks, 1);
  EXPECT_EQ(song.TempoArray.size(), 3u);
  EXPECT_EQ(song.TimeSignature.size(), 4u);
  EXPECT_EQ(song.TimeZone.size(), 2u);
  EXPECT_TRUE(song.HyphenArray.empty());
  EXPECT_EQ(song.HyphenArrayElements, 0);
  EXPECT_FALSE(song.MidiFileLoaded);
}

}  // namespace
}  // namespace lyrivo
