#include "playback/MidiPlayer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>

namespace lyrivo {

namespace {

constexpr std::int32_t kEndSlackMs = 100;     // the song ends this long after its last event
constexpr std::int32_t kMaxRenderGapMs = 99;  // larger gaps (seek, resume) are skipped
constexpr std::int64_t kTailMs = 3500;        // release tail after a stop with the instrument
constexpr std::uint32_t kFlushBytes = 352800;  // one second of 44.1 kHz stereo float
constexpr std::int64_t kWatchEveryMs = 20;

std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// --- thread -----------------------------------------------------------------

TMidiPlayerThread::TMidiPlayerThread(TMidiPlayer& player)
    : player_(player), thread_([this] { Execute(); }) {}

TMidiPlayerThread::~TMidiPlayerThread() { Terminate(); }

void TMidiPlayerThread::Terminate() {
  terminate_.store(true);
  Wake();
  if (thread_.joinable()) thread_.join();
}

void TMidiPlayerThread::Wake() {
  // Taking the mutex orders the change before the waiter's next look.
  { std::scoped_lock lock(idleMutex_); }
  idleCv_.notify_one();
}

void TMidiPlayerThread::Execute() {
  WorkingFlag.store(true);
  while (!terminate_.load()) {
    player_.PlayMidiData();
    player_.WatchOutput();
    if (player_.Resting()) {
      std::unique_lock lock(idleMutex_);
      idleCv_.wait(lock, [this] { return terminate_.load() || !player_.Resting(); });
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  WorkingFlag.store(false);
}

// --- player -----------------------------------------------------------------

TMidiPlayer::TMidiPlayer(TSongStore& song, IStopWatch& stopWatch, IMidiDestinations& destinations,
                         TMessageQueue& messages, bool startThread, IStopWatch* outputClock)
    : song_(song),
      stopWatch_(stopWatch),
      ownOutputClock_(outputClock ? nullptr : std::make_unique<TSteadyStopWatch>()),
      outputClock_(outputClock ? *outputClock : *ownOutputClock_),
      destinations_(destinations),
      messages_(messages) {
  outputClock_.Start();  // it never stops
  RebuildOutputList();
  // Defaults in every case: a resume must never send volume 0 because no
  // port existed at start-up.
  InitializeChasedData();
  State.store(stStopped);
  MidiPlayerTag.store(kTagIdle);
  if (startThread) MidiPlayerThread = std::make_unique<TMidiPlayerThread>(*this);
}

TMidiPlayer::~TMidiPlayer() {
  StopPlayerThread();
  if (stopWatch_.IsRunning()) stopWatch_.Stop();
  std::scoped_lock lock(PlayerLock);
  MidiOutPort.Port.reset();
  MidiOutPort.Ready = false;
}

void TMidiPlayer::StopPlayerThread() {
  if (MidiPlayerThread) MidiPlayerThread->Terminate();
}

void TMidiPlayer::WakeThread() {
  if (MidiPlayerThread) MidiPlayerThread->Wake();
}

bool TMidiPlayer::Resting() const {
  return MidiPlayerTag.load() == kTagIdle && State.load() != stPlaying && !MidiPlayerFadeout.load() &&
         !lossPending_.load();
}

void TMidiPlayer::ReportOutputLost(const std::string& text) {
  if (outputLost_.exchange(true)) return;
  {
    std::scoped_lock lock(lossMutex_);
    lossText_ = text;
  }
  lossPending_.store(true);
  WakeThread();
}

void TMidiPlayer::SetOutputLostNotifier(std::function<void()> notifier) {
  std::scoped_lock lock(lossMutex_);
  lossNotifier_ = std::move(notifier);
}

void TMidiPlayer::HandleOutputLoss() {
  if (!lossPending_.exchange(false)) return;
  // Closed after the lock is let go: closing a lost port may take a while.
  std::unique_ptr<IMidiConnection> lostPort;
  {
    std::scoped_lock lock(PlayerLock);
    // Nothing more goes to the lost output, not even the stop's controllers.
    if (UseVSTi.load()) {
      if (host_) host_->OutputLost();
    } else {
      lostPort = std::move(MidiOutPort.Port);
      MidiOutPort.Ready = false;
    }
    if (State.load() == stPlaying) StopLocked();
    // No release tail and no delayed start: nothing would take them.
    MidiPlayerFadeout.store(false);
    MidiPlayerDelayStart.store(0);
    MidiPlayerTag.store(kTagIdle);
    if (stopWatch_.IsRunning()) stopWatch_.Stop();
  }
  // Closed before anyone hears of the loss, who may then close clients of
  // the same server.
  lostPort.reset();
  std::string text;
  std::function<void()> notify;
  {
    std::scoped_lock lock(lossMutex_);
    text = lossText_;
    notify = lossNotifier_;
  }
  Report(text);
  if (notify) notify();
}

void TMidiPlayer::WatchOutput() {
  if (State.load() != stPlaying) return;
  const std::int64_t now = outputClock_.ElapsedMilliseconds();
  if (lastWatch_ > now - kWatchEveryMs) return;
  lastWatch_ = now;
  std::string lost;
  {
    std::scoped_lock lock(PlayerLock);
    if (State.load() != stPlaying) return;
    if (UseVSTi.load()) {
      const std::int64_t last = host_ ? host_->LastMixMs() : -1;
      if (last >= 0 && now - std::max(last, playedAt_) > kOutputSilenceMs)
        lost = Text("The audio output was lost.", "Die Audioausgabe ist verloren gegangen.");
    } else if (MidiOutPort.Ready && MidiOutPort.Port->Lost()) {
      lost = Text("The MIDI output was lost: ", "Der MIDI-Ausgang ist verloren gegangen: ") + MidiOutPort.Name;
    }
  }
  if (!lost.empty()) ReportOutputLost(lost);
}

// User-interface thread, before Play takes the lock: a lost output opens
// again, else the player stays at rest.
bool TMidiPlayer::EnsureOutput() {
  if (UseVSTi.load()) {
    if (!host_ || !host_->VSTiEnabled()) return true;
    if (host_->OutputRunning() || host_->ReopenOutput()) {
      outputLost_.store(false);
      return true;
    }
    return false;
  }
  // A port can also go while nothing plays (its JACK server stopped and
  // came back), or its destination go and come back (the other program
  // started again), which drops the connection: found now, the port is
  // connected again, or opened again like one lost while playing.
  const bool ready = WithPlayerLock([this] { return !MidiOutPort.Ready || MidiOutPort.Port->ReadyToPlay(); });
  if (!outputLost_.load() && ready) return true;
  const std::string stored = MidiOutPort.Name;
  RebuildOutputList();
  // The port chosen, not another one in its place.
  OpenNamedMidiOutput(stored, false);
  if (!MidiOutPort.Ready) {
    Report(Text("The MIDI output is not available: ", "Der MIDI-Ausgang ist nicht verfügbar: ") + stored);
    return false;
  }
  outputLost_.store(false);
  return true;
}

void TMidiPlayer::InitializeChasedData() {
  for (auto& ch : ChasedData) ch = {0, 255, 255, 127, 40, 64, 0, 0, 64, 100};
}

std::size_t TMidiPlayer::TrackCount() const {
  return std::min<std::size_t>(std::size_t{song_.NumberOfSourceTracks} + 1, song_.MidiTrack.size());
}

bool TMidiPlayer::InstrumentActive() const {
  return host_ && UseVSTi.load() && host_->VSTiEnabled() && host_->VSTiLoaded();
}

std::string TMidiPlayer::Text(const char* english, const char* german) const {
  return song_.Settings.German() ? german : english;
}

void TMidiPlayer::Report(const std::string& text) { messages_.Post(text); }

// --- output -----------------------------------------------------------------

void TMidiPlayer::RebuildOutputList() {
  // A port lost while nothing played is let go first; the next Play opens
  // it again by name.
  std::unique_ptr<IMidiConnection> lostPort;
  {
    std::scoped_lock lock(PlayerLock);
    if (State.load() != stPlaying && !UseVSTi.load() && MidiOutPort.Ready && MidiOutPort.Port->Lost()) {
      lostPort = std::move(MidiOutPort.Port);
      MidiOutPort.Ready = false;
      outputLost_.store(true);
    }
  }
  lostPort.reset();
  std::vector<std::string> names = destinations_.List();
  std::scoped_lock lock(PlayerLock);
  std::vector<TMidiOutDevRec> instrument;
  for (auto& e : MidiOutDeviceList)
    if (e.DeviceRef < 0) instrument.push_back(e);
  MidiOutDeviceList.clear();
  // The list is counted in 8 bits, instrument entry included.
  const std::size_t room = 255 - instrument.size();
  for (std::size_t i = 0; i < names.size() && i < room; ++i)
    MidiOutDeviceList.push_back(MakeMidiOutDevRec(i, names[i]));
  MidiOutDeviceList.insert(MidiOutDeviceList.end(), instrument.begin(), instrument.end());
  // Ports that came or went move the open one within the list.
  if (MidiOutDeviceIdx < 0) return;
  MidiOutDeviceIdx = -1;
  for (std::size_t i = 0; i < MidiOutDeviceList.size(); ++i) {
    const TMidiOutDevRec& e = MidiOutDeviceList[i];
    if (e.DeviceRef < 0 || e.Name != MidiOutPort.Name) continue;
    MidiOutDeviceIdx = static_cast<std::int32_t>(i);
    MidiOutPort.DeviceRef = e.DeviceRef;
    break;
  }
  MidiOutPort.DeviceID = MidiOutDeviceIdx;
}

std::vector<TMidiOutDevRec> TMidiPlayer::OutputList() const {
  std::scoped_lock lock(PlayerLock);
  return MidiOutDeviceList;
}

void TMidiPlayer::AddInstrumentEntry(const std::string& name, std::uint32_t handle,
                                     std::uint32_t uniqueId, bool ok) {
  std::scoped_lock lock(PlayerLock);
  if (MidiOutDeviceList.size() >= 255) return;
  TMidiOutDevRec rec = MakeMidiOutDevRec(0, name);
  rec.DeviceID = 100;
  rec.DeviceRef = -1;
  rec.VSTi = ok;
  rec.VSTiHandle = handle;
  rec.VSTiUniqueID = uniqueId;
  MidiOutDeviceList.push_back(rec);
}

bool TMidiPlayer::OpenMidiOutput(std::int32_t index) {
  std::scoped_lock lock(PlayerLock);
  MidiOutPort.Port.reset();
  MidiOutPort.Ready = false;
  MidiOutDeviceIdx = index;
  CreateMidiOutPort();
  return MidiOutPort.Ready;
}

std::string TMidiPlayer::OpenNamedMidiOutput(const std::string& stored, bool orFirst) {
  std::scoped_lock lock(PlayerLock);
  std::int32_t index = FindMidiOutput(MidiOutDeviceList, stored);
  if (index >= 0 && MidiOutDeviceList[static_cast<std::size_t>(index)].DeviceRef < 0) index = -1;
  if (index < 0 && orFirst) {
    // The first port; the instrument's entry is chosen by its host.
    for (std::size_t i = 0; i < MidiOutDeviceList.size() && index < 0; ++i)
      if (MidiOutDeviceList[i].DeviceRef >= 0) index = static_cast<std::int32_t>(i);
  }
  if (index < 0) return {};
  MidiOutPort.Port.reset();
  MidiOutPort.Ready = false;
  MidiOutDeviceIdx = index;
  CreateMidiOutPort();
  return MidiOutDeviceList[static_cast<std::size_t>(index)].Name;
}

void TMidiPlayer::SetInstrumentHost(IInstrumentHost* host) {
  std::scoped_lock lock(PlayerLock);
  host_ = host;
}

void TMidiPlayer::SetUseVSTi(bool use) {
  std::scoped_lock lock(PlayerLock);
  UseVSTi.store(use);
}

void TMidiPlayer::CreateMidiOutPort() {
  if (MidiOutDeviceList.empty() || MidiOutDeviceIdx < 0 ||
      static_cast<std::size_t>(MidiOutDeviceIdx) >= MidiOutDeviceList.size())
    return;
  const TMidiOutDevRec& entry = MidiOutDeviceList[static_cast<std::size_t>(MidiOutDeviceIdx)];
  const std::string number = std::to_string(MidiOutDeviceIdx);
  MidiOutPort.ClientName = "MIDI Client " + number;
  MidiOutPort.PortName = "MIDI Output " + number;
  MidiOutPort.Port.reset();
  if (entry.DeviceRef >= 0)
    MidiOutPort.Port = destinations_.Open(static_cast<std::size_t>(entry.DeviceRef),
                                          MidiOutPort.ClientName, MidiOutPort.PortName);
  MidiOutPort.Ready = MidiOutPort.Port != nullptr;
  MidiOutPort.DeviceID = MidiOutDeviceIdx;
  MidiOutPort.DeviceRef = entry.DeviceRef;
  MidiOutPort.Name = entry.Name;
}

void TMidiPlayer::SendMidiData(std::uint8_t Command, std::uint8_t Data1, std::uint8_t Data2) {
  if (UseVSTi.load()) {
    if (host_) host_->SendMidiData(Command, Data1, Data2);
    return;
  }
  if (!MidiOutPort.Ready || Command < 0x80 || Command > 0xEF) return;
  const std::uint8_t kind = Command & 0xF0;
  const std::uint8_t bytes[3] = {Command, Data1, Data2};
  const std::size_t size = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
  int code = 0;
  if (!MidiOutPort.Port->Send(bytes, size, code))
    Report(Text("Error sending MidiEvent: ", "Fehler beim Senden von MidiEvent: ") +
           std::to_string(code));
}

void TMidiPlayer::SendSysex(std::uint8_t Command, const std::string& SysData) {
  if (UseVSTi.load()) {
    if (host_) host_->SendSysex(std::string(1, static_cast<char>(Command == 0xF0 ? 0xF0 : 0xF7)) + SysData);
    return;
  }
  // An F7 escape carries arbitrary bytes that a port would misread.
  if (!MidiOutPort.Ready || Command != 0xF0) return;
  std::string message(1, static_cast<char>(0xF0));
  message += SysData;
  int code = 0;
  if (!MidiOutPort.Port->Send(reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
                              code))
    Report(Text("Error sending MidiEvent: ", "Fehler beim Senden von MidiEvent: ") +
           std::to_string(code));
}

// --- transport --------------------------------------------------------------

void TMidiPlayer::Play() {
  if (!song_.MidiFileLoaded) return;
  // A loss the thread has not acted on yet must not hit the output opened now.
  HandleOutputLoss();
  if (!EnsureOutput()) return;
  std::scoped_lock lock(PlayerLock);
  PlayLocked();
}

void TMidiPlayer::Stop() {
  std::scoped_lock lock(PlayerLock);
  StopLocked();
}

void TMidiPlayer::MoveToPosition(std::int32_t NewPosition) {
  std::scoped_lock lock(PlayerLock);
  MoveToPositionLocked(NewPosition);
}

bool TMidiPlayer::StopForSongChange() {
  std::scoped_lock lock(PlayerLock);
  if (State.load() != stPlaying) return false;
  StopLocked();
  return true;
}

void TMidiPlayer::ResendChasedData() {
  for (std::uint8_t ch = 0; ch < 16; ++ch) {
    const auto& c = ChasedData[ch];
    const auto cc = static_cast<std::uint8_t>(0xB0 + ch);
    // Bank select only where the song set one, so that the program lands in
    // the right bank; 255 means none was seen.
    if (c[ceBankMSB] != 255) SendMidiData(cc, 0, c[ceBankMSB]);
    if (c[ceBankLSB] != 255) SendMidiData(cc, 32, c[ceBankLSB]);
    SendMidiData(static_cast<std::uint8_t>(0xC0 + ch), c[ceProgram], 0);
    SendMidiData(cc, 7, c[ceVolume]);
    SendMidiData(cc, 10, c[cePan]);
    SendMidiData(cc, 11, c[ceExpression]);
    SendMidiData(cc, 91, c[ceReverb]);
    SendMidiData(cc, 93, c[ceChorus]);
    if (c[ceBendLSB] != 0 || c[ceBendMSB] != 64)
      SendMidiData(static_cast<std::uint8_t>(0xE0 + ch), c[ceBendLSB], c[ceBendMSB]);
  }
}

void TMidiPlayer::PlayLocked() {
  if (!song_.MidiFileLoaded) return;
  if (TimePosition.load() != 0) ResendChasedData();
  const bool instrument = InstrumentActive();
  if (instrument) {
    if (MidiPlayerFadeout.load()) {
      MidiPlayerFadeout.store(false);
      MidiPlayerTag.store(kTagIdle);
    }
    VSTiLastPutTime = 0;
    if (host_->DiscardMixerData(kFlushBytes) == -1)
      Report("\"VSTi Mixer\"" + Text(" GetData error: ", " GetData Fehler: ") + host_->GetBassError());
    if (host_->PutStreamQueued() != 0) {
      if (!host_->ResetPutStream())
        Report("SetPos = 0 \"VSTiPutStreamHandle\" error: " + host_->GetBassError());
      else if (host_->PutStreamQueued() > 0)
        Report("BytesQueued > 0 \"VSTiPutStreamHandle\" = BAAAAAAAAAAAAD !!!!!");
    }
  }
  stopWatch_.Start();
  StartTime.store(stopWatch_.ElapsedMilliseconds() - TimePosition.load());
  playedAt_ = outputClock_.ElapsedMilliseconds();
  if (instrument) {
    // The audio thread starts the clock once the first block carrying the
    // song is mixed; a long device latency needs one block more.
    MidiPlayerDelayStart.store(host_->AudioTotalLatencyTime() <= 99 ? 1 : 2);
  } else {
    MidiPlayerTag.store(kTagStepDue, std::memory_order_release);
  }
  MidiPlayerFadeout.store(false);
  State.store(stPlaying);
  WakeThread();
}

void TMidiPlayer::StopLocked() {
  if (!song_.MidiFileLoaded) return;
  if (State.load() == stPlaying) {
    if (InstrumentActive()) {
      MidiPlayerFadeout.store(true);  // the clock runs on for the tail
    } else {
      MidiPlayerTag.store(kTagIdle);
      stopWatch_.Stop();
    }
    for (std::uint8_t ch = 0; ch < 16; ++ch) {
      SendMidiData(static_cast<std::uint8_t>(0xB0 + ch), 120, 0);
      SendMidiData(static_cast<std::uint8_t>(0xB0 + ch), 123, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } else {
    TimePosition.store(0);
    for (auto& t : song_.MidiTrack) t.TrkPlayEvent = t.First();
  }
  State.store(stStopped);
  WakeThread();  // the release tail is due
}

void TMidiPlayer::MoveToPositionLocked(std::int32_t NewPosition) {
  if (!song_.MidiFileLoaded || NewPosition > SongLength.load()) return;
  InitializeChasedData();
  const std::size_t n = TrackCount();
  for (std::size_t i = 0; i < n; ++i) {
    TMyTrack& track = song_.MidiTrack[i];
    PtrMidiEvent node = track.First();
    while (node && node->Next()) {
      node = node->Next();
      RecordChase(*node);
      if (node->TimePosition >= NewPosition) break;
    }
    track.TrkPlayEvent = node;
  }
  TimePosition.store(NewPosition);
  WakeThread();
}

void TMidiPlayer::RecordChase(const TypMidiEvent& e) {
  if (e.Command < 0x80 || e.Command >= 0xF0) return;
  auto& c = ChasedData[e.Command & 0x0F];
  switch (e.Command & 0xF0) {
    case 0xB0:
      switch (e.Value[0]) {
        case 93: c[ceChorus] = e.Value[1]; break;
        case 0: c[ceBankMSB] = e.Value[1]; break;
        case 32: c[ceBankLSB] = e.Value[1]; break;
        case 11: c[ceExpression] = e.Value[1]; break;
        case 91: c[ceReverb] = e.Value[1]; break;
        case 10: c[cePan] = e.Value[1]; break;
        case 7: c[ceVolume] = e.Value[1]; break;
        default: break;
      }
      break;
    case 0xC0: c[ceProgram] = e.Value[0]; break;
    case 0xE0:
      c[ceBendLSB] = e.Value[0];
      c[ceBendMSB] = e.Value[1];
      break;
    default: break;
  }
}

void TMidiPlayer::SendEvent(const TypMidiEvent& e) {
  if (e.Command < 0xF0) {
    SendMidiData(e.Command, e.Value[0], e.Value[1]);
    RecordChase(e);
  } else if ((e.Command == 0xF0 || e.Command == 0xF7) && e.DLength > 0) {
    SendSysex(e.Command, e.Meta);
  }
}

void TMidiPlayer::RenderSlices(std::int64_t from, std::int64_t to) {
  const std::uint32_t rate = host_->SampleRate();
  for (std::int64_t m = from; m <= to; ++m) host_->PutNewData(SliceBytes(m, rate));
}

void TMidiPlayer::DelayedStartTick() {
  if (MidiPlayerDelayStart.load() <= 0) return;
  if (MidiPlayerDelayStart.fetch_sub(1) == 1) {
    StartTime.store(stopWatch_.ElapsedMilliseconds() - TimePosition.load(),
                    std::memory_order_relaxed);
    MidiPlayerTag.store(kTagStepDue, std::memory_order_release);
  }
}

void TMidiPlayer::PlayMidiData() {
  if (lossPending_.load()) HandleOutputLoss();
  // An idle step only looks at the step state.
  const int seen = MidiPlayerTag.load(std::memory_order_acquire);
  if (seen != kTagStepDue && seen != kTagTailDue) return;

  std::scoped_lock lock(PlayerLock);
  if (MidiPlayerTag.load(std::memory_order_acquire) == kTagStepDue) {
    MidiPlayerTag.store(kTagStepRunning);
    if (State.load() == stPlaying) {
      const std::int64_t now = stopWatch_.ElapsedMilliseconds() - StartTime.load(std::memory_order_acquire);
      TimePosition.store(ClampToInt32(now));
      // A step that comes late past the end still sends what fell due
      // before it, then ends the song.
      const bool ended = now > std::int64_t{SongLength.load()} + kEndSlackMs;
      // Merge the tracks by time so that a late step still sends in order.
      const std::size_t n = TrackCount();
      for (;;) {
        TMyTrack* next = nullptr;
        for (std::size_t i = 0; i < n; ++i) {
          PtrMidiEvent c = song_.MidiTrack[i].TrkPlayEvent;
          if (c && c->TimePosition <= now &&
              (!next || c->TimePosition < next->TrkPlayEvent->TimePosition))
            next = &song_.MidiTrack[i];
        }
        if (!next) break;
        const PtrMidiEvent e = next->TrkPlayEvent;
        SendEvent(*e);
        // Past the last node the track is done; a cursor resting on it
        // would send it again on every step.
        next->TrkPlayEvent = e->Next();
      }
      const std::int32_t t = TimePosition.load();
      if (InstrumentActive() && VSTiLastPutTime < t) {
        if (std::int64_t{t} - VSTiLastPutTime <= kMaxRenderGapMs) RenderSlices(VSTiLastPutTime + 1, t);
        VSTiLastPutTime = t;
      }
      if (ended) StopLocked();
    }
    if (MidiPlayerFadeout.load()) {
      VSTiStartCounter = stopWatch_.ElapsedMilliseconds();
      VSTiLastPutTime = 0;
      MidiPlayerTag.store(kTagTailDue);
    } else {
      // Once stopped (also by the song's end) the player rests until Play.
      MidiPlayerTag.store(State.load() == stPlaying ? kTagStepDue : kTagIdle);
    }
  }
  if (MidiPlayerTag.load() == kTagTailDue) {
    MidiPlayerTag.store(kTagTailRunning);
    if (InstrumentActive()) {
      VSTiTimeCounter = stopWatch_.ElapsedMilliseconds() - VSTiStartCounter;
      if (MidiPlayerFadeout.load()) {
        if (VSTiTimeCounter < kTailMs) {
          RenderSlices(std::int64_t{VSTiLastPutTime} + 1, VSTiTimeCounter);
          VSTiLastPutTime = ClampToInt32(VSTiTimeCounter);
          MidiPlayerTag.store(kTagTailDue);
          return;
        }
        MidiPlayerFadeout.store(false);
      }
    }
    MidiPlayerTag.store(kTagIdle);
  }
}

}  // namespace lyrivo
