// The tempo window: offsets every tempo of the song by whole beats per minute
// (-40 to +40). It shows the offset the open song carries.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

#include "song/Song.h"
#include "song/SongHooks.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace lyrivo {

class TEditTempoForm final : public QDialog {
  Q_OBJECT

 public:
  struct THost {
    std::function<void()> StopPlayer;                 // brings playback to rest first
    std::function<void(bool)> SetTransposeEnabled;    // off while the window is open
    std::function<void()> OffsetApplied;              // the song's times changed
  };

  TEditTempoForm(QWidget* parent, bool german, THost host);

  void Open(TSongStore& song, ISongHooks& hooks);
  void CloseAsCancel();
  // The song's offset changed without this window (another song, none, or a
  // practice speed, which drops it): the spin box shows it again.
  void FollowSong(const TSongStore& song);

  int Tag() const { return tag_; }
  std::int16_t PrevTempoDiff() const { return prevTempoDiff_; }

 public slots:
  void Btn_OKClick();
  void Btn_CancelClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Close();

  THost host_;
  TSongStore* song_ = nullptr;
  ISongHooks* hooks_ = nullptr;
  int tag_ = 0;
  std::int16_t prevTempoDiff_ = 0;
  QLineEdit* E_Tempo = nullptr;
  QSpinBox* E_TempoDiff = nullptr;
  QPushButton* Btn_OK = nullptr;
  QPushButton* Btn_Cancel = nullptr;
};

}  // namespace lyrivo
