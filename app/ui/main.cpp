#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/ui/MainForm.h"
#include "chords/ChordsData.h"
#include "playback/MessageQueue.h"
#include "playback/MidiOutput.h"
#include "playback/MidiPlayer.h"
#include "playback/StopWatch.h"
#include "playback/ui/MessagePump.h"
#include "playback/ui/OutputSwitch.h"
#include "playback/ui/Transport.h"
#include "playback/ui/VSTiForm.h"

namespace {

// The window's view of the MIDI player, which is created after the window.
class TPlayerControl final : public lyrivo::IPlayerControl {
 public:
  lyrivo::TMidiPlayer* Player = nullptr;

  bool Playing() const override {
    return Player != nullptr && Player->PlayerState() == lyrivo::stPlaying;
  }
  void StopForSongChange() override {
    if (Player != nullptr) Player->StopForSongChange();
  }
  std::int32_t Position() const override { return Player != nullptr ? Player->Position() : 0; }
  void SetPosition(std::int32_t ms) override {
    if (Player != nullptr) Player->TimePosition.store(ms);
  }
  void MoveToPosition(std::int32_t ms) override {
    if (Player != nullptr) Player->MoveToPosition(ms);
  }
  void SetSongLength(std::int32_t ms) override {
    if (Player != nullptr) Player->SetSongLength(ms);
  }
};

// LYRIVO_GRAB=<file.png>: once start-up and the song on the command line are
// done, print the time since start, save a picture of the window and quit;
// LYRIVO_GRAB_AT=<ms> highlights the syllable sung then first.
void ArmGrab(lyrivo::TMainForm& window, const QElapsedTimer& clock, const std::string& song) {
  const char* target = std::getenv("LYRIVO_GRAB");
  if (target == nullptr || *target == '\0') return;
  auto* poll = new QTimer(&window);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, &window, [&window, &clock, poll, song, target] {
    const QWindow* shown = window.windowHandle();
    if (shown == nullptr || !shown->isExposed()) return;
    if (!song.empty() && !window.Song().MidiFileLoaded) return;
    poll->stop();
    if (const char* at = std::getenv("LYRIVO_GRAB_AT")) window.SelectHyphenAtPosition(std::atoi(at));
    std::fprintf(stderr, "shown with song after %lld ms\n", static_cast<long long>(clock.elapsed()));
    window.grab().save(QString::fromLocal8Bit(target));
    QApplication::exit(0);
  });
  poll->start();
  QTimer::singleShot(10000, &window, [] { QApplication::exit(2); });
}

// SIGTERM and SIGINT (logout, shutdown, Ctrl+C in a terminal) end the
// program through its close, so that its audio and MIDI clients go cleanly.
// The handler only writes a byte; the event loop reads it and closes.
int signalSocket[2] = {-1, -1};

void OnEndSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  (void)!::write(signalSocket[1], &byte, 1);
  errno = saved;
}

void CatchEndSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSocket) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // A second signal ends the program at once, should the close hang.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void CloseOnEndSignal(lyrivo::TMainForm& window) {
  if (signalSocket[0] < 0) return;
  auto* notifier = new QSocketNotifier(signalSocket[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
    char bytes[16];
    while (::read(signalSocket[0], bytes, sizeof bytes) > 0) {
    }
    notifier->setEnabled(false);
    window.CloseWithoutQuestions();
    // An open dialog runs an event loop of its own that would keep the
    // program alive: every loop ends.
    QCoreApplication::exit(0);
  });
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  // First: a signal during start-up then waits for the event loop.
  CatchEndSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lyrivo 3"));
  QApplication::setApplicationVersion(QStringLiteral(LYRIVO_VERSION));
  // The chord topology table is built once, before any window needs it.
  lyrivo::ChordsTable();

  TPlayerControl playerControl;
  lyrivo::TMainFormOptions options;
  options.Player = &playerControl;
  lyrivo::TMainForm window(options);

  lyrivo::TSteadyStopWatch stopWatch;
  lyrivo::TRtMidiDestinations destinations;
  lyrivo::TMessageQueue playerMessages;
  // One box at a time for what the player and audio threads report.
  lyrivo::TMessagePump messagePump(playerMessages,
                                   [&window](const std::string& text) { window.ShowMessage(text); });
  auto player = std::make_unique<lyrivo::TMidiPlayer>(window.Song(), stopWatch, destinations,
                                                      playerMessages);
  playerControl.Player = player.get();
  // Owned by the window; deleted by hand at exit, before the player goes.
  auto* transport = new lyrivo::TTransport(window.TransportHost(), *player);

  // Created last: opens the output and marks start-up as finished.
  auto vstiForm = std::make_unique<lyrivo::TVSTiForm>(window.VSTiFormHost(), *player, playerMessages);
  lyrivo::TOutputSwitch outputSwitch(*player, *transport, vstiForm.get(), window.CurrLanguage() == "Deutsch");
  window.SetOutputSwitch(&outputSwitch);

  CloseOnEndSignal(window);
  std::string song;
  if (argc > 1) song = argv[1];
  window.show();
  // Opens from the event loop once the output is ready.
  if (!song.empty()) window.Autoload(song);
  ArmGrab(window, clock, song);
  const int rc = QApplication::exec();

  // Stops the player and its thread before the audio chain goes.
  window.SetOutputSwitch(nullptr);
  vstiForm.reset();
  player->StopPlayerThread();
  delete transport;
  playerControl.Player = nullptr;
  return rc;
}
