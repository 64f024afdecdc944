/*
 * Checks that the audio and MIDI libraries write nothing to standard error while outputs and
 * devices are listed. It also checks that TQuietAudioLibraries silences their printers only while
 * an instance is alive, nested instances included. Output is captured at the file descriptor level
 * by redirecting descriptor 2 into a temporary file, so both stdio and iostream writes are caught.
 * JACK is pointed at a server name that nothing runs.
 */
#include "playback/QuietLibraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "playback/AudioLib.h"
#include "playback/MidiOutput.h"

namespace lyrivo {
namespace {

// Everything written to file descriptor 2 while `run` runs, C and C++ alike.
std::string Stderr(const std::function<void()>& run) {
  // Flushing first keeps output buffered before the call from landing in the capture.
  std::fflush(stderr);
  std::cerr.flush();
  FILE* file = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(file), 2);
  run();
  // Flushed again before descriptor 2 is restored, or buffered text would reach the real stderr
  // instead of the file.
  std::fflush(stderr);
  std::cerr.flush();
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

// No JACK server of this name runs, and none may be started for it.
void NoJackServer() {
  setenv("JACK_NO_START_SERVER", "1", 1);
  // The process id makes the server name unique to this run.
  setenv("JACK_DEFAULT_SERVER", ("lyrivo-absent-" + std::to_string(getpid())).c_str(), 1);
}

TEST(QuietLibraries, ListingOutputsAndDevicesPrintsNothing) {
  NoJackServer();
  const std::string printed = Stderr([] {
    TRtMidiDestinations destinations;
    destinations.List();
    TSteadyStopWatch clock;
    audio::TAudioLibrary lib(clock);
    audio::TDeviceInfo info;
    // Asks for devices until the library reports none at that number, capped at 64.
    for (int n = 0; n < 64 && lib.GetDeviceInfo(n, info); ++n) {
    }
  });
  EXPECT_EQ(printed, "");
}

// The libraries' own printers are silent only inside the scope.
TEST(QuietLibraries, PrintersComeBackAfterTheScope) {
  NoJackServer();
  using SeqOpen = int (*)(void**, const char*, int, int);
  using JackOpen = void* (*)(const char*, int, int*, ...);
  // Resolved among the libraries already loaded into the process; the assertions below stop the
  // test if either is absent.
  auto seqOpen = reinterpret_cast<SeqOpen>(dlsym(RTLD_DEFAULT, "snd_seq_open"));
  auto jackOpen = reinterpret_cast<JackOpen>(dlsym(RTLD_DEFAULT, "jack_client_open"));
  ASSERT_TRUE(seqOpen);
  ASSERT_TRUE(jackOpen);
  const std::function<void()> failures[] = {
      [seqOpen] {
        void* seq = nullptr;
        EXPECT_LT(seqOpen(&seq, "lyrivo-no-such-sequencer", 1, 0), 0);
      },
      [jackOpen] {
        int status = 0;
        EXPECT_EQ(jackOpen("lyrivo probe", 0x01, &status), nullptr);
      },
  };
  for (const auto& fail : failures) {
    EXPECT_EQ(Stderr([&] {
                const TQuietAudioLibraries outer;
                {
                  // The inner instance ends before the failure, so the outer one alone must keep
                  // the printers quiet.
                  const TQuietAudioLibraries inner;
                }
                fail();
              }),
              "");
    // Outside any scope the same failure must print something, so the quiet state does not outlive
    // its instances.
    EXPECT_NE(Stderr(fail), "");
  }
}

}  // namespace
}  // namespace lyrivo
