// What the transport needs of the window it sits in: the widgets it drives,
// the song and the lyrics view's state, the highlight, and a place for its
// stop and Play as the window's one stop and resume.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QSlider;
class QWidget;

namespace lyrivo {

struct TLyricsDisplay;
struct TSettings;
struct TSongStore;

class ITransportHost {
 public:
  virtual ~ITransportHost() = default;

  // The buttons and lamps go to the front of its row; the keys of its
  // window are the transport's.
  virtual QWidget& TopPanel() = 0;
  virtual QSlider& PosSlider() = 0;
  virtual QLabel& SongPositionLabel() = 0;
  // The lyrics view, whose pop-up menu rests while the song plays.
  virtual QPlainTextEdit* DisplayMemo() const = 0;

  virtual TSongStore& Song() = 0;
  // CurrentHyphen and the recording flag, shared with the highlight.
  virtual TLyricsDisplay& LyricsView() = 0;
  // The info lines and title settings that taps pass by.
  virtual const TSettings& StartupSettings() const = 0;
  virtual const std::string& CurrLanguage() const = 0;
  // The lyrics editor is open: keys and highlight pass by.
  virtual bool EditingText() const = 0;

  virtual void SelectHyphenAtPosition(std::int32_t ms) = 0;
  virtual void ShowCurrentHyphen() = 0;
  // Writes tapped syllable times back after a recording.
  virtual void WriteBackTaps() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // Play (true) and every rest after it, a pause or the song's end (false):
  // the main window's commands follow.
  virtual void SetTransportPlaying(bool playing) = 0;

  // The transport's stop becomes the one stop before the song changes, its
  // Play the resume after an edit.
  virtual void SetStopBeforeOpening(std::function<void()> stop) = 0;
  virtual void SetResumeAfterSongChange(std::function<void()> resume) = 0;
};

}  // namespace lyrivo
