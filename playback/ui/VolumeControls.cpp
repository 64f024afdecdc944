/*
 * Builds the instrument's volume row for the main window's top panel: a clickable label that shows
 * and hides a panel holding a vertical 0–100 slider. The slider shows 130 minus the stored volume,
 * clamped to its range, and each user move turns the position back into a volume, writes it to the
 * settings file as VolumeValue and passes it to the host given by SetHost. InstallVolumeControls
 * places the widget only in a panel that already has a layout; until SetHost is called, slider
 * moves change nothing.
 */
#include "playback/ui/VolumeControls.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>

#include <algorithm>

#include "app/SettingsStore.h"
#include "playback/VSTiHost.h"

namespace lyrivo {

TVolumeControls::TVolumeControls(QWidget* parent, std::string iniFileName, std::int32_t volumeValue)
    : QWidget(parent), iniFileName_(std::move(iniFileName)), volumeValue_(volumeValue) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  label_ = new QLabel(QStringLiteral("Vol"), this);
  label_->setObjectName(QStringLiteral("L_Volume"));
  label_->setCursor(Qt::PointingHandCursor);
  // A QLabel emits no click signal, so releases on it are caught in eventFilter and routed to
  // L_VolumeClick.
  label_->installEventFilter(this);
  label_->hide();
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("PanelVolume"));
  // The tag starts at 0 to match the hidden panel; L_VolumeClick flips the tag and the visibility
  // together.
  panel_->setProperty("tag", 0);
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 0, 0, 0);
  slider_ = new QSlider(Qt::Vertical, panel_);
  slider_->setObjectName(QStringLiteral("VolSlider"));
  slider_->setRange(0, 100);
  // VolumeValue is 130 minus the value, so value 0 belongs at the top: up
  // is louder, by mouse and by keys alike.
  slider_->setInvertedAppearance(true);
  slider_->setInvertedControls(true);
  {
    // Showing the stored volume is no change by the user.
    const QSignalBlocker quiet(slider_);
    // A stored 30 shows as 100, the top; 130 or more shows as 0, and anything below 30 also clamps
    // to 100.
    slider_->setValue(std::clamp(130 - volumeValue_, 0, 100));
  }
  column->addWidget(slider_);
  panel_->hide();
  row->addWidget(label_);
  row->addWidget(panel_);
  connect(slider_, &QSlider::valueChanged, this, &TVolumeControls::VolSliderChange);
}

void TVolumeControls::SetLabelVisible(bool on) { label_->setVisible(on); }

void TVolumeControls::L_VolumeClick() {
  // The tag, unlike isVisible, does not depend on whether the panel's parents are shown.
  const bool shown = panel_->property("tag").toInt() != 0;
  panel_->setVisible(!shown);
  panel_->setProperty("tag", shown ? 0 : 1);
}

void TVolumeControls::VolSliderChange() {
  // Without a host nothing is saved, and volumeValue_ keeps its old value.
  if (!host_) return;
  // Slider 100, the top, gives 30; slider 0 gives 130.
  volumeValue_ = 130 - slider_->value();
  TSettingsStore(iniFileName_).WriteIntToIniFile(SettingsSection, "VolumeValue", volumeValue_);
  host_->ApplyVolume(volumeValue_);
}

bool TVolumeControls::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    L_VolumeClick();
    // Returning true consumes the release, so nothing else handles it.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

TVolumeControls* InstallVolumeControls(QWidget& panel, const std::string& iniFileName, std::int32_t volumeValue) {
  // A panel without a layout gives no row to add to, so nothing is created.
  if (!panel.layout()) return nullptr;
  auto* controls = new TVolumeControls(&panel, iniFileName, volumeValue);
  panel.layout()->addWidget(controls);
  return controls;
}

}  // namespace lyrivo
