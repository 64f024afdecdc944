// The MIDI player: plays the song of a TSongStore from a thread of its own,
// one step about every millisecond, to the open MIDI destination or the
// software instrument, and keeps the chase table for resuming anywhere.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/InstrumentHost.h"
#include "playback/MessageQueue.h"
#include "playback/MidiOutput.h"
#include "playback/StopWatch.h"
#include "song/Song.h"

namespace lyrivo {

enum TMidiPlayerState { stStopped, stPlaying };

// Step states of MidiPlayerTag.
inline constexpr int kTagIdle = 99;
inline constexpr int kTagStepDue = 0;
inline constexpr int kTagStepRunning = 1;
inline constexpr int kTagTailDue = 2;
inline constexpr int kTagTailRunning = 3;

// Chase table columns.
enum TChaseEntry : std::size_t {
  ceChorus = 0,
  ceBankMSB = 1,
  ceBankLSB = 2,
  ceExpression = 3,
  ceReverb = 4,
  cePan = 5,
  ceProgram = 6,
  ceBendLSB = 7,
  ceBendMSB = 8,
  ceVolume = 9,
};
using TChasedData = std::array<std::array<std::uint8_t, 10>, 16>;

class TMidiPlayer;

// Repeats one play step and a 1 ms sleep until asked to end; while the
// player rests it waits to be woken instead of polling.
class TMidiPlayerThread {
 public:
  explicit TMidiPlayerThread(TMidiPlayer& player);
  ~TMidiPlayerThread();
  TMidiPlayerThread(const TMidiPlayerThread&) = delete;
  TMidiPlayerThread& operator=(const TMidiPlayerThread&) = delete;

  // Sets the terminate request and joins; a second call does nothing.
  void Terminate();
  // Ends a wait: Play, a move, a release tail, a lost output, termination.
  void Wake();
  std::atomic<bool> WorkingFlag{false};
  // For measuring the thread's own CPU time.
  std::thread::native_handle_type NativeHandle() { return thread_.native_handle(); }

 private:
  void Execute();
  TMidiPlayer& player_;
  std::atomic<bool> terminate_{false};
  std::mutex idleMutex_;
  std::condition_variable idleCv_;
  std::thread thread_;
};

class TMidiPlayer {
 public:
  // Lists the destinations; the chase table and the step state start at
  // their defaults. With `startThread` false nobody steps the player but the
  // caller (tests with a hand-driven stopwatch). `outputClock` times the
  // watch on the output and the instrument's device; without one the player
  // runs a steady one of its own.
  TMidiPlayer(TSongStore& song, IStopWatch& stopWatch, IMidiDestinations& destinations,
              TMessageQueue& messages, bool startThread = true, IStopWatch* outputClock = nullptr);
  ~TMidiPlayer();
  TMidiPlayer(const TMidiPlayer&) = delete;
  TMidiPlayer& operator=(const TMidiPlayer&) = delete;

  // Transport. Each holds PlayerLock for its whole run.
  void Play();
  void Stop();
  void MoveToPosition(std::int32_t NewPosition);

  // The one way to bring the player to rest before the song or its event
  // times change (opening, tempo, speed, transpose, the editors): pauses a
  // running playback and returns whether it was playing. Afterwards no step
  // reads the event lists until the next Play.
  bool StopForSongChange();

  // Runs `change` while holding PlayerLock, for output changes and for edits
  // that cannot stop the playback.
  template <class F>
  decltype(auto) WithPlayerLock(F&& change) {
    std::scoped_lock lock(PlayerLock);
    return change();
  }

  // One step; the player thread calls it, tests call it by hand.
  void PlayMidiData();

  void StopPlayerThread();
  void InitializeChasedData();

  // Any thread: the output (audio device or MIDI port) has gone away. The
  // first report after the output was opened brings the player to rest on
  // its own thread and says `text` once; later ones are dropped. The next
  // Play opens the output again.
  void ReportOutputLost(const std::string& text);
  // Called on the player's thread, outside PlayerLock, after a lost output
  // stopped the player: the window brings its transport to rest.
  void SetOutputLostNotifier(std::function<void()> notifier);
  // The player thread, while playing: notices a device that stopped taking
  // audio or a MIDI port that vanished.
  void WatchOutput();
  // The running clock of the output watch; the instrument host stamps and
  // judges its device's blocks by it too.
  const IStopWatch& OutputClock() const { return outputClock_; }
  bool OutputWasLost() const { return outputLost_.load(); }
  // Nothing is due: no playback, no release tail, nothing to report. The
  // thread then waits instead of stepping.
  bool Resting() const;

  // Output (the caller holds no lock; each takes PlayerLock).
  // Lists the system's ports anew; the open port keeps its connection and
  // MidiOutDeviceIdx follows it to its new place (-1 when it is gone). A
  // port found lost while nothing plays is closed first.
  void RebuildOutputList();
  // Opens entry `index` of the output list; false when it is no port.
  bool OpenMidiOutput(std::int32_t index);
  // Opens the destination named `stored` (client:port numbers aside), else,
  // with `orFirst`, the first one; returns the name of the entry opened, ""
  // with none.
  std::string OpenNamedMidiOutput(const std::string& stored, bool orFirst = true);
  void SetInstrumentHost(IInstrumentHost* host);
  void SetUseVSTi(bool use);
  // Appends the instrument's entry (Name, handle, unique id, working flag).
  void AddInstrumentEntry(const std::string& name, std::uint32_t handle, std::uint32_t uniqueId,
                          bool ok);

  // The send operations; callers hold PlayerLock.
  void SendMidiData(std::uint8_t Command, std::uint8_t Data1, std::uint8_t Data2);
  void SendSysex(std::uint8_t Command, const std::string& SysData);
  void CreateMidiOutPort();

  // Audio thread, once per mixed block of the device; never locks.
  void DelayedStartTick();

  // Instrument output active: enabled, loaded and chosen.
  bool InstrumentActive() const;

  std::int32_t Position() const { return TimePosition.load(); }
  TMidiPlayerState PlayerState() const { return State.load(); }
  void SetSongLength(std::int32_t ms) { SongLength.store(ms); }
  std::vector<TMidiOutDevRec> OutputList() const;
  // The player thread, null when none was started.
  TMidiPlayerThread* Thread() { return MidiPlayerThread.get(); }

  // Fields readable from tests and windows; shared ones are atomic.
  TChasedData ChasedData{};
  std::int32_t MidiOutDeviceIdx = -1;
  std::vector<TMidiOutDevRec> MidiOutDeviceList;
  TMidiOutPortsRec MidiOutPort;
  std::atomic<std::int32_t> MidiPlayerDelayStart{0};
  std::atomic<bool> MidiPlayerFadeout{false};
  std::atomic<int> MidiPlayerTag{kTagIdle};
  std::atomic<std::int32_t> SongLength{0};
  std::atomic<std::int64_t> StartTime{0};
  std::atomic<TMidiPlayerState> State{stStopped};
  std::atomic<std::int32_t> TimePosition{0};
  std::atomic<bool> UseVSTi{false};

  // Instrument rendering progress (ms); touched under PlayerLock only.
  std::int32_t VSTiLastPutTime = 0;
  std::int64_t VSTiStartCounter = 0;
  std::int64_t VSTiTimeCounter = 0;

  mutable std::mutex PlayerLock;

 private:
  void PlayLocked();
  void StopLocked();
  void MoveToPositionLocked(std::int32_t NewPosition);
  void RecordChase(const TypMidiEvent& e);
  void SendEvent(const TypMidiEvent& e);
  void ResendChasedData();
  void RenderSlices(std::int64_t from, std::int64_t to);
  bool EnsureOutput();
  void HandleOutputLoss();
  std::size_t TrackCount() const;
  void WakeThread();
  void Report(const std::string& text);
  std::string Text(const char* english, const char* german) const;

  TSongStore& song_;
  IStopWatch& stopWatch_;
  std::unique_ptr<IStopWatch> ownOutputClock_;
  IStopWatch& outputClock_;
  IMidiDestinations& destinations_;
  TMessageQueue& messages_;
  IInstrumentHost* host_ = nullptr;
  std::atomic<bool> outputLost_{false};   // latched until the output opens again
  std::atomic<bool> lossPending_{false};  // the player thread has yet to act on it
  std::mutex lossMutex_;
  std::string lossText_;
  std::function<void()> lossNotifier_;
  std::int64_t playedAt_ = 0;   // output clock at the last Play, under PlayerLock
  std::int64_t lastWatch_ = std::numeric_limits<std::int64_t>::min();  // player thread only
  std::unique_ptr<TMidiPlayerThread> MidiPlayerThread;
};

}  // namespace lyrivo
