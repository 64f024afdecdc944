// The hidden window of the software-instrument host, created last at
// start-up and never shown: it reads the instrument's settings, opens the
// output (the instrument 100 ms later through SetupTimer, else a MIDI port),
// puts the volume controls into the main window and, when it goes, stops the
// player before the audio chain is released.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "playback/VSTiHost.h"
#include "playback/ui/VSTiFormHost.h"
#include "playback/ui/VolumeControls.h"

class QTimer;

namespace lyrivo {

class TVSTiForm final : public QWidget {
  Q_OBJECT

 public:
  TVSTiForm(IVSTiFormHost& mainForm, TMidiPlayer& player, TMessageQueue& messages, TVSTiHostOptions options = {});
  ~TVSTiForm() override;

  TVSTiHost& Host() { return *host_; }
  TVolumeControls* VolumeControls() const { return volume_; }
  QTimer* SetupTimer() const { return setupTimer_; }

 public slots:
  void SetupTimerTimer();

 private:
  class Window;
  std::unique_ptr<Window> window_;
  QPointer<TVolumeControls> volume_;
  QTimer* setupTimer_ = nullptr;
  std::unique_ptr<TVSTiHost> host_;
};

}  // namespace lyrivo
