// The transport of the main window: Play, Stop, Rec, Rew and Frwd with their
// lamps, the position slider and label, the display timer that follows the
// playback with the karaoke highlight, winding, and the keyboard commands.
// It drives the MIDI player on the user-interface thread.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <cstdint>

#include "playback/MidiPlayer.h"
#include "playback/ui/TransportHost.h"

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace lyrivo {

class TTransport final : public QObject {
  Q_OBJECT

 public:
  // Adds its controls to the host's top panel and takes over the slider.
  TTransport(ITransportHost& host, TMidiPlayer& player);
  ~TTransport() override;

  // Brings a running playback to rest before the song changes, with the
  // buttons, lamps and slider of a pause. The one stop for every editor.
  void StopForSongChange();

  void Btn_PlayClick();
  void Btn_StopClick();
  // Record mode: the song plays and each Space gives the next syllable the
  // song time of the press.
  void Btn_RecClick();
  void DisplayTimerTimer();
  void TransportTimerTimer();
  void Btn_FrwdMouseDown() { WindButtonDown(+1); }
  void Btn_RewMouseDown() { WindButtonDown(-1); }
  void Btn_FrwdMouseUp() { WindButtonUp(); }
  void Btn_RewMouseUp() { WindButtonUp(); }
  void PosSliderMouseDown();
  void PosSliderMouseUp();
  void PosSliderChange(int value);
  void PosSliderTracking(int value);
  // True when the key was handled.
  bool FormKeyDown(int key, const QString& text, Qt::KeyboardModifiers modifiers, bool autoRepeat);
  void FormKeyUp(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);

  bool PlayBeforeSeek = false;
  std::int32_t TransportDirection = 1;
  bool CtrlKeyDown = false;
  bool ShiftKeyDown = false;
  // One state with the lyrics view's (the highlight leaves CurrentHyphen to
  // the taps while it is set).
  bool& RecordingTiming;

  QTimer* DisplayTimer = nullptr;
  QTimer* TransportTimer = nullptr;
  QPushButton* Btn_Play = nullptr;
  QPushButton* Btn_Stop = nullptr;
  QPushButton* Btn_Rec = nullptr;
  QPushButton* Btn_Rew = nullptr;
  QPushButton* Btn_Frwd = nullptr;
  QFrame* PlayLED = nullptr;
  QFrame* RecLED = nullptr;
  QSlider* PosSlider = nullptr;
  QLabel* L_SongPosition = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Loaded() const;
  bool Playing() const;
  bool Editing() const;
  void AttachSlider();
  void DetachSlider();
  void SetLamp(QFrame* lamp, bool on);
  void SetPopupMenu(bool on);
  void ShowPaused();
  // The player came to rest by itself (the song's end, a lost output) and
  // the display timer has not seen it yet: the window follows now.
  void RestAfterThePlayer();
  void WindButtonDown(std::int32_t direction);
  void WindButtonUp();
  void WindKey(std::int32_t direction, bool autoRepeat);
  void ShowLabelAt(std::int32_t ms);
  void SetSlider(std::int32_t ms);
  void Tap();

  ITransportHost& host_;
  // The top panel's window, whose keys the transport takes.
  QWidget* window_;
  TMidiPlayer& player_;
  QMetaObject::Connection onChange_, onTracking_;
  bool displayBusy_ = false;
  bool transportBusy_ = false;
  // The recording started at the top and has had no tap yet.
  bool tapFromTop_ = false;
  Qt::ContextMenuPolicy memoMenu_ = Qt::DefaultContextMenu;
};

}  // namespace lyrivo
