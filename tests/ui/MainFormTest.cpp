/*
 * Gtest tests that drive the main window through fakes passed in its options: RecordingBoxes
 * records questions and messages and gives scripted answers, ScriptedDialogs supplies what the
 * open and save dialogs return, and FakePlayer reports playback and counts stops. The MainWindow
 * fixture writes settings into a temporary Documents folder before Make builds the window, because
 * the window reads them when it is made; each Make replaces the previous window. UnsavedChanges
 * adds a song that is opened and transposed and a close helper. TypedEditorText, run once per
 * system language, opens an editor and types into it, then checks which questions each way of
 * leaving the song asks, and in what order.
 */
#include "app/ui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/SettingsStore.h"
#include "app/ui/EditTempoForm.h"
#include "app/ui/MultiFileForm.h"
#include "app/ui/TransposeForm.h"
#include "app/ui/XFInfoForm.h"
#include "chords/ui/XFChordsForm.h"
#include "lyrics/LyricsEditText.h"
#include "lyrics/ui/TextEditForm.h"
#include "song/TimeMap.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::SmfBuilder;
using test::SmfTrack;

// Most tests copy this file into the temporary folder with CopyOf, so saving and deleting never
// touch the file under the source tree.
std::string Demo() { return std::string(LYRIVO_SOURCE_DIR) + "/resources/demo.mid"; }

// Shared fixture: one temporary folder, the three fakes and the window under test. Tests that loop
// call Make again, so the fakes keep their recorded state unless a test resets it.
class MainWindow : public ::testing::Test {
 protected:
  // The window reads its settings when it is made: write them first.
  TSettingsStore Settings() const {
    // Each call builds a new store over the ini file under the temporary Documents folder. Tests
    // write through it before Make and read back what the window stored on close or on open.
    return TSettingsStore(SettingsIniFileName(ProductDataPath(DocumentsPath(Docs()))));
  }
  // The Documents folder inside the temporary folder. Both the settings path and the default open
  // folder are derived from it.
  std::string Docs() const { return (dir.Path() / "Documents").string(); }

  // Creates Documents, passes systemLanguage as the system's language, and wires in the three
  // fakes. It then marks every form as created and the MIDI driver as ready, so no command waits
  // on start-up; one test switches the driver back off. The new window is built before the old one
  // is released by the assignment.
  TMainForm& Make(const std::string& systemLanguage = "en-US") {
    fs::create_directories(dir.Path() / "Documents");
    TMainFormOptions options = test::WindowOptions(Docs(), systemLanguage);
    options.Messages = &boxes;
    options.FileDialogs = &dialogs;
    options.Player = &player;
    window = std::make_unique<TMainForm>(options);
    window->SetAllFormsCreated(true);
    window->SetMidiDriverReady(true);
    return *window;
  }

  // Finds a menu action by object name and returns nullptr when there is none, which the shell
  // test relies on for items that must not exist.
  QAction* Item(const char* name) const { return window->findChild<QAction*>(QString::fromUtf8(name)); }

  // Copies source to a path relative to the temporary folder and creates any subfolders on the
  // way. Overwriting lets loops and repeated Make calls reuse the same names.
  std::string CopyOf(const std::string& source, const std::string& name) const {
    const fs::path target = dir.Path() / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    return target.string();
  }

  // Writes a one-track song with a tempo event and a single note but no lyric or chord events.
  // Tests open it to put the window into a loaded, plain state whose name is known, then check
  // whether a later action replaced it.
  std::string SongWithoutLyrics(const std::string& name) const {
    const auto bytes = SmfBuilder(0, 480)
                           .Track(SmfTrack().Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End())
                           .Build();
    return dir.Write(name, std::string(bytes.begin(), bytes.end())).string();
  }

  // Sends a drag-enter and then a drop carrying the files as local-file URLs, the way a file
  // manager would. The ASSERT returns only from this helper, so the calling test goes on after a
  // failure.
  void Drop(const std::vector<std::string>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    data.setUrls(urls);
    // A drop reaches only the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(10, 10), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
  }

  // Owns the folder the tests write into. It is declared first, so it is destroyed last, after the
  // window that points into it.
  test::TempDir dir;
  test::RecordingBoxes boxes;
  test::ScriptedDialogs dialogs;
  test::FakePlayer player;
  // Declared last, so it is destroyed before the fakes and the folder that its options point to.
  std::unique_ptr<TMainForm> window;
};

// Order of choice: a Lang setting of "de" or "en" wins over the system. An empty Lang follows the
// system, so de-AT gives German. An unmatched Lang such as "DE" gives English even on a German
// system, so the match is case-sensitive and does not fall back to the system.
TEST_F(MainWindow, LanguageFollowsTheLangSettingThenTheSystem) {
  struct Case {
    const char* lang;
    const char* system;
    const char* expected;
  };
  for (const Case& c : {Case{"", "de-AT", "Deutsch"}, Case{"en", "de-DE", "Englisch"},
                        Case{"DE", "de-DE", "Englisch"}, Case{"", "en-US", "Englisch"},
                        Case{"de", "en-US", "Deutsch"}}) {
    // The Lang written by the previous case is removed first, so the empty-Lang cases really have
    // no setting.
    Settings().DeleteFromIniFile(SettingsSection, "Lang");
    if (*c.lang != '\0') Settings().WriteStrToIniFile(SettingsSection, "Lang", c.lang);
    Make(c.system);
    EXPECT_EQ(window->CurrLanguage(), c.expected) << c.lang << "/" << c.system;
    const bool german = std::string(c.expected) == "Deutsch";
    EXPECT_EQ(Item("MM_File")->text(), german ? "Ablage" : "File");
    EXPECT_EQ(Item("MMF_OpenFile")->text(), german ? "Öffnen" : "Open");
    EXPECT_EQ(Item("MMT_UndoQuantize")->text(),
              german ? "Rückgängig - Lyrics-Zeiten quantisieren" : "Undo - Quantize lyrics");
    EXPECT_EQ(Item("PMT_AssignHyphens")->text(),
              german ? "Silben mit Noten verknüpfen" : "Assign hyphens to notes");
    // Items without an English text keep the design text.
    EXPECT_EQ(Item("MM_Text")->text(), "Text");
    EXPECT_EQ(Item("MMXFC_XFInfoHeader")->text(), " XF Information Header");
  }
}

// Checks the static shell: names, title, shortcuts and absent or hidden items. It also checks that
// the recent-file items carry a zero-based index and how the read-only display memo is styled.
TEST_F(MainWindow, MenuShellAndShortcuts) {
  Make();
  EXPECT_EQ(window->objectName(), "MainForm");
  EXPECT_EQ(window->windowTitle(), "Lyrivo 3");
  EXPECT_EQ(Item("MMF_OpenFile")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(Item("MMF_SaveAs")->shortcut(), QKeySequence("Ctrl+Shift+S"));
  EXPECT_EQ(Item("MMS_Settings")->shortcut(), QKeySequence("Ctrl+,"));
  EXPECT_EQ(Item("MMH_Manual")->shortcut(), QKeySequence("Ctrl+H"));
  EXPECT_EQ(Item("MMXFC_Insert")->shortcut(), QKeySequence("Ctrl+X"));
  EXPECT_EQ(Item("MMS_Hide"), nullptr);
  EXPECT_EQ(Item("MMS_HideOthers"), nullptr);
  for (const char* hidden : {"MMS_Sep3", "MMH_CheckUpdates"}) {
    EXPECT_FALSE(Item(hidden)->isVisible()) << hidden;
  }
  // Linux has no application menu that quits: Exit shows, with Ctrl+Q.
  EXPECT_TRUE(Item("MMS_Exit")->isVisible());
  EXPECT_EQ(Item("MMS_Exit")->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_TRUE(Item("MMXFC_Show")->isChecked());
  // All nine recent-file slots exist from the start even with an empty list; only their visibility
  // changes with the list.
  for (int k = 1; k <= 9; ++k) {
    QAction* item = Item(("MMF_Midifile" + std::to_string(k)).c_str());
    ASSERT_NE(item, nullptr) << k;
    // The stored index is k-1; MMF_Midifile1Click takes the same zero-based index, as the
    // recent-file test shows, where index 2 opens the third entry.
    EXPECT_EQ(item->data().toInt(), k - 1);
  }
  QPlainTextEdit* memo = window->DisplayMemo();
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch());
  EXPECT_EQ(memo->font().pointSize(), 16);
  EXPECT_TRUE(memo->font().bold());
  EXPECT_GE(window->minimumWidth(), 580);
  EXPECT_GE(window->minimumHeight(), 300);
}

// Menus tied to a song are disabled until one is loaded and enabled after. Opening a second song
// clears everything that came from the first.
TEST_F(MainWindow, SongMenusFollowTheOpenedSong) {
  Make();
  // Plain menus are checked with isEnabled. The load items are checked with Wanted, which reports
  // the state the song asks for apart from isEnabled.
  auto expectSongMenus = [this](bool on) {
    for (const char* name : {"MM_Text", "MM_Edit", "MM_XFChords", "MMF_Save", "MMF_SaveAs"}) {
      EXPECT_EQ(Item(name)->isEnabled(), on) << name;
    }
    for (const char* name : {"MMT_LoadTXT", "MMT_LoadRTF"}) {
      EXPECT_EQ(TMainForm::Wanted(Item(name)), on) << name;
    }
  };
  expectSongMenus(false);
  EXPECT_TRUE(Item("MMF_OpenFile")->isEnabled());
  // Commands of windows not built yet are never offered.
  for (const char* name : {"MMT_LoadTXT", "MMT_Edit", "MMXFC_Insert"}) {
    EXPECT_FALSE(Item(name)->isEnabled()) << name;
  }

  window->OpenFile(CopyOf(Demo(), "demo.mid"));
  // On failure, the first message shown is printed to tell why the demo did not load.
  ASSERT_TRUE(window->Song().MidiFileLoaded) << (boxes.Shown.empty() ? "" : boxes.Shown[0]);
  EXPECT_TRUE(boxes.Shown.empty());
  expectSongMenus(true);
  EXPECT_EQ(window->windowTitle(), "Lyrivo 3 - demo.mid");
  EXPECT_TRUE(TMainForm::Wanted(Item("MMT_Edit")));
  EXPECT_TRUE(Item("MMT_Edit")->isEnabled());
  EXPECT_FALSE(TMainForm::Wanted(Item("MMT_UndoQuantize")));
  EXPECT_EQ(Item("MMT_Edit")->text(), "Edit text");
  EXPECT_EQ(Item("PMT_EditMTC")->text(), "Edit hyphens with MTC");

  // The second song has no lyrics or XF events, so every counter must drop to zero rather than
  // keep the demo's values.
  window->OpenFile(SongWithoutLyrics("plain.mid"));
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  // Nothing of the first song remains.
  EXPECT_EQ(window->Song().HyphenArrayElements, 0);
  EXPECT_EQ(window->Song().XF_Counter, 0);
  EXPECT_EQ(window->Song().dHyphenArrayElements, 0);
  expectSongMenus(true);
  // With no lyrics, nothing that edits, deletes or saves them is wanted.
  for (const char* name : {"MMT_Edit", "MMT_Delete", "PMT_HideNote", "MMT_Save"}) {
    EXPECT_FALSE(TMainForm::Wanted(Item(name))) << name;
  }
  EXPECT_TRUE(window->DisplayMemo()->toPlainText().isEmpty());
}

// A failed open throws away the song that was loaded before and shows exactly one message. The
// recent-file list still has the earlier good file at its head, because the failed file is not
// added.
TEST_F(MainWindow, FailedOpenLeavesAnEmptySongAndOneMessage) {
  Make();
  window->OpenFile(CopyOf(Demo(), "demo.mid"));
  ASSERT_TRUE(window->Song().MidiFileLoaded);

  // Twenty-three bytes of filler are too short to be a MIDI file, so the reader rejects the file
  // before parsing any track.
  const std::string bad = dir.Write("Songs/broken.mid", std::string(23, 'x')).string();
  window->OpenFile(bad);
  ASSERT_EQ(boxes.Shown.size(), 1u);
  // Message parts are joined with carriage returns: heading, file name only, then the reason.
  EXPECT_EQ(boxes.Shown[0], "Error opening midi file\rbroken.mid\rError: midi file too short!");
  const TSongStore& song = window->Song();
  EXPECT_FALSE(song.MidiFileLoaded);
  EXPECT_EQ(song.NumberOfSourceTracks, 0);
  EXPECT_EQ(song.HyphenArrayElements, 0);
  EXPECT_EQ(song.dHyphenArrayElements, 0);
  EXPECT_EQ(song.XF_Counter, 0);
  for (const char* name : {"MM_Text", "MM_Edit", "MM_XFChords", "MMF_Save", "MMF_SaveAs"}) {
    EXPECT_FALSE(Item(name)->isEnabled()) << name;
  }
  EXPECT_FALSE(TMainForm::Wanted(Item("MMT_Edit")));
  EXPECT_EQ(window->windowTitle(), "Lyrivo 3");
  EXPECT_TRUE(window->DisplayMemo()->toPlainText().isEmpty());
  EXPECT_EQ(window->LastMidifilesList().front(), (dir.Path() / "demo.mid").string());
}

// The message pairs the heading and file name with a reason: the reader's own reason, or the
// system's text for the errno.
TEST_F(MainWindow, FailureMessagesSayWhy) {
  // The reader's reason with the byte where it stopped; the system's for a
  // file that cannot be read.
  SmfTrack cut;
  cut.NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End();
  test::Bytes broken = SmfBuilder(0, 480).Track(cut).Build();
  // Dropping the last three bytes cuts the track short, so the reader stops inside it and names
  // the byte it reached.
  broken.resize(broken.size() - 3);
  const std::string brokenFile = dir.Write("broken.mid", std::string(broken.begin(), broken.end())).string();
  struct Case {
    const char* lang;
    std::string file;
    std::string shown;
  };
  const Case cases[] = {
      {"en", brokenFile, "Error opening midi file\rbroken.mid\rError in midi file! (byte 14)"},
      {"de", brokenFile, "Fehler beim Öffnen des Midifiles\rbroken.mid\rFehler in der MidiDatei! (Byte 14)"},
      {"de", (dir.Path() / "missing.mid").string(),
       "Fehler beim Öffnen des Midifiles\rmissing.mid\r" + std::generic_category().message(ENOENT)},
  };
  // Make runs after writing Lang, so each case gets a new window in that language. The box record
  // is cleared so only this open's message counts.
  for (const Case& c : cases) {
    Settings().WriteStrToIniFile(SettingsSection, "Lang", c.lang);
    Make();
    boxes.Shown.clear();
    window->OpenFile(c.file);
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{c.shown}) << c.lang << " " << c.file;
  }
}

// The list is stored tab-separated. Entries whose file is missing are dropped when the window is
// built, and one menu slot is shown per entry that remains.
TEST_F(MainWindow, RecentFilesDropMissingEntriesAndShowUpToNine) {
  const std::string a = CopyOf(Demo(), "a.mid");
  const std::string b = CopyOf(Demo(), "b.mid");
  const std::string c = CopyOf(Demo(), "c.mid");
  const std::string gone = (dir.Path() / "gone.mid").string();
  // gone.mid was never created, so the list read back must skip it and keep a, b, c in order.
  Settings().WriteStrToIniFile(SettingsSection, "LastMidifilesList",
                               a + "\t" + gone + "\t" + b + "\t" + c);
  Make();
  EXPECT_EQ(window->LastMidifilesList(), (std::vector<std::string>{a, b, c}));
  EXPECT_TRUE(Item("MMF_History")->isVisible());
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(Item(("MMF_Midifile" + std::to_string(k)).c_str())->isVisible(), k <= 3) << k;
  }
  EXPECT_EQ(Item("MMF_Midifile2")->text().toStdString(), b);

  // Choosing an entry opens it and moves it to the head.
  window->MMF_Midifile1Click(2);
  EXPECT_EQ(window->Song().MidiFileName, c);
  EXPECT_EQ(window->LastMidifilesList(), (std::vector<std::string>{c, a, b}));
  EXPECT_EQ(Settings().ReadStringFromIniFile(SettingsSection, "LastMidifilesList", ""),
            c + "\t" + a + "\t" + b);

  // An entry whose file has gone does nothing and stays.
  fs::remove(a);
  window->MMF_Midifile1Click(1);
  window->MMF_Midifile1Click(7);
  EXPECT_EQ(window->Song().MidiFileName, c);
  EXPECT_EQ(window->LastMidifilesList().size(), 3u);
  EXPECT_TRUE(boxes.Shown.empty());

  // A list whose files are all gone hides the submenu.
  Settings().WriteStrToIniFile(SettingsSection, "LastMidifilesList",
                               a + "\t" + gone);
  Make();
  EXPECT_TRUE(window->LastMidifilesList().empty());
  EXPECT_FALSE(Item("MMF_History")->isVisible());
}

// The list holds at most nine entries, newest first. Reopening an entry moves it rather than
// adding a copy, and names are compared with case.
TEST_F(MainWindow, RecentFilesKeepNineNewestAndCompareWithCase) {
  Make();
  EXPECT_FALSE(Item("MMF_History")->isVisible());
  std::vector<std::string> files;
  // Eleven opens: s10 ends up first, and s0 and s1 fall off the end, so s2 is last.
  for (int i = 0; i < 11; ++i) files.push_back(CopyOf(Demo(), "s" + std::to_string(i) + ".mid"));
  for (const auto& f : files) window->OpenFile(f);
  ASSERT_EQ(window->LastMidifilesList().size(), 9u);
  EXPECT_EQ(window->LastMidifilesList().front(), files[10]);
  EXPECT_EQ(window->LastMidifilesList().back(), files[2]);
  EXPECT_TRUE(Item("MMF_Midifile9")->isVisible());

  // s5 is already in the list. It moves to the head, the size stays 9 and it appears once.
  window->OpenFile(files[5]);
  EXPECT_EQ(window->LastMidifilesList().front(), files[5]);
  EXPECT_EQ(window->LastMidifilesList().size(), 9u);
  EXPECT_EQ(std::count(window->LastMidifilesList().begin(), window->LastMidifilesList().end(),
                       files[5]),
            1);

  // Two names that differ in case are two files here.
  const std::string upper = CopyOf(Demo(), "S5.mid");
  window->OpenFile(upper);
  EXPECT_EQ(window->LastMidifilesList()[0], upper);
  EXPECT_EQ(window->LastMidifilesList()[1], files[5]);
}

// The remembered folder starts at the Documents path. After a chosen file, it becomes that file's
// folder with a trailing slash, spaces kept. It is saved to the settings and passed to the next
// open dialog.
TEST_F(MainWindow, OpenDialogRemembersTheFolderAsWritten) {
  Make();
  const std::string song = CopyOf(Demo(), "My Songs/Demo.mid");
  EXPECT_EQ(window->LastMidiPathSource(), DocumentsPath(Docs()));
  // A nullopt answer stands for a cancelled dialog: nothing loads and the remembered folder keeps
  // its start value.
  dialogs.OpenAnswer = std::nullopt;
  window->MMF_OpenFileClick();
  EXPECT_FALSE(window->Song().MidiFileLoaded);

  dialogs.OpenAnswer = song;
  window->MMF_OpenFileClick();
  EXPECT_TRUE(window->Song().MidiFileLoaded);
  const std::string folder = (dir.Path() / "My Songs").string() + "/";
  EXPECT_EQ(window->LastMidiPathSource(), folder);
  EXPECT_EQ(Settings().ReadStringFromIniFile(SettingsSection, "LastMidiPathSource", ""), folder);
  window->MMF_OpenFileClick();
  EXPECT_EQ(dialogs.OpenFolder, folder);
}

// Opening while the player reports playback calls its stop once before loading. When nothing
// plays, stop is not called.
TEST_F(MainWindow, OpeningStopsARunningPlaybackFirst) {
  Make();
  window->OpenChosenFile(CopyOf(Demo(), "a.mid"));
  EXPECT_EQ(player.Stops, 0);  // nothing loaded, nothing playing
  player.IsPlaying = true;
  window->OpenChosenFile(CopyOf(Demo(), "b.mid"));
  EXPECT_EQ(player.Stops, 1);
  EXPECT_EQ(window->Song().MidiFileName, (dir.Path() / "b.mid").string());

  // The same through the recent-file menu.
  player.IsPlaying = true;
  // After opening b, the list is b, a, so index 1 is a. The recent-file path stops playback too,
  // which brings the count to 2.
  window->MMF_Midifile1Click(1);
  EXPECT_EQ(player.Stops, 2);
  EXPECT_EQ(window->Song().MidiFileName, (dir.Path() / "a.mid").string());
}

// A drop that arrives before the MIDI driver is ready is held back and opens once the driver is
// ready. The upper-case .MID extension is accepted.
TEST_F(MainWindow, DroppedMidiFileOpensOnceStartUpHasFinished) {
  Make();
  window->SetMidiDriverReady(false);
  const std::string song = CopyOf(Demo(), "Dropped.MID");
  Drop({song});
  QApplication::processEvents();
  EXPECT_FALSE(window->Song().MidiFileLoaded);  // still waiting for the MIDI output
  window->SetMidiDriverReady(true);
  QApplication::processEvents();  // the open is posted to the event loop
  EXPECT_TRUE(window->Song().MidiFileLoaded);
  EXPECT_EQ(window->Song().MidiFileName, song);
}

// Only the first dropped name decides. A text file first blocks a MIDI file that follows, a
// missing file opens nothing, and a .midi file first opens even with a text file after it.
TEST_F(MainWindow, OnlyTheFirstDroppedNameCounts) {
  Make();
  struct Case {
    std::vector<std::string> names;
    bool opens;
  };
  const std::string text = dir.Write("notes.txt", "hello").string();
  const std::string midi = CopyOf(Demo(), "x.mid");
  const std::string midiLong = CopyOf(Demo(), "y.midi");
  for (const Case& c : {Case{{text, midi}, false}, Case{{(dir.Path() / "gone.mid").string()}, false},
                        Case{{midiLong, text}, true}}) {
    // Each case starts from reset.mid, so whether the drop opened is read from the song name
    // changing.
    window->OpenFile(SongWithoutLyrics("reset.mid"));
    Drop(c.names);
    QApplication::processEvents();  // the open is posted to the event loop
    EXPECT_EQ(window->Song().MidiFileName != (dir.Path() / "reset.mid").string(), c.opens)
        << c.names.front();
  }
}

// A name that is no readable file, given on the command line or dropped,
// fails with the usual message and the system's reason; a FIFO is never
// opened, so nothing waits for a writer.
TEST_F(MainWindow, NamesThatAreNoFileFailWithTheirReason) {
  // One kind of path that exists but is not a readable file: how to make it and the reason its
  // message must end with.
  struct Kind {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const Kind kinds[] = {
      {"fifo.mid", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "Not a regular file"},
      {"folder.mid", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"loop.mid",
       [](const fs::path& p) {
         // Two links that point at each other, so resolving either one never ends.
         fs::create_symlink(p.parent_path() / "loop2.mid", p);
         fs::create_symlink(p, p.parent_path() / "loop2.mid");
       },
       "Too many levels of symbolic links"},
      {"self.mid", [](const fs::path& p) { fs::create_symlink(p, p); }, "Too many levels of symbolic links"},
  };
  Make();
  for (const Kind& k : kinds) {
    const fs::path path = dir.Path() / k.name;
    k.make(path);
    // Each kind is tried from the command line (Autoload) and by drop. Both paths must give the
    // same message and leave no song loaded.
    for (const bool dropped : {false, true}) {
      window->OpenFile(SongWithoutLyrics("reset.mid"));
      boxes.Shown.clear();
      if (dropped) {
        Drop({path.string()});
      } else {
        window->Autoload(path.string());
      }
      // The failure can come through the event loop, so the test waits up to five seconds for a
      // message instead of checking right away.
      ASSERT_TRUE(QTest::qWaitFor([this] { return !boxes.Shown.empty(); }, 5000)) << k.name << dropped;
      EXPECT_EQ(boxes.Shown.front(), std::string("Error opening midi file\r") + k.name + "\r" + k.reason)
          << dropped;
      EXPECT_FALSE(window->Song().MidiFileLoaded);
      EXPECT_EQ(window->windowTitle(), "Lyrivo 3");
    }
  }
  // A name that is not there at all is not opened, as before.
  window->OpenFile(SongWithoutLyrics("reset.mid"));
  boxes.Shown.clear();
  window->Autoload((dir.Path() / "gone.mid").string());
  QApplication::processEvents();
  EXPECT_TRUE(boxes.Shown.empty());
  EXPECT_TRUE(window->Song().MidiFileLoaded);
}

// With no song, close is accepted without a question. With a song, the exit question decides.
// During playback, close is refused with a message and no question. The rectangle is stored only
// when close goes ahead.
TEST_F(MainWindow, CloseAsksOnlyWithASongAndStoresTheRectangle) {
  Make();
  window->move(120, 90);
  window->resize(700, 500);
  {
    QCloseEvent close;
    QApplication::sendEvent(window.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(boxes.Asked.empty());
    // Geometry is written on an accepted close; the chords window's width is stored alongside it,
    // 640 here.
    EXPECT_EQ(Settings().ReadIntegerFromIniFile(SettingsSection, "MainFormWidth", 0), 700);
    EXPECT_EQ(Settings().ReadIntegerFromIniFile(SettingsSection, "MainFormLeft", 0), 120);
    EXPECT_EQ(Settings().ReadIntegerFromIniFile(SettingsSection, "XFChordsFormWidth", 0), 640);
  }
  window->OpenFile(CopyOf(Demo(), "demo.mid"));
  window->resize(800, 500);
  boxes.Answer = false;
  {
    QCloseEvent close;
    QApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    ASSERT_EQ(boxes.Asked.size(), 1u);
    EXPECT_EQ(boxes.Asked[0], "Do you want to exit Lyrivo 3?");
    // The width is still 700, not 800: a refused close stores nothing.
    EXPECT_EQ(Settings().ReadIntegerFromIniFile(SettingsSection, "MainFormWidth", 0), 700);
  }
  player.IsPlaying = true;
  {
    QCloseEvent close;
    QApplication::sendEvent(window.get(), &close);
    EXPECT_FALSE(close.isAccepted());
    // Asked stays at 1, so during playback the question is never put.
    EXPECT_EQ(boxes.Asked.size(), 1u);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0], "Please not during playback or record!");
  }
  player.IsPlaying = false;
  boxes.Answer = true;
  {
    QCloseEvent close;
    QApplication::sendEvent(window.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(Settings().ReadIntegerFromIniFile(SettingsSection, "MainFormWidth", 0), 800);
  }
}

// This path hides the window even while playing and with the answer No. It asks nothing, shows
// nothing and still stores the rectangle.
TEST_F(MainWindow, ClosingWithoutQuestionsNeitherAsksNorRefusesAndStoresTheRectangle) {
  Make();
  window->OpenFile(CopyOf(Demo(), "demo.mid"));
  window->show();
  window->resize(760, 500);
  player.IsPlaying = true;
  boxes.Answer = false;
  window->CloseWithoutQuestions();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(boxes.Asked.empty());
  EXPECT_TRUE(boxes.Shown.empty());
  EXPECT_EQ(Settings().ReadIntegerFromIniFile(SettingsSection, "MainFormWidth", 0), 760);
}

// The Exit item sits in the File menu. Ctrl+Q and the item go through the same checks as the close
// button: refused during playback, then the exit question.
TEST_F(MainWindow, ExitInTheFileMenuAndCtrlQAskTheCloseQuestionAndQuit) {
  Make();
  window->OpenFile(CopyOf(Demo(), "demo.mid"));
  QAction* exit = Item("MMS_Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(exit->isVisible());
  EXPECT_TRUE(exit->isEnabled());
  EXPECT_TRUE(Item("MM_File")->menu()->actions().contains(exit));
  EXPECT_EQ(exit->text(), "Quit Lyrivo 3");
  window->show();
  window->activateWindow();
  // A key shortcut only reaches an active window, so the test waits for activation before sending
  // Ctrl+Q.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

  boxes.Answer = false;
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  ASSERT_EQ(boxes.Asked.size(), 1u);
  EXPECT_EQ(boxes.Asked[0], "Do you want to exit Lyrivo 3?");
  EXPECT_TRUE(window->isVisible());
  // Refused during playback, as the close button is.
  player.IsPlaying = true;
  exit->trigger();
  EXPECT_EQ(boxes.Asked.size(), 1u);
  EXPECT_EQ(boxes.Shown, (std::vector<std::string>{"Please not during playback or record!"}));
  EXPECT_TRUE(window->isVisible());
  player.IsPlaying = false;
  boxes.Answer = true;
  exit->trigger();
  EXPECT_EQ(boxes.Asked.size(), 2u);
  EXPECT_FALSE(window->isVisible());
}

// A relative name is resolved against the working directory at load time, so the song, its folder
// and the recent-file entry are stored absolute and reopen after the directory changes.
TEST_F(MainWindow, SongGivenByARelativePathIsRememberedByItsAbsolutePath) {
  const fs::path before = fs::current_path();
  fs::current_path(LYRIVO_SOURCE_DIR);
  Make();
  window->Autoload("resources/demo.mid");
  // The timer slot is called directly instead of waiting for the timer to fire.
  window->AutoloadTimerTimer();
  // The working directory is restored before the first ASSERT, so a failed load cannot leave later
  // tests in the source tree.
  fs::current_path(before);
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  // The expected path is built from the normalized source path, so the comparison does not depend
  // on how the compile definition was written.
  const fs::path source = fs::path(LYRIVO_SOURCE_DIR).lexically_normal();
  const std::string song = (source / "resources" / "demo.mid").string();
  EXPECT_EQ(window->Song().MidiFileName, song);
  EXPECT_EQ(window->LastMidiPathSource(), (source / "resources").string() + "/");
  EXPECT_EQ(Settings().ReadStringFromIniFile(SettingsSection, "LastMidiPathSource", ""),
            (source / "resources").string() + "/");
  EXPECT_EQ(Settings().ReadStringFromIniFile(SettingsSection, "LastMidifilesList", ""), song);
  // The entry still opens from elsewhere.
  window->OpenFile(SongWithoutLyrics("other.mid"));
  window->MMF_Midifile1Click(1);
  EXPECT_EQ(window->Song().MidiFileName, song);
}

// Same close question as above, in German when Lang is "de".
TEST_F(MainWindow, GermanCloseQuestion) {
  Settings().WriteStrToIniFile(SettingsSection, "Lang", "de");
  Make();
  window->OpenFile(CopyOf(Demo(), "demo.mid"));
  boxes.Answer = false;
  QCloseEvent close;
  QApplication::sendEvent(window.get(), &close);
  ASSERT_EQ(boxes.Asked.size(), 1u);
  EXPECT_EQ(boxes.Asked[0], "Wollen Sie den Lyrivo 3 beenden?");
}

// Runs `answer` on the next modal window once it shows, as a user would.
void AnswerNextModal(const std::function<void(QWidget*)>& answer) {
  auto* poll = new QTimer;
  auto* waited = new QElapsedTimer;
  waited->start();
  QObject::connect(poll, &QTimer::timeout, [poll, waited, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr && waited->elapsed() < 5000) return;
    poll->stop();
    poll->deleteLater();
    delete waited;
    if (modal != nullptr) answer(modal);
  });
  poll->start(5);
}

// Uses the real Qt message box and file dialog and checks that Qt's own button texts follow the
// window's language, not the process's earlier state.
TEST_F(MainWindow, QtsOwnTextsSpeakTheLanguageOfTheWindow) {
  struct Case {
    const char* language;
    const char* yes;
    const char* no;
    const char* cancel;
  };
  // German first: its texts must go with its window.
  for (const Case& c : {Case{"de-DE", "&Ja", "&Nein", "Abbrechen"}, Case{"en-US", "&Yes", "&No", "Cancel"}}) {
    // The previous window is destroyed before the next is built, so the two language setups never
    // exist at the same time.
    window.reset();
    Make(c.language);
    QString yes, no, cancel;
    AnswerNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      yes = box->button(QMessageBox::Yes)->text();
      no = box->button(QMessageBox::No)->text();
      box->button(QMessageBox::No)->click();
    });
    // Clicking No makes YesNo return false; the texts are read inside the callback while the box
    // is still open.
    EXPECT_FALSE(TQtMessageBoxes().YesNo(window.get(), "?"));
    EXPECT_EQ(yes.toStdString(), c.yes);
    EXPECT_EQ(no.toStdString(), c.no);
    AnswerNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      cancel = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
      dialog->reject();
    });
    // Rejecting the dialog returns no file, so the result tests false.
    EXPECT_FALSE(TQtFileDialogs().OpenMidiFile(window.get(), Docs()));
    EXPECT_EQ(cancel.toStdString(), c.cancel);
  }
}

// Stored geometry is restored, then pulled into the available area. The expected rectangles imply
// an area 1280 wide and 800 high: width 3000 shrinks to 1280, left 1270 with width 700 moves to
// 1280-700=580, and top 790 with height 500 moves to 800-500=300.
TEST_F(MainWindow, GeometryIsRestoredAndClamped) {
  struct Case {
    std::int32_t left, top, width, height;
    QRect expected;
  };
  for (const Case& c : {Case{100, 60, 700, 500, QRect(100, 60, 700, 500)},
                        Case{0, 0, 3000, 500, QRect(0, 0, 1280, 500)},
                        Case{1270, 60, 700, 500, QRect(580, 60, 700, 500)},
                        Case{100, 790, 700, 500, QRect(100, 300, 700, 500)}}) {
    const TSettingsStore s = Settings();
    s.WriteIntToIniFile(SettingsSection, "MainFormLeft", c.left);
    s.WriteIntToIniFile(SettingsSection, "MainFormTop", c.top);
    s.WriteIntToIniFile(SettingsSection, "MainFormWidth", c.width);
    s.WriteIntToIniFile(SettingsSection, "MainFormHeight", c.height);
    Make();
    EXPECT_EQ(QRect(window->pos(), window->size()), c.expected) << c.left << "," << c.top;
  }
}

// Selecting the syllable sung at a time selects the line from its start to the end of that
// syllable. For the syllable after "Twin", that is "Twinkle " in its block, and the block before
// it starts with "C".
TEST_F(MainWindow, HighlightSelectsTheSungPartOfTheLine) {
  Make();
  window->OpenFile(CopyOf(Demo(), "demo.mid"));
  const TSongStore& song = window->Song();
  ASSERT_GT(song.dHyphenArrayElements, 0);
  EXPECT_TRUE(window->DisplayMemo()->textCursor().selectedText().isEmpty());
  // The second syllable of the first sung line: "kle " of "Twinkle".
  std::int32_t at = -1;
  // i+1 stays in range because the loop stops one short of the last element; "at" becomes the time
  // of the syllable that follows "Twin".
  for (std::int32_t i = 0; i + 1 < song.dHyphenArrayElements; ++i) {
    if (song.dHyphenArray[i].Text == "Twin") {
      at = song.dHyphenArray[i + 1].TimePosition;
      break;
    }
  }
  ASSERT_GE(at, 0);
  window->SelectHyphenAtPosition(at);
  EXPECT_EQ(window->DisplayMemo()->textCursor().selectedText(), "Twinkle ");
  const QTextCursor cursor = window->DisplayMemo()->textCursor();
  EXPECT_EQ(cursor.block().text(), "Twinkle twinkle little star");
  EXPECT_EQ(cursor.block().previous().text().left(1), "C");
}

// Save rewrites the opened file, and reopening gives the same syllable count. Save As offers the
// song's name and preselects the type that matches its format. The chosen type then sets the
// format written: type 1 writes format 0 with one track, type 2 writes format 1.
TEST_F(MainWindow, SaveWritesTheSongBackAndSaveAsTakesTheChosenFormat) {
  Make();
  const std::string path = CopyOf(Demo(), "songs/demo.mid");
  window->OpenFile(path);
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  const auto syllables = window->Song().HyphenArrayElements;

  window->MMF_SaveClick();
  EXPECT_TRUE(boxes.Shown.empty());
  window->OpenFile(path);
  EXPECT_EQ(window->Song().HyphenArrayElements, syllables);

  dialogs.SaveAnswer = TSaveChoice{(dir.Path() / "songs/copy1.mid").string(), 2};
  window->MMF_SaveAsClick();
  EXPECT_EQ(dialogs.SaveName, "demo.mid");
  // Type 1 is preselected because the demo is format 0; for a format-1 song, type 2 is
  // preselected.
  EXPECT_EQ(dialogs.SaveType, 1);  // the song is format 0
  const std::string copy = dir.Read("songs/copy1.mid");
  ASSERT_GE(copy.size(), 14u);
  // In a standard MIDI header, bytes 8-9 hold the format and bytes 10-11 the track count,
  // big-endian. Byte 9 is therefore the low byte of the format.
  EXPECT_EQ(copy[9], 1);  // format word
  EXPECT_EQ(window->windowTitle(), "Lyrivo 3 - copy1.mid");
  EXPECT_EQ(window->LastMidifilesList().front(), (dir.Path() / "songs/copy1.mid").string());
  EXPECT_EQ(window->Song().MidiFileFormat, 1);

  // A format-1 song preselects the format-1 type; the format-0 type writes one track.
  window->OpenFile((dir.Path() / "songs/copy1.mid").string());
  ASSERT_EQ(window->Song().MidiFileFormat, 1);
  dialogs.SaveAnswer = TSaveChoice{(dir.Path() / "songs/copy0.mid").string(), 1};
  window->MMF_SaveAsClick();
  EXPECT_EQ(dialogs.SaveType, 2);
  const std::string one = dir.Read("songs/copy0.mid");
  ASSERT_GE(one.size(), 14u);
  EXPECT_EQ(one[9], 0);   // format word
  // Track count 0x0001: the format-0 type merges the song into a single track.
  EXPECT_EQ(one[10], 0);  // track count
  EXPECT_EQ(one[11], 1);
  EXPECT_TRUE(boxes.Shown.empty());
}

// A save into a folder that does not exist shows the quoted target and the system's reason,
// creates no file, and keeps the song's name and title.
TEST_F(MainWindow, FailedSaveKeepsTheTargetAndSaysWhy) {
  Make();
  const std::string path = CopyOf(Demo(), "demo.mid");
  window->OpenFile(path);
  const std::string target = (dir.Path() / "no such folder/x.mid").string();
  dialogs.SaveAnswer = TSaveChoice{target, 2};
  window->MMF_SaveAsClick();
  EXPECT_EQ(boxes.Shown, std::vector<std::string>{"Error saving the midifile \"" + target + "\"!\r" +
                                                  std::generic_category().message(ENOENT)});
  EXPECT_FALSE(fs::exists(dir.Path() / "no such folder/x.mid"));
  EXPECT_EQ(window->Song().MidiFileName, path);
  EXPECT_EQ(window->windowTitle(), "Lyrivo 3 - demo.mid");
}

// ---------------------------------------------------------------- unsaved changes

// Edits not yet saved: every way of leaving the song asks once whether to
// save them, and each answer does what it says.
class UnsavedChanges : public MainWindow {
 protected:
  using Answer = TSaveChangesAnswer;

  // Reads a file given by its full path through the temporary folder, which takes paths relative
  // to itself.
  std::string Bytes(const std::string& path) const { return dir.Read(fs::relative(path, dir.Path()).string()); }

  // Drives the transpose form as a user would: set the amount, then press OK.
  void Transpose(int amount) {
    window->MME_TransposeClick();
    window->TransposeForm()->E_Transpose->setValue(amount);
    window->TransposeForm()->Btn_OK->click();
  }

  // a.mid opened and transposed, nothing asked or shown yet.
  void OpenAndEditA() {
    a = CopyOf(Demo(), "songs/a.mid");
    b = CopyOf(Demo(), "songs/b.mid");
    asRead = Bytes(a);
    window->OpenChosenFile(a);
    ASSERT_TRUE(window->Song().MidiFileLoaded);
    EXPECT_FALSE(window->SongModified());
    Transpose(2);
    ASSERT_TRUE(window->SongModified());
    ASSERT_TRUE(boxes.Asked.empty());
    ASSERT_TRUE(boxes.Shown.empty());
  }

  // Sends a close event the way the window manager would; accepted, when given, receives whether
  // the window agreed to close.
  void SendClose(bool* accepted = nullptr) {
    QCloseEvent close;
    QApplication::sendEvent(window.get(), &close);
    if (accepted != nullptr) *accepted = close.isAccepted();
  }

  std::string a, b, asRead;
};

// Six ways to leave an edited song, each crossed with Cancel, Discard and Save. Every way puts the
// save question once, goes ahead unless cancelled, and writes a.mid only on Save.
TEST_F(UnsavedChanges, EveryWayAwayFromTheSongAsksOnceAndFollowsTheAnswer) {
  struct Way {
    const char* What;
    // Leaves the song; returns whether it went ahead.
    std::function<bool()> Leave;
  };
  const Way ways[] = {
      {"the open dialog",
       [this] {
         dialogs.OpenAnswer = b;
         window->MMF_OpenFileClick();
         return window->Song().MidiFileName == b;
       }},
      {"the same song from the recent-file list",
       [this] {
         EXPECT_EQ(window->LastMidifilesList().front(), a);
         // Index 0 is a.mid itself; reopening the same song still asks, and on Discard the reload
         // clears the modified flag.
         window->MMF_Midifile1Click(0);
         return !window->SongModified();
       }},
      {"a dropped file",
       [this] {
         window->Autoload(b);
         window->AutoloadTimerTimer();
         return window->Song().MidiFileName == b;
       }},
      {"a file that fails to open",
       [this] {
         dialogs.OpenAnswer = dir.Write("songs/broken.mid", std::string(23, 'x')).string();
         window->MMF_OpenFileClick();
         return !window->Song().MidiFileLoaded;
       }},
      {"the batch window",
       [this] {
         // Opening the batch window leaves the song; it is null when the user cancelled.
         window->MMF_MultiClick();
         TMultiFileForm* batch = window->MultiFileForm();
         if (batch == nullptr) return false;
         // Closing it frees the song.
         batch->close();
         QApplication::processEvents();
         return !window->Song().MidiFileLoaded;
       }},
      {"quitting",
       [this] {
         bool accepted = false;
         SendClose(&accepted);
         return accepted;
       }},
  };
  for (const Way& way : ways) {
    for (const Answer answer : {Answer::Cancel, Answer::Discard, Answer::Save}) {
      SCOPED_TRACE(std::string(way.What) + ", answer " + std::to_string(static_cast<int>(answer)));
      // The fixture object lives through every iteration, so the record is replaced first;
      // otherwise earlier questions and answers would carry over.
      boxes = test::RecordingBoxes();
      Make();
      OpenAndEditA();
      boxes.SaveAnswer = answer;
      const bool wentAhead = way.Leave();
      // One question, the save question only: Quit does not ask to exit too.
      EXPECT_EQ(boxes.Asked, std::vector<std::string>{"Save changes to a.mid?"});
      EXPECT_EQ(boxes.SaveButtons, (std::vector<std::string>{"Save", "Discard", "Cancel"}));
      EXPECT_EQ(wentAhead, answer != Answer::Cancel);
      EXPECT_EQ(Bytes(a) != asRead, answer == Answer::Save);
      // Cancel must restore nothing because nothing changed: same song, still modified, the
      // transpose form still showing 2, and no batch window.
      if (answer == Answer::Cancel) {
        // Everything as it was: the edited song stays, still unsaved.
        EXPECT_TRUE(window->Song().MidiFileLoaded);
        EXPECT_EQ(window->Song().MidiFileName, a);
        EXPECT_TRUE(window->SongModified());
        EXPECT_EQ(window->TransposeForm()->E_Transpose->value(), 2);
        EXPECT_EQ(window->MultiFileForm(), nullptr);
        EXPECT_TRUE(boxes.Shown.empty());
      }
    }
  }
}

// When the song's folder is gone, Save fails. The writer shows its message and the close is
// refused, so the edited song stays loaded and still modified.
TEST_F(UnsavedChanges, SaveThatCannotWriteKeepsTheSongAsCancelDoes) {
  Make();
  OpenAndEditA();
  fs::remove_all(dir.Path() / "songs");
  boxes.SaveAnswer = Answer::Save;
  bool accepted = true;
  SendClose(&accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(boxes.Shown.size(), 1u);  // the writer's message
  EXPECT_TRUE(window->Song().MidiFileLoaded);
  EXPECT_TRUE(window->SongModified());
}

// Once saved, changing songs asks nothing. Actions that do not alter the data leave the song
// unmodified, and close falls back to the plain exit question.
TEST_F(UnsavedChanges, OpenedAndPlayedAsksNothingAndSavedAsksNoMore) {
  Make();
  OpenAndEditA();
  window->MMF_SaveClick();
  EXPECT_FALSE(window->SongModified());
  window->OpenChosenFile(b);
  EXPECT_TRUE(boxes.Asked.empty());

  // Playing, showing chords, respelling chords that have no accidental and a
  // cancelled transposition change nothing of the song.
  player.IsPlaying = true;
  // Show is toggled once during playback and once after; neither marks the song.
  window->MMXFC_ShowClick();
  player.IsPlaying = false;
  window->MMXFC_ShowClick();
  // The demo's chords have no accidentals here, so both respellings find nothing to change.
  window->MMXFC_ConvertBHClick();
  window->MMXFC_ConvertHBClick();
  window->MME_TransposeClick();
  window->TransposeForm()->Btn_Cancel->click();
  EXPECT_FALSE(window->SongModified());
  window->OpenChosenFile(a);
  EXPECT_TRUE(boxes.Asked.empty());

  // Without changes Quit asks only whether to exit, as before.
  boxes.Answer = false;
  SendClose();
  EXPECT_EQ(boxes.Asked, std::vector<std::string>{"Do you want to exit Lyrivo 3?"});
}

// Each kind of edit sets the modified flag on a freshly opened, unmodified demo.
TEST_F(UnsavedChanges, EachKindOfEditMarksTheSong) {
  struct Edit {
    const char* What;
    std::function<void()> Run;
  };
  const Edit edits[] = {
      {"transpose", [this] { Transpose(-3); }},
      {"delete the lyrics",
       [this] {
         boxes.Answer = true;
         window->MMT_DeleteClick();
       }},
      {"tempo",
       [this] {
         window->MME_TempoClick();
         window->EditTempoForm()->findChild<QSpinBox*>(QStringLiteral("E_TempoDiff"))->setValue(10);
         window->EditTempoForm()->Btn_OKClick();
       }},
      {"the lyrics editor",
       [this] {
         window->MMT_EditClick();
         TTextEditForm* editor = window->TextEditForm();
         editor->Memo->setPlainText(editor->Memo->toPlainText() + "\nla la");
         editor->Btn_SaveClick();
       }},
      {"the XF information header",
       [this] {
         window->MMXFC_XFInfoHeaderClick();
         window->XFInfoForm()->findChild<QLineEdit*>(QStringLiteral("E_Composer"))->setText("Me");
         window->XFInfoForm()->Btn_OKClick();
       }},
      {"chords respelled",
       [this] {
         // Transposing by one puts accidentals into the chords; the save then clears the flag, so
         // only the respelling that follows can set it again.
         Transpose(1);  // C becomes Db
         window->MMF_SaveClick();
         ASSERT_FALSE(window->SongModified());
         window->MMXFC_ConvertBHClick();
       }},
  };
  // Each edit gets a new window and a new copy of the demo, so flags and form state never carry
  // over.
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.What);
    Make();
    window->OpenChosenFile(CopyOf(Demo(), "demo.mid"));
    ASSERT_FALSE(window->SongModified());
    edit.Run();
    EXPECT_TRUE(window->SongModified());
  }
}

// The save question and its three buttons in German.
TEST_F(UnsavedChanges, GermanQuestion) {
  Settings().WriteStrToIniFile(SettingsSection, "Lang", "de");
  Make();
  OpenAndEditA();
  boxes.SaveAnswer = Answer::Cancel;
  SendClose();
  EXPECT_EQ(boxes.Asked, std::vector<std::string>{"Änderungen an a.mid speichern?"});
  EXPECT_EQ(boxes.SaveButtons, (std::vector<std::string>{"Speichern", "Verwerfen", "Abbrechen"}));
}

// ---------------------------------------------------------------- typed editor text

// Text typed into an open editor is dropped only when the user says so:
// every way that would close the editor with the song asks first, in the
// window's language.
class TypedEditorText : public UnsavedChanges, public ::testing::WithParamInterface<const char*> {
 protected:
  // One editor under test: its menu item, the field the user types into, and a check that it is
  // open in the expected mode.
  struct Editor {
    const char* What;
    const char* Item;
    // Where the user types: a memo or a line edit.
    std::function<QWidget*(TMainForm&)> Field;
    std::function<bool(TMainForm&)> Open;
  };
  // The five editors. The two lyrics entries share one form and are told apart by Tag; the chords
  // editor's mode is read from Tag() as 1 or 2.
  static std::vector<Editor> Editors() {
    const auto lyrics = [](TMainForm& w) -> QWidget* { return w.TextEditForm()->Memo; };
    const auto chords = [](TMainForm& w) -> QWidget* { return w.XFChordsForm()->Memo; };
    return {
        {"the lyrics editor", "MMT_Edit", lyrics,
         [](TMainForm& w) { return w.TextEditForm()->Tag == emPlain && w.TextEditForm()->isVisible(); }},
        {"the lyrics editor with positions", "MMT_EditMTC", lyrics,
         [](TMainForm& w) { return w.TextEditForm()->Tag == emPositions && w.TextEditForm()->isVisible(); }},
        {"the XF chords editor", "MMXFC_Edit", chords, [](TMainForm& w) { return w.XFChordsForm()->Tag() == 1; }},
        {"the XF chords editor with positions", "MMXFC_EditMTC", chords,
         [](TMainForm& w) { return w.XFChordsForm()->Tag() == 2; }},
        {"the XF information header window", "MMXFC_XFInfoHeader", SongNameField,
         [](TMainForm& w) { return w.XFInfoForm()->Tag() == 1 && w.XFInfoForm()->isVisible(); }},
    };
  }
  static QWidget* SongNameField(TMainForm& w) {
    return w.XFInfoForm()->findChild<QLineEdit*>(QStringLiteral("E_SongName"));
  }
  // A field that is not a plain-text memo is taken as a line edit.
  static QString TextIn(QWidget* field) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) return memo->toPlainText();
    return qobject_cast<QLineEdit*>(field)->text();
  }
  // Typing goes in at the start, so the typed "Am" changes the text no matter what the field
  // already held.
  static void CaretToStart(QWidget* field) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) return memo->moveCursor(QTextCursor::Start);
    qobject_cast<QLineEdit*>(field)->home(false);
  }
  bool German() const { return std::string(GetParam()) == "de-DE"; }
  std::string Question() const {
    return German() ? "Den im Editor eingegebenen Text verwerfen?" : "Discard the text typed in the editor?";
  }
  std::string ExitQuestion() const {
    return German() ? "Wollen Sie den Lyrivo 3 beenden?" : "Do you want to exit Lyrivo 3?";
  }

  // a.mid opened after b.mid (so b is second in the recent-file list), the
  // editor opened; with `type`, text typed at its start.
  void OpenEditor(const Editor& editor, bool type) {
    a = CopyOf(Demo(), "songs/a.mid");
    b = CopyOf(Demo(), "songs/b.mid");
    window->OpenChosenFile(b);
    window->OpenChosenFile(a);
    ASSERT_TRUE(window->Song().MidiFileLoaded);
    Item(editor.Item)->trigger();
    ASSERT_TRUE(editor.Open(*window)) << editor.What;
    QWidget* field = editor.Field(*window);
    CaretToStart(field);
    const QString before = TextIn(field);
    if (type) QTest::keyClicks(field, "Am");
    // Confirms the keystrokes reached the field: the text changes exactly when text was typed.
    ASSERT_EQ(TextIn(field) != before, type);
    boxes = test::RecordingBoxes();
  }
};

// For every editor, every way of leaving and both answers: the typed-text question comes first. No
// keeps the editor, its text, the song and no batch window. Yes goes ahead and closes the editor.
TEST_P(TypedEditorText, EveryWayThatClosesTheEditorAsksFirst) {
  struct Way {
    const char* What;
    std::function<bool(const Editor&)> Leave;  // whether it went ahead
  };
  const Way ways[] = {
      {"the open dialog",
       [this](const Editor&) {
         dialogs.OpenAnswer = b;
         window->MMF_OpenFileClick();
         return window->Song().MidiFileName == b;
       }},
      {"the recent-file list",
       [this](const Editor&) {
         window->MMF_Midifile1Click(1);
         return window->Song().MidiFileName == b;
       }},
      {"a dropped file",
       [this](const Editor&) {
         // The open runs from the event loop, so events are processed before the song name is
         // read.
         Drop({b});
         QApplication::processEvents();  // the open is posted to the event loop
         return window->Song().MidiFileName == b;
       }},
      {"the batch window",
       [this](const Editor& editor) {
         window->MMF_MultiClick();
         TMultiFileForm* batch = window->MultiFileForm();
         if (batch == nullptr) return false;
         // The text given up does not wait behind the batch window.
         EXPECT_FALSE(editor.Open(*window));
         EXPECT_FALSE(editor.Field(*window)->isVisible());
         batch->close();
         QApplication::processEvents();
         return !window->Song().MidiFileLoaded;
       }},
      {"quitting",
       [this](const Editor&) {
         bool accepted = false;
         SendClose(&accepted);
         return accepted;
       }},
  };
  for (const Editor& editor : Editors()) {
    for (const Way& way : ways) {
      for (const bool yes : {false, true}) {
        SCOPED_TRACE(std::string(editor.What) + ", " + way.What + (yes ? ", Yes" : ", No"));
        Make(GetParam());
        OpenEditor(editor, true);
        const QString typed = TextIn(editor.Field(*window));
        boxes.Answer = yes;
        const bool wentAhead = way.Leave(editor);
        EXPECT_EQ(wentAhead, yes);
        std::vector<std::string> asked{Question()};
        // Then as before: a song without changes asks only whether to quit.
        if (yes && std::string(way.What) == "quitting") asked.push_back(ExitQuestion());
        EXPECT_EQ(boxes.Asked, asked);
        if (!yes) {
          EXPECT_TRUE(editor.Open(*window));
          EXPECT_EQ(TextIn(editor.Field(*window)), typed);
          EXPECT_EQ(window->Song().MidiFileName, a);
          EXPECT_EQ(window->MultiFileForm(), nullptr);
        } else if (std::string(way.What) != "quitting") {
          EXPECT_FALSE(editor.Open(*window));
        }
      }
    }
  }
}

// An editor with nothing typed closes with the song without a question. When text is typed and the
// song is also modified, the text question comes first, then the save question.
TEST_P(TypedEditorText, UntouchedEditorsAskNothingAndChangedSongsAskBoth) {
  for (const Editor& editor : Editors()) {
    SCOPED_TRACE(editor.What);
    Make(GetParam());
    OpenEditor(editor, false);
    window->OpenChosenFile(b);
    EXPECT_TRUE(boxes.Asked.empty());
    EXPECT_EQ(window->Song().MidiFileName, b);
    EXPECT_FALSE(editor.Open(*window));
  }

  // Typed text and an unsaved song: first the text, then the song.
  Make(GetParam());
  OpenEditor(Editors().front(), true);
  // A tempo change marks the song modified, so a second question is due.
  window->MME_TempoClick();
  window->EditTempoForm()->findChild<QSpinBox*>(QStringLiteral("E_TempoDiff"))->setValue(5);
  window->EditTempoForm()->Btn_OKClick();
  ASSERT_TRUE(window->SongModified());
  boxes.SaveAnswer = Answer::Discard;
  window->OpenChosenFile(b);
  EXPECT_EQ(boxes.Asked,
            (std::vector<std::string>{Question(), German() ? "Änderungen an a.mid speichern?" : "Save changes to a.mid?"}));
  EXPECT_EQ(window->Song().MidiFileName, b);
}

// Yes to the text, then Cancel to the unsaved song: the batch window does
// not open, and the editor keeps what was typed.
TEST_P(TypedEditorText, TextStaysWhenTheSongDoes) {
  for (const Editor& editor : Editors()) {
    SCOPED_TRACE(editor.What);
    Make(GetParam());
    OpenEditor(editor, true);
    const QString typed = TextIn(editor.Field(*window));
    // Marks the song modified directly, so the save question follows the text question.
    window->SongEdited();
    boxes.Answer = true;
    boxes.SaveAnswer = Answer::Cancel;
    window->MMF_MultiClick();
    EXPECT_EQ(boxes.Asked.size(), 2u);
    EXPECT_EQ(window->MultiFileForm(), nullptr);
    EXPECT_TRUE(editor.Open(*window));
    EXPECT_EQ(TextIn(editor.Field(*window)), typed);
  }
}

// The header window's MadeSomeChanges stays set once anything changed: only
// a field that differs from what the window showed when it opened asks.
TEST_P(TypedEditorText, HeaderWindowAsksOnlyWhenAFieldDiffersFromItsOpening) {
  // The header window is the last entry of Editors; the ASSERT guards that order.
  const Editor header = Editors().back();
  ASSERT_STREQ(header.Item, "MMXFC_XFInfoHeader");
  struct Case {
    const char* What;
    std::function<void()> Touch;
  };
  const Case cases[] = {
      {"typed and taken back",
       [this] {
         // Two backspaces remove the two typed characters, so the song name matches its opening
         // text again.
         QTest::keyClick(SongNameField(*window), Qt::Key_Backspace);
         QTest::keyClick(SongNameField(*window), Qt::Key_Backspace);
       }},
      {"typed, given by OK and saved, opened again",
       [this] {
         // OK hands the typed text to the song and the save clears the modified flag. Reopening
         // the header then shows the new text as its starting point.
         window->XFInfoForm()->Btn_OKClick();
         window->MMF_SaveClick();
         Item("MMXFC_XFInfoHeader")->trigger();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Make(GetParam());
    OpenEditor(header, true);
    c.Touch();
    ASSERT_TRUE(window->XFInfoForm()->MadeSomeChanges());
    ASSERT_TRUE(header.Open(*window));
    ASSERT_FALSE(window->SongModified());
    window->OpenChosenFile(b);
    EXPECT_TRUE(boxes.Asked.empty());
    EXPECT_EQ(window->Song().MidiFileName, b);
    EXPECT_FALSE(header.Open(*window));
  }
}

// The question in a real box: Qt's own Yes and No in the window's language.
TEST_P(TypedEditorText, TheQuestionHasQtsYesAndNo) {
  fs::create_directories(dir.Path() / "Documents");
  TMainFormOptions options = test::WindowOptions(Docs(), GetParam());
  options.FileDialogs = &dialogs;
  options.Player = &player;
  window = std::make_unique<TMainForm>(options);
  window->OpenChosenFile(CopyOf(Demo(), "songs/a.mid"));
  Item("MMT_Edit")->trigger();
  QTest::keyClicks(window->TextEditForm()->Memo, "Am");
  QString text, yes, no;
  AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    yes = box->button(QMessageBox::Yes)->text();
    no = box->button(QMessageBox::No)->text();
    box->button(QMessageBox::No)->click();
  });
  bool accepted = true;
  // The close blocks inside the box's event loop until the callback clicks No, so the result is
  // known on return.
  SendClose(&accepted);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(text.toStdString(), Question());
  EXPECT_EQ(yes.toStdString(), German() ? "&Ja" : "&Yes");
  EXPECT_EQ(no.toStdString(), German() ? "&Nein" : "&No");
  EXPECT_TRUE(window->TextEditForm()->isVisible());
}

// Every TypedEditorText test runs once with an English and once with a German system language.
INSTANTIATE_TEST_SUITE_P(Languages, TypedEditorText, ::testing::Values("en-US", "de-DE"));

}  // namespace
}  // namespace lyrivo
