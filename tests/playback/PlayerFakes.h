// Doubles for the player tests: a hand-driven stopwatch, MIDI destinations
// that record what reaches them, an instrument host that records slices, an
// instrument window that shows nothing, and a builder of small songs with
// times set directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "playback/InstrumentHost.h"
#include "playback/MidiOutput.h"
#include "playback/StopWatch.h"
#include "playback/VSTiHost.h"
#include "song/Song.h"

namespace lyrivo::test {

using Message = std::vector<std::uint8_t>;

class FakeStopWatch final : public IStopWatch {
 public:
  void Start() override { running_ = true; }
  void Stop() override { running_ = false; }
  bool IsRunning() const override { return running_; }
  std::int64_t ElapsedMilliseconds() const override { return now_; }
  // Time passes only while running, as with a real stopwatch. The player's
  // thread may read the clock meanwhile.
  void Advance(std::int64_t ms) {
    if (running_) now_ += ms;
  }

 private:
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> now_{0};
};

struct SentLog {
  std::vector<Message> messages;
  bool fail = false;
  bool lost = false;        // the port has vanished
  bool dropped = false;     // the destination went and came back: the connection is gone
  bool reconnects = true;   // a dropped connection can be made again
  int reconnections = 0;
};

class RecordingConnection final : public IMidiConnection {
 public:
  explicit RecordingConnection(std::shared_ptr<SentLog> log, std::shared_ptr<bool> gone = std::make_shared<bool>(false))
      : log_(std::move(log)), gone_(std::move(gone)) {}
  bool Send(const std::uint8_t* data, std::size_t size, int& code) override {
    if (log_->fail) {
      code = 7;
      return false;
    }
    log_->messages.emplace_back(data, data + size);
    return true;
  }
  bool Lost() override { return log_->lost || *gone_; }
  bool ReadyToPlay() override {
    if (Lost()) return false;
    if (log_->dropped) {
      if (!log_->reconnects) return false;
      log_->dropped = false;
      ++log_->reconnections;
    }
    return true;
  }

 private:
  std::shared_ptr<SentLog> log_;
  std::shared_ptr<bool> gone_;  // this connection's port went; a new one is fine
};

class FakeDestinations final : public IMidiDestinations {
 public:
  std::vector<std::string> names;
  std::shared_ptr<SentLog> log = std::make_shared<SentLog>();
  std::vector<std::string> opened;  // client names

  std::vector<std::string> List() override { return names; }
  std::unique_ptr<IMidiConnection> Open(std::size_t index, const std::string& clientName,
                                        const std::string&) override {
    if (index >= names.size()) return nullptr;
    opened.push_back(clientName);
    gone.push_back(std::make_shared<bool>(false));
    return std::make_unique<RecordingConnection>(log, gone.back());
  }
  // The ports open now vanish (their server stopped and came back): the
  // connections made so far report them lost, later ones do not.
  void LoseOpenPorts() {
    for (auto& g : gone) *g = true;
  }

 private:
  std::vector<std::shared_ptr<bool>> gone;
};

class NullHostWindow final : public IVSTiHostWindow {
 public:
  void SetMidiDriverReady(bool) override {}
  void SetAllFormsCreated(bool) override {}
  void SetVolumeLabelVisible(bool) override {}
  void WriteAudioOutDeviceName(const std::string&) override {}
  bool German() const override { return false; }
};

class RecordingHost final : public IInstrumentHost {
 public:
  bool enabled = true;
  bool loaded = true;
  std::uint32_t latency = 40;
  std::uint32_t rate = 44100;
  std::vector<Message> midi;
  std::vector<std::uint32_t> slices;
  std::int64_t queued = 0;
  int discards = 0;
  bool running = true;       // the device stream takes audio
  bool reopenWorks = false;  // setting the chain up again succeeds
  int reopens = 0;
  int lostCalls = 0;
  std::int64_t lastMix = -1;

  bool VSTiEnabled() const override { return enabled; }
  bool VSTiLoaded() const override { return loaded; }
  std::uint32_t AudioTotalLatencyTime() const override { return latency; }
  std::uint32_t SampleRate() const override { return rate; }
  void SendMidiData(std::uint8_t c, std::uint8_t d1, std::uint8_t d2) override {
    midi.push_back({c, d1, d2});
  }
  void SendSysex(const std::string& bytes) override { midi.emplace_back(bytes.begin(), bytes.end()); }
  void PutNewData(std::uint32_t bytes) override { slices.push_back(bytes); }
  std::int64_t DiscardMixerData(std::uint32_t) override {
    ++discards;
    return 0;
  }
  std::int64_t PutStreamQueued() override { return queued; }
  bool ResetPutStream() override {
    queued = 0;
    return true;
  }
  std::string GetBassError() override { return "BASS_OK"; }
  bool OutputRunning() override { return running; }
  bool ReopenOutput() override {
    ++reopens;
    running = reopenWorks;
    return running;
  }
  std::int64_t LastMixMs() override { return lastMix; }
  void OutputLost() override {
    ++lostCalls;
    running = false;
    queued = 0;
  }
};

// A song of hand-timed events. Each track gets its head node and, unless
// asked not to, an end-of-track node at `end` ms.
class SongBuilder {
 public:
  struct Ev {
    std::int32_t time;
    std::vector<std::uint8_t> bytes;  // status first; F0/F7 then the stored data
  };

  SongBuilder& Track(std::vector<Ev> events, bool endOfTrack = true) {
    tracks_.push_back({std::move(events), endOfTrack});
    return *this;
  }

  // Fills `song`; the last track counts as the lyrics track, as in a read song.
  void Into(TSongStore& song, std::int32_t end) const {
    song.MidiTrack.clear();
    for (const auto& [events, eot] : tracks_) {
      TMyTrack t;
      t.Append(NewMetaEvent(0x21, std::string(1, '\0'), 0));
      for (const auto& e : events) {
        const std::uint8_t status = e.bytes.at(0);
        EventOwner node;
        if (status == 0xF0 || status == 0xF7) {
          node = std::make_unique<TypMidiEvent>();
          node->Command = status;
          node->DType = 2;
          node->Meta.assign(e.bytes.begin() + 1, e.bytes.end());
          node->DLength = static_cast<std::int32_t>(node->Meta.size());
        } else if (status == 0xFF) {
          node = NewMetaEvent(e.bytes.at(1), std::string(e.bytes.begin() + 2, e.bytes.end()), 0);
        } else {
          node = NewChannelEvent(status, e.bytes.size() > 1 ? e.bytes[1] : 0,
                                 e.bytes.size() > 2 ? e.bytes[2] : 0, 0);
        }
        node->TimePosition = e.time;
        t.Append(std::move(node));
      }
      if (eot) {
        auto node = NewMetaEvent(0x2F, "", 0);
        node->TimePosition = end;
        t.Append(std::move(node));
      }
      t.TrkPlayEvent = t.First();
      song.MidiTrack.push_back(std::move(t));
    }
    song.NumberOfSourceTracks = static_cast<std::uint16_t>(song.MidiTrack.size() - 1);
    song.MidiFileLoaded = true;
  }

 private:
  std::vector<std::pair<std::vector<Ev>, bool>> tracks_;
};

}  // namespace lyrivo::test
