// The windows of fixed size hold their controls at full size in both
// languages: no text cut off, no edit squeezed below its text height.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ui/AboutForm.h"
#include "app/ui/MainForm.h"
#include "lyrics/ui/LyricsMoveForm.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

// Every problem of one window, one line each; empty when all fits.
std::string Misfits(QWidget& window) {
  // The window must be shown and its events processed before the layouts give the final sizes.
  window.show();
  QApplication::processEvents();
  std::string out;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // Separate windows and children hidden inside this window are not checked.
    if (w->isWindow() || !w->isVisibleTo(&window)) continue;
    // The spin boxes' own edits follow their box.
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr) continue;
    const std::string name = w->objectName().toStdString() + " (" + w->metaObject()->className() + ")";
    // The child's rectangle in window coordinates, compared with the window's own rectangle.
    const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
    if (!window.rect().contains(inWindow)) out += name + " reaches outside the window\n";
    const QSize hint = w->sizeHint();
    // Buttons, labels, spin boxes and combo boxes show text, so they must be at least as wide as
    // their size hint.
    const bool text = qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QLabel*>(w) != nullptr ||
                      qobject_cast<QAbstractSpinBox*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr;
    if (text && w->width() < hint.width()) {
      out += name + " is " + std::to_string(w->width()) + " wide, needs " + std::to_string(hint.width()) + "\n";
    }
    // Line edits are checked only for height, since their width hint does not depend on their
    // text.
    if ((text || qobject_cast<QLineEdit*>(w) != nullptr) && w->height() < hint.height()) {
      out += name + " is " + std::to_string(w->height()) + " high, needs " + std::to_string(hint.height()) + "\n";
    }
  }
  // Hidden again, so the next check starts from a closed window.
  window.hide();
  return out;
}

TEST(WindowFit, FixedSizeWindowsHoldTheirControlsInBothLanguages) {
  struct Expected {
    const char* name;
    int width, height;
  };
  // The sizes each fixed window must keep in both languages.
  const Expected fixed[] = {{"XFInfoForm", 340, 190},       {"EditTempoForm", 210, 85},
                            {"EditTransposeForm", 200, 224}, {"ImportChordsForm", 685, 430},
                            {"HyphenationForm", 229, 132}};
  // Each language gets its own folder and its own main window.
  for (const char* language : {"en-US", "de-DE"}) {
    test::TempDir dir;
    fs::create_directories(dir.Path() / "Documents");
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), language);
    TMainForm main(options);
    for (const Expected& e : fixed) {
      // The fixed windows are found by object name among the main window's children.
      auto* window = main.findChild<QWidget*>(QString::fromLatin1(e.name));
      ASSERT_NE(window, nullptr) << e.name;
      EXPECT_EQ(window->size(), QSize(e.width, e.height)) << e.name << " " << language;
      EXPECT_EQ(Misfits(*window), "") << e.name << " " << language;
    }
    // The second argument is true only for the English run.
    TLyricsMoveForm move(&main, std::string(language) == "en-US");
    EXPECT_EQ(move.size(), QSize(245, 85));
    EXPECT_EQ(Misfits(move), "") << "LyricsMoveForm " << language;
    TAboutForm about(&main, "3.0.0");
    EXPECT_EQ(about.size(), QSize(400, 235));
    EXPECT_EQ(Misfits(about), "") << "AboutForm " << language;
  }
}

}  // namespace
}  // namespace lyrivo
