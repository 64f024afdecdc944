/*
 * Tests the main window's style and scale menus, the manual command and the About box. Each test
 * writes a Settings.ini under a temporary Documents folder, then builds a TMainForm that reads it
 * at start, with recording message boxes and a URL opener double. Some tests also build a MIDI
 * player and transport on the window's song. Settings the window writes are read back from disk
 * through a fresh store. Sizes are checked against the 100 % values, scaled by the chosen factor.
 */
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFrame>
#include <QStyle>
#include <QUrl>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "app/ui/AboutForm.h"
#include "app/ui/Appearance.h"
#include "app/ui/MainForm.h"
#include "playback/PlayerFakes.h"
#include "playback/ui/Transport.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

class Appearance : public ::testing::Test {
 protected:
  // Tears down in the reverse order of AddTransport. The transport is built on the player and the
  // window's transport host, and the player on the window's song.
  ~Appearance() override {
    transport.reset();
    player.reset();
    window.reset();
  }
  std::string Docs() const { return (dir.Path() / "Documents").string(); }
  // A new store on each call, so every read sees what the window has written to the file so far.
  TSettingsStore Ini() const { return TSettingsStore(SettingsIniFileName(ProductDataPath(DocumentsPath(Docs())))); }

  TMainForm& Make(const std::string& ini = "", const std::string& language = "en-US",
                  const std::string& appFolder = "") {
    // Written before the window exists, so it reads these values at start. An empty ini leaves
    // only the section header, giving the defaults; "StyleIndex=6\n" stores one value.
    dir.Write("Documents/Lyrivo 3/Settings.ini", "[Settings]\n" + ini);
    TMainFormOptions options = test::WindowOptions(Docs(), language);
    options.Messages = &boxes;
    options.ApplicationFolder = appFolder;
    // Records every URL asked for and reports openerWorks, so a case can make opening fail after
    // the file was found.
    options.OpenUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return openerWorks;
    };
    window = std::make_unique<TMainForm>(options);
    return *window;
  }
  // The transport's buttons and lamps, as the program adds them.
  void AddTransport() {
    dest.names = {"Synth"};
    player = std::make_unique<TMidiPlayer>(window->Song(), clock, dest, queue, false);
    transport = std::make_unique<TTransport>(window->TransportHost(), *player);
    // Applied after the transport's controls exist, so they get the window's scale too;
    // StoredStyleAndScale... checks they end up scaled once, not twice.
    window->SetScale();
  }
  QAction* Item(const char* name) const { return window->findChild<QAction*>(QString::fromUtf8(name)); }
  // The checked items of the style list ("MMS_Style") or the scale list.
  std::vector<std::string> Checked(const char* list) const {
    std::vector<std::string> names;
    // Scale items also start with "MMS_Style", so the scale test splits the two lists.
    // MMS_StyleScale150 counts only when "MMS_StyleScale" is asked for, and MMS_StyleRuby only for
    // "MMS_Style".
    const bool scale = std::string(list) == "MMS_StyleScale";
    for (QAction* a : window->findChildren<QAction*>()) {
      const bool isScale = a->objectName().startsWith(QStringLiteral("MMS_StyleScale"));
      if (a->isChecked() && a->objectName().startsWith(QStringLiteral("MMS_Style")) && isScale == scale)
        names.push_back(a->objectName().toStdString());
    }
    return names;
  }
  // A window colour lightness below 128 of 255 counts as a dark palette.
  static bool IsDark() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }
  QWidget* Child(const char* name) const { return window->findChild<QWidget*>(QString::fromUtf8(name)); }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  std::vector<QUrl> opened;
  bool openerWorks = true;
  std::unique_ptr<TMainForm> window;
  test::FakeStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue queue;
  std::unique_ptr<TMidiPlayer> player;
  std::unique_ptr<TTransport> transport;
};

TEST_F(Appearance, StyleItemsStoreTheirIndexAndCheckOnlyThemselves) {
  // Without a stored StyleIndex the dark style is the one checked. Of the 26 style items, 19 are
  // visible.
  Make();
  EXPECT_EQ(Checked("MMS_Style"), std::vector<std::string>{"MMS_StyleDark"});
  int visible = 0, total = 0;
  for (const TStyleItem* s = StyleItemsBegin(); s != StyleItemsEnd(); ++s, ++total)
    if (Item(s->Name)->isVisible()) ++visible;
  EXPECT_EQ(total, 26);
  EXPECT_EQ(visible, 19);
  EXPECT_TRUE(IsDark());

  // Triggering an item writes its index to the ini at once and unchecks every other style; Ruby
  // stores 26 and ClearDay 6.
  Item("MMS_StyleRuby")->trigger();
  EXPECT_EQ(Ini().ReadIntegerFromIniFile(SettingsSection, "StyleIndex", -1), 26);
  EXPECT_EQ(Checked("MMS_Style"), std::vector<std::string>{"MMS_StyleRuby"});
  EXPECT_TRUE(IsDark());

  Item("MMS_StyleClearDay")->trigger();
  EXPECT_EQ(Ini().ReadIntegerFromIniFile(SettingsSection, "StyleIndex", -1), 6);
  EXPECT_EQ(Checked("MMS_Style"), std::vector<std::string>{"MMS_StyleClearDay"});
  EXPECT_FALSE(IsDark());
  EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

TEST_F(Appearance, TheMemoKeepsItsHighlightWithoutFocusInEveryPalette) {
  // Starts from the light ClearDay style so that both switches below change the palette.
  Make("StyleIndex=6\n");
  QPlainTextEdit* memo = window->DisplayMemo();
  for (const char* item : {"MMS_StyleRuby", "MMS_StyleLight"}) {
    Item(item)->trigger();
    const QPalette p = memo->palette();
    // Inactive highlight equal to active keeps a selection in the memo visible while another
    // widget has focus.
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Active, QPalette::Highlight))
        << item;
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight),
              QApplication::palette().color(QPalette::Active, QPalette::Highlight))
        << item;
  }
}

TEST_F(Appearance, StoredStyleAndScaleApplyAtStartAndJunkCountsAsDark) {
  // ScaleIndex 2 is the 150 % item, so the 100 % sizes are multiplied by 1.5: panel 80 to 120,
  // memo font 16 to 24 pt, lamp 12 to 18.
  Make("StyleIndex=26\nScaleIndex=2\n");
  AddTransport();
  // As in the program: the other windows add their controls, then the event loop runs.
  QApplication::processEvents();
  EXPECT_EQ(Checked("MMS_Style"), std::vector<std::string>{"MMS_StyleRuby"});
  EXPECT_TRUE(Item("MMS_StyleScale150")->isChecked());
  EXPECT_FALSE(Item("MMS_StyleScale100")->isChecked());
  EXPECT_EQ(Child("PanelTop")->height(), 120);
  EXPECT_DOUBLE_EQ(window->DisplayMemo()->font().pointSizeF(), 24.0);
  EXPECT_EQ(transport->PlayLED->width(), 18);
  // Made at 100 %, then scaled once, not twice.
  const int play100 = QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Play")) + 28;
  EXPECT_EQ(transport->Btn_Play->maximumWidth(), static_cast<int>(std::nearbyint(play100 * 1.5)));

  transport.reset();
  player.reset();
  window.reset();
  // An out-of-range style index falls back to the dark style and an unknown scale index to 100 %,
  // so the top panel is back at 80.
  Make("StyleIndex=1000\nScaleIndex=7\n");
  QApplication::processEvents();
  EXPECT_EQ(Checked("MMS_Style"), std::vector<std::string>{"MMS_StyleDark"});
  EXPECT_TRUE(Item("MMS_StyleScale100")->isChecked());
  EXPECT_EQ(Child("PanelTop")->height(), 80);
}

TEST_F(Appearance, AStoredScaleSizesTheWindowBeforeItIsShown) {
  // ScaleIndex 3 is 200 %: lamp 24, top panel 160.
  Make("ScaleIndex=3\n");
  dest.names = {"Synth"};
  player = std::make_unique<TMidiPlayer>(window->Song(), clock, dest, queue, false);
  transport = std::make_unique<TTransport>(window->TransportHost(), *player);
  // No event loop in between: the window must already have its scaled size
  // when its native window is made, not grow once it is on the screen.
  window->show();
  EXPECT_EQ(transport->PlayLED->width(), 24);
  EXPECT_EQ(Child("PanelTop")->height(), 160);
  EXPECT_GT(window->width(), 640);
  // Checked straight after show(), with no event loop, so the size must come from the stored scale
  // applied before the native window is made.
  EXPECT_GE(window->width(), window->minimumSizeHint().width());
  EXPECT_TRUE(Item("MMS_StyleScale200")->isChecked());
}

TEST_F(Appearance, TheLampsStayRoundAtEveryScale) {
  Make();
  AddTransport();
  window->show();
  // 50 % comes last, so a lamp shrunk from 200 % must still be round.
  for (const char* item : {"MMS_StyleScale100", "MMS_StyleScale150", "MMS_StyleScale200", "MMS_StyleScale50"}) {
    Item(item)->trigger();
    QApplication::processEvents();
    for (QFrame* lamp : {transport->PlayLED, transport->RecLED}) {
      // Drawn over its panel, as on the screen.
      const QImage image = window->grab(QRect(lamp->mapTo(window.get(), QPoint(0, 0)), lamp->size())).toImage();
      const int side = image.width();
      const QColor centre = image.pixelColor(side / 2, side / 2);
      // A point near the corner lies outside a circle but inside a rounded square.
      const QColor corner = image.pixelColor(side / 8, side / 8);
      EXPECT_NE(corner, centre) << item << " " << lamp->objectName().toStdString() << " " << side;
    }
  }
}

TEST_F(Appearance, ScaleMultipliesFromTheHundredPercentSizes) {
  Make();
  AddTransport();
  auto sizes = [this] {
    std::vector<int> v;
    v.push_back(Child("PanelTop")->height());
    v.push_back(Child("PanelLeft")->width());
    v.push_back(Child("PanelRight")->width());
    v.push_back(Child("PanelBottom")->height());
    v.push_back(transport->PlayLED->width());
    v.push_back(transport->Btn_Play->maximumWidth());
    // Point sizes times ten as integers, so 16.0 pt reads 160 and fractional sizes still compare
    // exactly.
    v.push_back(static_cast<int>(window->DisplayMemo()->font().pointSizeF() * 10));
    v.push_back(static_cast<int>(Child("BaseLayout")->font().pointSizeF() * 10));
    return v;
  };
  const std::vector<int> at100 = sizes();
  EXPECT_EQ(at100[0], 80);
  EXPECT_EQ(at100[1], 15);
  EXPECT_EQ(at100[6], 160);

  Item("MMS_StyleScale150")->trigger();
  // The 150 % item stores scale index 2.
  EXPECT_EQ(Ini().ReadIntegerFromIniFile(SettingsSection, "ScaleIndex", -1), 2);
  EXPECT_EQ(Checked("MMS_StyleScale"), std::vector<std::string>{"MMS_StyleScale150"});
  const std::vector<int> at150 = sizes();
  EXPECT_EQ(at150[0], 120);
  EXPECT_EQ(at150[4], 18);
  EXPECT_EQ(at150[6], 240);
  EXPECT_EQ(at150[5], static_cast<int>(std::nearbyint(at100[5] * 1.5)));

  Item("MMS_StyleScale50")->trigger();
  EXPECT_EQ(sizes()[0], 40);
  Item("MMS_StyleScale200")->trigger();
  EXPECT_EQ(sizes()[0], 160);
  // The window grows to hold the larger top row instead of cutting it off.
  EXPECT_GE(window->width(), Child("PanelTop")->layout()->minimumSize().width());
  EXPECT_GT(window->width(), 640);
  EXPECT_EQ(sizes()[7], at100[7] * 2);
  Item("MMS_StyleScale100")->trigger();
  // Back at 100 % every size equals the first reading exactly. Each scale is thus computed from
  // the 100 % sizes, not from the previous scale, so 50 % and back do not drift.
  EXPECT_EQ(sizes(), at100);
  EXPECT_EQ(Checked("MMS_StyleScale"), std::vector<std::string>{"MMS_StyleScale100"});
}

TEST_F(Appearance, ManualOpensAsAFileUrlOrReportsAMissingFile) {
  struct Case {
    const char* language;
    bool present;
    bool openerWorks;
    // The message field holds only the start of the text; the path of the manual follows it
    // directly.
    const char* message;  // start of the message, "" for none
  };
  const Case cases[] = {
      {"en-US", true, true, ""},
      {"en-US", false, true, "File not found:\r"},
      {"de-DE", false, true, "Datei nicht gefunden:\r"},
      {"en-US", true, false, "The manual could not be opened:\r"},
  };
  for (const Case& c : cases) {
    // The folder name holds a space, '#' and "%20", which would change if the path went through
    // the URL unescaped. The trailing empty part gives a trailing separator, so appending
    // "Manual/Index.html" joins cleanly.
    const fs::path app = dir.Path() / "my app #1 %20" / "";
    // Cleared on every case, so a manual written by an earlier case cannot be found by a later
    // one.
    fs::remove_all(app);
    if (c.present) dir.Write("my app #1 %20/Manual/Index.html", "<html></html>");
    boxes.Shown.clear();
    opened.clear();
    openerWorks = c.openerWorks;
    // A fresh window per case, so the language and the opener result of this case apply.
    Make("", c.language, app.string());
    Item("MMH_Manual")->trigger();
    const std::string p = app.string() + "Manual/Index.html";
    if (*c.message == '\0') {
      EXPECT_TRUE(boxes.Shown.empty()) << c.language;
    } else {
      ASSERT_EQ(boxes.Shown.size(), 1u) << c.message;
      EXPECT_EQ(boxes.Shown[0], c.message + p);
    }
    if (c.present) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_TRUE(opened[0].isLocalFile());
      EXPECT_EQ(opened[0].toLocalFile().toStdString(), p);
    } else {
      EXPECT_TRUE(opened.empty());
    }
  }
}

TEST_F(Appearance, AboutShowsTheVersionAndClosesOnReturnOrEscapeOnly) {
  Make();
  // The dark style is chosen first, so the label's colours below are tested under a dark
  // application palette.
  Item("MMS_StyleDark")->trigger();
  for (int closer : {Qt::Key_Return, Qt::Key_Escape}) {
    Item("MMS_About")->trigger();
    // QPointer becomes null once the dialog is deleted, which the last check relies on.
    QPointer<TAboutForm> about = window->findChild<TAboutForm*>();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->isModal());
    EXPECT_EQ(about->size(), QSize(400, 235));
    EXPECT_EQ(about->L_Version()->text().toStdString(), window->VersionRoot());
    EXPECT_FALSE(window->VersionRoot().empty());
    // Readable under the dark style: dark text on the white panel.
    EXPECT_LT(about->L_Version()->palette().color(QPalette::WindowText).lightness(), 64);
    EXPECT_GT(about->L_Version()->palette().color(QPalette::Window).lightness(), 192);
    // Space, a letter and Tab must leave the dialog open; the check also guards against it having
    // been deleted.
    for (int other : {Qt::Key_Space, Qt::Key_A, Qt::Key_Tab}) {
      QKeyEvent key(QEvent::KeyPress, other, Qt::NoModifier);
      QApplication::sendEvent(about, &key);
      EXPECT_TRUE(about && about->isVisible()) << other;
    }
    QKeyEvent key(QEvent::KeyPress, closer, Qt::NoModifier);
    QApplication::sendEvent(about, &key);
    // Delivers pending deferred deletions, so a deletion the dialog scheduled on closing happens
    // without running the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(about) << closer;  // closed and deleted
  }
}

}  // namespace
}  // namespace lyrivo
