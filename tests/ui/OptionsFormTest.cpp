/*
 * Drives the settings window and checks what it writes to the settings file, what it shows, and
 * how it switches outputs and playback speed. The SettingsWindow cases either open it from a full
 * main window through its Settings menu item or build it alone over FakeSettingsHost, with
 * ScriptedPlayer and ScriptedOutputs recording every request. IniLines turns the settings file
 * into a key map, so a case can compare the whole file before and after OK or Cancel.
 * SettingsOutputs wires a real MIDI player to a fake stopwatch and to two fake ports whose sent
 * messages are logged, and steps playback one millisecond at a time. SettingsSynth adds the
 * software synthesizer and is skipped when no SoundFont is found.
 */
#include "app/ui/OptionsForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "app/ui/MainForm.h"
#include "chords/ui/XFChordsForm.h"
#include "playback/PlayerFakes.h"
#include "playback/ui/OutputSwitch.h"
#include "playback/ui/Transport.h"
#include "playback/ui/VSTiForm.h"
#include "song/SongHooks.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::Message;
using test::SmfBuilder;
using test::SmfTrack;

// A player that only records what the window asks of it.
class ScriptedPlayer final : public IPlayerControl {
 public:
  // Returns the IsPlaying field, which cases set directly to make the window believe a song is or
  // is not playing.
  bool Playing() const override { return IsPlaying; }
  // Logs "stop" and clears IsPlaying, so a later MoveToPosition logs as a move made while stopped.
  void StopForSongChange() override {
    Calls.push_back("stop");
    IsPlaying = false;
  }
  std::int32_t Position() const override { return At; }
  void SetPosition(std::int32_t ms) override { At = ms; }
  // The log entry records whether the player was still playing: a move to 5000 ms after a stop
  // logs "move 5000", before a stop "move while playing 5000", which lets the speed case check
  // that the pause came first.
  void MoveToPosition(std::int32_t ms) override {
    Calls.push_back(std::string(IsPlaying ? "move while playing " : "move ") + std::to_string(ms));
    At = ms;
  }
  // Only stored; the speed case compares Length before and after a speed change.
  void SetSongLength(std::int32_t ms) override { Length = ms; }
  bool IsPlaying = false;
  std::int32_t At = 0, Length = 0;
  std::vector<std::string> Calls;
};

// Outputs whose choices are recorded.
class ScriptedOutputs final : public IOutputSwitch {
 public:
  // Cases assign this before opening the window; an empty list gives the port box its single
  // placeholder entry.
  std::vector<TOutputChoice> List;
  // Read by OutputInUse on every opening, and overwritten by ChooseOutput, so the next opening
  // selects the last choice.
  std::int32_t InUse = 0;
  void RefreshOutputs() override {}
  std::vector<TOutputChoice> Outputs() const override { return List; }
  std::int32_t OutputInUse() const override { return InUse; }
  std::vector<TAudioChoice> AudioDevices() const override { return {{0, "No sound"}}; }
  std::int32_t AudioDeviceInUse() const override { return 0; }
  std::string AudioHint() const override { return "hint"; }
  std::string SoundFont() const override { return "/usr/share/sounds/sf2/GM.sf2"; }
  bool InstrumentEnabled() const override { return true; }
  // Records each chosen index in order and makes it the one in use; it returns an empty string on
  // every call.
  std::string ChooseOutput(std::int32_t index) override {
    Chosen.push_back(index);
    InUse = index;
    return {};
  }
  bool ChooseAudioDevice(std::int32_t) override { return true; }
  std::vector<std::int32_t> Chosen;
};

std::map<std::string, std::string> IniLines(const fs::path& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// The main window as the settings window sees it, without a song: the
// settings and the song's settings read from the settings file as at
// start-up, messages into `boxes`.
class FakeSettingsHost final : public IOptionsFormHost {
 public:
  // settings_ is read through store_ in the initializer list, which is only valid because store_
  // is declared before settings_.
  FakeSettingsHost(const std::string& iniFile, const std::string& language, test::RecordingBoxes& boxes)
      : store_(iniFile), settings_(store_.ReadStartupSettings(language, "/docs/")), boxes_(boxes) {
    // rfind with position 0 is a prefix test: "de-DE" gives "Deutsch", while "en-US" or any other
    // language gives "Englisch".
    language_ = settings_.Lang.rfind("de", 0) == 0 ? "Deutsch" : "Englisch";
    song_.Settings.CopyrightString = settings_.CopyrightString;
    song_.Settings.MelodyChannel = settings_.MelodyChannel;
    song_.Settings.PlaybackSpeed = settings_.PlaybackSpeed;
    song_.Settings.UseGermanChords = settings_.UseGermanChords;
  }
  const std::string& CurrLanguage() const override { return language_; }
  TSongStore& Song() override { return song_; }
  TSettings& CurrentSettings() override { return settings_; }
  const TSettingsStore& SettingsStore() const override { return store_; }
  // Hands each text to the recording boxes with no parent window, where the cases read it back
  // from boxes.Shown.
  void ShowMessage(const std::string& text) override { boxes_.Information(nullptr, text); }
  ISongHooks& SongHooks() override { return hooks_; }
  // With no song over this host, the length is 0 and stopping or redrawing the song has nothing to
  // do.
  std::int32_t SongLength() const override { return 0; }
  void StopForSongChange() override {}
  void ShowRespelledChords() override {}
  void ShowRescaledTempo() override {}

 private:
  TSettingsStore store_;
  TSettings settings_;
  // Refers to the fixture's boxes, which outlive every host the fixture makes.
  test::RecordingBoxes& boxes_;
  std::string language_;
  TSongStore song_;
  TNullSongHooks hooks_;
};

// Each case uses Make for a full main window or MakeOverHost for the settings window alone; Open
// works with whichever was made, preferring the main window.
class SettingsWindow : public ::testing::Test {
 protected:
  // The lone settings window holds a reference to host, so it is destroyed first, and the main
  // window goes before the scripted player and outputs it points to.
  ~SettingsWindow() override {
    alone.reset();
    window.reset();
  }
  fs::path IniFile() const { return dir.Path() / "Documents" / "Lyrivo 3" / "Settings.ini"; }
  TSettingsStore Ini() const { return TSettingsStore(IniFile().string()); }

  // The main window, whose Settings item opens the settings window.
  TMainForm& Make(const std::string& ini = "") {
    // The file gets a "[Settings]" header followed by the given key lines before the window
    // starts, so the window reads them as at start-up.
    dir.Write("Documents/Lyrivo 3/Settings.ini", "[Settings]\n" + ini);
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "en-US");
    options.Messages = &boxes;
    options.Player = &player;
    window = std::make_unique<TMainForm>(options);
    // The port list the window shows then comes from outputs_.List and outputs_.InUse.
    window->SetOutputSwitch(&outputs_);
    return *window;
  }
  // The settings window alone, over a stand-in for the main window.
  FakeSettingsHost& MakeOverHost(const std::string& ini = "", const std::string& language = "en-US") {
    // The old form refers to the old host, so it must go before the host is replaced below.
    alone.reset();
    dir.Write("Documents/Lyrivo 3/Settings.ini", "[Settings]\n" + ini);
    // Each call reads the file just written, so cases that loop start every pass from fresh
    // settings.
    host = std::make_unique<FakeSettingsHost>(IniFile().string(), language, boxes);
    alone = std::make_unique<TOptionsForm>(nullptr, *host, &outputs_);
    return *host;
  }
  // Opens the settings window through the MMS_Settings menu item when a main window exists,
  // otherwise through the lone form's Open, and returns the form after checking it is visible.
  TOptionsForm& Open() {
    TOptionsForm* form = alone.get();
    if (window) {
      window->findChild<QAction*>(QStringLiteral("MMS_Settings"))->trigger();
      form = window->findChild<TOptionsForm*>();
    } else if (form != nullptr) {
      form->Open();
    }
    EXPECT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    return *form;
  }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  ScriptedPlayer player;
  ScriptedOutputs outputs_;
  std::unique_ptr<TMainForm> window;
  std::unique_ptr<FakeSettingsHost> host;
  std::unique_ptr<TOptionsForm> alone;
};

// Triggering the menu item again while the window is open keeps the edits; Cancel hides it, writes
// nothing and leaves the song alone; the next opening reloads the stored values.
TEST_F(SettingsWindow, ReopeningKeepsUnsavedChoicesAndCancelWritesNothing) {
  Make("CopyrightString=(c) Me\n");
  outputs_.List = {{"Synth A", false}};
  const auto before = IniLines(IniFile());
  TOptionsForm& form = Open();
  EXPECT_EQ(form.E_CopyrightString->text(), "(c) Me");
  form.E_CopyrightString->setText(QStringLiteral("other"));
  form.CB_MelodyChannel->setCurrentIndex(9);
  window->findChild<QAction*>(QStringLiteral("MMS_Settings"))->trigger();
  EXPECT_EQ(form.E_CopyrightString->text(), "other");
  EXPECT_EQ(form.CB_MelodyChannel->currentIndex(), 9);
  // The form's MelodyChannel field follows the box's index before any OK.
  EXPECT_EQ(form.MelodyChannel, 9);

  form.Btn_Cancel->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(IniLines(IniFile()), before);
  // Channel 0 is what the song has when the file names no MelodyChannel.
  EXPECT_EQ(window->Song().Settings.MelodyChannel, 0);
  // The next opening starts from the settings again.
  Open();
  EXPECT_EQ(form.E_CopyrightString->text(), "(c) Me");
  EXPECT_EQ(form.CB_MelodyChannel->currentIndex(), 0);
}

// Two stored keys are changed and one is left alone, so the expected file is the old one with
// exactly those two values replaced.
TEST_F(SettingsWindow, OkWritesExactlyTheChangedKeys) {
  MakeOverHost("MelodyChannel=2\nQuantizeFactor=1\nMP11Chords=0\n");
  outputs_.List = {{"Synth A", false}};
  auto before = IniLines(IniFile());
  TOptionsForm& form = Open();
  // Filling the boxes while opening must not fire their change handlers' messages, such as the
  // language notice.
  EXPECT_TRUE(boxes.Shown.empty());  // filling the controls shows no message
  form.Btn_Close->click();
  // Btn_Close is the OK button here; with no edits the file must stay byte-for-byte the same map.
  EXPECT_EQ(IniLines(IniFile()), before);

  Open();
  form.CB_QuantizeFactor->setCurrentIndex(3);
  form.CB_MP11Chords->setChecked(true);
  form.Btn_Close->click();
  before["QuantizeFactor"] = "3";
  before["MP11Chords"] = "1";
  EXPECT_EQ(IniLines(IniFile()), before);
  // OK also updates the host's current settings, not just the file.
  EXPECT_EQ(host->CurrentSettings().QuantizeFactor, 3);
  Open();
  EXPECT_EQ(form.CB_QuantizeFactor->currentIndex(), 3);
  EXPECT_TRUE(form.CB_MP11Chords->isChecked());
}

TEST_F(SettingsWindow, CopyrightTextGetsOneSpaceAndNoLineBreaks) {
  struct Case {
    const char* stored;
    const char* typed;
    const char* written;  // nullptr: not written
  };
  // Each line break, carriage return or tab becomes a space and one trailing space is added unless
  // one is already there. Trace: "line\none\r\ttwo" becomes "line one  two", then "line one  two
  // ". Typing the stored text unchanged writes nothing, so "(c) Me" keeps no space, and clearing
  // the field writes an empty value without a space.
  const Case cases[] = {
      {"", "(c) Me", "(c) Me "},
      {"(c) Me", "(c) Me", nullptr},
      {"", "(c) You ", "(c) You "},
      {"(c) Me ", "", ""},
      {"", "line\none\r\ttwo", "line one  two "},
  };
  // Each case rebuilds the file and the host, so one case's write cannot leak into the next.
  for (const Case& c : cases) {
    MakeOverHost(std::string("CopyrightString=") + c.stored + "\n");
    TOptionsForm& form = Open();
    form.E_CopyrightString->setText(QString::fromUtf8(c.typed));
    form.Btn_Close->click();
    const auto keys = IniLines(IniFile());
    if (c.written == nullptr) {
      EXPECT_EQ(keys.at("CopyrightString"), c.stored) << c.typed;
    } else {
      EXPECT_EQ(keys.at("CopyrightString"), c.written) << c.typed;
      EXPECT_EQ(host->Song().Settings.CopyrightString, c.written) << c.typed;
    }
  }
}

// The 16 entries read "1" to "16" for indices 0 to 15, and the index itself is what is stored and
// given to the song.
TEST_F(SettingsWindow, MelodyEntriesNameTheirChannel) {
  MakeOverHost();
  TOptionsForm& form = Open();
  ASSERT_EQ(form.CB_MelodyChannel->count(), 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(form.CB_MelodyChannel->itemText(i), QString::number(i + 1));
    Open();
    form.CB_MelodyChannel->setCurrentIndex(i);
    // Cleared before each OK, so a true value afterwards shows that this OK set it.
    host->Song().UpdateMelodyTrack = false;
    form.Btn_Close->click();
    // For index 0 the choice may equal the value already held, so neither the write nor the flag
    // is checked.
    if (i != 0) {
      EXPECT_EQ(Ini().ReadIntegerFromIniFile(SettingsSection, "MelodyChannel", -1), i);
      EXPECT_TRUE(host->Song().UpdateMelodyTrack);
    }
    EXPECT_EQ(host->Song().Settings.MelodyChannel, i);
    Open();
    EXPECT_EQ(form.CB_MelodyChannel->currentIndex(), i);
    form.Btn_Cancel->click();
  }
}

// Each toggle of the language box shows its restart notice at once, but OK writes Lang only when
// the final state differs from the stored one; the current language stays until the next start.
TEST_F(SettingsWindow, LanguageBoxWritesOnlyAChangeAndAnnouncesTheRestart) {
  Make("Lang=en\n");
  TOptionsForm& form = Open();
  EXPECT_TRUE(form.CB_SwitchToEnglish->isChecked());
  form.CB_SwitchToEnglish->setChecked(false);
  // Unchecking shows the notice for German, rechecking the one for English; the box ends where it
  // began, so OK leaves "en" in place.
  form.CB_SwitchToEnglish->setChecked(true);
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[0], "Please restart the Lyrivo to switch to german language.");
  EXPECT_EQ(boxes.Shown[1], "Der Wechsel zur englischen Sprache erfolgt nach einem Neustart vom Lyrivo.");
  form.Btn_Close->click();
  EXPECT_EQ(IniLines(IniFile()).at("Lang"), "en");

  Open();
  form.CB_SwitchToEnglish->setChecked(false);
  form.Btn_Close->click();
  EXPECT_EQ(IniLines(IniFile()).at("Lang"), "de");
  EXPECT_EQ(window->CurrLanguage(), "Englisch");  // until the next start
}

// A German host gives German texts; with no ports listed, the port box shows one disabled
// placeholder and the audio row is hidden.
TEST_F(SettingsWindow, GermanTextsAndNoPort) {
  MakeOverHost("", "de-DE");
  TOptionsForm& form = Open();
  EXPECT_EQ(form.windowTitle(), "Einstellungen");
  ASSERT_EQ(form.CB_MidiOutput->count(), 1);
  EXPECT_EQ(form.CB_MidiOutput->itemText(0), "kein MIDI-Ausgang");
  EXPECT_FALSE(form.CB_MidiOutput->isEnabled());
  EXPECT_TRUE(form.CB_AudioOutput->isHidden());
  EXPECT_EQ(form.CB_VSTiEnabled->text(), "Software-Synthesizer verwenden (SoundFont: GM.sf2)");
  form.CB_VSTiEnabled->setChecked(false);
  // Unchecking the synthesizer only announces the change for the next start.
  EXPECT_EQ(boxes.Shown.back(), "Beim nächsten Start wird der Software-Synthesizer nicht mehr verwendet.");

  // A new host and form replace the German ones, so the English texts come from a fresh opening.
  MakeOverHost();
  TOptionsForm& english = Open();
  EXPECT_EQ(english.windowTitle(), " Options");
  EXPECT_EQ(english.CB_MidiOutput->itemText(0), "no MIDI port");
  EXPECT_EQ(english.CB_VSTiEnabled->text(), "Use the software synthesizer (SoundFont: GM.sf2)");
}

// No port listed (its server is down): OK keeps the port the user chose.
TEST_F(SettingsWindow, OkWithNoPortListedKeepsTheStoredPort) {
  // outputs_.List stays empty here, so only the placeholder is listed; OK writes the changed
  // melody channel and leaves the stored port name as it was.
  MakeOverHost("MidiOutputDeviceName=dump:input\nMelodyChannel=2\n");
  const auto before = IniLines(IniFile());
  TOptionsForm& form = Open();
  ASSERT_EQ(form.CB_MidiOutput->count(), 1);
  EXPECT_FALSE(form.CB_MidiOutput->isEnabled());
  form.CB_MelodyChannel->setCurrentIndex(4);
  form.Btn_Close->click();
  auto expected = before;
  expected["MelodyChannel"] = "4";
  EXPECT_EQ(IniLines(IniFile()), expected);
  EXPECT_EQ(host->CurrentSettings().MidiOutputDeviceName, "dump:input");
}

// The opening selects outputs_.InUse, index 2, not the name stored in the file; choosing the
// synthesizer entry shows the audio row.
TEST_F(SettingsWindow, OpeningSelectsTheOutputInUseNotTheRememberedName) {
  MakeOverHost("MidiOutputDeviceName=Synth A\n");
  outputs_.List = {{"Synth A", false}, {"Synth B", false}, {"VSTi - FluidSynth GM", true}};
  outputs_.InUse = 2;
  TOptionsForm& form = Open();
  EXPECT_EQ(form.CB_MidiOutput->currentIndex(), 2);
  EXPECT_FALSE(form.CB_AudioOutput->isHidden());
  // Changed while the window is open, it shows on the next opening, because each opening asks
  // again.
  outputs_.InUse = 1;
  form.Btn_Cancel->click();
  Open();
  EXPECT_EQ(form.CB_MidiOutput->currentIndex(), 1);
  EXPECT_TRUE(form.CB_AudioOutput->isHidden());

  // A port, the synthesizer again, OK: the remembered port is the one chosen.
  form.CB_MidiOutput->setCurrentIndex(0);
  // setCurrentIndex alone does not emit activated; emitting it stands for a user's pick, which
  // reaches ChooseOutput.
  emit form.CB_MidiOutput->activated(0);
  form.CB_MidiOutput->setCurrentIndex(2);
  emit form.CB_MidiOutput->activated(2);
  EXPECT_EQ(outputs_.Chosen, (std::vector<std::int32_t>{0, 2}));
  EXPECT_FALSE(form.CB_AudioOutput->isHidden());
  form.Btn_Close->click();
  // The synthesizer is in use at OK, yet the stored name is the last port chosen, Synth A.
  EXPECT_EQ(Ini().ReadStringFromIniFile(SettingsSection, "MidiOutputDeviceName", ""), "Synth A");
  Open();
  EXPECT_EQ(form.CB_MidiOutput->currentIndex(), 2);
  EXPECT_FALSE(form.CB_AudioOutput->isHidden());
}

// A song of a few syllables with an XF chord on B at its start.
std::string ChordSong(const test::TempDir& dir) {
  // Five syllables of 480 ticks each follow the first chord, so the second chord sits at tick
  // 2400; with 1920 ticks to a 4/4 bar that is bar 2, beat 2, shown below as "002.02.000".
  SmfTrack t;
  t.Tempo(0, 500000).TimeSig(0, 4, 2).XFChord(0, 0x37, 0, 0x7F, 0x7F);
  const char* syllables[] = {"Sun", "ny ", "day ", "a", "gain/"};
  for (const char* s : syllables) t.Lyric(0, s).NoteOn(0, 0, 60, 90).NoteOff(480, 0, 60);
  t.XFChord(0, 0x31, 0, 0x7F, 0x7F).Lyric(0, "end").NoteOn(0, 0, 62, 90).NoteOff(1920, 0, 62).End();
  // Format 0 with 480 ticks per quarter note, the resolution the tick counts above assume.
  const auto bytes = SmfBuilder(0, 480).Track(t).Build();
  // The song is written into the temporary folder and its path returned, so each case gets its own
  // copy.
  return dir.Write("chords.mid", std::string(bytes.begin(), bytes.end())).string();
}

TEST_F(SettingsWindow, GermanSpellingShowsAtOnceInTheLyricsView) {
  Make();
  window->OpenFile(ChordSong(dir));
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  ASSERT_GT(window->Song().XF_Counter, 0);
  const QString before = window->DisplayMemo()->toPlainText();
  ASSERT_TRUE(before.contains(QStringLiteral("B"))) << before.toStdString();
  ASSERT_FALSE(before.contains(QStringLiteral("H"))) << before.toStdString();
  ASSERT_TRUE(before.contains(QStringLiteral("Sun"))) << before.toStdString();
  TOptionsForm& form = Open();
  form.CB_UseGermanChords->setChecked(true);
  form.Btn_Close->click();
  const QString after = window->DisplayMemo()->toPlainText();
  EXPECT_TRUE(after.contains(QStringLiteral("H"))) << after.toStdString();
  // The stored chord name changes too, not only the displayed text.
  EXPECT_EQ(window->Song().XF_ChordsArray[0].ChordName, "H");
  EXPECT_TRUE(Ini().ReadBoolFromIniFile(SettingsSection, "UseGermanChords", false));
}

// OK in the settings window refills an open chord editor in the new spelling; a closed editor is
// not reopened.
TEST_F(SettingsWindow, GermanSpellingRefillsTheOpenXFChordsEditor) {
  Make();
  window->OpenFile(ChordSong(dir));
  ASSERT_EQ(window->Song().XF_Counter, 2);
  TXFChordsForm& editor = *window->XFChordsForm();
  // Opens the settings window, sets the chord spelling and confirms with OK.
  const auto spelling = [this](bool german) {
    TOptionsForm& form = Open();
    form.CB_UseGermanChords->setChecked(german);
    form.Btn_Close->click();
  };

  // Position text: the names come back in German, so a later save reads the
  // B natural it shows and not a B flat.
  window->findChild<QAction*>(QStringLiteral("MMXFC_EditMTC"))->trigger();
  // Opened through MMXFC_EditMTC the editor reports Tag 2, through MMXFC_Edit Tag 1, and Tag 0
  // once closed.
  ASSERT_EQ(editor.MemoLines(), (std::vector<std::string>{"001.01.000 B", "002.02.000 C"}));
  spelling(true);
  EXPECT_EQ(editor.Tag(), 2);
  EXPECT_EQ(editor.MemoLines(), (std::vector<std::string>{"001.01.000 H", "002.02.000 C"}));
  // Saving reads "H" back as the same chord shown, and the second line's new name replaces C.
  editor.SetMemoLines({"001.01.000 H", "002.02.000 D"});
  editor.Btn_Save->click();
  ASSERT_EQ(window->Song().XF_Counter, 2);
  EXPECT_EQ(window->Song().XF_ChordsArray[0].ChordName, "H");
  EXPECT_EQ(window->Song().XF_ChordsArray[1].ChordName, "D");

  // Chord lines, switched back to English: the same columns, the English name.
  window->findChild<QAction*>(QStringLiteral("MMXFC_Edit"))->trigger();
  ASSERT_EQ(editor.Tag(), 1);
  std::vector<std::string> expected = editor.MemoLines();
  ASSERT_GE(expected.size(), 2u);
  bool renamed = false;
  for (std::size_t i = 0; i < expected.size(); i += 2)
    for (char& c : expected[i])
      if (c == 'H') c = 'B', renamed = true;
  // Guards against an expectation equal to the current lines, which would pass without any
  // respelling.
  ASSERT_TRUE(renamed);
  spelling(false);
  EXPECT_EQ(editor.MemoLines(), expected);
  editor.Btn_Cancel->click();

  // A closed editor stays closed.
  spelling(true);
  // Respelling with the editor closed leaves it at Tag 0, hidden, and shows no message.
  EXPECT_EQ(editor.Tag(), 0);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_TRUE(boxes.Shown.empty());
}

const std::string kKaraoke = std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/twinkle.kar";

// Run once stopped and once playing: a slower speed lengthens the song, keeps the player at the
// same millisecond and leaves it paused.
TEST_F(SettingsWindow, SlowerSpeedKeepsThePlayerAtItsTimeAndPausesFirst) {
  for (const bool playing : {false, true}) {
    // The window holds a pointer to player, so it is destroyed before player is reassigned and a
    // fresh window is built.
    window.reset();
    player = ScriptedPlayer();
    Make();
    window->OpenFile(kKaraoke);
    ASSERT_TRUE(window->Song().MidiFileLoaded);
    // The song's length at 100 %, reported through SetSongLength when the file opens.
    const std::int32_t length100 = player.Length;
    const std::int32_t t = 5000;
    player.At = t;
    player.IsPlaying = playing;
    player.Calls.clear();
    TOptionsForm& form = Open();
    form.CB_PlaybackSpeed->setCurrentIndex(3);
    form.Btn_Close->click();
    EXPECT_EQ(Ini().ReadIntegerFromIniFile(SettingsSection, "PlaybackSpeed", -1), 3);
    // The length must grow past 1.4 times the old one in integer math; a 60000 ms song must then
    // exceed 84000 ms.
    EXPECT_GT(player.Length, length100 * 14 / 10);
    ASSERT_FALSE(player.Calls.empty());
    if (playing) {
      EXPECT_EQ(player.Calls.front(), "stop");
    }
    // The last call must be a plain move to 5000, made while stopped, so the time is kept and not
    // scaled with the speed.
    EXPECT_EQ(player.Calls.back(), "move " + std::to_string(t));
    EXPECT_FALSE(player.IsPlaying);
    EXPECT_EQ(player.At, t);
    EXPECT_EQ(window->findChild<QSlider*>(QStringLiteral("PosSlider"))->value(), t);
    EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("L_SongPosition"))->text(), "1:01");
  }
  // Back to 100 % from past the shorter song's end: the start.
  player.At = player.Length - 10;
  // The position is set 10 ms before the end of the slower, longer song, which lies past the end
  // at 100 %, so it must fall back to 0.
  TOptionsForm& form = Open();
  form.CB_PlaybackSpeed->setCurrentIndex(0);
  form.Btn_Close->click();
  EXPECT_EQ(player.At, 0);
  EXPECT_EQ(window->findChild<QSlider*>(QStringLiteral("PosSlider"))->value(), 0);
}

// ---------------------------------------------------------------- real outputs

// Two ports, A and B, each with a log of its own; a port plugged in later
// logs into `later`.
class TwoPorts final : public IMidiDestinations {
 public:
  // Port A logs to logs[0] and B to logs[1]; any other name, such as a port added later, logs to
  // later.
  std::vector<std::string> names = {"A", "B"};
  std::shared_ptr<test::SentLog> logs[2] = {std::make_shared<test::SentLog>(), std::make_shared<test::SentLog>()};
  std::shared_ptr<test::SentLog> later = std::make_shared<test::SentLog>();
  std::vector<std::string> List() override { return names; }
  std::unique_ptr<IMidiConnection> Open(std::size_t index, const std::string&, const std::string&) override {
    // Returns no connection for an index past the list or for the index in failing.
    if (index >= names.size() || failing == static_cast<int>(index)) return nullptr;
    const std::string& name = names[index];
    return std::make_unique<test::RecordingConnection>(name == "A" ? logs[0] : name == "B" ? logs[1] : later);
  }
  // -1 matches no index, so every listed port opens.
  int failing = -1;
};

// QTest::qWaitFor processes events until done returns true or the time runs out, and returns the
// last result of done.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

class SettingsOutputs : public ::testing::Test {
 protected:
  // The output switch and the synthesizer refer to the player, so they go first; the player's
  // thread is stopped before the player is destroyed, and the window, whose song the player reads,
  // goes last.
  ~SettingsOutputs() override {
    if (window) window->SetOutputSwitch(nullptr);
    outputs.reset();
    vsti.reset();
    if (player) player->StopPlayerThread();
    transport.reset();
    player.reset();
    window.reset();
  }
  fs::path IniFile() const { return dir.Path() / "Documents" / "Lyrivo 3" / "Settings.ini"; }

  // Builds the chain in order: the window, a player on the window's song with the fake clock,
  // ports and queue, the transport, then either the synthesizer or port 0 opened directly, and
  // last the output switch.
  void Start(const std::string& ini, bool withSynth) {
    dir.Write("Documents/Lyrivo 3/Settings.ini", "[Settings]\n" + ini);
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "en-US");
    options.Messages = &boxes;
    options.Player = &control;
    window = std::make_unique<TMainForm>(options);
    player = std::make_unique<TMidiPlayer>(window->Song(), clock, ports, queue, false);
    // The window was given control as its player, so it reaches the real player through it.
    control.Player = player.get();
    transport = std::make_unique<TTransport>(window->TransportHost(), *player);
    if (withSynth) {
      TVSTiHostOptions host;
      host.ListSystemDevices = false;
      host.ListNoSoundDevice = true;
      vsti = std::make_unique<TVSTiForm>(window->VSTiFormHost(), *player, queue, host);
    } else {
      // Without the synthesizer, port 0, A, is opened here and the window is told its forms and
      // the driver are ready.
      player->OpenMidiOutput(0);
      window->SetAllFormsCreated(true);
      window->SetMidiDriverReady(true);
    }
    outputs = std::make_unique<TOutputSwitch>(*player, *transport, vsti.get(), false);
    window->SetOutputSwitch(outputs.get());
  }
  TOptionsForm& Open() {
    window->findChild<QAction*>(QStringLiteral("MMS_Settings"))->trigger();
    return *window->findChild<TOptionsForm*>();
  }
  // Sets the index and emits activated, as a user's pick does.
  void Choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Advances the fake clock by 1 ms and runs the player once per millisecond, so Step(3000) plays
  // 3000 ms in 3000 calls.
  void Step(int ms) {
    for (int i = 0; i < ms; ++i) {
      clock.Advance(1);
      player->PlayMidiData();
    }
  }
  // Takes every queued message and dismisses each one, returning the texts in order, or an empty
  // list when none is queued.
  std::vector<std::string> Drained() {
    std::vector<std::string> texts;
    while (auto m = queue.TakeNext()) {
      texts.push_back(*m);
      queue.Dismiss(*m);
    }
    return texts;
  }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  test::FakeStopWatch clock;
  test::PlayerControl control;
  TwoPorts ports;
  TMessageQueue queue;
  std::unique_ptr<TMainForm> window;
  std::unique_ptr<TMidiPlayer> player;
  std::unique_ptr<TTransport> transport;
  std::unique_ptr<TVSTiForm> vsti;
  std::unique_ptr<TOutputSwitch> outputs;
};

// Compares the high nibble of the status byte: 0xC0 matches a program change on any channel, and
// an empty message matches nothing.
bool IsChannelMessage(const Message& m, std::uint8_t kind) { return !m.empty() && (m[0] & 0xF0) == kind; }

TEST_F(SettingsOutputs, ChoosingAnotherPortWhilePlayingMovesTheSongThere) {
  Start("VSTiEnabled=0\n", false);
  window->OpenFile(std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/mozart_diesirae.mid");
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  transport->Btn_PlayClick();
  Step(3000);
  const std::int32_t t = player->Position();
  ASSERT_GE(t, 2990);
  const std::size_t sentToA = ports.logs[0]->messages.size();
  ASSERT_GT(sentToA, 0u);
  ASSERT_TRUE(ports.logs[1]->messages.empty());

  TOptionsForm& form = Open();
  EXPECT_EQ(form.CB_MidiOutput->currentIndex(), 0);
  Choose(form.CB_MidiOutput, 1);
  EXPECT_EQ(player->PlayerState(), stPlaying);
  EXPECT_TRUE(boxes.Shown.empty());

  // A: only the silencing, 120 and 123 on every channel.
  const std::vector<Message> tail(ports.logs[0]->messages.begin() + static_cast<std::ptrdiff_t>(sentToA),
                                  ports.logs[0]->messages.end());
  // 32 is 16 channels times two messages, All Sound Off (120) and All Notes Off (123).
  ASSERT_EQ(tail.size(), 32u);
  for (std::size_t i = 0; i < tail.size(); ++i) {
    // Pairs go channel by channel: i = 4 expects 0xB2 with 120, and i = 5 expects 0xB2 with 123.
    EXPECT_EQ(tail[i], (Message{static_cast<std::uint8_t>(0xB0 + i / 2), i % 2 ? std::uint8_t{123} : std::uint8_t{120}, 0}));
  }
  // B: the chased programs first, then the song from the same time.
  const auto& b = ports.logs[1]->messages;
  int programs = 0;
  for (const Message& m : b) programs += IsChannelMessage(m, 0xC0) ? 1 : 0;
  // One program change per channel is sent to B before the song continues there.
  EXPECT_EQ(programs, 16);
  const std::size_t chased = b.size();
  Step(2000);
  EXPECT_GT(ports.logs[1]->messages.size(), chased);
  EXPECT_EQ(ports.logs[0]->messages.size(), sentToA + 32);
  // After 2000 more milliseconds the position has moved on by 2000 ms, within 10 ms either way.
  EXPECT_GE(player->Position(), t + 1990);
  EXPECT_LE(player->Position(), t + 2010);
  form.Btn_Close->click();
  EXPECT_EQ(TSettingsStore(IniFile().string()).ReadStringFromIniFile(SettingsSection, "MidiOutputDeviceName", ""),
            "B");
}

TEST_F(SettingsOutputs, KeysOfTheWindowNeverReachTheTransport) {
  Start("VSTiEnabled=0\n", false);
  window->OpenFile(std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/mozart_diesirae.mid");
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  TOptionsForm& form = Open();
  EXPECT_FALSE(form.isModal());
  EXPECT_EQ(form.parentWidget(), window.get());
  for (const auto& [key, text] : {std::pair{Qt::Key_P, "p"}, std::pair{Qt::Key_Return, "\r"}}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QApplication::sendEvent(form.E_CopyrightString, &press);
  }
  EXPECT_EQ(player->PlayerState(), stStopped);
  // Return is the window's own: OK.
  EXPECT_FALSE(form.isVisible());
  // The typed "p" gets its trailing space on OK.
  EXPECT_EQ(window->Song().Settings.CopyrightString, "p ");
}

TEST_F(SettingsOutputs, PortsPluggedInOrOutAfterStartUpShowAtTheNextOpening) {
  Start("VSTiEnabled=0\n", false);
  auto items = [](const QComboBox* box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdString());
    return texts;
  };
  TOptionsForm& form = Open();
  EXPECT_EQ(items(form.CB_MidiOutput), (std::vector<std::string>{"A", "B"}));
  form.Btn_Cancel->click();

  // A keyboard plugged in lists before the port in use; B was pulled out.
  ports.names = {"USB Keyboard", "A"};
  // The port list is read again at each opening, so the new list shows and A is selected at its
  // new index 1.
  Open();
  EXPECT_EQ(items(form.CB_MidiOutput), (std::vector<std::string>{"USB Keyboard", "A"}));
  EXPECT_EQ(form.CB_MidiOutput->currentIndex(), 1);

  Choose(form.CB_MidiOutput, 0);
  EXPECT_TRUE(boxes.Shown.empty());
  window->OpenFile(std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/mozart_diesirae.mid");
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  transport->Btn_PlayClick();
  Step(500);
  // The added port logs to later; A gets nothing because no song had been played before the
  // switch.
  EXPECT_FALSE(ports.later->messages.empty());
  EXPECT_TRUE(ports.logs[0]->messages.empty());
  transport->Btn_StopClick();
  form.Btn_Close->click();
  EXPECT_EQ(TSettingsStore(IniFile().string()).ReadStringFromIniFile(SettingsSection, "MidiOutputDeviceName", ""),
            "USB Keyboard");
}

TEST_F(SettingsOutputs, ChoosingThePortInUseAgainLeavesThePlaybackAlone) {
  Start("VSTiEnabled=0\n", false);
  window->OpenFile(std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/mozart_diesirae.mid");
  transport->Btn_PlayClick();
  Step(1000);
  const std::size_t sent = ports.logs[0]->messages.size();
  TOptionsForm& form = Open();
  Choose(form.CB_MidiOutput, 0);
  // Choosing the port in use sends nothing, not even the silencing, and playback keeps going.
  EXPECT_EQ(ports.logs[0]->messages.size(), sent);
  EXPECT_EQ(player->PlayerState(), stPlaying);
}

TEST_F(SettingsOutputs, APortThatCannotOpenIsReportedAtOnce) {
  Start("VSTiEnabled=0\n", false);
  // Port B, index 1, then cannot open, and its failure must show as a message right away.
  ports.failing = 1;
  TOptionsForm& form = Open();
  Choose(form.CB_MidiOutput, 1);
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0], "The MIDI port cannot be opened: B");
}

class SettingsSynth : public SettingsOutputs {
 protected:
  void SetUp() override {
    // Skips every case of this fixture when no General MIDI SoundFont is found in the default
    // folders.
    if (FindSoundFont(TVSTiHostOptions().SoundFontFolders).empty()) GTEST_SKIP() << "no General MIDI SoundFont";
  }
};

TEST_F(SettingsSynth, SynthesizerAndPortToggleTheVolumeLabelAndTheAudioRow) {
  Start("VSTiEnabled=1\n", true);
  // The synthesizer loads asynchronously, so the case waits up to the default 10 seconds for it.
  ASSERT_TRUE(WaitUntil([&] { return vsti->Host().VSTiLoaded() && player->UseVSTi.load(); }));
  TVolumeControls* volume = vsti->VolumeControls();
  EXPECT_FALSE(volume->L_Volume()->isHidden());
  TOptionsForm& form = Open();
  // A, B and the synthesizer, which is in use at index 2.
  ASSERT_EQ(form.CB_MidiOutput->count(), 3);
  EXPECT_EQ(form.CB_MidiOutput->currentIndex(), 2);
  EXPECT_FALSE(form.CB_AudioOutput->isHidden());
  EXPECT_TRUE(form.CB_VSTiEnabled->isChecked());
  EXPECT_TRUE(form.CB_VSTiEnabled->isEnabled());

  // Opens the volume panel so the case can check that choosing a port hides it again.
  volume->L_VolumeClick();
  ASSERT_FALSE(volume->PanelVolume()->isHidden());
  Choose(form.CB_MidiOutput, 0);
  EXPECT_FALSE(player->UseVSTi.load());
  EXPECT_TRUE(volume->L_Volume()->isHidden());
  EXPECT_TRUE(volume->PanelVolume()->isHidden());
  EXPECT_EQ(volume->PanelVolume()->property("tag").toInt(), 0);
  EXPECT_TRUE(form.CB_AudioOutput->isHidden());

  Choose(form.CB_MidiOutput, 2);
  EXPECT_TRUE(player->UseVSTi.load());
  EXPECT_FALSE(volume->L_Volume()->isHidden());
  EXPECT_FALSE(form.CB_AudioOutput->isHidden());
  // Switching between a port and the synthesizer queues no message.
  EXPECT_TRUE(Drained().empty());
}

TEST_F(SettingsSynth, AFailingDeviceIsReportedAndTheSynthesizerStaysOnNoSound) {
  Start("VSTiEnabled=1\nAudioOutDeviceName=No sound\n", true);
  ASSERT_TRUE(WaitUntil([&] { return vsti->Host().VSTiLoaded(); }));
  // An extra device named Broken is appended, so the audio box lists it second after No sound.
  vsti->Host().AudioOutDeviceList.push_back({4711, "", "Broken"});
  window->OpenFile(std::string(LYRIVO_CORPUS_DIR) + "/pedrolcl-dmidiplayer/examples/mozart_diesirae.mid");
  const auto before = IniLines(IniFile());
  transport->Btn_PlayClick();
  ASSERT_EQ(player->PlayerState(), stPlaying);
  TOptionsForm& form = Open();
  ASSERT_EQ(form.CB_AudioOutput->count(), 2);
  EXPECT_EQ(form.CB_AudioOutput->currentIndex(), 0);
  Choose(form.CB_AudioOutput, 1);
  const auto messages = Drained();
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].find("Failed to init selected audio device"), std::string::npos) << messages[0];
  // After the failure the synthesizer stays on device 0 and keeps playing.
  EXPECT_EQ(vsti->Host().AudioOutDeviceID, 0);
  EXPECT_TRUE(vsti->Host().AudioPlaying());
  EXPECT_TRUE(vsti->Host().VSTiLoaded());
  EXPECT_EQ(form.CB_AudioOutput->currentIndex(), 0);
  EXPECT_EQ(player->PlayerState(), stPlaying);
  EXPECT_TRUE(player->InstrumentActive());
  form.Btn_Close->click();
  // The failed choice is not stored; OK leaves the file as it was.
  EXPECT_EQ(IniLines(IniFile()), before);
}

TEST_F(SettingsSynth, UncheckingTheSynthesizerChangesTheNextStartOnly) {
  Start("VSTiEnabled=1\n", true);
  ASSERT_TRUE(WaitUntil([&] { return vsti->Host().VSTiLoaded() && player->UseVSTi.load(); }));
  TOptionsForm& form = Open();
  form.CB_VSTiEnabled->setChecked(false);
  EXPECT_EQ(boxes.Shown.back(), "After you restart the Lyrivo the software synthesizer will not be used anymore.");
  form.Btn_Close->click();
  EXPECT_FALSE(TSettingsStore(IniFile().string()).ReadBoolFromIniFile(SettingsSection, "VSTiEnabled", true));
  // Unchecking only changes the stored value; the synthesizer keeps playing in this run.
  EXPECT_TRUE(player->InstrumentActive());
  Open();
  EXPECT_FALSE(form.CB_VSTiEnabled->isChecked());
  form.Btn_Cancel->click();

  // The next start on that file: the MIDI port, no volume label.
  const std::string ini = [&] {
    // Reads the whole file as written by OK, for the restart below.
    std::ifstream in(IniFile());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  // The same teardown order as the destructor, done by hand before a second start.
  window->SetOutputSwitch(nullptr);
  outputs.reset();
  vsti.reset();
  transport.reset();
  player.reset();
  window.reset();
  // Start adds its own "[Settings]" line, so the file's first line is cut:
  // "[Settings]\nVSTiEnabled=0\n" becomes "VSTiEnabled=0\n".
  Start(ini.substr(ini.find('\n') + 1), true);
  // With the synthesizer disabled its setup timer never runs, and the player uses the MIDI port
  // instead.
  EXPECT_FALSE(vsti->SetupTimer()->isActive());
  EXPECT_FALSE(player->UseVSTi.load());
  EXPECT_TRUE(vsti->VolumeControls()->L_Volume()->isHidden());
  EXPECT_TRUE(player->MidiOutPort.Ready);

  TOptionsForm& again = Open();
  EXPECT_FALSE(again.CB_VSTiEnabled->isChecked());
  again.CB_VSTiEnabled->setChecked(true);
  // Checking it again only announces that the synthesizer will be used after a restart.
  EXPECT_EQ(boxes.Shown.back(), "The software synthesizer will be used after you restart the Lyrivo.");
  again.Btn_Close->click();
  EXPECT_TRUE(TSettingsStore(IniFile().string()).ReadBoolFromIniFile(SettingsSection, "VSTiEnabled", false));
}

}  // namespace
}  // namespace lyrivo
