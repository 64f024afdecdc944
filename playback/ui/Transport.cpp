#include "playback/ui/Transport.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>

#include "app/SettingsStore.h"
#include "chords/ChordNameChecks.h"
#include "lyrics/TapTiming.h"
#include "playback/PositionLabel.h"

namespace lyrivo {

namespace {

constexpr std::int32_t kWindStepMs = 300;
constexpr std::int32_t kLookAheadMs = 50;

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  // Keys must keep reaching the window after a click.
  b->setFocusPolicy(Qt::NoFocus);
  // Compact, so the position slider keeps room in a narrow window.
  b->setMaximumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 28);
  return b;
}

QFrame* MakeLamp(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setFixedSize(12, 12);
  return f;
}

}  // namespace

TTransport::TTransport(ITransportHost& host, TMidiPlayer& player)
    : QObject(host.TopPanel().window()),
      RecordingTiming(host.LyricsView().RecordingTiming),
      PosSlider(&host.PosSlider()),
      L_SongPosition(&host.SongPositionLabel()),
      host_(host),
      window_(host.TopPanel().window()),
      player_(player) {
  RecordingTiming = false;
  QWidget* panel = &host.TopPanel();

  Btn_Play = MakeButton(panel, "Btn_Play", "Play");
  Btn_Stop = MakeButton(panel, "Btn_Stop", "Stop");
  Btn_Rec = MakeButton(panel, "Btn_Rec", "Rec");
  Btn_Rew = MakeButton(panel, "Btn_Rew", "Rew");
  Btn_Frwd = MakeButton(panel, "Btn_Frwd", "Frwd");
  PlayLED = MakeLamp(panel, "PlayLED");
  RecLED = MakeLamp(panel, "RecLED");
  SetLamp(PlayLED, false);
  SetLamp(RecLED, false);
  if (auto* row = qobject_cast<QBoxLayout*>(panel->layout())) {
    int at = 0;
    for (QWidget* w : {static_cast<QWidget*>(Btn_Play), static_cast<QWidget*>(Btn_Stop),
                       static_cast<QWidget*>(Btn_Rec), static_cast<QWidget*>(Btn_Rew),
                       static_cast<QWidget*>(Btn_Frwd), static_cast<QWidget*>(PlayLED),
                       static_cast<QWidget*>(RecLED)})
      row->insertWidget(at++, w);
  }

  connect(Btn_Play, &QPushButton::clicked, this, &TTransport::Btn_PlayClick);
  connect(Btn_Stop, &QPushButton::clicked, this, &TTransport::Btn_StopClick);
  connect(Btn_Rec, &QPushButton::clicked, this, &TTransport::Btn_RecClick);
  connect(Btn_Frwd, &QPushButton::pressed, this, &TTransport::Btn_FrwdMouseDown);
  connect(Btn_Frwd, &QPushButton::released, this, &TTransport::Btn_FrwdMouseUp);
  connect(Btn_Rew, &QPushButton::pressed, this, &TTransport::Btn_RewMouseDown);
  connect(Btn_Rew, &QPushButton::released, this, &TTransport::Btn_RewMouseUp);

  DisplayTimer = new QTimer(this);
  DisplayTimer->setObjectName(QStringLiteral("DisplayTimer"));
  DisplayTimer->setInterval(30);
  connect(DisplayTimer, &QTimer::timeout, this, &TTransport::DisplayTimerTimer);
  TransportTimer = new QTimer(this);
  TransportTimer->setObjectName(QStringLiteral("TransportTimer"));
  TransportTimer->setInterval(1000);  // only the very first wind waits this long
  connect(TransportTimer, &QTimer::timeout, this, &TTransport::TransportTimerTimer);

  // A committed value seeks; a drag only previews.
  PosSlider->setTracking(false);
  PosSlider->setEnabled(true);
  PosSlider->setFocusPolicy(Qt::NoFocus);
  AttachSlider();
  // The slider's presses, the lamps' resizes and the window's keys all come
  // through this one filter; a second one on the slider would see each press
  // twice.
  qApp->installEventFilter(this);

  host_.SetStopBeforeOpening([this] { StopForSongChange(); });
  host_.SetResumeAfterSongChange([this] { Btn_PlayClick(); });
  // A lost output stops the player on its own thread; the window follows here.
  player_.SetOutputLostNotifier([this] {
    QMetaObject::invokeMethod(this, [this] { StopForSongChange(); }, Qt::QueuedConnection);
  });
}

TTransport::~TTransport() {
  player_.SetOutputLostNotifier(nullptr);
  if (qApp) qApp->removeEventFilter(this);
}

bool TTransport::Loaded() const { return host_.Song().MidiFileLoaded; }
bool TTransport::Playing() const { return player_.PlayerState() == stPlaying; }
bool TTransport::Editing() const { return host_.EditingText(); }

void TTransport::AttachSlider() {
  if (!onChange_) onChange_ = connect(PosSlider, &QSlider::valueChanged, this, &TTransport::PosSliderChange);
  if (!onTracking_)
    onTracking_ = connect(PosSlider, &QSlider::sliderMoved, this, &TTransport::PosSliderTracking);
}

void TTransport::DetachSlider() {
  disconnect(onChange_);
  disconnect(onTracking_);
  onChange_ = {};
  onTracking_ = {};
}

void TTransport::SetLamp(QFrame* lamp, bool on) {
  const bool play = lamp == PlayLED;
  const char* colour = play ? (on ? "lime" : "darkgreen") : (on ? "red" : "maroon");
  lamp->setProperty("lit", on);
  lamp->setStyleSheet(QStringLiteral("background-color: %1; border-radius: %2px;")
                          .arg(QLatin1String(colour))
                          .arg(lamp->width() / 2));
}

void TTransport::SetPopupMenu(bool on) {
  QPlainTextEdit* memo = host_.DisplayMemo();
  if (!memo) return;
  if (on) {
    memo->setContextMenuPolicy(memoMenu_);
  } else if (memo->contextMenuPolicy() != Qt::NoContextMenu) {
    memoMenu_ = memo->contextMenuPolicy();
    memo->setContextMenuPolicy(Qt::NoContextMenu);
  }
}

void TTransport::SetSlider(std::int32_t ms) { PosSlider->setValue(ms); }

void TTransport::ShowLabelAt(std::int32_t ms) {
  const TSongStore& song = host_.Song();
  const auto zone = ZoneAtTime(song, ms);
  if (!zone) return;
  if (const auto at = MeasureBeatAt(song, *zone, ms))
    L_SongPosition->setText(QString::fromStdString(PositionLabelText(*at)));
}

void TTransport::RestAfterThePlayer() {
  if (Playing() || !DisplayTimer->isActive()) return;
  if (player_.Position() < player_.SongLength.load()) {
    // Before the song's end: its output went away. The window rests as after
    // a pause.
    ShowPaused();
  } else {
    // The song ended: finish that now, or the display timer would run on
    // over the next song as if playing.
    DisplayTimerTimer();
  }
}

void TTransport::StopForSongChange() {
  if (Playing()) {
    Btn_StopClick();
  } else {
    RestAfterThePlayer();
  }
  // A song-end or a running wind must not touch the next song either.
  player_.StopForSongChange();
  TransportTimer->stop();
}

void TTransport::Btn_PlayClick() {
  if (!Loaded()) return;
  if (!Playing()) player_.Play();
  // An output that could not be opened again leaves everything at rest.
  if (!Playing()) return;
  SetLamp(PlayLED, true);
  SetLamp(RecLED, false);
  RecordingTiming = false;
  SetPopupMenu(false);
  host_.SetTransportPlaying(true);
  DetachSlider();
  DisplayTimer->start();
}

void TTransport::Btn_StopClick() {
  if (!Loaded()) return;
  // Pressed before the display timer saw the player stop by itself: without
  // this the lamps stay lit and the window's commands wait for a Play.
  RestAfterThePlayer();
  AttachSlider();
  DisplayTimer->stop();
  if (Playing()) {
    player_.Stop();
    ShowPaused();
  } else {
    player_.Stop();
    player_.TimePosition.store(0);
    RecordingTiming = false;
    L_SongPosition->setText(QString::fromLatin1(kStartLabel));
    SetSlider(0);
    if (!Editing()) host_.SelectHyphenAtPosition(0);
  }
}

void TTransport::Btn_RecClick() {
  if (Editing()) {
    host_.ShowMessage(host_.CurrLanguage() == "Deutsch" ? "Bitte erst den Bearbeitungsmodus verlassen!"
                                                        : "Please exit edit mode first!");
    return;
  }
  if (!Loaded() || host_.Song().HyphenArrayElements <= 0) return;
  TLyricsDisplay& view = host_.LyricsView();
  if (view.CurrentHyphen <= 1) {
    RecordingTiming = false;
    host_.SelectHyphenAtPosition(0);
    view.CurrentHyphen = 0;
    tapFromTop_ = true;
  }
  RecordingTiming = true;
  SetLamp(PlayLED, true);
  SetLamp(RecLED, true);
  SetPopupMenu(false);
  if (!Playing()) player_.Play();
  DetachSlider();
  DisplayTimer->start();
}

void TTransport::Tap() {
  // The player's own clock at the press: the slider and label lag by up to a
  // display tick.
  const std::int32_t t = player_.Position();
  const TSettings& settings = host_.StartupSettings();
  const bool german = host_.Song().Settings.UseGermanChords;
  const TTapSettings tap{settings.TitleArtistInText, [&settings, german](const std::string& text) {
                           return IsInfoLine(text, settings.InfoTextArray, settings.InfoTextArrayElm) ||
                                  IsChordLine(text, german);
                         }};
  const bool goesOn = TapSyllable(host_.Song(), host_.LyricsView(), t, tap, tapFromTop_);
  host_.ShowCurrentHyphen();
  if (!goesOn && RecordingTiming) Btn_PlayClick();
}

void TTransport::ShowPaused() {
  AttachSlider();
  DisplayTimer->stop();
  SetLamp(PlayLED, false);
  SetLamp(RecLED, false);
  RecordingTiming = false;
  SetPopupMenu(true);
  host_.SetTransportPlaying(false);
  if (host_.Song().TextChanged) host_.WriteBackTaps();
}

void TTransport::DisplayTimerTimer() {
  if (displayBusy_) return;
  displayBusy_ = true;
  const std::int32_t t = player_.Position();
  TSongStore& song = host_.Song();
  if (t < player_.SongLength.load() || Playing()) {
    if (!RecordingTiming && !Editing() && song.dHyphenArrayElements > 0)
      host_.SelectHyphenAtPosition(t + kLookAheadMs);
    SetSlider(t);
    if (const auto zone = ZoneAtTime(song, t)) {
      if (const auto at = MeasureBeatAt(song, *zone, t + kLookAheadMs)) {
        // Rewrite only when the beat moved; the last digit tells it. The
        // measure is checked too: in one-beat measures, or after a seek to a
        // downbeat, the digit stays while the measure moves on. "1:01" stands
        // for measure 1.
        const QString shown = L_SongPosition->text();
        const int lastDigit = shown.isEmpty() ? -1 : shown.back().digitValue();
        const qsizetype dot = shown.indexOf(QLatin1Char('.'));
        const qlonglong shownMeasure = dot < 0 ? 1 : shown.left(dot).toLongLong();
        if (at->Beat != lastDigit || at->Measure != shownMeasure)
          L_SongPosition->setText(QString::fromStdString(PositionLabelText(*at)));
      }
    }
  } else {
    DisplayTimer->stop();
    player_.Stop();
    player_.MoveToPosition(0);
    song.HyphenArrayCounter = 0;
    host_.SelectHyphenAtPosition(0);
    RecordingTiming = false;
    if (song.TextChanged) host_.WriteBackTaps();
    SetLamp(PlayLED, false);
    SetLamp(RecLED, false);
    SetPopupMenu(true);
    host_.SetTransportPlaying(false);
    L_SongPosition->setText(QString::fromLatin1(kStartLabel));
    SetSlider(0);
  }
  displayBusy_ = false;
}

void TTransport::WindButtonDown(std::int32_t direction) {
  if (!Loaded()) return;
  SetLamp(PlayLED, false);
  SetLamp(RecLED, false);
  if (TransportTimer->isActive()) return;
  PlayBeforeSeek = Playing();
  if (PlayBeforeSeek) Btn_StopClick();
  DetachSlider();
  TransportDirection = direction;
  transportBusy_ = false;
  TransportTimer->start();
}

void TTransport::WindButtonUp() {
  if (!Loaded()) return;
  TransportTimer->stop();
  transportBusy_ = false;
  player_.MoveToPosition(PosSlider->value());
  if (PlayBeforeSeek) {
    PlayBeforeSeek = false;
    Btn_PlayClick();
  } else {
    AttachSlider();
  }
}

void TTransport::TransportTimerTimer() {
  if (transportBusy_) return;
  transportBusy_ = true;
  const std::int32_t length = std::max(0, player_.SongLength.load());
  const std::int64_t wanted = std::int64_t{PosSlider->value()} + std::int64_t{TransportDirection} * kWindStepMs;
  const auto v = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, 0, length));
  if (PosSlider->maximum() < v) PosSlider->setMaximum(v);
  SetSlider(v);
  player_.MoveToPosition(v);
  if (host_.Song().HyphenArrayElements > 0) host_.SelectHyphenAtPosition(v);
  ShowLabelAt(v);
  TransportTimer->setInterval(CtrlKeyDown ? 5 : ShiftKeyDown ? 20 : 50);
  transportBusy_ = false;
}

void TTransport::PosSliderMouseDown() {
  if (!Loaded()) return;
  PlayBeforeSeek = Playing();
  if (PlayBeforeSeek) Btn_StopClick();
}

void TTransport::PosSliderMouseUp() {
  if (!Loaded()) {
    SetSlider(0);
    return;
  }
  TransportTimer->stop();
  transportBusy_ = false;
  player_.MoveToPosition(PosSlider->value());
  if (PlayBeforeSeek) {
    PlayBeforeSeek = false;
    Btn_PlayClick();
  }
}

void TTransport::PosSliderChange(int value) {
  if (!Loaded()) {
    if (value != 0) SetSlider(0);
    return;
  }
  TransportTimer->stop();
  transportBusy_ = false;
  player_.MoveToPosition(value);
}

void TTransport::PosSliderTracking(int value) {
  if (!Loaded()) return;
  if (host_.Song().HyphenArrayElements > 0) host_.SelectHyphenAtPosition(value);
  ShowLabelAt(value);
}

void TTransport::WindKey(std::int32_t direction, bool autoRepeat) {
  if (!Loaded() || TransportTimer->isActive()) return;
  // A held key repeats: only its first press decides whether the playback
  // resumes at the release.
  if (!autoRepeat) {
    PlayBeforeSeek = Playing();
    if (PlayBeforeSeek) Btn_StopClick();
  }
  TransportDirection = direction;
  transportBusy_ = false;
  TransportTimer->start();
}

bool TTransport::FormKeyDown(int key, const QString& text, Qt::KeyboardModifiers modifiers,
                             bool autoRepeat) {
  if (Editing()) return false;
  // The menu bar's Alt navigation stays with the menu bar.
  if (key == Qt::Key_Alt || key == Qt::Key_Meta || modifiers.testAnyFlags(Qt::AltModifier | Qt::MetaModifier))
    return false;
  if (text == QLatin1String(" ")) {
    // A held Space repeats; only the press is a tap.
    if (RecordingTiming && !autoRepeat) Tap();
    return true;
  }
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!RecordingTiming) Btn_PlayClick();
      return true;
    case Qt::Key_PageUp:
      if (!RecordingTiming) WindKey(+1, autoRepeat);
      return true;
    case Qt::Key_PageDown:
      WindKey(-1, autoRepeat);
      RecordingTiming = false;
      return true;
    case Qt::Key_Shift:
      ShiftKeyDown = true;
      return true;
    case Qt::Key_Control:
      CtrlKeyDown = true;
      return true;
    default:
      break;
  }
  if (keypad && key == Qt::Key_Plus) {
    if (!RecordingTiming) WindKey(+1, autoRepeat);
    return true;
  }
  if (keypad && key == Qt::Key_Minus) {
    WindKey(-1, autoRepeat);
    RecordingTiming = false;
    return true;
  }
  if (!RecordingTiming && text.size() == 1) {
    const QChar c = text.front();
    if (c == QLatin1Char('P') || c == QLatin1Char('p')) Btn_PlayClick();
    if (c == QLatin1Char('S') || c == QLatin1Char('s')) Btn_StopClick();
    if (c == QLatin1Char('R') || c == QLatin1Char('r') || c == QLatin1Char('*')) Btn_RecClick();
  }
  return true;
}

void TTransport::FormKeyUp(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
  if (autoRepeat) return;
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  const bool wind = key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                    (keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus));
  // The first wind step's slider change already stopped the timer; the
  // release must still resume a playback that the press paused.
  if (wind && Loaded() && (TransportTimer->isActive() || PlayBeforeSeek)) {
    TransportTimer->stop();
    transportBusy_ = false;
    player_.MoveToPosition(PosSlider->value());
    if (PlayBeforeSeek) {
      PlayBeforeSeek = false;
      Btn_PlayClick();
    }
  }
  if (key == Qt::Key_Shift) ShiftKeyDown = false;
  if (key == Qt::Key_Control) CtrlKeyDown = false;
}

bool TTransport::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PosSlider) {
    if (event->type() == QEvent::MouseButtonPress) {
      PosSliderMouseDown();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // After the slider has taken its new value.
      QMetaObject::invokeMethod(this, &TTransport::PosSliderMouseUp, Qt::QueuedConnection);
    }
  }
  // A new scale resizes the lamps; they stay round.
  if ((watched == PlayLED || watched == RecLED) && event->type() == QEvent::Resize)
    SetLamp(static_cast<QFrame*>(watched), watched->property("lit").toBool());
  // A modifier released while another window (a dialog, another program)
  // had the keyboard never comes back here as a release.
  if (watched == window_ && event->type() == QEvent::WindowDeactivate) {
    CtrlKeyDown = false;
    ShiftKeyDown = false;
  }
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != window_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (event->type() == QEvent::KeyPress)
    return FormKeyDown(key->key(), key->text(), key->modifiers(), key->isAutoRepeat());
  FormKeyUp(key->key(), key->modifiers(), key->isAutoRepeat());
  return false;
}

}  // namespace lyrivo
