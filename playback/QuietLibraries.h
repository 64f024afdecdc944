// The sound libraries print their own errors to the terminal while they look
// for a server or a device that is not there (ALSA's "snd_seq_hw_open", JACK's
// "Cannot connect to server socket"). Probing is done inside a
// TQuietAudioLibraries; failures that matter reach the user as messages.
#pragma once

#include <chrono>
#include <functional>

namespace lyrivo {

// While one exists (they nest), ALSA's and JACK's error and info printers
// print nothing; after the last one JACK prints again through printers that
// a client's close cannot leave holding the terminal's lock. Found through
// the loaded libraries; a library that is not loaded is left alone.
class TQuietAudioLibraries {
 public:
  TQuietAudioLibraries();
  ~TQuietAudioLibraries();
  TQuietAudioLibraries(const TQuietAudioLibraries&) = delete;
  TQuietAudioLibraries& operator=(const TQuietAudioLibraries&) = delete;
};

// Whether the ALSA sequencer opens (it does not without /dev/snd/seq).
bool AlsaSequencerPresent();

// Whether the default JACK server takes a client (libjack loaded, server
// running); nothing is printed either way. libjack can hold up its callers
// for good (a client's close that meets libjack's own threads keeps its
// locks): the probe runs on a thread of its own and is waited for a few
// seconds only, and while one is still held up JACK counts as absent.
bool JackServerRunning();

// Whether an earlier probe is still held up inside libjack: nothing should
// open a JACK client then.
bool JackHeldUp();

// A busy JACK server may turn a client away for a moment: callers ask this
// many times in all, a pause apart.
inline constexpr int kJackTries = 3;
void PauseBeforeAskingJackAgain();

// Runs `work` on a thread of its own, which owns what it captures, and waits
// for it `limit` at most: libjack may hold a close up for good.
void RunForAtMost(std::chrono::seconds limit, std::function<void()> work);

}  // namespace lyrivo
