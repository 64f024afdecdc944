// MIDI output: the system's destinations (every port of every compiled RtMidi
// API) and one open connection to the chosen one. Tests replace the system
// with a double behind IMidiDestinations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lyrivo {

// One open output connection.
class IMidiConnection {
 public:
  virtual ~IMidiConnection() = default;
  // Sends one complete message. On failure returns false and sets `code`.
  virtual bool Send(const std::uint8_t* data, std::size_t size, int& code) = 0;
  // The destination or its server has gone away; sends reach nobody.
  virtual bool Lost() { return false; }
  // Before a playback: whether the port still reaches its destination. One
  // that went and came back under its name is connected again. False: the
  // port must be opened anew.
  virtual bool ReadyToPlay() { return !Lost(); }
};

class IMidiDestinations {
 public:
  virtual ~IMidiDestinations() = default;
  // Display names in system order; an empty name means the port has none.
  virtual std::vector<std::string> List() = 0;
  // Opens destination `index` of the last List(); null when it cannot.
  virtual std::unique_ptr<IMidiConnection> Open(std::size_t index, const std::string& clientName,
                                                const std::string& portName) = 0;
};

// RtMidi over every compiled API (ALSA sequencer, JACK). An API whose
// back end is missing (no sequencer, no JACK server) simply lists nothing.
class TRtMidiDestinations final : public IMidiDestinations {
 public:
  TRtMidiDestinations();
  ~TRtMidiDestinations() override;
  std::vector<std::string> List() override;
  std::unique_ptr<IMidiConnection> Open(std::size_t index, const std::string& clientName,
                                        const std::string& portName) override;

 private:
  struct Port {
    int api;
    unsigned number;
    std::string name;
  };
  std::unique_ptr<IMidiConnection> OpenOnce(const Port& p, const std::string& clientName,
                                            const std::string& portName);
  std::vector<Port> ports_;
};

// One entry of the output list.
struct TMidiOutDevRec {
  std::uint32_t DeviceHandle = 0;
  std::int32_t DeviceID = 0;       // system index of the destination; 100 for the instrument
  std::int64_t DeviceRef = -1;     // index for IMidiDestinations::Open; -1 for the instrument
  std::string Name;
  bool VSTi = false;
  std::uint32_t VSTiHandle = 0;
  std::uint32_t VSTiUniqueID = 0;
};

// The open destination.
struct TMidiOutPortsRec {
  std::unique_ptr<IMidiConnection> Port;
  std::string ClientName;
  std::string PortName;
  std::int32_t DeviceID = -1;
  std::int64_t DeviceRef = -1;
  std::string Name;
  bool Ready = false;
};

// ALSA port names end in client:port numbers ("Synth:Port 0 128:0") that
// change between system starts; stored names are compared without them.
std::string StripClientPortNumbers(const std::string& name);

// Index of the entry whose name matches `stored` (numbers stripped on both
// sides), else -1.
std::int32_t FindMidiOutput(const std::vector<TMidiOutDevRec>& list, const std::string& stored);

// The list entry for destination `index` with display name `name`.
TMidiOutDevRec MakeMidiOutDevRec(std::size_t index, const std::string& name);

}  // namespace lyrivo
