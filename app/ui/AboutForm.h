// The about window: product name, version, icon and the credits, on a white
// panel whose text stays dark under every style.
#pragma once

#include <QDialog>

#include <string>

class QKeyEvent;
class QLabel;

namespace lyrivo {

class TAboutForm final : public QDialog {
  Q_OBJECT

 public:
  TAboutForm(QWidget* parent, const std::string& version);

  QLabel* L_Version() const { return version_; }

 protected:
  // Return and Escape close the window; no other key does anything.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* version_ = nullptr;
};

}  // namespace lyrivo
