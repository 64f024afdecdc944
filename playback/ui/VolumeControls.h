// The instrument's volume controls of the main window's top panel: the label
// L_Volume ("Vol", shown while the output is the software instrument) opens
// and closes PanelVolume, whose vertical slider VolSlider sets VolumeValue.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QSlider;

namespace lyrivo {

class TVSTiHost;

class TVolumeControls final : public QWidget {
  Q_OBJECT

 public:
  // `iniFileName` receives "VolumeValue" on every change.
  TVolumeControls(QWidget* parent, std::string iniFileName, std::int32_t volumeValue);

  // The host whose instrument the slider drives; null before it exists.
  void SetHost(TVSTiHost* host) { host_ = host; }
  void SetLabelVisible(bool on);

  void L_VolumeClick();
  void VolSliderChange();

  std::int32_t VolumeValue() const { return volumeValue_; }
  QLabel* L_Volume() const { return label_; }
  // Its "tag" property is 1 while shown, 0 while hidden.
  QWidget* PanelVolume() const { return panel_; }
  QSlider* VolSlider() const { return slider_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string iniFileName_;
  std::int32_t volumeValue_;
  TVSTiHost* host_ = nullptr;
  QLabel* label_ = nullptr;
  QWidget* panel_ = nullptr;
  QSlider* slider_ = nullptr;
};

// Puts the controls at the end of the panel's row; null when the panel has
// no layout.
TVolumeControls* InstallVolumeControls(QWidget& panel, const std::string& iniFileName, std::int32_t volumeValue);

}  // namespace lyrivo
