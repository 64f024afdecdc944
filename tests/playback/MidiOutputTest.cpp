/*
 * Checks the naming rules for MIDI outputs, listing on the real system, and the message queue that
 * shows player errors. Trailing client:port numbers are stripped, so a stored name still matches
 * after the numbers change. The queue accepts a text only once while that text waits or is shown,
 * until Dismiss releases it.
 */
#include "playback/MidiOutput.h"

#include <gtest/gtest.h>

#include "playback/MessageQueue.h"

namespace lyrivo {
namespace {

TEST(MidiOutputNames, ClientPortNumbersAreStrippedOnlyAtTheEnd) {
  const std::pair<const char*, const char*> cases[] = {
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
      {"FLUID Synth (1234):Synth input port (1234:0) 128:0", "FLUID Synth (1234):Synth input port (1234:0)"},
      {"Synth 14:0 extra", "Synth 14:0 extra"},
      {"Synth 14:", "Synth 14:"},
      {"Synth :0", "Synth :0"},
      {"14:0", "14:0"},
      {"", ""},
  };
  // Only a final " digits:digits" after a space is removed. A pair with a missing side, one
  // followed by more text, or one with nothing before it is kept.
  for (const auto& [in, out] : cases) EXPECT_EQ(StripClientPortNumbers(in), out) << in;
}

TEST(MidiOutputNames, StoredNameMatchesAfterTheNumbersChanged) {
  std::vector<TMidiOutDevRec> list = {MakeMidiOutDevRec(0, "Midi Through:Midi Through Port-0 14:0"),
                                      MakeMidiOutDevRec(1, "Synth:Port 0 130:0"),
                                      MakeMidiOutDevRec(2, "")};
  // A stored name matches by its stripped form, whether it carries old numbers or none; no match
  // gives -1.
  EXPECT_EQ(FindMidiOutput(list, "Synth:Port 0 128:0"), 1);
  EXPECT_EQ(FindMidiOutput(list, "Synth:Port 0"), 1);
  EXPECT_EQ(FindMidiOutput(list, "Other"), -1);
  // An empty device name is replaced by a numbered one, counted from 1, while DeviceID stays
  // 0-based.
  EXPECT_EQ(list[2].Name, "MIDI Output 3");
  EXPECT_EQ(list[2].DeviceID, 2);
  for (const auto& e : list) {
    EXPECT_GE(e.DeviceHandle, 2000000u);
    EXPECT_LE(e.DeviceHandle, 2099998u);
  }
}

TEST(MidiOutputSystem, ListingWithoutAnyBackEndIsEmptyNotACrash) {
  // Whatever this machine offers, listing and opening out of range are safe.
  TRtMidiDestinations system;
  const auto names = system.List();
  // Index names.size() is one past the list, so Open gives nullptr whatever ports exist.
  EXPECT_EQ(system.Open(names.size(), "MIDI Client 0", "MIDI Output 0"), nullptr);
}

TEST(MessageQueue, SameTextOnlyOnceWhileWaitingOrShown) {
  TMessageQueue queue;
  int notified = 0;
  queue.SetNotifier([&] { ++notified; });
  EXPECT_TRUE(queue.Post("port failed"));
  EXPECT_FALSE(queue.Post("port failed"));
  EXPECT_TRUE(queue.Post("other"));
  EXPECT_EQ(queue.TakeNext(), "port failed");
  EXPECT_FALSE(queue.Post("port failed"));  // still on screen
  queue.Dismiss("port failed");
  EXPECT_TRUE(queue.Post("port failed"));
  EXPECT_EQ(queue.TakeNext(), "other");
  EXPECT_EQ(queue.TakeNext(), "port failed");
  EXPECT_FALSE(queue.TakeNext().has_value());
  // One notification per accepted Post: three were accepted, and the two refused duplicates did
  // not notify.
  EXPECT_EQ(notified, 3);
}

}  // namespace
}  // namespace lyrivo
