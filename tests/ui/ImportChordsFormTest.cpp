/*
 * Tests chord recognition from a song's MIDI channels, its preview over the plain lyric lines and
 * the writing of XF chord events on Save. A test builds either the full main window (Make) or the
 * import window alone over FakeChordHost (MakeAlone). The Song, Hooks, Redraw and ShowImport
 * helpers then work on whichever of the two exists. Songs come from ChordSong; the checks read
 * XFNewArray, MeasuresArray, the recorded message boxes and the fake player's stops. Every test
 * runs once with English texts and once with German ones.
 */
#include "chords/ui/ImportChordsForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/MainForm.h"
#include "chords/ui/ChordWindowsHost.h"
#include "chords/ui/XFChordsForm.h"
#include "lyrics/LyricsView.h"
#include "lyrics/ui/TextEditForm.h"
#include "song/TimeMap.h"
#include "song/XFChords.h"
#include "support/ChordSongs.h"
#include "support/SmfBuilder.h"
#include "support/Syllables.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::ChordSong;

// Counts XF chord events over all tracks; it shows that nothing is written before Save and that a
// second Save leaves a single set.
int ChordEvents(const TSongStore& song) {
  int n = 0;
  for (std::size_t t = 0; t < song.MidiTrack.size(); ++t)
    for (PtrMidiEvent e = song.MidiTrack[t].First(); e; e = e->Next()) n += IsXFChordEvent(*e) ? 1 : 0;
  return n;
}

// Counts events whose MType is 5, in the last track only.
int LyricEvents(const TSongStore& song) {
  int n = 0;
  for (PtrMidiEvent e = song.MidiTrack.back().First(); e; e = e->Next()) n += e->MType == 5 ? 1 : 0;
  return n;
}

// The chord windows' host without a main window: the song, the player's
// stop, the message boxes, and the plain lyric lines of the chord layout.
class FakeChordHost final : public IChordWindowsHost, public TNullSongHooks {
 public:
  // The flag sets the song's language to "Deutsch" or "Englisch"; Text picks its string from that
  // setting.
  FakeChordHost(test::RecordingBoxes& boxes, test::FakePlayer& player, bool german)
      : boxes_(boxes), player_(player) {
    song_.Settings.CurrLanguage = german ? "Deutsch" : "Englisch";
  }

  TSongStore& Song() override { return song_; }
  ISongHooks& SongHooks() override { return *this; }
  const TSettings& StartupSettings() const override { return settings_; }
  IMessageBoxes& Messages() const override { return boxes_; }
  std::string Text(const std::string& english, const std::string& german) const override {
    return song_.Settings.German() ? german : english;
  }
  const std::vector<std::string>& HyphensOnlyMemo() const override { return hyphensOnlyMemo_; }
  void StopForSongChange() override { player_.StopForSongChange(); }
  // Returns false, with no stop, while the player is idle; otherwise it stops once and returns
  // true, which FakePlayer::Stops counts.
  bool PauseForSongChange() override {
    if (!player_.Playing()) return false;
    player_.StopForSongChange();
    return true;
  }
  void SongEdited() override {}
  // Lays the song out again with the current song length and rebuilds the plain lyric lines that
  // HyphensOnlyMemo returns and the preview writes chords over.
  void RedrawLyrics() override { LayOutLyrics(song_, view_, hyphensOnlyMemo_, true, songLength_); }
  void ShowChangedLyrics() override { RedrawLyrics(); }
  void ShowChangedChords() override { RedrawLyrics(); }
  // Returns null: the window alone has no XF chords editor.
  TXFChordsForm* XFChordsForm() const override { return nullptr; }
  void EditXFChords() override {}
  void SetXFChordsFormRect(int, int, int, int) override {}

  void ShowMessage(const std::string& text) override { boxes_.Information(nullptr, text); }
  void SetSongLength(std::int32_t ms) override { songLength_ = ms; }

 private:
  test::RecordingBoxes& boxes_;
  test::FakePlayer& player_;
  TSongStore song_;
  TSettings settings_;
  TLyricsDisplay view_;
  std::vector<std::string> hyphensOnlyMemo_;
  std::int32_t songLength_ = 0;
};

class ImportWindow : public ::testing::TestWithParam<const char*> {
 protected:
  // German only for exactly "de-DE".
  bool German() const { return std::string(GetParam()) == "de-DE"; }
  // Picks the expected text for the language in use.
  const char* T(const char* english, const char* german) const { return German() ? german : english; }

  // The window as the program makes it, with its main window.
  TMainForm& Make() {
    fs::create_directories(dir.Path() / "Documents");
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), GetParam());
    options.Messages = &boxes;
    options.Player = &player;
    window = std::make_unique<TMainForm>(options);
    window->SetAllFormsCreated(true);
    window->SetMidiDriverReady(true);
    form = window->ImportChordsForm();
    return *window;
  }
  // The window alone over a fake host, for the import's own rules.
  void MakeAlone() {
    host = std::make_unique<FakeChordHost>(boxes, player, German());
    // Built with a null second argument.
    alone = std::make_unique<TImportChordsForm>(*host, nullptr);
    form = alone.get();
  }
  // These helpers use the main window when Make was called and the fake host otherwise; before
  // either of those, host is null.
  TSongStore& Song() { return window != nullptr ? window->Song() : host->Song(); }
  ISongHooks& Hooks() { return window != nullptr ? static_cast<ISongHooks&>(*window) : *host; }
  void Redraw() {
    if (window != nullptr) window->RedrawLyrics();
    else host->RedrawLyrics();
  }
  // The menu command; for the window alone, what the command calls.
  void ShowImport() {
    if (window != nullptr) window->MMXFC_InsertClick();
    else form->ShowForSong();
  }

  // Four chords a bar on channel 1 (C, F, G, C; the C over the bar line is
  // one chord, so 25 in 8 bars), a piano; bass notes on
  // channel 2; `bars` bars of 4/4 at 480 per quarter.
  void LoadSong(int bars = 8, bool lyrics = false) {
    ChordSong s;
    for (int b = 0; b < bars; ++b) {
      // A bar is 1920 ticks (4 × 480); each chord holds 470 ticks of its 480-tick beat.
      const int t = b * 1920;
      s.Chord(0, {60, 64, 67}, t, t + 470).Chord(0, {60, 65, 69}, t + 480, t + 950);
      s.Chord(0, {59, 62, 67}, t + 960, t + 1430).Chord(0, {60, 64, 67}, t + 1440, t + 1910);
      s.Note(1, 36, t, t + 400);
    }
    if (lyrics)
      for (int b = 0; b < bars; ++b) s.Lyric(b % 2 ? "la\r" : "la ", b * 1920);
    s.End(bars * 1920);
    TSongStore& song = Song();
    song.MidiFileName = (dir.Path() / "Song.mid").string();
    s.Finish(song);
    // Program names feed the channel labels, as in "01 Piano 1 - 25 Akkorde" and "02 Fingered
    // Bs."; BassOnChannel[1] makes channel 2 the checked bass radio button.
    song.ProgChangeArr[0] = 0;
    song.ProgChangeNames[0] = "Piano 1";
    song.BassOnChannel[1] = true;
    song.ProgChangeArr[1] = 33;
    song.ProgChangeNames[1] = "Fingered Bs.";
    SetTimePositions(song, Hooks());
    // The hyphen array is then rebuilt by hand to match the lyric events: bars 0 and 1 give "la
    // "@0, "la "@1920 and "\r"@1924.
    song.HyphenArray.clear();
    song.HyphenArrayElements = 0;
    if (lyrics) {
      for (int b = 0; b < bars; ++b) {
        THyphens h;
        h.Text = "la ";
        h.SongPosition = b * 1920;
        song.HyphenArray.push_back(h);
        if (b % 2) {
          h.Text = "\r";
          h.SongPosition += 4;
          song.HyphenArray.push_back(h);
        }
      }
      test::CloseSyllables(song);
      UpdateHyphenTimes(song);
    }
    Redraw();
  }

  // Unchecks every channel box first, so exactly the listed ones end up checked and an empty list
  // leaves none. Indexes start at 0: {0} is channel 1.
  void Check(const std::vector<int>& channels) {
    for (QCheckBox* box : form->CB_MidiChannel) box->setChecked(false);
    for (int n : channels) form->CB_MidiChannel[static_cast<std::size_t>(n)]->setChecked(true);
  }

  std::string MemoText() const { return form->Memo->toPlainText().toStdString(); }
  // Needs the main window.
  std::string ViewText() const { return window->DisplayMemo()->toPlainText().toStdString(); }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  test::FakePlayer player;
  std::unique_ptr<TMainForm> window;
  std::unique_ptr<FakeChordHost> host;
  std::unique_ptr<TImportChordsForm> alone;
  TImportChordsForm* form = nullptr;
};

// The analysis runs when the window is shown and never stops the player, even while it plays. A
// second showing keeps the user's choices and labels. All Channels toggles every box, and Sharp
// and Flat exclude each other.
TEST_P(ImportWindow, WindowAndAnalysis) {
  Make();
  EXPECT_EQ(form->size(), QSize(685, 430));
  EXPECT_EQ(form->windowTitle(), T(" Recognize and insert chords", "Akkorde importieren"));
  EXPECT_EQ(form->Btn_Save->text().toStdString(), T("Save", "Übernehmen"));
  EXPECT_TRUE(form->CB_Flat->isChecked());
  EXPECT_TRUE(form->Btn_Edit->isEnabled());
  EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("MMXFC_Insert"))->isEnabled());

  LoadSong();
  player.IsPlaying = true;
  window->MMXFC_InsertClick();
  EXPECT_EQ(player.Stops, 0) << "the analysis only reads the song";
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Tag, 1);
  EXPECT_TRUE(form->RB_BassChannel[1]->isChecked());
  // Channel 10 has no bass button.
  EXPECT_FALSE(form->RB_BassChannel[9]->isVisible());
  // 8 bars of 4 chords give 32; the C on beat 4 and the C on the next bar's beat 1 are one chord
  // at each of the 7 bar lines, so 32 - 7 = 25.
  EXPECT_EQ(form->CB_MidiChannel[0]->text().toStdString(), "01 Piano 1 - 25 Akkorde");
  EXPECT_EQ(form->CB_MidiChannel[1]->text().toStdString(), "02 Fingered Bs.");
  EXPECT_EQ(form->CB_MidiChannel[4]->text().toStdString(), "05");

  // A second time: no new analysis, the user's choice kept.
  form->CB_MidiChannel[3]->setChecked(true);
  form->CB_MidiChannel[0]->setText(QStringLiteral("kept"));
  form->close();
  EXPECT_EQ(form->Tag, 0);
  window->MMXFC_InsertClick();
  EXPECT_EQ(form->Tag, 1);
  EXPECT_TRUE(form->CB_MidiChannel[3]->isChecked());
  EXPECT_EQ(form->CB_MidiChannel[0]->text().toStdString(), "kept");

  form->Btn_AllChannelsClick();
  for (QCheckBox* box : form->CB_MidiChannel) EXPECT_TRUE(box->isChecked());
  form->Btn_AllChannelsClick();
  for (QCheckBox* box : form->CB_MidiChannel) EXPECT_FALSE(box->isChecked());
  form->CB_Sharp->setChecked(true);
  EXPECT_FALSE(form->CB_Flat->isChecked());
  form->CB_Flat->setChecked(true);
  EXPECT_FALSE(form->CB_Sharp->isChecked());
}

// Each refusal leaves Tag 0 and XFNewArray empty. {1} is channel 2, which holds only single bass
// notes, and {1, 5} adds channel 6, which holds nothing.
TEST_P(ImportWindow, RefusalsAndTheirMessages) {
  MakeAlone();
  LoadSong();
  ShowImport();
  struct Case {
    std::vector<int> Channels;
    std::string Message;
  };
  const Case cases[] = {
      {{}, T("You have to select at least one midi channel!", "Bitte wählen Sie mindestens ein Midikanal aus!")},
      {{1}, T("No usable chords found!", "Leider keine brauchbaren Akkorde gefunden!")},
      {{1, 5}, T("No usable chords found!", "Leider keine brauchbaren Akkorde gefunden!")},
  };
  for (const Case& c : cases) {
    boxes.Shown.clear();
    Check(c.Channels);
    form->Btn_ImportClick();
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{c.Message});
    EXPECT_EQ(form->Tag, 0);
    EXPECT_TRUE(form->XFNewArray.empty());
  }
  boxes.Shown.clear();
  form->Btn_SaveClick();
  // Save before any import only shows a message.
  EXPECT_EQ(boxes.Shown, std::vector<std::string>{T("No chords imported yet ...", "Es wurden noch keine Akkorde importiert ...")});
  boxes.Shown.clear();
  form->Btn_EditClick();
  // Edit before any import shows exactly one message.
  EXPECT_EQ(boxes.Shown.size(), 1u);

  // Too few chords: one chord in a long song.
  ChordSong s;
  // A single chord in a 16-bar song is too few. ForgetSong makes the next ShowImport analyse the
  // new song afresh.
  s.Chord(0, {60, 64, 67}, 0, 470).End(16 * 1920);
  s.Finish(Song());
  Song().MidiFileName = "x.mid";
  form->ForgetSong();
  ShowImport();
  Check({0});
  boxes.Shown.clear();
  form->Btn_ImportClick();
  EXPECT_EQ(boxes.Shown, std::vector<std::string>{T("Too few usable chords found!", "Leider zu wenig Akkorde gefunden!")});
}

// The song has lyrics, so the import asks nothing, and it does not stop the player: it only fills
// XFNewArray (F at 480 is the second chord) and the preview memo. The window stays visible, but
// Tag is already 0.
TEST_P(ImportWindow, ImportPreviewsAndSaveWritesTheChords) {
  Make();
  LoadSong(8, true);
  const std::string viewBefore = ViewText();
  window->MMXFC_InsertClick();
  Check({0, 1});
  player.IsPlaying = true;
  form->Btn_ImportClick();
  EXPECT_EQ(player.Stops, 0) << "an import with lyrics changes nothing in the song";
  EXPECT_TRUE(boxes.Asked.empty());
  EXPECT_EQ(form->XFNewArray.size(), 25u);
  EXPECT_EQ(form->XFNewArray[1].Chord, "F");
  EXPECT_EQ(form->XFNewArray[1].TickPosition, 480);
  EXPECT_EQ(MemoText().substr(0, 12), "C F G C F G\n");
  EXPECT_EQ(form->Tag, 0);
  // Nothing of the song changed before Save.
  EXPECT_EQ(ChordEvents(window->Song()), 0);
  EXPECT_EQ(ViewText(), viewBefore);

  // Save stops the player before the first event changes.
  int chordsAtStop = -1;
  // OnStop runs at the stop, so chordsAtStop records the song's chord events at that moment; 0
  // shows the player stops before anything is written.
  player.OnStop = [&] { chordsAtStop = ChordEvents(window->Song()); };
  form->Btn_SaveClick();
  EXPECT_EQ(player.Stops, 1);
  EXPECT_EQ(chordsAtStop, 0);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(window->Song().XF_Counter, 25);
  EXPECT_EQ(ChordEvents(window->Song()), 25);
  EXPECT_EQ(window->Song().XF_TrackNb, 1);
  EXPECT_EQ(ViewText().substr(0, 7), "C F G C");

  // Saving again, or importing again and saving, leaves one set.
  form->Btn_SaveClick();
  window->MMXFC_InsertClick();
  form->Btn_ImportClick();
  form->Btn_SaveClick();
  EXPECT_EQ(ChordEvents(window->Song()), 25);
  EXPECT_EQ(window->Song().XF_Counter, 25);
}

// A re-import with Flat unchecked followed by Cancel leaves the saved chords, the lyric events and
// the view as they were.
TEST_P(ImportWindow, ImportAndCancelLeaveTheSongAsItWas) {
  Make();
  LoadSong(8, true);
  window->MMXFC_InsertClick();
  Check({0});
  form->Btn_ImportClick();
  form->Btn_SaveClick();
  const std::string view = ViewText();
  const int lyrics = LyricEvents(window->Song());
  ASSERT_EQ(window->Song().XF_Counter, 25);

  window->MMXFC_InsertClick();
  form->CB_Flat->setChecked(false);
  form->Btn_ImportClick();
  form->Btn_CancelClick();
  EXPECT_EQ(form->Tag, 0);
  EXPECT_EQ(window->Song().XF_Counter, 25);
  EXPECT_EQ(ChordEvents(window->Song()), 25);
  EXPECT_EQ(LyricEvents(window->Song()), lyrics);
  EXPECT_EQ(ViewText(), view);

  // Edit saves the import and opens the saved chords in the XF chords editor.
  window->MMXFC_InsertClick();
  form->Btn_ImportClick();
  // Edit saves the import and opens the saved chords in the XF chords window (Tag 1).
  form->Btn_EditClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(ChordEvents(window->Song()), 25);
  EXPECT_EQ(window->XFChordsForm()->Tag(), 1);
  window->XFChordsForm()->close();
}

// The song has no lyrics, so Import asks whether to insert supporting lyrics. No leaves the memo,
// the hyphen array and the player untouched. Yes stops the player before any lyric event is
// written, inserts more than 20 syllables starting with "Song" and the localized artist, and makes
// the lyrics edit item wanted.
TEST_P(ImportWindow, SupportingLyricsForASongWithout) {
  Make();
  LoadSong(8, false);
  window->MMXFC_InsertClick();
  Check({0});

  boxes.Answer = false;
  form->Memo->setPlainText(QStringLiteral("before"));
  player.IsPlaying = true;
  form->Btn_ImportClick();
  ASSERT_EQ(boxes.Asked.size(), 1u);
  EXPECT_EQ(boxes.Asked[0],
            T("There are no lyrics in this midifile, therefor the XF chords will not be displayed.\r"
              "Insert supporting lyrics in order for the XF chords to be displayed?",
              "Dieses Midifile hat keine Lyrics. Ohne Lyrics können die Akkorde nicht angezeigt werden.\r"
              "Sollen Hilfs-Lyrics für die Unterstützung zur Anzeige der Akkorde eingefügt werden?"));
  EXPECT_EQ(MemoText(), "before");
  EXPECT_EQ(window->Song().HyphenArrayElements, 0);
  EXPECT_EQ(player.Stops, 0);

  boxes.Answer = true;
  int lyricsAtStop = -1;
  player.OnStop = [&] { lyricsAtStop = LyricEvents(window->Song()); };
  form->Btn_ImportClick();
  EXPECT_EQ(player.Stops, 1);
  EXPECT_EQ(lyricsAtStop, 0);
  EXPECT_GT(window->Song().HyphenArrayElements, 20);
  EXPECT_EQ(window->Song().HyphenArray[0].Text, "Song");
  EXPECT_EQ(window->Song().HyphenArray[2].Text, T("Artist", "Interpret"));
  EXPECT_GT(LyricEvents(window->Song()), 20);
  EXPECT_EQ(ViewText().substr(0, 4), "Song");
  EXPECT_NE(MemoText(), "before");
  EXPECT_TRUE(TMainForm::Wanted(window->findChild<QAction*>(QStringLiteral("MMT_Edit"))));

  form->Btn_SaveClick();
  EXPECT_NE(ViewText().find("C"), std::string::npos);
}

// Opening another song hides the window and resets the import: empty arrays and memo,
// CalculateChords set again, labels back to the bare channel number, and Save refuses. Triggering
// the menu item analyses the new song and clears CalculateChords.
TEST_P(ImportWindow, OpeningASongForgetsTheImport) {
  Make();
  LoadSong();
  window->MMXFC_InsertClick();
  Check({0});
  form->Btn_ImportClick();
  ASSERT_FALSE(form->XFNewArray.empty());
  ASSERT_EQ(form->Tag, 0);
  ASSERT_TRUE(form->isVisible());

  const auto bytes = test::SmfBuilder(0, 480)
                         .Track(test::SmfTrack().Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End())
                         .Build();
  window->OpenFile(dir.Write("other.mid", std::string(bytes.begin(), bytes.end())).string());
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->XFNewArray.empty());
  EXPECT_TRUE(form->MeasuresArray.empty());
  EXPECT_TRUE(form->CalculateChords);
  EXPECT_TRUE(form->Memo->toPlainText().isEmpty());
  EXPECT_EQ(form->CB_MidiChannel[0]->text().toStdString(), "01");
  boxes.Shown.clear();
  form->Btn_SaveClick();
  EXPECT_EQ(boxes.Shown, std::vector<std::string>{T("No chords imported yet ...", "Es wurden noch keine Akkorde importiert ...")});
  EXPECT_EQ(ChordEvents(window->Song()), 0);

  // The menu item comes with the song and analyses it afresh.
  QAction* insert = window->findChild<QAction*>(QStringLiteral("MMXFC_Insert"));
  ASSERT_TRUE(insert->isEnabled());
  insert->trigger();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->CalculateChords);
  EXPECT_EQ(form->Tag, 1);
}

// Three chords a bar on beats 1 to 3, beat 4 empty; the major seventh between the two minor
// sevenths keeps them as three chords, the third at 960.
TEST_P(ImportWindow, MinorSeventhMajorSeventhMinorSeventhGiveThreeChords) {
  MakeAlone();
  ChordSong s;
  for (int rep = 0; rep < 4; ++rep) {
    const int t = rep * 1920;
    s.Chord(0, {60, 63, 67, 70}, t, t + 470).Chord(0, {60, 64, 67, 71}, t + 480, t + 950);
    s.Chord(0, {60, 63, 67, 70}, t + 960, t + 1430);
  }
  s.End(4 * 1920);
  s.Finish(Song());
  Song().MidiFileName = "x.mid";
  ShowImport();
  Check({0});
  boxes.Answer = false;
  form->Btn_ImportClick();
  ASSERT_GE(form->XFNewArray.size(), 3u);
  EXPECT_EQ(form->XFNewArray[0].Chord, "Cm7");
  EXPECT_EQ(form->XFNewArray[1].Chord, "CM7");
  EXPECT_EQ(form->XFNewArray[2].Chord, "Cm7");
  EXPECT_EQ(form->XFNewArray[2].TickPosition, 960);
}

TEST_P(ImportWindow, LongBarsAndFarEndsFinish) {
  MakeAlone();
  {
    ChordSong s;
    s.Chord(0, {60, 64, 67}, 0, 255 * 480 + 3000).End(255 * 480 + 3840);
    // Time signatures are {tick, numerator, denominator}: one bar of 255/4, then 4/4 from 255 ×
    // 480 = 122400.
    s.Finish(Song(), {{0, 255, 4}, {255 * 480, 4, 4}});
    Song().MidiFileName = "x.mid";
    form->ForgetSong();
    ShowImport();
    Check({0});
    boxes.Answer = false;
    form->Btn_ImportClick();
    ASSERT_GE(form->MeasuresArray.size(), 2u);
    ASSERT_EQ(form->MeasuresArray[0].Beats.size(), 255u);
    // Each of the 255 beats lies g × 480 ticks into the bar, and the next bar begins at 122400.
    for (int g = 0; g < 255; ++g) ASSERT_EQ(form->MeasuresArray[0].Beats[static_cast<std::size_t>(g)].TicksLeft, g * 480);
    EXPECT_EQ(form->MeasuresArray[1].Beats[0].TicksLeft, 255 * 480);
  }
  {
    // 6/8 at one tick per quarter: beats of half a tick take no chord, and
    // the import ends (the supporting lyrics of such a song end too, as
    // their own test shows).
    ChordSong s(1);
    for (int i = 0; i < 40; ++i) s.Chord(0, {60, 64 + i % 2, 67}, i * 3, i * 3 + 3);
    s.End(120);
    s.Finish(Song(), {{0, 6, 8}});
    Song().MidiFileName = "x.mid";
    form->ForgetSong();
    ShowImport();
    Check({0});
    boxes.Answer = true;
    boxes.Shown.clear();
    form->Btn_ImportClick();
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{T("No chords were found ...", "Es wurden keine Akkorde gefunden ...")});
  }
  {
    ChordSong s(1);
    // The second chord ends 100 ticks before INT32_MAX; the import still finds both chords and
    // inserts more than 1000 supporting syllables.
    s.Chord(0, {60, 64, 67}, 0, 1000).Chord(0, {62, 65, 69}, 1000, INT32_MAX - 100).End(INT32_MAX - 10);
    s.Finish(Song());
    Song().MidiFileName = "x.mid";
    form->ForgetSong();
    ShowImport();
    Check({0});
    boxes.Answer = true;
    form->Btn_ImportClick();
    EXPECT_EQ(form->XFNewArray.size(), 2u);
    EXPECT_GT(Song().HyphenArrayElements, 1000);
  }
}

// The import's rules through the window: songs whose channels the
// detection reads, the channels checked, what Import writes or says.
struct ImportCase {
  const char* What;
  // Adds the notes and the song end.
  std::function<void(ChordSong&)> Build;
  // Time signatures as {tick, numerator, denominator}.
  std::vector<test::SignAt> Signs;
  // Channel indexes from 0.
  std::vector<int> Checked;
  std::vector<std::string> Written;  // "name@tick"; empty: the message
  const char* English;
  const char* German;
};

TEST_P(ImportWindow, ImportRulesAsATable) {
  // Alternates a C triad on even bars with an F triad on odd ones, each starting on its bar line
  // and lasting `length` ticks.
  const auto everyBar = [](int channel, int bars, int length) {
    return [=](ChordSong& s) {
      for (int b = 0; b < bars; ++b) s.Chord(channel, {b % 2 ? 65 : 60, b % 2 ? 69 : 64, b % 2 ? 72 : 67}, b * 1920, b * 1920 + length);
    };
  };
  // Am from 1900 to 2100 holds 180 ticks of bar 2 (1920 to 2100) and is taken; ending at 2050 it
  // holds 130 and is not. In 6/8 a beat is 240 ticks, and Dm from 1440 to 1530 is taken. Of two
  // channels covering the same span, the lower one, channel 3 (D), wins. In the 16-bar songs, 12
  // chords on channel 2 are enough and 9 are too few.
  const ImportCase cases[] = {
      {"180 ticks of beat 1 of bar 2 take it",
       [](ChordSong& s) { s.Chord(0, {60, 64, 67}, 0, 1800).Chord(0, {57, 60, 64}, 1900, 2100).End(3840); },
       {{0, 4, 4}}, {0}, {"C@0", "Am@1920"}, "", ""},
      {"130 ticks do not",
       [](ChordSong& s) { s.Chord(0, {60, 64, 67}, 0, 1800).Chord(0, {57, 60, 64}, 1900, 2050).End(3840); },
       {{0, 4, 4}}, {0}, {"C@0"}, "", ""},
      {"one chord over the bar line",
       [](ChordSong& s) { s.Chord(0, {60, 64, 67}, 0, 2400).End(3840); }, {{0, 4, 4}}, {0}, {"C@0"}, "", ""},
      {"an empty beat between equal chords",
       [](ChordSong& s) {
         // The middle chord has no third, so beat 2 takes no chord and C comes again at 960.
         s.Chord(0, {60, 64, 67}, 0, 470).Chord(0, {60, 67}, 480, 950).Chord(0, {60, 64, 67}, 960, 1430).End(1920);
       },
       {{0, 4, 4}}, {0}, {"C@0", "C@960"}, "", ""},
      {"equal coverage: the lower channel",
       [](ChordSong& s) { s.Chord(3, {64, 68, 71}, 0, 1900).Chord(2, {62, 66, 69}, 0, 1900).End(1920); },
       {{0, 4, 4}}, {3, 2}, {"D@0"}, "", ""},
      {"6/8: beats of an eighth",
       [](ChordSong& s) { s.Chord(0, {60, 64, 67}, 0, 1400).Chord(0, {62, 65, 69}, 1440, 1530).End(2880); },
       {{0, 6, 8}}, {0}, {"C@0", "Dm@1440"}, "", ""},
      {"poor coverage, 12 chords on another channel",
       [&](ChordSong& s) { s.Chord(0, {60, 64, 67}, 0, 470); everyBar(1, 12, 200)(s); s.End(16 * 1920); },
       {{0, 4, 4}}, {0, 1}, {"C@0", "F@1920", "C@3840", "F@5760", "C@7680", "F@9600", "C@11520", "F@13440", "C@15360", "F@17280", "C@19200", "F@21120"}, "", ""},
      {"poor coverage, 9 chords on another channel",
       [&](ChordSong& s) { s.Chord(0, {60, 64, 67}, 0, 470); everyBar(1, 9, 200)(s); s.End(16 * 1920); },
       {{0, 4, 4}}, {0, 1}, {}, "Too few usable chords found!", "Leider zu wenig Akkorde gefunden!"},
      {"nothing checked", everyBar(0, 2, 1900), {{0, 4, 4}}, {}, {},
       "You have to select at least one midi channel!", "Bitte wählen Sie mindestens ein Midikanal aus!"},
      {"a channel without chords", everyBar(0, 2, 1900), {{0, 4, 4}}, {4}, {}, "No usable chords found!",
       "Leider keine brauchbaren Akkorde gefunden!"},
      {"chords too short for any beat", everyBar(0, 12, 100), {{0, 4, 4}}, {0}, {}, "No chords were found ...",
       "Es wurden keine Akkorde gefunden ..."},
  };
  MakeAlone();
  // One window alone serves every case; ForgetSong before ShowImport makes each case a fresh
  // analysis, and Answer false declines the supporting-lyrics question.
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.What);
    ChordSong s;
    c.Build(s);
    s.Finish(Song(), c.Signs);
    Song().MidiFileName = "x.mid";
    form->ForgetSong();
    ShowImport();
    Check(c.Checked);
    boxes.Shown.clear();
    boxes.Answer = false;
    form->Btn_ImportClick();
    std::vector<std::string> written;
    // Each result as "name@tick", to compare with Written.
    for (const TXFArrayRec& r : form->XFNewArray) written.push_back(r.Chord + "@" + std::to_string(r.TickPosition));
    EXPECT_EQ(written, c.Written);
    if (c.Written.empty()) {
      EXPECT_EQ(boxes.Shown, std::vector<std::string>{T(c.English, c.German)});
    } else {
      EXPECT_TRUE(boxes.Shown.empty());
    }
  }
}

// The preview through the window: chords over the plain lyric lines.
TEST_P(ImportWindow, PreviewAsATable) {
  struct Syl {
    const char* Text;
    std::int32_t Tick;
  };
  struct Case {
    const char* What;
    std::vector<std::pair<std::vector<int>, std::pair<int, int>>> Chords;  // keys, on, off
    std::vector<Syl> Syllables;
    std::string Memo;
  };
  // In the first case "Hello " is 6 characters, so Am7 starts at column 6 over "world" and C at
  // column 0 over "Hel".
  const Case cases[] = {
      {"chords at their syllables",
       {{{60, 64, 67}, {0, 470}}, {{57, 60, 64, 67}, {480, 950}}},
       {{"Hel", 0}, {"lo ", 240}, {"world", 480}},
       "C     Am7  \nHello world"},
      // Both chords lie in the pause before "two": each gets a placeholder;
      // C goes to "one" (the earlier of two at its tick), so its
      // placeholder keeps only its bar mark.
      {"chords in a long pause over placeholders the shown line leaves out",
       {{{60, 64, 67}, {0, 2000}}, {{55, 59, 62, 65}, {2880, 4000}}},
       {{"one ", 0}, {"two", 5280}},
       "C   |    G7      \none two"},
      {"the earlier of two equally near syllables",
       {{{60, 64, 67}, {0, 470}}, {{62, 65, 69}, {480, 950}}},
       {{"x ", 240}, {"y", 720}},
       "C Dm  \nx y"},
  };
  MakeAlone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ChordSong s;
    // Each key is its own note on channel 0, with the chord's span.
    for (const auto& [keys, span] : c.Chords)
      for (int k : keys) s.Note(0, k, span.first, span.second);
    // The song ends 960 ticks after the last syllable.
    s.End(c.Syllables.back().Tick + 960);
    TSongStore& song = Song();
    s.Finish(song);
    song.MidiFileName = "x.mid";
    song.HyphenArray.clear();
    for (const Syl& y : c.Syllables) {
      THyphens h;
      h.Text = y.Text;
      h.SongPosition = y.Tick;
      song.HyphenArray.push_back(h);
    }
    test::CloseSyllables(song);
    // Redraw builds the plain lines before ShowImport and the import read them.
    Redraw();
    form->ForgetSong();
    ShowImport();
    Check({0});
    form->Btn_ImportClick();
    EXPECT_EQ(MemoText(), c.Memo);
  }
}

// A lyrics edit in progress: the chord import neither starts over it nor ends
// its edit mode, so the typed line survives.
TEST_P(ImportWindow, ALyricsEditInProgressSurvivesTheChordImport) {
  Make();
  LoadSong(8, true);
  TTextEditForm* editor = window->TextEditForm();
  QAction* edit = window->findChild<QAction*>(QStringLiteral("MMT_Edit"));

  // With the edit open, the insert command only shows a message: the window stays hidden, and the
  // edit goes on with the typed text.
  window->MMT_EditClick();
  ASSERT_TRUE(window->EditingText());
  editor->Memo->appendPlainText(QStringLiteral("a line typed"));
  const QString typed = editor->Memo->toPlainText();
  boxes.Shown.clear();
  window->MMXFC_InsertClick();
  EXPECT_EQ(boxes.Shown, std::vector<std::string>{T("Please, first end the Edit mode!",
                                                    "Bitte zuerst den Bearbeitungsmodus beenden!")});
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(window->EditingText());
  EXPECT_EQ(editor->Memo->toPlainText(), typed);
  editor->Btn_CancelClick();

  // The import window was open before the edit began.
  window->MMXFC_InsertClick();
  ASSERT_TRUE(form->isVisible());
  window->MMT_EditClick();
  ASSERT_TRUE(window->EditingText());
  editor->Memo->appendPlainText(QStringLiteral("a line typed"));
  Check({0});
  form->Btn_ImportClick();
  ASSERT_FALSE(form->XFNewArray.empty());
  form->Btn_SaveClick();
  EXPECT_GT(window->Song().XF_Counter, 0);
  EXPECT_TRUE(window->EditingText());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(TMainForm::Wanted(edit));
  window->MMT_EditClick();
  EXPECT_EQ(editor->Memo->toPlainText(), typed);
  editor->Btn_CancelClick();
}

// Runs each test once with English texts and once with German ones.
INSTANTIATE_TEST_SUITE_P(Languages, ImportWindow, ::testing::Values("en-US", "de-DE"));

}  // namespace
}  // namespace lyrivo
