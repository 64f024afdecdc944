// The process's JACK clients: every one (RtMidi's, RtAudio's and our own) is
// opened, used and closed through the stand-ins of JackClients.cpp. What the
// rest of the program may ask of them is here.
#pragma once

#include <string>
#include <vector>

namespace lyrivo {

// Whether libjack still holds a client whose server ended. The stand-ins let
// go of such a client as soon as its server's end is heard, so this is true
// only for a moment after an end.
bool JackEndedClientHeld();

struct TJackConnection {
  std::string from;  // full port names
  std::string to;
  bool made = false;  // connected, or already connected
};

// While one exists, the connections that JACK calls of this thread ask for
// are noted (RtMidi connects its port to the destination and ignores the
// answer).
class TJackConnectionsAsked {
 public:
  TJackConnectionsAsked();
  ~TJackConnectionsAsked();
  TJackConnectionsAsked(const TJackConnectionsAsked&) = delete;
  TJackConnectionsAsked& operator=(const TJackConnectionsAsked&) = delete;
  const std::vector<TJackConnection>& List() const { return asked_; }

 private:
  std::vector<TJackConnection> asked_;
  std::vector<TJackConnection>* outer_ = nullptr;
};

}  // namespace lyrivo
