/*
 * Exercises the software instrument window TVSTiForm together with the main window and a player
 * running on a fake clock and fake MIDI destinations. Start writes the given lines into
 * Settings.ini, then builds TMainForm, then a TMidiPlayer over the form's song, and TVSTiForm
 * last; the destructor tears them down in reverse. The tests check when a dropped song opens: at
 * once without the instrument, but only after the setup timer with it. They also check how the
 * volume label and slider show, store and direct the volume value.
 */
#include "playback/ui/VSTiForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/SettingsStore.h"
#include "app/ui/MainForm.h"
#include "playback/PlayerFakes.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

// The limit only bounds a failing test: setting the instrument up (the
// SoundFont is read then) and opening the song took over 1.5 s, six times
// the usual, with 64 such tests at once on eight busy cores.
bool WaitUntil(const std::function<bool()>& done, int ms = 30000) { return QTest::qWaitFor(done, ms); }

// The song every drop test loads, taken from the corpus folder.
const std::string kSong = std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/mozart_diesirae.mid";

// The main window with its settings file, a player stepped by nobody, and
// the host window created last, as the program does.
class VSTiFormTest : public ::testing::Test {
 protected:
  // The lines go under a [Settings] header, as in "VSTiEnabled=1\n".
  void Start(const std::string& ini) {
    const auto docs = dir.Path() / "Documents";
    std::filesystem::create_directories(docs / "Lyrivo 3");
    dir.Write("Documents/Lyrivo 3/Settings.ini", "[Settings]\n" + ini);
    TMainFormOptions options = test::WindowOptions(docs.string(), "en-US");
    options.Messages = &boxes;
    form = std::make_unique<TMainForm>(options);
    // A single fake output port named Synth.
    dest.names = {"Synth"};
    player = std::make_unique<TMidiPlayer>(form->Song(), clock, dest, queue, false);
    TVSTiHostOptions host;
    // Only the no-sound entry is listed and no devices of the system, so the result does not
    // depend on the machine.
    host.ListSystemDevices = false;
    host.ListNoSoundDevice = true;
    vsti = std::make_unique<TVSTiForm>(form->VSTiFormHost(), *player, queue, host);
  }
  // Reverse order of creation: the instrument window uses the player, and the player uses the
  // form's song.
  ~VSTiFormTest() override {
    vsti.reset();
    player.reset();
    form.reset();
  }
  // Calls the autoload timer's handler directly instead of waiting, and reports whether the song
  // is loaded at that moment.
  bool SongOpensOnDrop() {
    form->Autoload(kSong);
    form->AutoloadTimerTimer();
    return form->Song().MidiFileLoaded;
  }
  // What the program said, for a failure's message.
  std::string Said() {
    std::string said;
    for (const std::string& text : boxes.Shown) said += "\nshown: " + text;
    while (auto text = queue.TakeNext()) said += "\nqueued: " + *text;
    return said;
  }
  std::int32_t StoredVolume() const {
    // Gives -1 when the key is missing from the file.
    return TSettingsStore(form->IniFileName()).ReadIntegerFromIniFile(SettingsSection, "VolumeValue", -1);
  }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  test::FakeStopWatch clock;
  test::FakeDestinations dest;
  TMessageQueue queue;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TMidiPlayer> player;
  std::unique_ptr<TVSTiForm> vsti;
};

TEST_F(VSTiFormTest, WithTheInstrumentADroppedFileWaitsForTheSetupTimer) {
  // Without a SoundFont the instrument cannot be set up, so the test is skipped.
  if (FindSoundFont(TVSTiHostOptions().SoundFontFolders).empty())
    GTEST_SKIP() << "no General MIDI SoundFont installed";
  Start("VSTiEnabled=1\n");
  ASSERT_TRUE(vsti->SetupTimer()->isActive());
  EXPECT_EQ(vsti->SetupTimer()->interval(), 100);
  // With the instrument enabled, the drop does not load the song at once; the setup timer does so
  // later.
  EXPECT_FALSE(SongOpensOnDrop());
  EXPECT_TRUE(vsti->VolumeControls()->L_Volume()->isHidden());

  ASSERT_TRUE(WaitUntil([&] { return form->Song().MidiFileLoaded; })) << Said();
  EXPECT_TRUE(vsti->Host().VSTiLoaded()) << Said();
  EXPECT_TRUE(player->InstrumentActive());
  EXPECT_FALSE(vsti->VolumeControls()->L_Volume()->isHidden());
  // With the instrument active, no MIDI port is opened.
  EXPECT_TRUE(dest.opened.empty());
  EXPECT_TRUE(queue.Empty());
}

TEST_F(VSTiFormTest, WithoutTheInstrumentTheMidiPortOpensAtOnce) {
  Start("VSTiEnabled=0\n");
  EXPECT_FALSE(vsti->SetupTimer()->isActive());
  EXPECT_TRUE(SongOpensOnDrop());
  // Exactly one port is opened, the fake Synth.
  EXPECT_EQ(dest.opened.size(), 1u);
  EXPECT_TRUE(vsti->VolumeControls()->L_Volume()->isHidden());
}

TEST_F(VSTiFormTest, VolumeLabelTogglesThePanelAndTheSliderStoresTheVolume) {
  Start("VSTiEnabled=0\nVolumeValue=110\n");
  TVolumeControls* volume = vsti->VolumeControls();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->parentWidget()->objectName(), "PanelTop");
  // Slider and stored volume always add up to 130 here: 110 shows as 20, and the cases below give
  // 30 for 100, 0 for 130 and 100 for 30.
  EXPECT_EQ(volume->VolSlider()->value(), 20);
  EXPECT_EQ(StoredVolume(), 110);  // showing it stored nothing

  QWidget* panel = volume->PanelVolume();
  EXPECT_TRUE(panel->isHidden());
  volume->L_VolumeClick();
  EXPECT_FALSE(panel->isHidden());
  // The panel's "tag" property follows its visibility: 1 when shown, 0 when hidden.
  EXPECT_EQ(panel->property("tag").toInt(), 1);
  volume->L_VolumeClick();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(panel->property("tag").toInt(), 0);

  // Without a loaded instrument the value is still stored.
  struct Case {
    int slider;
    std::int32_t volume;
  } cases[] = {{30, 100}, {0, 130}, {100, 30}};
  // Each slider move writes the value to the ini file and into the host's settings.
  for (const auto& c : cases) {
    volume->VolSlider()->setValue(c.slider);
    EXPECT_EQ(StoredVolume(), c.volume) << c.slider;
    EXPECT_EQ(vsti->Host().Settings.VolumeValue, c.volume);
  }
}

TEST_F(VSTiFormTest, TheLoudEndOfTheVolumeSliderIsAtTheTop) {
  Start("VSTiEnabled=0\nVolumeValue=100\n");
  TVolumeControls* volume = vsti->VolumeControls();
  ASSERT_NE(volume, nullptr);
  QSlider* slider = volume->VolSlider();
  // The panel must be open for the slider to be shown.
  volume->L_VolumeClick();
  // At a height of 200 a click at y=3 falls well above the handle for volume 100.
  slider->setFixedHeight(200);
  form->show();
  QApplication::processEvents();
  // A click above the handle moves it up, a page at a time.
  const QPoint top(slider->width() / 2, 3);
  QMouseEvent press(QEvent::MouseButtonPress, top, slider->mapToGlobal(top), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // A full press and release counts as one click on the groove.
  QApplication::sendEvent(slider, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, top, slider->mapToGlobal(top), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(slider, &release);
  // A click near the top raised the stored volume, so the top is the loud end.
  EXPECT_GT(StoredVolume(), 100);
  const std::int32_t clicked = StoredVolume();
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  // The Up key raises the volume further.
  QApplication::sendEvent(slider, &up);
  EXPECT_GT(StoredVolume(), clicked);
}

}  // namespace
}  // namespace lyrivo
