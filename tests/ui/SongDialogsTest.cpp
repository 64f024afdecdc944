// The XF information header, tempo and batch windows, driven through the main
// window as a user would.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "app/VoiceNames.h"
#include "app/ui/EditTempoForm.h"
#include "app/ui/MainForm.h"
#include "app/ui/MultiFileForm.h"
#include "app/ui/OptionsForm.h"
#include "app/ui/XFInfoForm.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::SmfBuilder;
using test::SmfTrack;

// Reads the whole file as raw bytes so that saved songs can be compared byte for byte and single
// header bytes can be checked.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// LYRIVO_CORPUS_DIR is a build-time macro giving the folder of sample songs, and name is a path
// relative to it.
std::string Corpus(const std::string& name) { return std::string(LYRIVO_CORPUS_DIR) + "/" + name; }

// Each test gets a fresh temporary folder and its own test doubles for message boxes, file dialogs
// and the player, so counters such as boxes.Shown and player.Stops start empty in every test.
class SongDialogs : public ::testing::Test {
 protected:
  // Must be called before any other helper, because Item() and the tests dereference window; the
  // Documents folder is created first so the window options can point at it.
  TMainForm& Make(const std::string& language = "en-US") {
    fs::create_directories(dir.Path() / "Documents");
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), language);
    options.Messages = &boxes;
    options.FileDialogs = &dialogs;
    options.Player = &player;
    // A fixed date and the "." separator make the date field that the header window writes into
    // XFhd predictable, so the expected meta strings below can be spelled out in full.
    options.Today = [] { return std::array<int, 3>{2026, 3, 7}; };
    options.DateSeparator = ".";
    window = std::make_unique<TMainForm>(options);
    // Both flags are set by hand here, as the test has no real startup sequence to set them before
    // the menu actions are triggered.
    window->SetAllFormsCreated(true);
    window->SetMidiDriverReady(true);
    return *window;
  }

  // Writes the bytes under the temporary folder and returns the full path; a name such as
  // "tree/sub/one.mid" puts the file in a subfolder.
  std::string Write(const std::string& name, const test::Bytes& bytes) const {
    return dir.Write(name, std::string(bytes.begin(), bytes.end())).string();
  }
  // Works on a copy inside the temporary folder, so a test that saves or batch-converts never
  // touches the shared corpus; an earlier copy with the same name is overwritten.
  std::string CopyOf(const std::string& source, const std::string& name) const {
    const fs::path target = dir.Path() / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target.string();
  }
  // Looks a menu action up by its object name and returns null if none matches.
  QAction* Item(const char* name) const { return window->findChild<QAction*>(QString::fromUtf8(name)); }
  template <typename T>
  static T* Child(QObject* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // QTest::qWaitFor keeps processing events until done returns true or the time runs out, which
  // lets the batch run's queued work go on; the result is false on timeout.
  static bool SpinUntil(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, ms); }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  test::ScriptedDialogs dialogs;
  test::FakePlayer player;
  std::unique_ptr<TMainForm> window;
};

// ---------------------------------------------------------------- header

test::Bytes HeaderSong(const std::string& common, const std::string& lang) {
  // A minimal one-note song; an empty string leaves out that XF text event, so HeaderSong("", "")
  // has no header at all.
  SmfTrack t;
  t.TrackName(0, "Song");
  if (!common.empty()) t.Text(0, common);
  if (!lang.empty()) t.Text(0, lang);
  t.Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End();
  return SmfBuilder(0, 480).Track(t).Build();
}

// In the file's XFhd, the fields are ':'-separated, and "-" marks an empty entry.
TEST_F(SongDialogs, HeaderWindowFillsEditsAndRefusesWhatTheFileCannotHold) {
  Make();
  window->OpenFile(Write("a.mid", HeaderSong("XFhd:1999/01/01:JP:-:-:-:no:Common:-:Arr:-:-:-",
                                            "XFln:L1:Title:-::Lang:-:-")));
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  Item("MMXFC_XFInfoHeader")->trigger();
  TXFInfoForm* form = window->XFInfoForm();
  ASSERT_TRUE(form->isVisible());
  EXPECT_EQ(form->Tag(), 1);
  EXPECT_EQ(form->windowTitle(), " XF Information Header");
  EXPECT_EQ(form->size(), QSize(340, 190));
  EXPECT_EQ(Child<QLabel>(form, "L_Arrangement")->text(), "Arranger");
  EXPECT_EQ(Child<QPushButton>(form, "Btn_Delete")->text(), "Delete all");
  EXPECT_EQ(Child<QPushButton>(form, "Btn_Cancel")->text(), "Abbrechen");
  EXPECT_EQ(Child<QLineEdit>(form, "E_SongName")->text(), "Title");
  // The composer field has "-" in the language text, so the window falls back to the value in the
  // common text.
  EXPECT_EQ(Child<QLineEdit>(form, "E_Composer")->text(), "Common");   // language "-"
  EXPECT_EQ(Child<QLineEdit>(form, "E_LyrAuthor")->text(), "");        // both "-"
  EXPECT_EQ(Child<QLineEdit>(form, "E_Arranger")->text(), "Lang");
  EXPECT_EQ(Child<QLineEdit>(form, "E_Performer")->text(), "");

  QLineEdit* performer = Child<QLineEdit>(form, "E_Performer");
  // Each refused input is rejected whole by the field: the ':' separator, a line break and a
  // character the file's text cannot hold all leave the field empty.
  for (const char* refused : {"a:b", "a\nb", "ř"}) {
    performer->insert(QString::fromUtf8(refused));
    EXPECT_EQ(performer->text(), "") << refused;
  }
  performer->insert(QString::fromUtf8("Müller € Œ"));
  EXPECT_EQ(performer->text(), QString::fromUtf8("Müller € Œ"));
  Child<QPushButton>(form, "Btn_OK")->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Tag(), 0);
  // After OK, both texts are rebuilt from the fields, the XFhd date being taken from the injected
  // Today, and the accepted characters come out as one byte each.
  EXPECT_EQ(window->Song().XF_IHDCommonEvent->Meta,
            "XFhd:2026.03.07:DE:-:-:-:no:Common:-:Lang:M\xFCller \x80 \x8C:-:-");
  EXPECT_EQ(window->Song().XF_IHDLangEvent->Meta, "XFln:L1:Title:Common:-:Lang:M\xFCller \x80 \x8C:-");

  Item("MMXFC_XFInfoHeader")->trigger();
  // Delete all clears every field, so each field of the language text is written back as "-".
  Child<QPushButton>(form, "Btn_Delete")->click();
  Child<QPushButton>(form, "Btn_OK")->click();
  EXPECT_EQ(window->Song().XF_IHDLangEvent->Meta, "XFln:L1:-:-:-:-:-:-");

  // Opening another song closes the window as Cancel does.
  Item("MMXFC_XFInfoHeader")->trigger();
  Child<QLineEdit>(form, "E_SongName")->insert("Other");
  // Opening a song while the window is open discards the typed "Other", and the new song gets no
  // header text.
  window->OpenFile(Write("b.mid", HeaderSong("", "")));
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Tag(), 0);
  EXPECT_TRUE(window->Song().XF_IHDLangAStr.empty());
}

// The German UI gives other label texts, and this check proves the window follows the chosen
// language.
TEST_F(SongDialogs, HeaderWindowWritesNothingUntilSomethingChanged) {
  Make("de-DE");
  window->OpenFile(Write("a.mid", HeaderSong("", "")));
  Item("MMXFC_XFInfoHeader")->trigger();
  TXFInfoForm* form = window->XFInfoForm();
  EXPECT_EQ(Child<QLabel>(form, "L_Arrangement")->text(), "Arrangement");
  EXPECT_EQ(Child<QPushButton>(form, "Btn_Delete")->text(), QString::fromUtf8("Alles löschen"));
  Child<QPushButton>(form, "Btn_OK")->click();
  // OK on an untouched window reports no changes, and the song without header texts stays without
  // them.
  EXPECT_FALSE(form->MadeSomeChanges());
  EXPECT_TRUE(window->Song().XF_IHDCommonAStr.empty());
  EXPECT_TRUE(window->Song().XF_IHDLangAStr.empty());

  // Only a composer typed: the format-0 writer adds both texts.
  Item("MMXFC_XFInfoHeader")->trigger();
  Child<QLineEdit>(form, "E_Composer")->insert("Bach");
  Child<QPushButton>(form, "Btn_OK")->click();
  EXPECT_EQ(window->Song().XF_IHDCommonAStr, "XFhd:2026.03.07:DE:-:-:-:no:Bach:-:-:-:-:-");
  EXPECT_EQ(window->Song().XF_IHDLangAStr, "XFln:L1:-:Bach:-:-:-:-");
}

// ---------------------------------------------------------------- tempo

std::vector<std::string> TempoBytes(const TSongStore& song) {
  // Collects the data of every tempo meta event (type 0x51) in the first track, in file order, by
  // walking its linked event list.
  std::vector<std::string> out;
  for (PtrMidiEvent e = song.MidiTrack[0].First(); e; e = e->Next())
    if (e->MType == 0x51) out.push_back(e->Meta);
  return out;
}

// Opens the tempo window, sets the bpm offset and confirms; the offset is relative to the song's
// tempo as it was opened, not to the tempo already offset.
void ApplyTempo(TMainForm& window, int v) {
  window.findChild<QAction*>(QStringLiteral("MME_Tempo"))->trigger();
  TEditTempoForm* form = window.EditTempoForm();
  form->findChild<QSpinBox*>(QStringLiteral("E_TempoDiff"))->setValue(v);
  form->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click();
}

TEST_F(SongDialogs, TempoWindowOffsetsStopsAndReturnsToTheStart) {
  Make();
  window->OpenFile(Write("a.mid", HeaderSong("", "")));
  Item("MME_Tempo")->trigger();
  TEditTempoForm* form = window->EditTempoForm();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->size(), QSize(210, 85));
  EXPECT_EQ(Child<QLineEdit>(form, "E_Tempo")->text(), "120");
  EXPECT_EQ(Child<QPushButton>(form, "Btn_Cancel")->text(), "Cancel");
  // While the tempo window is open, the Transpose item is held back, and each way of closing the
  // window must give it back.
  EXPECT_FALSE(TMainForm::Wanted(Item("MME_Transpose")));
  Child<QSpinBox>(form, "E_TempoDiff")->setValue(10);
  Child<QPushButton>(form, "Btn_Cancel")->click();
  EXPECT_TRUE(TMainForm::Wanted(Item("MME_Transpose")));
  // Cancel keeps the tempo event as it was, even though the spin box was set to 10.
  EXPECT_EQ(TempoBytes(window->Song()), std::vector<std::string>{"\x07\xA1\x20"});

  // The spin keeps its value; OK applies it, stopping the playback first.
  player.IsPlaying = true;
  Item("MME_Tempo")->trigger();
  EXPECT_EQ(Child<QSpinBox>(form, "E_TempoDiff")->value(), 10);
  Child<QPushButton>(form, "Btn_OK")->click();
  // OK stops playback once before rewriting the tempo.
  EXPECT_EQ(player.Stops, 1);
  EXPECT_EQ(form->PrevTempoDiff(), 10);
  EXPECT_EQ(TempoBytes(window->Song()), std::vector<std::string>{"\x07\x0A\xE2"});  // 461538
  // After the tempo change, the player is moved to the start, and the position label and slider
  // show the beginning of the song.
  EXPECT_EQ(player.Moves.back(), 0);
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("L_SongPosition"))->text(), "1:01");
  EXPECT_EQ(window->findChild<QSlider*>(QStringLiteral("PosSlider"))->value(), 0);
  EXPECT_TRUE(TMainForm::Wanted(Item("MME_Transpose")));

  // A close by other means also gives Transpose back.
  Item("MME_Tempo")->trigger();
  EXPECT_FALSE(TMainForm::Wanted(Item("MME_Transpose")));
  // A close that goes through neither button still clears Tag and gives Transpose back.
  form->close();
  EXPECT_TRUE(TMainForm::Wanted(Item("MME_Transpose")));
  EXPECT_EQ(form->Tag(), 0);

  // Without tempo events: 120 shown, and an offset changes nothing.
  window->OpenFile(Write("c.mid", SmfBuilder(0, 480)
                                      .Track(SmfTrack().NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End())
                                      .Build()));
  Item("MME_Tempo")->trigger();
  EXPECT_EQ(Child<QLineEdit>(form, "E_Tempo")->text(), "120");
  Child<QSpinBox>(form, "E_TempoDiff")->setValue(-20);
  Child<QPushButton>(form, "Btn_OK")->click();
  // A song without tempo events gets none added by an offset; it keeps playing at the default 120
  // shown in the window.
  EXPECT_TRUE(TempoBytes(window->Song()).empty());
}

// A one-note song whose only tempo is micros microseconds per quarter note, so its bpm is 60000000
// / micros.
test::Bytes SongAt(std::int32_t micros) {
  return SmfBuilder(0, 480)
      .Track(SmfTrack().Tempo(0, micros).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End())
      .Build();
}

// Packs the three low bytes of micros big-endian, as a tempo event stores them; for example 600000
// is 0x0927C0 and gives the bytes 0x09, 0x27, 0xC0.
std::string TempoData(std::int32_t micros) {
  return {static_cast<char>(micros >> 16), static_cast<char>((micros >> 8) & 0xFF), static_cast<char>(micros & 0xFF)};
}

// The window shows the offset the open song carries: a new song, a failed
// opening and a practice speed all leave the song without one.
TEST_F(SongDialogs, TempoWindowShowsTheOffsetOfTheOpenSong) {
  Make();
  TEditTempoForm* form = window->EditTempoForm();
  QSpinBox* spin = Child<QSpinBox>(form, "E_TempoDiff");
  window->OpenFile(Write("a.mid", SongAt(500000)));
  ApplyTempo(*window, 10);
  Item("MME_Tempo")->trigger();
  EXPECT_EQ(spin->value(), 10);
  Child<QPushButton>(form, "Btn_Cancel")->click();

  // A newly opened song starts without an offset, so both the spin box and PrevTempoDiff go back
  // to 0 even though the last song had 10.
  window->OpenFile(Write("b.mid", SongAt(600000)));  // 100 bpm
  Item("MME_Tempo")->trigger();
  EXPECT_EQ(spin->value(), 0);
  EXPECT_EQ(form->PrevTempoDiff(), 0);
  spin->setValue(10);
  Child<QPushButton>(form, "Btn_OK")->click();
  // 100 bpm plus 10 gives 110 bpm, and 60000000 / 110 = 545454.5, rounded to 545455 microseconds.
  EXPECT_EQ(TempoBytes(window->Song()), std::vector<std::string>{TempoData(545455)});  // 110 bpm

  // A failed opening leaves no song and no offset.
  window->OpenFile(Write("bad.mid", test::Bytes(30, 0)));
  // The 30 zero bytes are no valid file, so nothing is loaded, and the spin box is reset as for a
  // new song.
  ASSERT_FALSE(window->Song().MidiFileLoaded);
  EXPECT_EQ(spin->value(), 0);
  window->OpenFile(Write("b.mid", SongAt(600000)));
  ApplyTempo(*window, 10);

  // A practice speed drops the offset, also under the open window.
  Item("MME_Tempo")->trigger();
  EXPECT_EQ(spin->value(), 10);
  Item("MMS_Settings")->trigger();
  auto* settings = window->findChild<TOptionsForm*>();
  ASSERT_NE(settings, nullptr);
  // Index 5 of the speed list is the one that turns 100 bpm into 50 bpm, as the expectation below
  // shows.
  settings->CB_PlaybackSpeed->setCurrentIndex(5);
  settings->Btn_Close->click();
  // Changing the practice speed resets the still-open window's spin box to 0 at once and rewrites
  // the tempo event.
  EXPECT_EQ(spin->value(), 0);
  EXPECT_EQ(TempoBytes(window->Song()), std::vector<std::string>{TempoData(1200000)});  // 50 bpm
  // OK with offset 0 keeps the practice tempo rather than going back to the file's tempo.
  Child<QPushButton>(form, "Btn_OK")->click();
  EXPECT_EQ(TempoBytes(window->Song()), std::vector<std::string>{TempoData(1200000)});
  ApplyTempo(*window, 10);
  // The offset now applies on top of the practice tempo: 50 bpm plus 10 gives 60 bpm, which is
  // 1000000 microseconds.
  EXPECT_EQ(TempoBytes(window->Song()), std::vector<std::string>{TempoData(1000000)});  // 60 bpm
}

TEST_F(SongDialogs, TempoOffsetAndBackSavesTheSongAsItWas) {
  Make();
  const std::string song = CopyOf(Corpus("tonejs-midi/test/midi/debussy/claire_de_lune.mid"), "c.mid");
  window->OpenFile(song);
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  const std::string before = (dir.Path() / "before.mid").string();
  // A save before any change serves as the reference for the byte comparison below.
  ASSERT_TRUE(SaveToFileFormat1(window->Song(), before, *window));
  ApplyTempo(*window, 10);
  ApplyTempo(*window, 0);
  const std::string after = (dir.Path() / "after.mid").string();
  ASSERT_TRUE(SaveToFileFormat1(window->Song(), after, *window));
  // An offset followed by offset 0 must restore every tempo event exactly, so the two saves are
  // identical to the byte.
  EXPECT_EQ(ReadAll(after), ReadAll(before));

  // -40 on songs at 40 bpm and below: every tempo stays at 4 bpm or more.
  for (const char* slow : {"pedrolcl-dmidiplayer/examples/haendel_hallelujah.mid",
                           "pedrolcl-dmidiplayer/examples/schubert_avemaria.mid"}) {
    window->OpenFile(CopyOf(Corpus(slow), "slow.mid"));
    ASSERT_TRUE(window->Song().MidiFileLoaded) << slow;
    ApplyTempo(*window, -40);
    for (const std::string& t : TempoBytes(window->Song())) {
      ASSERT_EQ(t.size(), 3u);
      // Rebuilds the microseconds from the three big-endian bytes, the reverse of TempoData.
      const auto u = (static_cast<unsigned char>(t[0]) << 16) | (static_cast<unsigned char>(t[1]) << 8) |
                     static_cast<unsigned char>(t[2]);
      EXPECT_GT(u, 0) << slow;
      // 15000000 microseconds per quarter note is 60000000 / 15000000 = 4 bpm, the slowest tempo
      // allowed after the offset.
      EXPECT_LE(u, 15000000) << slow;
    }
    // Resetting the offset before the next song keeps the next pass independent of this one.
    ApplyTempo(*window, 0);
  }
}

TEST_F(SongDialogs, SyllableTimesAfterATempoOffsetMatchTheSavedFile) {
  Make();
  window->OpenFile(CopyOf(Corpus("pedrolcl-dmidiplayer/examples/twinkle.kar"), "twinkle.mid"));
  // The karaoke song must yield more than 10 syllables, so the comparison below covers real lyric
  // timing.
  ASSERT_GT(window->Song().HyphenArrayElements, 10);
  ApplyTempo(*window, 25);
  const std::string saved = (dir.Path() / "saved.mid").string();
  ASSERT_TRUE(SaveToFileFormat1(window->Song(), saved, *window));
  TSongStore again;
  TNullSongHooks hooks;
  TVoiceNames voices;
  // Reloads the saved file into a separate store with hooks that do nothing, so the times come
  // only from what was written.
  ASSERT_TRUE(OpenSong(again, saved, voices, hooks).Loaded);
  ASSERT_EQ(again.HyphenArrayElements, window->Song().HyphenArrayElements);
  for (int k = 0; k < again.HyphenArrayElements; ++k)
    EXPECT_NEAR(again.HyphenArray[k].TimePosition, window->Song().HyphenArray[k].TimePosition, 1) << k;
  ApplyTempo(*window, 0);
}

// ---------------------------------------------------------------- batch

test::Bytes Song(int format) {
  // Format 0 keeps tempo and notes in one track; format 1 puts the tempo in a track of its own and
  // the notes on channel 1 in a second track.
  SmfBuilder b(static_cast<std::uint16_t>(format), 480);
  if (format == 0)
    b.Track(SmfTrack().Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End());
  else
    b.Track(SmfTrack().Tempo(0, 500000).End(480)).Track(SmfTrack().NoteOn(0, 1, 64, 90).NoteOff(480, 1, 64).End());
  return b.Build();
}

// Checks that no song is left: the title without a song name, the song menus and saving disabled,
// position back to the start and the lyric display empty.
void ExpectNoSong(TMainForm& window) {
  EXPECT_FALSE(window.Song().MidiFileLoaded);
  EXPECT_EQ(window.windowTitle(), "Lyrivo 3");
  for (const char* name : {"MM_Text", "MM_Edit", "MM_XFChords", "MMF_Save", "MMF_SaveAs"})
    EXPECT_FALSE(window.findChild<QAction*>(QString::fromUtf8(name))->isEnabled()) << name;
  EXPECT_EQ(window.findChild<QSlider*>(QStringLiteral("PosSlider"))->value(), 0);
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("L_SongPosition"))->text(), "1:01");
  EXPECT_TRUE(window.DisplayMemo()->document()->isEmpty());
}

TEST_F(SongDialogs, BatchRunStopsThePlayerKeepsFormatsAndLeavesNoSong) {
  Make();
  const std::string zero = Write("tree/zero.mid", Song(0));
  const std::string one = Write("tree/sub/one.mid", Song(1));
  // A file with only the four header magic bytes is the one file the run cannot process.
  Write("tree/broken.mid", {'M', 'T', 'h', 'd'});
  window->OpenFile(CopyOf(std::string(LYRIVO_SOURCE_DIR) + "/resources/demo.mid", "demo.mid"));
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  player.IsPlaying = true;

  // The batch window is opened while a song is loaded and playing, so the run has to stop the
  // player and unload the song.
  Item("MMF_Multi")->trigger();
  TMultiFileForm* form = window->MultiFileForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isModal());
  EXPECT_FALSE(Child<QCheckBox>(form, "CB_InsertXFChords")->isEnabled());
  QLineEdit* folder = Child<QLineEdit>(form, "E_HauptVerzeichniss");

  // A missing folder: the message, no run, the conversion mode cleared.
  folder->setText(QString::fromStdString((dir.Path() / "missing").string()));
  // No player stop happens for a folder that does not exist; only the message is shown.
  Child<QPushButton>(form, "Btn_ConvertToF0")->click();
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0], "Directory not found: \r\r" + (dir.Path() / "missing").string());
  EXPECT_EQ(player.Stops, 0);

  // The scripted dialog answers the folder browse with this path, which fills the field and is
  // stored in the settings.
  dialogs.Folder = (dir.Path() / "tree").string();
  Child<QToolButton>(form, "E_HauptVerzeichnissButton")->click();
  EXPECT_EQ(folder->text().toStdString(), *dialogs.Folder);
  EXPECT_EQ(window->SettingsStore().ReadStringFromIniFile(SettingsSection, "MultiSourcePath", ""),
            *dialogs.Folder);

  std::set<int> progress;
  // Records every value the progress bar takes during the run, so the check below only needs the
  // bar to have moved at all.
  QObject::connect(Child<QProgressBar>(form, "ProgressBar"), &QProgressBar::valueChanged,
                   [&](int v) { progress.insert(v); });
  Child<QPushButton>(form, "Btn_Process")->click();
  // Starting the run stops playback once, turns Close into Cancel and disables Process until the
  // run ends.
  EXPECT_EQ(player.Stops, 1);
  EXPECT_TRUE(form->Converting());
  EXPECT_EQ(Child<QPushButton>(form, "Btn_Close")->text(), "Cancel");
  EXPECT_FALSE(Child<QPushButton>(form, "Btn_Process")->isEnabled());
  // The run goes on through the event loop, so the test spins until Converting() turns false.
  SpinUntil([&] { return !form->Converting(); });
  ASSERT_FALSE(form->Converting());
  EXPECT_EQ(Child<QPushButton>(form, "Btn_Close")->text(), "Close");
  ASSERT_EQ(boxes.Shown.size(), 2u);
  // The count of 3 includes broken.mid, which is also listed among the files not processed.
  EXPECT_EQ(boxes.Shown[1], "Task terminated!\r\n1 midi files out of 3 were NOT processed!");
  EXPECT_NE(Child<QPlainTextEdit>(form, "M_NotProcessed")->toPlainText().indexOf("broken.mid"), -1);
  EXPECT_FALSE(progress.empty());
  // Byte 9 of an SMF file is the low byte of its format word, so processing kept format 0 and
  // format 1 as they were.
  EXPECT_EQ(ReadAll(zero)[9], '\0');
  EXPECT_EQ(ReadAll(one)[9], '\1');
  // The song open before the run is gone afterwards.
  ExpectNoSong(*window);
  // The opened files head the recent-file list, the last one first.
  ASSERT_GE(window->LastMidifilesList().size(), 2u);
  // The two batch files are compared as a set, because only their order relative to the rest of
  // the list is checked.
  const std::set<std::string> firstTwo = {window->LastMidifilesList()[0], window->LastMidifilesList()[1]};
  EXPECT_EQ(firstTwo, (std::set<std::string>{zero, one}));

  form->close();
  // The main window drops its pointer only during later event processing, so the test waits for it
  // with a short timeout.
  SpinUntil([&] { return window->MultiFileForm() == nullptr; }, 2000);
  EXPECT_EQ(window->MultiFileForm(), nullptr);
  ExpectNoSong(*window);
}

TEST_F(SongDialogs, BatchWindowNothingFoundCancelAndCloseDuringARun) {
  Make("de-DE");
  // The only file in the folder has a .kar name, and the run reports that no MIDI files were
  // found, so that name is not picked up by the search.
  Write("empty/song.kar", Song(0));
  Item("MMF_Multi")->trigger();
  TMultiFileForm* form = window->MultiFileForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Child<QLabel>(form, "L_GetFolder")->text(), "Grundverzeichniss:");
  Child<QLineEdit>(form, "E_HauptVerzeichniss")->setText(QString::fromStdString((dir.Path() / "empty").string()));
  Child<QPushButton>(form, "Btn_Process")->click();
  SpinUntil([&] { return !form->Converting(); });
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0], "Keine MIDI-Dateien gefunden!");

  // Cancel right after the start: the run stops between files.
  std::vector<std::string> files;
  for (int k = 0; k < 200; ++k) files.push_back(Write("many/s" + std::to_string(k) + ".mid", Song(1)));
  const std::string original = ReadAll(files[0]);
  Child<QLineEdit>(form, "E_HauptVerzeichniss")->setText(QString::fromStdString((dir.Path() / "many").string()));
  // Close is clicked right after the start, before the run can get through 200 files, so it acts
  // as Cancel.
  Child<QPushButton>(form, "Btn_ConvertToF0")->click();
  Child<QPushButton>(form, "Btn_Close")->click();
  SpinUntil([&] { return !form->Converting(); });
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[1], "Vorgang abgebrochen!");
  EXPECT_TRUE(form->LastResult().Cancelled);
  int untouched = 0;
  for (const auto& f : files) untouched += ReadAll(f) == original;
  EXPECT_GT(untouched, 0);
  // Each file is either untouched or counted as written, so the two counts always add up to 200.
  EXPECT_EQ(untouched + form->LastResult().Written, 200);

  // Closing the window during a run cancels it and closes once it stopped.
  Child<QPushButton>(form, "Btn_Process")->click();
  ASSERT_TRUE(form->Converting());
  form->close();
  // Closing during a run first cancels it; the form stays alive until the run has stopped.
  EXPECT_NE(window->MultiFileForm(), nullptr);
  SpinUntil([&] { return window->MultiFileForm() == nullptr; });
  EXPECT_EQ(window->MultiFileForm(), nullptr);
  // No further message box is shown for a run ended by closing the window.
  EXPECT_EQ(boxes.Shown.size(), 2u);
  ExpectNoSong(*window);
}

}  // namespace
}  // namespace lyrivo
